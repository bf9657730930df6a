#pragma once

#include "CoreMinimal.h"

struct FQuorvelLocalizationPatchReference;

// The translation catalogs a built Mod carries: the ones its source declares in
// "localizationPatches", each at its declared path below the Mod folder. Other files of the
// "Translations" folder stay behind, so a package never holds a catalog its manifest does not name.
namespace QuorvelModTranslations
{
	// The code of a staging failure, and its texts, each followed by the declared path.
	inline constexpr const char* FailureCode = "QV4905";
	inline constexpr const TCHAR* MissingCatalog = TEXT("the declared translation catalog is missing: ");
	inline constexpr const TCHAR* CannotStage = TEXT("cannot stage the translation ");

	// Copies each declared catalog to "<Stage>/Source/<path>" and "<Stage>/Runtime/<path>"; false with
	// the failure's text when one is missing or cannot be copied.
	[[nodiscard]] bool StageDeclared(const FString& ModDir, const TArray<FQuorvelLocalizationPatchReference>& Declared, const FString& Stage, FString& OutError);
}
