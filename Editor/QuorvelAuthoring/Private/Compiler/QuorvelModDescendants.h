#pragma once

#include "CoreMinimal.h"

class IAssetRegistry;
class UQuorvelContract;
struct FAssetData;

// Finds the Mod's Blueprints that derive from a game type open to Mod descendants, right after a
// caller has listed the assets of some packages, so that those packages ship with the Mod.
namespace QuorvelCompiler
{
	class FPackageFileListing;

	// Has the registry scan the package files under a content path that it has not read yet, the
	// files and order that IAssetRegistry::ScanPathsSynchronous gives, from one listing of the
	// folders kept in Listing.
	void ScanContentPath(IAssetRegistry& AssetRegistry, const FString& ContentPath, FPackageFileListing& Listing);
	// Asks the registry to rescan exactly the package files of the list whose size or time stamp
	// changed since the last call in this process (each file once per call); files not on disk are
	// skipped. The sizes and time stamps are those of Listing where it holds the package's folder
	// (null: every folder is listed now).
	void ScanChangedTypePackages(IAssetRegistry& AssetRegistry, const TArray<FAssetData>& Assets, FPackageFileListing* Listing = nullptr);

	// Package files on disk with their time stamps and sizes, each folder listed once for as long
	// as it lives.
	class FPackageFileListing
	{
	public:
		FPackageFileListing();
		~FPackageFileListing();
		FPackageFileListing(const FPackageFileListing&) = delete;
		FPackageFileListing& operator=(const FPackageFileListing&) = delete;

		class FImpl;

	private:
		friend void ScanContentPath(IAssetRegistry&, const FString&, FPackageFileListing&);
		friend void ScanChangedTypePackages(IAssetRegistry&, const TArray<FAssetData>&, FPackageFileListing*);
		TUniquePtr<FImpl> Impl;
	};

	// Adds the package of every Blueprint of the list whose nearest published ancestor allows both
	// inheritance and Mod descendants. Ancestors above the nearest published one are not consulted.
	void CollectContractTypesOfClasses(const TArray<FAssetData>& Assets, const UQuorvelContract& Contract, TSet<FString>& InOutPackages);
}
