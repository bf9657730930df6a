#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;

// The rules of a Mod workspace's translations. A translation-only Mod ("modType" "translation")
// brings translations of the game's published texts and nothing else: no entry Blueprint, no
// gameplay contributions, no asset package under "Content". Every Mod's declared catalogs must
// read under the Contract and touch only texts the Mod may touch.
namespace QuorvelTranslations
{
	inline constexpr int32 MaxContentFolders = 4096;
	inline constexpr int32 MaxContentFiles = 65536;

	namespace Messages
	{
		inline constexpr const TCHAR* EntryInTranslationMod = TEXT("QV2512: translation-only Mod cannot contain a Blueprint Entry");
		// Followed by the key.
		inline constexpr const TCHAR* ContributionsInTranslationMod = TEXT("QV2512: translation-only Mod contains gameplay contributions: ");
		inline constexpr const TCHAR* TooManyContentFolders = TEXT("QV2512: translation content directory limit exceeded");
		inline constexpr const TCHAR* UnsafeContentFolder = TEXT("QV2510: unsafe translation content directory");
		inline constexpr const TCHAR* TooManyContentFiles = TEXT("QV2512: translation content file limit exceeded");
		inline constexpr const TCHAR* PackagesInTranslationMod = TEXT("QV2512: translation-only Mod cannot contain asset packages");
	}

	// Checks the workspace of ProjectPath (empty: the "QuorvelProject=" switch). Changes no file.
	[[nodiscard]] bool ValidateTranslationOnlyMod(const FString& ProjectPath, const UQuorvelContract* Contract, FString& OutError);
}
