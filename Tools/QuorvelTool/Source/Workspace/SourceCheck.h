#pragma once

#include "ToolCommands.h"

// "source-check --project P --engine E --mod-project M": runs the engine's editor E
// ("Engine/Binaries/Win64/UnrealEditor") on the SDK project P with the catalog commandlet's
// SDK compatibility check of the Mod project M, then leaves the report it wrote,
// "Saved/Quorvel/SDKCompatibilityNative.json", as "Saved/Quorvel/SDKCompatibility.json" in the Mod
// workspace:
//
//   {"schemaVersion": 1, "status": "compatible" | "needsRepair", "contractId", "engineVersion",
//    "assetConversionCompleted", "issues": [{"code", "message", "assetPath", "nodeGuid", "field"}, ...],
//    "engineDowngradeDetected"}
//
// Exit 0 once the report is in place, whatever it lists. Codes of failures (exit 1, the earlier
// report is left as it was): QV4903 the Mod project cannot be read; QV4910 the editor is missing or
// wrote no report; QV4911 the report cannot be written.
namespace QuorvelSourceCheck
{
	inline constexpr const char* ReportFile = "Saved/Quorvel/SDKCompatibility.json";
	inline constexpr const char* NativeReportFile = "Saved/Quorvel/SDKCompatibilityNative.json";
	inline constexpr const char* EditorProgram = "Engine/Binaries/Win64/UnrealEditor";

	inline FToolCommandSpec Spec()
	{
		using EKind = FToolOptionSpec::EKind;
		return {"source-check", {{"project", EKind::Path}, {"engine", EKind::Path}, {"mod-project", EKind::Path}}, {}};
	}
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
