#include "Compiler/Catalog/QuorvelMapPolicies.h"

#include "Compiler/Catalog/QuorvelCatalogUsage.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"

const FQuorvelAssetInfo* QuorvelAssetPolicy::FindMapPolicyBySourceRoot(const TArray<FQuorvelAssetInfo>& Policies, const FString& PackagePath)
{
	return Policies.FindByPredicate([&PackagePath](const FQuorvelAssetInfo& Policy) {
		return Policy.ClassPath.Equals(QuorvelCatalogTexts::WorldClassPath, ESearchCase::IgnoreCase) && Policy.bPublic && Policy.bEditable
			&& Policy.MapSourceRoots.ContainsByPredicate(
				[&PackagePath](const FString& Root) { return PackagePath.StartsWith(Root + TEXT("/"), ESearchCase::IgnoreCase); });
	});
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::FindMapPolicyForSourcePackage(const UQuorvelContract& Contract, const FString& PackagePath)
{
	return FindMapPolicyBySourceRoot(Contract.AssetPolicies, PackagePath);
}
