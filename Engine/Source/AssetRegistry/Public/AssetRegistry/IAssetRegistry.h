#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "Delegates/Delegate.h"
#include "Delegates/DelegateCombinations.h"

// Filter of GetAssets: every non-empty list must match (any of its entries).
struct FARFilter
{
	TArray<FName> PackageNames;
	TArray<FName> PackagePaths;
	TArray<FName> ObjectPaths;
	TArray<FName> ClassNames;
	bool bRecursivePaths = false;
	bool bRecursiveClasses = false;
	bool bIncludeOnlyOnDiskAssets = false;
};

namespace UE::AssetRegistry
{
	enum class EDependencyCategory : uint8
	{
		Package = 0x1,
		All = 0x1,
	};
	// Hard: the package is needed to load; Game: a cooked game needs it too (clear for editor-only).
	enum class EDependencyProperty : uint8
	{
		None = 0,
		Hard = 1,
		Game = 2,
	};
	ENUM_CLASS_FLAGS(EDependencyProperty)
}

struct FAssetIdentifier
{
	FAssetIdentifier() = default;
	FAssetIdentifier(FName InPackageName)
		: PackageName(InPackageName)
	{
	}
	FName PackageName;
	friend bool operator==(const FAssetIdentifier& A, const FAssetIdentifier& B) { return A.PackageName == B.PackageName; }
};

struct FAssetDependency
{
	FAssetIdentifier AssetId;
	UE::AssetRegistry::EDependencyCategory Category = UE::AssetRegistry::EDependencyCategory::Package;
	UE::AssetRegistry::EDependencyProperty Properties = UE::AssetRegistry::EDependencyProperty::None;
};

// The index of assets: package files under mounted roots (found by scans) and assets in memory.
// Dependencies come from the references recorded at save time, game or editor-only.
// A package that holds an object saved apart from its outer (an external actor or object package
// of a World Partition map) lists one record for that object, as the engine does: its package is
// the external package, its object path the object's full path ("/Game/Maps/Open.Open:
// PersistentLevel.Door"), its class the object's class and its tags those it reported when saved.
// Looking it up by package, path or class finds it, and its package's dependencies are those
// recorded for it (the map package among them).
class ASSETREGISTRY_API IAssetRegistry
{
public:
	static IAssetRegistry& Get();
	virtual ~IAssetRegistry() = default;

	// Scans the package files under the long package paths ("/Game/Dir"); files already known are
	// read again only when forced.
	virtual void ScanPathsSynchronous(const TArray<FString>& InPaths, bool bForceRescan = false) = 0;
	virtual void ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool bForceRescan = false) = 0;
	virtual void SearchAllAssets(bool bSynchronousSearch) = 0;
	// Reads the given files again (they changed on disk).
	virtual void ScanModifiedAssetFiles(const TArray<FString>& InFilePaths) = 0;
	virtual bool IsLoadingAssets() const = 0;

	virtual bool GetAssetsByPath(FName PackagePath, TArray<FAssetData>& OutAssetData, bool bRecursive = false, bool bIncludeOnlyOnDiskAssets = false) const = 0;
	virtual bool GetAssetsByPackageName(FName PackageName, TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets = false) const = 0;
	// ClassName is the class name ("StaticMesh") or path ("/Script/Engine.StaticMesh").
	virtual bool GetAssetsByClass(FName ClassName, TArray<FAssetData>& OutAssetData, bool bSearchSubClasses = false) const = 0;
	virtual bool GetAssets(const FARFilter& Filter, TArray<FAssetData>& OutAssetData) const = 0;
	virtual FAssetData GetAssetByObjectPath(FName ObjectPath, bool bIncludeOnlyOnDiskAssets = false) const = 0;
	virtual bool GetDependencies(const FAssetIdentifier& AssetIdentifier, TArray<FAssetDependency>& OutDependencies,
		UE::AssetRegistry::EDependencyCategory Category = UE::AssetRegistry::EDependencyCategory::Package) const = 0;
	virtual bool GetDependencies(FName PackageName, TArray<FName>& OutDependencies) const = 0;
	// Adds an editor-only edge (tests of dependency categories).
	virtual void AddEditorOnlyDependencyForTesting(FName PackageName, FName DependsOn) = 0;

	// Tells the registry of an asset made in memory: raises the in-memory-created and added events.
	virtual void AssetCreated(UObject* NewAsset) = 0;

	DECLARE_MULTICAST_DELEGATE_OneParam(FInMemoryAssetCreatedEvent, UObject*);
	DECLARE_MULTICAST_DELEGATE_OneParam(FAssetAddedEvent, const FAssetData&);
	virtual FInMemoryAssetCreatedEvent& OnInMemoryAssetCreated() = 0;
	virtual FAssetAddedEvent& OnAssetAdded() = 0;
};
