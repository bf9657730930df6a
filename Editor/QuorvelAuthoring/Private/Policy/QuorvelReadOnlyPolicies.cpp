#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"
#include "QuorvelTypes.h"

FQuorvelReadOnlyPolicyRegistry& FQuorvelReadOnlyPolicyRegistry::Get()
{
	static FQuorvelReadOnlyPolicyRegistry Registry;
	return Registry;
}

bool QuorvelAssetPolicy::IsDependencyPolicyAvailable(FString* OutError)
{
	if (!FQuorvelReadOnlyPolicyRegistry::Get().bUnavailable)
	{
		return true;
	}
	if (OutError != nullptr)
	{
		*OutError = DependencyPolicyUnavailable;
	}
	return false;
}

bool QuorvelAssetPolicy::IsReadOnlyDependencyPackage(const UQuorvelContract& Contract, const FString& PackageName)
{
	if (FQuorvelReadOnlyPolicyRegistry::Get().bUnavailable)
	{
		return true;
	}
	// The Contract's own record governs a package it publishes; otherwise a registry entry would,
	// and this build registers none.
	const bool bPublished = Contract.AssetPolicies.ContainsByPredicate(
		[&PackageName](const FQuorvelAssetInfo& Policy) { return Policy.PackagePath.Equals(PackageName, ESearchCase::IgnoreCase); });
	if (bPublished)
	{
		return false;
	}
	return false;
}

bool QuorvelAssetPolicy::IsAutomaticReadOnlyPackage(const UQuorvelContract& Contract, const FString& PackageName)
{
	return IsReadOnlyDependencyPackage(Contract, PackageName);
}

bool QuorvelAssetPolicy::IsAutomaticReadOnlyObject(const UQuorvelContract& Contract, const UObject* Object)
{
	return Object != nullptr && IsReadOnlyDependencyPackage(Contract, SourcePackageName(Object));
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(const UQuorvelContract&, const FString&, FString* OutError)
{
	IsDependencyPolicyAvailable(OutError);
	return nullptr;
}
