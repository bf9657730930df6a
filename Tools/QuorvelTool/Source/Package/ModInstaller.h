#pragma once

#include "ToolCommands.h"

// "install <package> --mods-dir D": copies a Mod package into a game's Mods folder.
//
// The game is the folder that holds the Mods folder: its "Config/DefaultGame.ini" gives the Mod
// settings the game runs with (unsigned Mods, host packages Mods may override, payload limits) and
// names its Contract, loaded from the game's own content. The package is checked as the game checks
// it before anything is written: its "project.json" against the Contract, as discovery reads it;
// then the whole package is prepared as the game's start-up prepares it (source and cooked runtime
// agree, signature, payload digests), in a scratch folder under the game's saved folder that is
// removed again; then the prepared runtime passes the bridge's package validation (Contract
// compatibility, catalog, translations). The copy is written beside the target under a temporary
// name and then moved over it, so the Mods folder never holds a partial package.
//
// Codes: QV4909 the file is not an installable Mod package (the runtime's own coded text follows
// "::"); QV4913 the game beside the Mods folder cannot be read; QV4905 the copy could not be written.
namespace QuorvelModInstaller
{
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
