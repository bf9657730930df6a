#include "QuorvelContract.h"

#include "Misc/PackageName.h"

UQuorvelContract::UQuorvelContract()
	: FormatVersion(1)
	// A placeholder identifier of the Mod identifier form; every game sets its own.
	, GameId(TEXT("game.unnamed"))
	, ApiVersion(1)
	, CookProfile(TEXT("Win64-Pak-InlineShaders-v1"))
	, LocalizationFormatVersion(0)
	, bLocalizationCulturePermissions(false)
{
}

const FQuorvelTypeInfo* UQuorvelContract::FindType(const FString& ClassPath) const
{
	for (const FQuorvelTypeInfo& Type : Types)
	{
		if (Type.ClassPath.ToString().Equals(ClassPath, ESearchCase::IgnoreCase))
		{
			return &Type;
		}
	}
	return nullptr;
}

bool UQuorvelContract::IsAssetPathUsable(const FString& PackagePath) const
{
	if (PackagePath.IsEmpty())
	{
		return false;
	}
	const auto Same = [](const FString& A, const FString& B) { return A.Equals(B, ESearchCase::IgnoreCase); };
	if (const FQuorvelAssetInfo* Policy = AssetPolicies.FindByPredicate([&](const FQuorvelAssetInfo& Candidate) { return Same(Candidate.PackagePath, PackagePath); }))
	{
		return Policy->bPublic;
	}
	if (PackagePath.StartsWith(TEXT("/Engine/"), ESearchCase::IgnoreCase)
		|| PublicAssetPackages.ContainsByPredicate([&](const FString& Package) { return Same(Package, PackagePath); }))
	{
		return true;
	}
	const bool bPublicMap = PublicMapPaths.ContainsByPredicate([&](const FString& Map) {
		return Same(FPackageName::ObjectPathToPackageName(Map), PackagePath);
	});
	return bPublicMap || AllowedAssetRoots.ContainsByPredicate([&PackagePath](const FString& Root) {
		return Root.EndsWith(TEXT("/")) && PackagePath.StartsWith(Root, ESearchCase::IgnoreCase);
	});
}
