#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

// The built-in authoring layout of the engine build: the folder "<EngineDir>/Quorvel" with
// "AuthoringLayout.json", the Mod editor's configuration files and the core redirects of the
// distribution. The runtime and the editor module prove it is the expected, unchanged layout before
// anything else runs.
namespace QuorvelAuthoringPaths
{
	// The built-in authoring modules, in the order an embedded layout block lists them.
	inline constexpr const TCHAR* BuiltinModules[] = {TEXT("QuorvelRuntime"), TEXT("QuorvelUI"), TEXT("QuorvelBridge"), TEXT("QuorvelAuthoring")};

	// The resources every layout must list with their SHA-256.
	inline constexpr const TCHAR* RequiredResources[] = {TEXT("Config/EditorTrimPolicy.json"), TEXT("Config/EditorVersionAdapters.json"),
		TEXT("Config/AuthoringCapabilities.json"), TEXT("Config/QuorvelAuthoringRedirects.ini")};

	// "<EngineDir>/Quorvel".
	QUORVELRUNTIME_API FString LayoutDirectory();

	// Reads "AuthoringLayout.json" (at most 64 KiB), checks its identity values and module list, and
	// the SHA-256 of every listed resource file. Keeps no state: every call reads everything again.
	[[nodiscard]] QUORVELRUNTIME_API bool Validate(FString& OutError);

	// Loads "Config/QuorvelAuthoringRedirects.ini" of the layout into the configuration system and
	// registers its core redirects, once per process: after a success later calls succeed at once.
	[[nodiscard]] QUORVELRUNTIME_API bool InstallCoreRedirects(FString& OutError);

	// True when Object's "authoringLayout" is exactly {"schemaVersion": 1, "layout": "builtin",
	// "resourceRoot": "Engine/Quorvel", "modules": [the four built-in modules in order]}, texts
	// compared without regard to case.
	QUORVELRUNTIME_API bool IsBuiltinAuthoringLayoutBlock(const FJsonObject& Object);
}
