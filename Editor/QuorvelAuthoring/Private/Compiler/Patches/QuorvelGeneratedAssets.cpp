/*
 * Names, clears, announces and saves the packages generated from a host asset. The name depends
 * only on the Mod root, folder, prefix and host path, so a rebuild reaches the same package and
 * must free the object name with PrepareGeneratedPackage before it creates the new object. Saving
 * comes last, because it writes what the package holds at that moment.
 */
#include "Compiler/Patches/QuorvelGeneratedAssets.h"

#include "QuorvelFiles.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "HAL/FileManager.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

FString QuorvelCompiler::HostHash(const UObject& HostAsset)
{
	return QuorvelFiles::Sha256Text(HostAsset.GetPathName()).Left(16);
}

FGuid QuorvelCompiler::ModGuidFromRoot(const FString& ModRoot)
{
	// Mid clips to the string, so a root shorter than 36 characters gives fewer than 32 digits and
	// fails the length test.
	const FString Digits = ModRoot.Mid(4, 32);
	FGuid Guid;
	bool bHex = Digits.Len() == 32;
	for (const TCHAR Char : Digits)
	{
		bHex = bHex && FChar::IsHexDigit(Char);
	}
	return bHex && FGuid::ParseExact(Digits, EGuidFormats::Digits, Guid) ? Guid : FGuid();
}

FString QuorvelCompiler::GeneratedPackageName(const FString& ModRoot, const TCHAR* Folder, const TCHAR* Prefix, const UObject& HostAsset)
{
	return ModRoot + Folder + Prefix + HostHash(HostAsset);
}

UPackage* QuorvelCompiler::PrepareGeneratedPackage(const FString& PackageName, const FString& ObjectName)
{
	UPackage* Package = CreatePackage(*PackageName);
	if (UObject* Earlier = FindObject<UObject>(Package, *ObjectName))
	{
		// Without these flags the earlier object is no longer kept alive once nothing refers to
		// it.
		Earlier->ClearFlags(RF_Public | RF_Standalone);
		// The unique name keeps repeated rebuilds from colliding in the transient package.
		Earlier->Rename(*MakeUniqueObjectName(GetTransientPackage(), Earlier->GetClass(), FName(*(ObjectName + TEXT("_Replaced")))).ToString(), GetTransientPackage());
	}
	return Package;
}

void QuorvelCompiler::AnnounceCreated(UObject* Asset)
{
	IAssetRegistry::Get().AssetCreated(Asset);
}

bool QuorvelCompiler::SaveGeneratedPackage(UObject* Asset, const TCHAR* FailurePrefix, FString& OutError)
{
	UPackage* Package = Asset->GetOutermost();
	const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(File), true);
	if (!UPackage::SavePackage(Package, Asset, RF_Public | RF_Standalone, *File, nullptr, nullptr, false, true, SAVE_NoError))
	{
		OutError = FailurePrefix + File;
		return false;
	}
	return true;
}

bool QuorvelCompiler::SaveGeneratedAsset(UObject* Asset, FString& OutError)
{
	return SaveGeneratedPackage(Asset, CannotSaveFunctionPayload, OutError);
}
