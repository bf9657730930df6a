/*
 * Finds changed packages and writes them to disk. Loaded packages are filtered down to dirty ones
 * that belong in a file, split into maps and content, offered to the caller's filter and then
 * saved one by one without any prompt.
 */
#include "FileHelpers.h"

#include "Engine/World.h"
#include "Logging/LogMacros.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

DEFINE_LOG_CATEGORY_STATIC(LogFileHelpers, Log, All);

namespace
{
	bool IsMapPackage(const UPackage* Package)
	{
		// The flag can be missing on a package, so one that directly holds a world counts as a map
		// too.
		return Package->HasAnyPackageFlags(PKG_ContainsMap) || FindObjectWithOuter(Package, UWorld::StaticClass()) != nullptr;
	}

	// Rules out packages with no file of their own to write: transient, play-in-editor,
	// compiled-in, script and temporary ones, and names that are not valid package paths.
	bool IsSaveablePackage(const UPackage* Package)
	{
		const FString Name = Package->GetName();
		return !Package->HasAnyFlags(RF_Transient) && !Package->HasAnyPackageFlags(EPackageFlags(PKG_PlayInEditor | PKG_CompiledIn)) &&
			!Package->IsGarbage() && !Name.StartsWith(TEXT("/Script/")) && !Name.StartsWith(TEXT("/Temp/")) && Package != GetTransientPackage() &&
			FPackageName::IsValidLongPackageName(Name);
	}
}

void FEditorFileUtils::GetDirtyPackages(TArray<UPackage*>& OutDirtyPackages, bool bMaps, bool bContent)
{
	OutDirtyPackages.Empty();
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		UPackage* Package = *It;
		if (!Package->IsDirty() || !IsSaveablePackage(Package))
		{
			continue;
		}
		// Each package falls under exactly one of the two switches, so a map is never listed as
		// content.
		if (IsMapPackage(Package) ? bMaps : bContent)
		{
			OutDirtyPackages.Add(Package);
		}
	}
}

// A package goes back to the path it was loaded from; a new one gets a path made from its name,
// with the map or asset extension.
FString FEditorFileUtils::GetFilename(const UPackage* Package)
{
	const FName Loaded = Package->GetLoadedPath();
	if (!Loaded.IsNone())
	{
		return Loaded.ToString();
	}
	return FPackageName::LongPackageNameToFilename(Package->GetName(),
		IsMapPackage(Package) ? FPackageName::GetMapPackageExtension() : FPackageName::GetAssetPackageExtension());
}

bool FEditorFileUtils::SavePackage(UPackage* Package)
{
	const FString Filename = GetFilename(Package);
	if (!UPackage::SavePackage(Package, nullptr, RF_Standalone, *Filename, nullptr, nullptr, false, true, SAVE_NoError))
	{
		UE_LOG(LogFileHelpers, Warning, TEXT("%s was not saved to %s"), *Package->GetName(), *Filename);
		return false;
	}
	return true;
}

bool FEditorFileUtils::SaveDirtyPackages(bool bPromptUserToSave, bool bSaveMapPackages, bool bSaveContentPackages, bool bFastSave,
	bool bNotifyNoPackagesSaved, bool bCanBeDeclined, bool* bOutPackagesNeededSaving, TFunctionRef<bool(UPackage*)> ShouldSavePackage)
{
	(void)bPromptUserToSave;
	(void)bFastSave;
	(void)bCanBeDeclined;
	TArray<UPackage*> Dirty;
	GetDirtyPackages(Dirty, bSaveMapPackages, bSaveContentPackages);
	// Filtered before the count below, so packages the caller rejects don't count as needing a
	// save.
	Dirty.RemoveAll([&ShouldSavePackage](UPackage* Package) { return !ShouldSavePackage(Package); });
	if (bOutPackagesNeededSaving)
	{
		*bOutPackagesNeededSaving = Dirty.Num() > 0;
	}
	if (Dirty.Num() == 0 && bNotifyNoPackagesSaved)
	{
		UE_LOG(LogFileHelpers, Display, TEXT("No packages needed saving"));
	}
	bool bAllSaved = true;
	for (UPackage* Package : Dirty)
	{
		// A failed save doesn't stop the loop: the rest are still written, and the result is
		// false. With nothing to save it is true.
		bAllSaved &= SavePackage(Package);
	}
	return bAllSaved;
}
