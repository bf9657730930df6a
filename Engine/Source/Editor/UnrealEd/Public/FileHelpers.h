#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UPackage;

// Saving from the editor.
class UNREALED_API FEditorFileUtils
{
public:
	// Dirty packages the editor would save: not transient, not play-in-editor copies, not script
	// or temporary packages; maps (packages holding a world) and content chosen separately.
	static void GetDirtyPackages(TArray<UPackage*>& OutDirtyPackages, bool bMaps = true, bool bContent = true);

	// Saves the dirty packages to their files (".umap" for maps, ".uasset" otherwise). Nothing
	// prompts here (no person answers). True when every package that needed saving was saved: a
	// save that was refused or failed leaves its package dirty and makes the answer false; the
	// other packages are still saved. bOutPackagesNeededSaving receives whether any was dirty.
	static bool SaveDirtyPackages(bool bPromptUserToSave, bool bSaveMapPackages, bool bSaveContentPackages, bool bFastSave = false,
		bool bNotifyNoPackagesSaved = false, bool bCanBeDeclined = true, bool* bOutPackagesNeededSaving = nullptr,
		TFunctionRef<bool(UPackage*)> ShouldSavePackage = [](UPackage*) { return true; });

	// Saves one package to its file; false (with the reason logged) when refused or failed.
	static bool SavePackage(UPackage* Package);
	// The file of a package: its loaded path, else the package name's file with the map or asset
	// extension.
	static FString GetFilename(const UPackage* Package);
};
