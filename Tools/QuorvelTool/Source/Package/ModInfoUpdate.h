#pragma once

#include "ToolCommands.h"

// "set-mod-info --mod-project P --info-file F": applies the Mod information file F to the Mod folder
// of the project file P. The file is one JSON object:
//   name, authorName, version        strings, not blank after trimming
//   supportedGameVersions            array of 1 to 64 strings, none blank
//   The Mod version and game versions must also pass the rule an export reads them with
//   (FQuorvelManifest::CheckSourceVersions), which refuses with its own QV1008/QV1015 text.
//   coverPath (optional)             a PNG of at most 2 MiB and 2048 x 2048 pixels, copied to the
//                                    Mod's "cover.png"; empty removes "cover.png"
//   additionalAssets (optional)      array of long package names ("/Root/..."); replaces the
//                                    project file's "additionalAssets"
// Everything is checked before anything is written. Then "project.json" takes the four information
// members (its "id" and everything else stay), the project file its "additionalAssets",
// "manifest.template.json" the "version", and ".source-state.json" the "sha256" of the new
// "project.json" (its other members, such as "source", stay).
//
// Codes: QV1002/QV1003 an unreadable or invalid JSON file (the reader's text); QV3641 an invalid
// information member or cover; QV3643 a folder that is no Mod workspace (project file, "project.json"
// or "manifest.template.json" missing or ids that differ); QV3642 a file that could not be written.
namespace QuorvelModInfoUpdate
{
	FToolCommandSpec Spec();
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
