#pragma once

#include "CoreMinimal.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

#include "FuzzScratch.h"

// A scratch SDK workspace of one fuzzing process: the engine root "<scratch>/Editor/", the SDK
// project "<scratch>/SDK/" (its saved folder and user configuration inside it) and a Mod folder
// "<scratch>/Mod/" beside it. The engine's folders point into it from construction on.
class FFuzzSdkWorkspace
{
public:
	explicit FFuzzSdkWorkspace(const char* Prefix)
		: Scratch(Prefix)
	{
		FPaths::SetRootDir(Root() / TEXT("Editor/"));
		FPaths::SetProjectDir(Root() / TEXT("SDK/"));
		FPaths::SetProjectSavedDir(Root() / TEXT("SDK/Saved/"));
		FConfigCacheIni::InitializeConfigSystem(Root() / TEXT("SDK/Saved/Config"));
	}

	FString Root() const { return Scratch.Dir(); }
	FString Sdk(const TCHAR* Relative) const { return Root() / TEXT("SDK") / Relative; }
	FString Mod(const TCHAR* Relative) const { return Root() / TEXT("Mod") / Relative; }

	FFuzzScratch Scratch;
};
