#pragma once

#include "ToolCommands.h"

// "source-check --project P --engine E --mod-project M": checks the Mod's source assets and leaves
// "Saved/Quorvel/SDKCompatibility.json" in the Mod workspace:
//
//   {"schemaVersion": 1, "status": "compatible" | "needsRepair",
//    "issues": [{"code", "message", "assetPath", "nodeGuid", "field"}, ...]}
//
// Every ".uasset" and ".umap" file under the workspace's "Content" and then "Overrides" folders
// (in name order) must be readable and hold at least a package header's 24 bytes; each that does
// not is one issue, its asset path the file's path. The Mod's "project.json" must name the game of
// the SDK's Contract description ("gameId"). Exit 0 once the report is written, whatever it lists;
// 1 when the Mod project cannot be read or the report cannot be written.
namespace QuorvelSourceCheck
{
	inline constexpr const char* ReportFile = "Saved/Quorvel/SDKCompatibility.json";

	FToolCommandSpec Spec();
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
