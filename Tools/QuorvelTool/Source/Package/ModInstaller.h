#pragma once

#include "ToolCommands.h"

// "install <package> --mods-dir D": copies a Mod package into a game's Mods folder.
//
// The package is checked as the game's discovery reads it before anything is written: a ".umod"
// file whose source layout passes the runtime's archive reader, every entry of which reads back
// with its size and CRC, holding "runtime.zip" whose runtime layout passes too. The copy is written
// beside the target under a temporary name and then moved over it, so the Mods folder never holds
// a partial package.
//
// Codes: QV4909 the file is not an installable Mod package; QV4905 the copy could not be written.
namespace QuorvelModInstaller
{
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
