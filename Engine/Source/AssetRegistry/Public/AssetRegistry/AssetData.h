#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// What the asset registry knows of one asset, loaded or not.
struct ASSETREGISTRY_API FAssetData
{
	FAssetData() = default;
	// The data of an asset in memory.
	explicit FAssetData(const UObject* Asset);

	// "/Game/Dir/Rock.Rock".
	FName ObjectPath;
	// "/Game/Dir/Rock".
	FName PackageName;
	// "/Game/Dir".
	FName PackagePath;
	// "Rock".
	FName AssetName;
	// The class name ("StaticMesh") and its path ("/Script/Engine.StaticMesh").
	FName AssetClass;
	FString AssetClassPath;
	// What the asset's GetAssetRegistryTags reported (when it was saved, for assets on disk).
	TMap<FName, FString> TagsAndValues;

	bool IsValid() const { return !ObjectPath.IsNone(); }
	bool IsAssetLoaded() const;
	// The asset, loading its package when needed.
	UObject* GetAsset() const;
	bool GetTagValue(FName Tag, FString& OutValue) const;
	FString GetExportTextName() const { return AssetClassPath + TEXT("'") + ObjectPath.ToString() + TEXT("'"); }
	friend bool operator==(const FAssetData& A, const FAssetData& B) { return A.ObjectPath == B.ObjectPath && A.AssetClass == B.AssetClass; }
};
