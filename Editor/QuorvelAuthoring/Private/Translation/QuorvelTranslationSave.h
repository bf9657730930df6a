#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;
struct FQuorvelTranslationCatalog;

// Writing a language's catalog into the Mod workspace with its declarations, and removing a
// language again. Each operation checks everything first, then writes one file after the other;
// on a failure it puts back what it already wrote, so the workspace is either fully updated or as
// it was.
namespace QuorvelTranslations
{
	namespace Messages
	{
		inline constexpr const TCHAR* UnsafePayloadOutput = TEXT("QV2510: unsafe translation output path");
		inline constexpr const TCHAR* CultureDiffersByCase = TEXT("QV2506: culture differs only by case from an existing translation");
		inline constexpr const TCHAR* NotDeclared = TEXT("QV2506: the selected translation language is not part of this Mod");
		// Followed by the path.
		inline constexpr const TCHAR* CannotReadBeforeSave = TEXT("QV2513: cannot read current translation file before saving: ");
		// Followed by the path, ": " and the write's message.
		inline constexpr const TCHAR* SaveFailedAt = TEXT("QV2513: translation save failed at ");
		// Followed by the paths that could not be restored, joined by ", ".
		inline constexpr const TCHAR* UnableToRestoreFiles = TEXT("; unable to restore previous files: ");
		inline constexpr const TCHAR* UnableToRestoreMetadata = TEXT("; unable to restore previous metadata: ");
		inline constexpr const TCHAR* CannotRemovePayload = TEXT("QV2513: cannot remove the selected translation payload");
	}

	// Writes the catalog as "Translations/<culture>.json" and declares it in "project.json" (when
	// it is a second copy beside the project file), "manifest.template.json" and the project file,
	// which also take the Contract's id and API version. The first saved language becomes the
	// default.
	[[nodiscard]] bool SaveTranslations(const FString& ProjectPath, const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract,
		FString& OutError);

	// Drops the language from "project.json", the template and the project file, then deletes its
	// payload. The workspace must pass its translation rules first.
	[[nodiscard]] bool RemoveLanguage(const FString& ProjectPath, const FString& Culture, const UQuorvelContract* Contract, FString& OutError);
}
