/*
 * Finds the published map that a package belongs to by testing its path against the source roots
 * in the policies, in one pass over the array.
 */
#include "Compiler/Catalog/QuorvelMapPolicies.h"

#include "Compiler/Catalog/QuorvelCatalogUsage.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"

const FQuorvelAssetInfo* QuorvelAssetPolicy::FindMapPolicyBySourceRoot(const TArray<FQuorvelAssetInfo>& Policies, const FString& PackagePath)
{
	// The length test makes Root.Len() a valid index. Root /Game/Maps/A accepts /Game/Maps/A/X but
	// not /Game/Maps/AB. The result points into Policies.
	return Policies.FindByPredicate([&PackagePath](const FQuorvelAssetInfo& Policy) {
		return Policy.ClassPath.Equals(QuorvelCatalogTexts::WorldClassPath, ESearchCase::IgnoreCase) && Policy.bPublic && Policy.bEditable
			&& Policy.MapSourceRoots.ContainsByPredicate(
				[&PackagePath](const FString& Root) {
					// Under the root: the root, then "/" (no text is built per asked package).
					return PackagePath.Len() > Root.Len() && PackagePath[Root.Len()] == TEXT('/') && PackagePath.StartsWith(Root, ESearchCase::IgnoreCase);
				});
	});
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::FindMapPolicyForSourcePackage(const UQuorvelContract& Contract, const FString& PackagePath)
{
	return FindMapPolicyBySourceRoot(Contract.AssetPolicies, PackagePath);
}
