#pragma once

#include "ToolCommands.h"

// "create" of the packaging build: the new Mod source gets its entry Blueprint at once. After the
// launcher's "create" wrote the source, the tool prepares the Mod's workspace as "prepare" does,
// runs the engine's editor of --editor-root ("Engine/Binaries/Win64/UnrealEditor") on it with
// "-run=QuorvelAuthorSeed" for "/<plugin>/__QuorvelInternal/BP_ModEntry" (parent QuorvelEntry), and
// saves the workspace into the source as "save-source" does. The answer is "create"'s.
//
// A seed that fails removes the new source and ends "create" with the editor's coded line (QV2006,
// QV3661), or QV4910 (no editor, or no line), or the text of the step that failed.
namespace QuorvelModCreateSeed
{
	inline constexpr const char* EntryPath = "/__QuorvelInternal/BP_ModEntry";
	inline constexpr const char* EntryParent = "/Script/QuorvelRuntime.QuorvelEntry";

	// "create" (Create) followed by the seed, which prepares the workspace with Prepare.
	FToolCommand Wrap(FToolCommand Create, FToolHandler Prepare);
}
