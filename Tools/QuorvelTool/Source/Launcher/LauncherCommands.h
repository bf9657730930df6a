#pragma once

#include "ToolCommands.h"
#include "ToolJson.h"

#include <string>
#include <vector>

// The launcher's sub-commands of the tool stand-in, on real files:
//   sdk-info --sdk S --editor-root E                       exit 0 when the SDK file reads
//   sdk-preview --sdk S [--game-root G]                    the SDK's identity and its editable Mods
//   list-sources --sdk S --editor-root E [--game-root G]   {"mods":[{"id","modProject"}]}
//   create | translations create --sdk S [--game-root G] --editor-root E [--cover C] --name N
//       --author-name A [--output-file F]                  writes an editable Mod source, {"modProject"}
//   import-source --sdk S [--game-root G] --editor-root E --mod-file F
//                                                          copies one into the Mod library, {"modProject"}
//   prepare --sdk S --editor-root E --selection-file F [--game-root G] (--mod-file M | --mod-id I)
//       --progress-file P --timing-report T   materialises the SDK file once into the SDK cache, then
//                                             the Mod's workspace: an SDK workspace and the Mod's plugin
//                                             folder (see WorkspaceOf); writes the three selection lines;
//                                             QV3648/QV3651 once the source changed
//   resolve-source (--sdk S | --workspace W) --mod-file M --resolution workspace|source
//   save-source --workspace W --mod-file M   the Mod folder W (project, descriptor, manifest template
//                                             and content) replaces the source; QV3648/QV3651 and
//                                             QV3668 when the source changed
//
// The SDK file is a ZIP archive of stored entries whose first entry is the descriptor "sdk.json"
// (SdkArchive.h). An editable Mod source (".umod") of this stand-in is a JSON document with
// "editableSource" true: the Mod project ("formatVersion" 2, "id", "pluginName", "gameId", ...) and,
// once saved, the Mod folder's files as "workspaceFiles". The Mod
// library of a game is "ModLibrary/<gameId>" under the tool's data folder: QUORVEL_TOOL_DATA when
// set, else "Quorvel/Tool" in the user's local application data (Windows) or ~/.local/share.
//
// Codes: QV4300 not an SDK file; QV4301 invalid SDK descriptor; QV3640 an editable Mod source that
// cannot be read, written or belongs to another game; QV3641 an invalid Mod name, author or cover;
// QV3642 a cache or workspace that cannot be written; QV3643 no workspace to resolve.
namespace QuorvelLauncherCommands
{
	std::vector<FToolCommand> Commands();
	// "save-source": the Mod folder Workspace replaces the source package ModFile (also the build's
	// "source-save" stage).
	EToolExit SaveSource(const std::string& Workspace, const std::string& ModFile, FToolOutput& Output);
	// An SDK file's descriptor (its first entry, "sdk.json") and its bytes; false with a QV4300 or
	// QV4301 text when it is not a readable SDK file.
	bool ReadSdkFile(const std::string& SdkFile, FToolJson& OutDescriptor, std::string& OutBytes, std::string& OutError);
}
