/*
 * Finds the map record that covers a package belonging to a map's family. True with a null OutMap
 * means that no family map applies, while false means that a covering record exists but could not
 * be loaded. A package's own Contract record wins over the Contract's maps, and those win over the
 * automatic read-only policies.
 */
#include "Policy/QuorvelMapFamilies.h"

#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "QuorvelContract.h"

namespace
{
	bool ListsFamilyPackage(const FQuorvelAssetInfo& Map, const FString& PackageName)
	{
		if (!Map.ClassPath.Equals(QuorvelAssetPolicy::WorldClassPath, ESearchCase::IgnoreCase) || Map.PackagePath.Equals(PackageName, ESearchCase::IgnoreCase))
		{
			return false;
		}
		// The added slash keeps the match to whole folders: the root /Game/A covers /Game/A/Cell
		// but not /Game/AB.
		return QuorvelAssetPolicy::ContainsIgnoringCase(Map.MapPackages, PackageName) || QuorvelAssetPolicy::ContainsIgnoringCase(Map.MapSourcePackages, PackageName)
			|| Map.MapSourceRoots.ContainsByPredicate([&PackageName](const FString& Root) { return PackageName.StartsWith(Root + TEXT("/"), ESearchCase::IgnoreCase); });
	}
}

bool QuorvelAssetPolicy::FindFamilyMap(const UQuorvelContract& Contract, const FString& PackageName, const FQuorvelAssetInfo*& OutMap, FString& OutError)
{
	OutMap = nullptr;
	if (FindContractRecord(Contract, PackageName) != nullptr)
	{
		return true;
	}
	OutMap = Contract.AssetPolicies.FindByPredicate([&PackageName](const FQuorvelAssetInfo& Map) { return ListsFamilyPackage(Map, PackageName); });
	if (OutMap != nullptr)
	{
		return true;
	}
	const FQuorvelDependencyPolicyRecord* Entry = FindAutomaticReadOnlyPolicy(Contract, PackageName);
	if (Entry == nullptr || Entry->PackagePath.Equals(PackageName, ESearchCase::IgnoreCase))
	{
		return true;
	}
	OutMap = LoadAutomaticReadOnlyPolicy(Contract, PackageName, &OutError);
	return OutMap != nullptr;
}
