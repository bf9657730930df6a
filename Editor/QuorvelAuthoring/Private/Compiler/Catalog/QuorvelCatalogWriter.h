#pragma once

#include "CoreMinimal.h"

// The last gate between an author's workspace and a build: checks one Mod plugin against the
// game's Contract and, when everything passes, writes its four catalog files into OutDir. Error
// receives the one failure text (checks before the dependency walk stop at the first failure; the
// walk, the validation pass and the declared host paths report every finding, one per line), or
// the success text. No file is written unless every check passed. Game thread only.
namespace QuorvelCompiler
{
	bool WriteModCatalog(const FString& PluginName, const FString& OutDir, FString& Error);
}

namespace QuorvelCatalogWriterTexts
{
	inline constexpr const TCHAR* PolicyReplaced = TEXT("QV4313: SDK dependency policy is unavailable or is being replaced");
	inline constexpr const TCHAR* InvalidPlugin = TEXT("QV2300: invalid QV_ plugin namespace");
	inline constexpr const TCHAR* ProjectNotSelected = TEXT("QV2301: standalone Mod project not selected");
	inline constexpr const TCHAR* MissingContract = TEXT("QV2302: missing host contract asset");
	inline constexpr const TCHAR* EngineSeries = TEXT("QV2307: the SDK and Mod Editor require the same UE series");
	inline constexpr const TCHAR* PackagingProfile = TEXT("QV2308: effective packaging settings differ from the Pak/inline-shader profile");
	inline constexpr const TCHAR* TranslationValidated = TEXT("Translation Mod validated against the host Contract. No Blueprint catalog or Cook is required.");
	inline constexpr const TCHAR* InvalidTemplate = TEXT("QV2303: invalid manifest template id/entryClass");
	inline constexpr const TCHAR* EntryOutside = TEXT("QV2303: entry class is outside this Mod");
	inline constexpr const TCHAR* MissingList = TEXT("QV2309: missing or oversized asset list: ");
	inline constexpr const TCHAR* InvalidListEntry = TEXT("QV2309: invalid additional asset or published map path");
	inline constexpr const TCHAR* TooManyOverrides = TEXT("QV2311: too many override packages");
	inline constexpr const TCHAR* OverrideRefused = TEXT("QV2311: override package is not allowlisted or is duplicated");
	inline constexpr const TCHAR* LevelBlueprintFailed = TEXT("QV2210: Level Blueprint compile failed: ");
	inline constexpr const TCHAR* OverrideMissing = TEXT("QV2315: override asset is missing: ");
	inline constexpr const TCHAR* MissingAsset = TEXT("QV2309: missing Mod asset: ");
	inline constexpr const TCHAR* Undeclared = TEXT("QV2304: undeclared external asset dependency: ");
	inline constexpr const TCHAR* TraversalLimit = TEXT("QV2305: dependency graph exceeds traversal limit");
	inline constexpr const TCHAR* EntryNotCompiled = TEXT("QV2306: entry is not a valid compiled Blueprint in this plugin");
	inline constexpr const TCHAR* OverrideCompileFailed = TEXT("QV2312: override Blueprint failed to compile: ");
	inline constexpr const TCHAR* Success = TEXT("Validated %d Blueprint types. Catalog written to %s");
	inline constexpr int32 MaxWalk = 50000;
	inline constexpr int64 MaxDescriptorBytes = 1048576;
}
