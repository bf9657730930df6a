#pragma once

#include "ToolCommands.h"

// "build ... --stage-only --package-type public": stages a Mod source for publishing.
//
//   01-validate  reads the Mod's "project.json", runs the game once to take its capability proof
//                ("-QuorvelCapabilityProof=<file> -QuorvelCapabilityProbeOnly") and gives the
//                source the game's identity (game id, Contract, engine version, cook profile);
//   02-cook      copies the authored files and cooks "Content/" into "content.pak" (the engine's
//                Pak format, mounted under "/<plugin>/"), with the Mod's catalog and translations;
//                a Mod of the Mod editor ("Mod.qvelproject") is then baked by the engine's editor
//                (--engine) in a copy of its workspace ("01b-" stages, ModBakeStage.h), and
//                "content.pak", "override.pak" and the catalog carry what the bake selected;
//   03-package   records the stage in "stage.json".
//
// Codes: QV4903 the Mod source is unreadable or is not the named plugin; QV4904 the game could not
// prove its build; QV4905 the stage could not be written.
namespace QuorvelModStager
{
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
