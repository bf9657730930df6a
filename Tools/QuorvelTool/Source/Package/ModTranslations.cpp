/*
 * Copies the declared catalogs in order, once for the source package and once for the runtime, and
 * stops at the first failure. Copies made before a failure stay in the stage.
 */
#include "ModTranslations.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "QuorvelManifest.h"

bool QuorvelModTranslations::StageDeclared(const FString& ModDir, const TArray<FQuorvelLocalizationPatchReference>& Declared, const FString& Stage, FString& OutError)
{
	for (const FQuorvelLocalizationPatchReference& Patch : Declared)
	{
		// The manifest reader has checked the path: "Translations/<culture>.json".
		const FString From = ModDir / Patch.PayloadPath;
		// Checked ahead of the copy so that an absent catalog gets its own message.
		if (!IFileManager::Get().FileExists(*From))
		{
			OutError = MissingCatalog + Patch.PayloadPath;
			return false;
		}
		for (const TCHAR* Side : {TEXT("Source"), TEXT("Runtime")})
		{
			const FString To = Stage / Side / Patch.PayloadPath;
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(To), true);
			if (IFileManager::Get().Copy(*To, *From) != COPY_OK)
			{
				OutError = CannotStage + Patch.PayloadPath;
				return false;
			}
		}
	}
	// An empty declaration list also ends here, with nothing copied.
	return true;
}
