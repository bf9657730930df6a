#include "Policy/QuorvelMapFamilies.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "QuorvelDependencyFixture.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	using QuorvelMapFamilies = FQuorvelProtectionFixture;
}

// A package is judged by the map whose family holds it, whether the Contract publishes that map
// (its sub-levels, source packages and source roots) or the registry carries it as a read-only
// dependency; a map's own package, a package with a record of its own and a package that only
// shares a root's start are not members.
TEST_F(QuorvelMapFamilies, APackageBelongsToTheMapWhoseFamilyHoldsIt)
{
	FQuorvelDependencyFixture Dependencies;
	FQuorvelAssetInfo Far = FQuorvelDependencyFixture::ReadOnlyPolicy(TEXT("/Game/Deps/M_Far"), WorldClassPath);
	Far.MapPackages = {TEXT("/Game/Deps/M_Far"), TEXT("/Game/Deps/M_Far_Sub")};
	Far.MapSourceRoots = {TEXT("/Game/Deps/M_Far/__ExternalActors__")};
	Dependencies.Add(Far);
	FString Error;
	ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Utf8(Error);
	FQuorvelAssetInfo& Harbor = Publish(TEXT("/Game/Maps/Harbor"), WorldClassPath, true, false);
	Harbor.MapPackages = {TEXT("/Game/Maps/Harbor"), TEXT("/Game/Maps/Harbor_Sub"), TEXT("/Game/Maps/Harbor_Own")};
	Harbor.MapSourcePackages = {TEXT("/Game/Maps/Harbor/_Generated_/Cell1")};
	Harbor.MapSourceRoots = {TEXT("/Game/Maps/Harbor/__ExternalActors__")};
	Publish(TEXT("/Game/Maps/Harbor_Own"), WorldClassPath, true, true);
	Publish(TEXT("/Game/Data/DA_Listed"), TEXT("/Script/Engine.DataAsset"), true, false).MapPackages = {TEXT("/Game/Data/DA_Other")};

	struct FCase
	{
		const TCHAR* Package;
		const TCHAR* Map;
	};
	const FCase Cases[] = {
		{TEXT("/Game/Maps/HARBOR_SUB"), TEXT("/Game/Maps/Harbor")},
		{TEXT("/Game/Maps/Harbor/_Generated_/Cell1"), TEXT("/Game/Maps/Harbor")},
		{TEXT("/Game/Maps/Harbor/__ExternalActors__/A/B1"), TEXT("/Game/Maps/Harbor")},
		{TEXT("/Game/Deps/M_Far_Sub"), TEXT("/Game/Deps/M_Far")},
		{TEXT("/Game/Deps/M_Far/__ExternalActors__/C1"), TEXT("/Game/Deps/M_Far")},
		{TEXT("/Game/Maps/Harbor"), nullptr},
		{TEXT("/Game/Deps/M_Far"), nullptr},
		{TEXT("/Game/Maps/Harbor_Own"), nullptr},
		{TEXT("/Game/Maps/Harbor/__ExternalActors__"), nullptr},
		{TEXT("/Game/Maps/Harbor/__ExternalActorsX/B1"), nullptr},
		{TEXT("/Game/Data/DA_Other"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		const FQuorvelAssetInfo* Map = nullptr;
		Error.Reset();
		EXPECT_TRUE(FindFamilyMap(*Contract, Case.Package, Map, Error)) << Utf8(Case.Package) << ": " << Utf8(Error);
		EXPECT_EQ(Map != nullptr ? Utf8(Map->PackagePath) : std::string(), Case.Map != nullptr ? Utf8(Case.Map) : std::string()) << Utf8(Case.Package);
	}

	// A dependency map whose record cannot be produced refuses its members with the loader's text.
	Dependencies.RewriteSidecar(TEXT("/Game/Deps/M_Far"), TEXT("{}"));
	ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Utf8(Error);
	const FQuorvelAssetInfo* Map = nullptr;
	EXPECT_FALSE(FindFamilyMap(*Contract, TEXT("/Game/Deps/M_Far_Sub"), Map, Error));
	EXPECT_EQ(Map, nullptr);
	EXPECT_EQ(Utf8(Error), Utf8(FString(BaselinePrefix) + SidecarRefused + TEXT("/Game/Deps/M_Far")));
}
