#pragma once

#include "ToolCommands.h"

// "publish --stage S --output O --package-file F [--source-file S] --mod-project M": writes the
// signed public package of a staged Mod.
//
// The package is a ZIP in the source layout: "project.json", the authored files, and last the
// stored "runtime.zip" with "manifest.json" (format 11: the Mod's identity, the source revision of
// the source entries, the digest and size of every payload, the game's capability proof and the
// publisher's key), "catalog.json", "content.pak", the translation catalogs and
// "signature.ed25519" over the exact manifest bytes. Before anything is written the manifest is
// read back by the runtime's own reader, and the written package by its archive reader.
//
// Codes: QV4906 nothing (or something else) is staged; QV4907 the publisher key; QV4908 the
// package the tool made does not pass the runtime's readers; QV4905 a file could not be written.
namespace QuorvelModPublisher
{
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
