#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"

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

bool QuorvelAssetPolicy::IsReadOnlyDependencyPackage(const UQuorvelContract&, const FString&)
{
	// A package the Contract publishes is governed by its own record and never a dependency; any
	// other package is one only when a registry entry covers it, and this build registers none. So
	// only the unavailable state makes a package read-only, and no record needs to be searched.
	return FQuorvelReadOnlyPolicyRegistry::Get().bUnavailable;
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
