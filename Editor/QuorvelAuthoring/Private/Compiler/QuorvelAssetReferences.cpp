/*
 * Answers which package paths a Mod may refer to and which count as its own content.
 * CanReferenceAsset settles Mod paths and missing engine packages first and leaves the remainder
 * to IsPublicAssetPath, where an asset policy for the exact path comes before the broader rules.
 */
#include "Compiler/QuorvelAssetReferences.h"

#include "QuorvelContract.h"

#include "Misc/PackageName.h"

namespace
{
	constexpr uint8 GameDependency = 2;

	bool Starts(const FString& Path, const FString& Prefix)
	{
		return Path.StartsWith(Prefix, ESearchCase::IgnoreCase);
	}
}

bool QuorvelCompiler::IsPublicAssetPath(const UQuorvelContract& Contract, const FString& PackagePath)
{
	if (PackagePath.IsEmpty())
	{
		return false;
	}
	for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
	{
		if (Policy.PackagePath.Equals(PackagePath, ESearchCase::IgnoreCase))
		{
			// A policy decides alone, so a non-public one also closes a path that a list or root
			// below would open.
			return Policy.bPublic;
		}
	}
	if (Starts(PackagePath, TEXT("/Engine/")))
	{
		return true;
	}
	for (const FString& Package : Contract.PublicAssetPackages)
	{
		if (Package.Equals(PackagePath, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	for (const FString& MapPath : Contract.PublicMapPaths)
	{
		if (FPackageName::ObjectPathToPackageName(MapPath).Equals(PackagePath, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	for (const FString& Root : Contract.AllowedAssetRoots)
	{
		// The slash keeps "/Game/Props/" from matching "/Game/PropsOld/Chair"; a root without it
		// opens nothing.
		if (Root.EndsWith(TEXT("/")) && Starts(PackagePath, Root))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelCompiler::CanReferenceAsset(const UQuorvelContract& Contract, const FString& PackagePath, const FString& ModPrefix)
{
	if (PackagePath.IsEmpty())
	{
		return false;
	}
	// The shortest prefix accepted is like "/A/"; an empty plugin name gives "//", which is
	// refused.
	if (ModPrefix.Len() > 2 && ModPrefix.EndsWith(TEXT("/")) && Starts(PackagePath, ModPrefix))
	{
		return true;
	}
	if (Starts(PackagePath, TEXT("/Engine/")) && (!FPackageName::IsValidLongPackageName(PackagePath) || !FPackageName::DoesPackageExist(PackagePath)))
	{
		return false;
	}
	return IsPublicAssetPath(Contract, PackagePath);
}

bool QuorvelCompiler::IsModPackagePath(const FString& PackagePath, const FString& ModPrefix, uint8 DependencyProperties)
{
	if (Starts(PackagePath, TEXT("/Script/")))
	{
		return false;
	}
	// Every path starts with an empty prefix, hence the test. Properties of 3 count as game use (3
	// & 2 = 2), 1 does not.
	return (!ModPrefix.IsEmpty() && Starts(PackagePath, ModPrefix)) || (DependencyProperties & GameDependency) != 0;
}
