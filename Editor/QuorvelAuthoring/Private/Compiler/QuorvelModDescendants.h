#pragma once

#include "CoreMinimal.h"

class IAssetRegistry;
class UQuorvelContract;
struct FAssetData;

// Finds the Mod's Blueprints that derive from a game type open to Mod descendants, right after a
// caller has listed the assets of some packages, so that those packages ship with the Mod.
namespace QuorvelCompiler
{
	// Asks the registry to rescan exactly the package files of the list whose size or time stamp
	// changed since the last call in this process (each file once per call); files not on disk are
	// skipped.
	void ScanChangedTypePackages(IAssetRegistry& AssetRegistry, const TArray<FAssetData>& Assets);
	// Adds the package of every Blueprint of the list whose nearest published ancestor allows both
	// inheritance and Mod descendants. Ancestors above the nearest published one are not consulted.
	void CollectContractTypesOfClasses(const TArray<FAssetData>& Assets, const UQuorvelContract& Contract, TSet<FString>& InOutPackages);
}
