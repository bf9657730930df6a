/*
 * Creates an asset only after a chain of checks, each of which returns null with a message. The
 * name, permission and path length checks come before CreatePackage, so a refusal there leaves no
 * empty package behind. The overload without an error argument runs the same chain and logs the
 * message as a warning.
 */
#include "IAssetTools.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor/EditorHookSlots.h"
#include "Logging/LogMacros.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogAssetTools, Log, All);

UObject* IAssetTools::CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass, FString& OutError)
{
	checkf(AssetClass, TEXT("CreateAsset may only be called with a class"));
	const FString PackageName = PackagePath + TEXT("/") + AssetName;
	// An empty name is tested by itself, as the joined path would still hold the folder.
	if (AssetName.IsEmpty() || !FPackageName::IsValidLongPackageName(PackageName))
	{
		OutError = FString::Printf(TEXT("\"%s\" is not a valid asset path"), *PackageName);
		return nullptr;
	}
	if (!FEditorHookSlots::IsAssetCreationAllowed(AssetClass, PackageName, OutError))
	{
		// A refusal may come without a reason; callers still get a text to show.
		if (OutError.IsEmpty())
		{
			OutError = FString::Printf(TEXT("Creating %s was refused"), *PackageName);
		}
		return nullptr;
	}
	const FString Cooked = FEditorHookSlots::GetCookedFilename(PackageName);
	// The limit itself is allowed: with a limit of 260, a name of 260 characters passes and 261 is
	// refused.
	if (Cooked.Len() > FEditorHookSlots::MaxCookedPathLength)
	{
		OutError = FString::Printf(TEXT("%s cannot be created: its cooked file name would be %d characters long, more than %d (%s)"), *PackageName,
			Cooked.Len(), FEditorHookSlots::MaxCookedPathLength, *Cooked);
		return nullptr;
	}
	UPackage* Package = CreatePackage(*PackageName);
	// CreatePackage hands back a package that already exists, so the name may be taken.
	if (StaticFindObjectFast(nullptr, Package, FName(*AssetName)))
	{
		OutError = FString::Printf(TEXT("%s already holds an object named %s"), *PackageName, *AssetName);
		return nullptr;
	}
	UObject* Asset = NewObject<UObject>(Package, AssetClass, FName(*AssetName), EObjectFlags(RF_Public | RF_Standalone | RF_Transactional));
	Package->SetDirtyFlag(true);
	IAssetRegistry::Get().AssetCreated(Asset);
	return Asset;
}

UObject* IAssetTools::CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass)
{
	FString Error;
	UObject* Asset = CreateAsset(AssetName, PackagePath, AssetClass, Error);
	if (!Asset)
	{
		UE_LOG(LogAssetTools, Warning, TEXT("%s"), *Error);
	}
	return Asset;
}

IMPLEMENT_MODULE(IAssetTools, AssetTools)
