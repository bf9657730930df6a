#pragma once

#include "CoreMinimal.h"

class UObject;
class UPackage;

// The Mod-owned packages that patch builders generate from one host asset: fixed names derived
// from the host asset's path, so a rebuild writes to the same packages, and the one way they are
// saved.
namespace QuorvelCompiler
{
	inline constexpr const TCHAR* FunctionsFolder = TEXT("__QuorvelFunctions/");
	inline constexpr const TCHAR* DataFolder = TEXT("__QuorvelData/");

	// The first 16 lower-case hexadecimal digits of the SHA-256 of the host asset's path name.
	FString HostHash(const UObject& HostAsset);
	// The Mod's GUID: the 32 characters after "/QV_" in the Mod root; zero when they are not 32
	// hexadecimal digits.
	FGuid ModGuidFromRoot(const FString& ModRoot);
	// ModRoot + Folder + Prefix + the host hash.
	FString GeneratedPackageName(const FString& ModRoot, const TCHAR* Folder, const TCHAR* Prefix, const UObject& HostAsset);
	// The package of a generated asset, with its name free for the new object: an object of that
	// name from an earlier build leaves for the transient package and stops being an asset.
	UPackage* PrepareGeneratedPackage(const FString& PackageName, const FString& ObjectName);
	// Announces Asset to the asset registry as created.
	void AnnounceCreated(UObject* Asset);
	// Saves the asset's package to its package file (folders made first), public and standalone
	// objects at the top. On failure OutError = FailurePrefix + the file name.
	bool SaveGeneratedPackage(UObject* Asset, const TCHAR* FailurePrefix, FString& OutError);
	// SaveGeneratedPackage with the function payload's failure text.
	bool SaveGeneratedAsset(UObject* Asset, FString& OutError);

	inline constexpr const TCHAR* CannotSaveFunctionPayload = TEXT("QV1650: cannot save generated function payload: ");
}
