/*
 * Checks the lookup that leads from a source package, such as the package of one external actor,
 * back to the map policy that owns it. Each case of a table searches the same four policies, which
 * are ordered so that unfit candidates stand before the right one and a second match stands after
 * it.
 */
#include "Compiler/Catalog/QuorvelMapPolicies.h"

#include "QuorvelTypes.h"

#include <gtest/gtest.h>

namespace
{
	FQuorvelAssetInfo MapPolicy(const TCHAR* Package, bool bPublic, bool bEditable, TArray<FString> Roots, const TCHAR* ClassPath = TEXT("/Script/Engine.World"))
	{
		FQuorvelAssetInfo Policy;
		Policy.PackagePath = Package;
		Policy.ClassPath = ClassPath;
		Policy.bPublic = bPublic;
		Policy.bEditable = bEditable;
		Policy.MapSourceRoots = MoveTemp(Roots);
		return Policy;
	}
}

// The first public, editable map whose source root holds the package below it, ignoring case.
TEST(QuorvelMapPolicies, FindsTheMapOfASourcePackage)
{
	// Closed and Table hold the Arena actor root too, so dropping the editable check or the class
	// check would return one of them first. Arena matches by its second root only.
	const TArray<FQuorvelAssetInfo> Policies = {
		MapPolicy(TEXT("/Game/Maps/Closed"), true, false, {TEXT("/Game/__ExternalActors__/Maps/Arena")}),
		MapPolicy(TEXT("/Game/Maps/Table"), true, true, {TEXT("/Game/__ExternalActors__/Maps/Arena")}, TEXT("/Script/Engine.DataTable")),
		MapPolicy(TEXT("/Game/Maps/Arena"), true, true, {TEXT("/Game/__ExternalObjects__/Maps/Arena"), TEXT("/Game/__ExternalActors__/Maps/Arena")}),
		MapPolicy(TEXT("/Game/Maps/Second"), true, true, {TEXT("/Game/__ExternalActors__/Maps/Arena")}),
	};
	struct FCase
	{
		const char* Name;
		const TCHAR* Package;
		const TCHAR* Expected;
	};
	// ArenaB/Lamp starts with the same characters as the root, so a plain prefix test would match
	// it.
	const FCase Cases[] = {
		{"an actor package below a root", TEXT("/Game/__ExternalActors__/Maps/Arena/0/AB/Lamp"), TEXT("/Game/Maps/Arena")},
		{"another case", TEXT("/game/__externalactors__/maps/arena/0/AB/Lamp"), TEXT("/Game/Maps/Arena")},
		{"the root itself", TEXT("/Game/__ExternalActors__/Maps/Arena"), nullptr},
		{"a longer sibling of the root", TEXT("/Game/__ExternalActors__/Maps/ArenaB/Lamp"), nullptr},
		{"the map itself", TEXT("/Game/Maps/Arena"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		const FQuorvelAssetInfo* Found = QuorvelAssetPolicy::FindMapPolicyBySourceRoot(Policies, Case.Package);
		if (Case.Expected == nullptr)
		{
			EXPECT_EQ(Found, nullptr) << Case.Name;
		}
		else
		{
			ASSERT_NE(Found, nullptr) << Case.Name;
			EXPECT_EQ(Found->PackagePath, Case.Expected) << Case.Name;
		}
	}
}
