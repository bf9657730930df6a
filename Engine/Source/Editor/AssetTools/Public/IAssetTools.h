#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "Misc/PathPermissionList.h"
#include "Modules/ModuleManager.h"
#include "Templates/SharedPointer.h"

class UClass;
class UObject;

// The module "AssetTools": making assets.
class ASSETTOOLS_API IAssetTools : public IModuleInterface
{
public:
	// Makes a new asset AssetName of AssetClass in the package PackagePath + "/" + AssetName:
	//   1. the asset creation slot is asked (class, the new package's name); a refusal creates
	//      nothing;
	//   2. the cooked file name of the package (the cook path slot, else the project's cook
	//      folder) must fit FEditorHookSlots::MaxCookedPathLength characters;
	//   3. the package must not hold an object of that name yet.
	// The asset is public, standalone and transactional, its package dirty, and the asset registry
	// is told. Null with OutError set on a refusal.
	virtual UObject* CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass, FString& OutError);
	UObject* CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass);

	// The folders assets may be written to, and the folders that are shown at all.
	TSharedRef<FPathPermissionList>& GetWritableFolderPermissionList() { return WritableFolderPermissionList; }
	TSharedRef<FPathPermissionList>& GetFolderPermissionList() { return FolderPermissionList; }

	static IAssetTools& Get() { return FModuleManager::LoadModuleChecked<IAssetTools>(TEXT("AssetTools")); }

private:
	TSharedRef<FPathPermissionList> WritableFolderPermissionList = MakeShared<FPathPermissionList>();
	TSharedRef<FPathPermissionList> FolderPermissionList = MakeShared<FPathPermissionList>();
};
