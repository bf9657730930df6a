#pragma once

#include "ToolCommands.h"

// The stages of "build" before the Mod itself is validated, each reported as a progress line:
//   sdk-offline      the SDK project named by --project exists
//   source-save      the Mod folder is saved into its source package (the ".source-state.json"
//                    beside the Mod project names it), refusing as "save-source" does when the
//                    source changed outside
//   build-workspace  the build starts from the saved Mod folder
//
// Codes: QV4912 the SDK project is missing; the source save's own codes.
namespace QuorvelModBuildStages
{
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
