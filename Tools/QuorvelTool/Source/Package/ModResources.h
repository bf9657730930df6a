#pragma once

#include "ToolCommands.h"

// "resources --context C --output O --action A [--progress-output P] [--source-id S --resource-id R
// --version-id V]": the editor's resource center. C is the editor's context document (its
// "resourceSources", "recommendedPlugins", "ueVersion", "gameId", "modId" and "project" are read);
// O receives the result document.
//
// A source is reachable when its "apiUrl" is a local folder ("file://" plus an absolute path, or an
// absolute path) holding "catalog.json":
//   {"catalog": {"categories": [...], "publishers": [...], "types": [...]},
//    "resources": [{"id", "type", "name", "description", "publisherId", "categories", "metadata",
//                   "releases": [{"id", "version", "ueVersion", "buildId", "notes", "recommended",
//                                 "gameIds", "metadata", "file", "signature"}]}]}
// "file" is a path relative to the folder; "signature" the Base64 Ed25519 signature of the file's
// bytes by the source's "publicKey". Any other address (a web service) is not reached by this
// build: the source is reported "offline" with the rows cached from its last reachable listing.
//
// Actions:
//   list      writes the cached catalogue to P, prints RESOURCE_CATALOG_READY, then reads every
//             enabled source and writes {"sources", "installedRows"} to O
//   local     the same from the cache only
//   install   verifies the release's signature, then keeps the file for the game and enables it
//             for the Mod; a developer-audience release is only downloaded into a folder of its own
//             ({"type": "developer-plugin", "status": "downloaded", "directory"})
//   enable, disable   the Mod's activation of an installed release
//   uninstall the release of a disabled plugin, for every Mod of the game
// The tool's state lives in "Saved/Quorvel/Resources" of the context's project. A failure writes
// {"error": text} to O and exits 1.
//
// Codes: QV4920 an unreadable or incomplete context; QV4921 a release whose signature or file does
// not verify; QV4922 a plugin that is not installed; QV4923 an unreachable source; QV4924 a resource
// or release the source does not offer; QV4925 a release that does not fit the game or engine;
// QV4926 uninstalling a plugin the Mod still uses; QV4927 a resource that is not a Mod plugin;
// QV4928 a file that could not be written.
namespace QuorvelModResources
{
	FToolCommandSpec Spec();
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
