/*
 * Checks the bookkeeping of FQuorvelMountedMods: which types are published, which Mod ids count as
 * mounted and which Mod owns a map package. Types come from the Contract through ResetTypes and
 * from Mods through Add, and land in one list that the tests compare in order. Map ownership is a
 * separate table, which the second test fills directly.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelTestSupport.h"

#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The mounted set on its own: the published types of each Mod and the map families it owns.

namespace
{
	FQuorvelTypeInfo Type(const TCHAR* ClassPath, const TCHAR* ModId)
	{
		FQuorvelTypeInfo Result;
		Result.ClassPath = FSoftClassPath(ClassPath);
		Result.SourceModId = ModId;
		return Result;
	}

	std::vector<std::string> ClassPaths(const FQuorvelMountedMods& Mounted)
	{
		std::vector<std::string> Result;
		for (const FQuorvelTypeInfo& Published : Mounted.PublicTypes)
		{
			Result.push_back(ToUtf8(Published.ClassPath.ToString()));
		}
		return Result;
	}
}

TEST(QuorvelMountedMods, AModTakesOnlyItsOwnTypesAlongWhateverTheCaseOfItsId)
{
	UQuorvelContract* Contract = NewObject<UQuorvelContract>();
	// The Contract's own type is the baseline that has to outlive the withdrawal of the Mods'
	// types.
	Contract->Types.Add(Type(TEXT("/Script/Game.Hero"), TEXT("")));

	FQuorvelMountedMods Mounted;
	Mounted.ResetTypes(Contract);
	// The Shield entry spells its Mod as MOD.A, so withdrawing Mod.A later has to match two other
	// spellings.
	Mounted.Add(TEXT("mod.a"), {Type(TEXT("/ModA/Sword.Sword_C"), TEXT("mod.a")), Type(TEXT("/ModA/Shield.Shield_C"), TEXT("MOD.A"))});
	Mounted.Add(TEXT("mod.b"), {Type(TEXT("/ModB/Bow.Bow_C"), TEXT("mod.b"))});
	EXPECT_EQ(Mounted.MountedModIds, TArray<FString>({TEXT("mod.a"), TEXT("mod.b")}));
	ASSERT_NE(Mounted.FindType(TEXT("/moda/sword.SWORD_C")), nullptr) << "class paths are found ignoring case";
	// This is the package name without the .Sword_C part, which is not enough to find a class.
	EXPECT_EQ(Mounted.FindType(TEXT("/ModA/Sword")), nullptr);

	Mounted.RemoveTypesOf(TEXT("Mod.A"));
	EXPECT_EQ(ClassPaths(Mounted), (std::vector<std::string>{"/Script/Game.Hero", "/ModB/Bow.Bow_C"}));
	EXPECT_EQ(Mounted.MountedModIds.Num(), 2) << "a Mod whose types are withdrawn stays mounted";

	// Unlike RemoveTypesOf, Remove also takes the id out of MountedModIds, so the count goes from
	// 2 to 1.
	Mounted.Remove(TEXT("mod.b"));
	EXPECT_EQ(ClassPaths(Mounted), std::vector<std::string>{"/Script/Game.Hero"});
	EXPECT_EQ(Mounted.MountedModIds, TArray<FString>({TEXT("mod.a")}));

	Mounted.ResetTypes(nullptr);
	EXPECT_TRUE(Mounted.PublicTypes.IsEmpty()) << "without a Contract nothing is published";
	Mounted.ResetTypes(Contract);
	EXPECT_EQ(ClassPaths(Mounted), std::vector<std::string>{"/Script/Game.Hero"});
}

TEST(QuorvelMountedMods, MapFamiliesBelongToOneModUntilItReleasesThem)
{
	FQuorvelMountedMods Mounted;
	Mounted.MapOverrideOwners.Add(TEXT("/Game/Maps/Town"), TEXT("mod.a"));
	Mounted.MapOverrideOwners.Add(TEXT("/Game/Maps/Town_Day"), TEXT("mod.a"));
	Mounted.MapOverrideOwners.Add(TEXT("/Game/Maps/Farm"), TEXT("mod.b"));

	struct FCase
	{
		const char* Name;
		TArray<FString> Packages;
		const TCHAR* Mod;
		// True when at least one entry of Packages has an owner other than Mod.
		bool bOwnedByAnother;
	};
	const FCase Cases[] = {
		{"its own family, another case of its id", {TEXT("/Game/Maps/Town")}, TEXT("MOD.A"), false},
		{"a free package", {TEXT("/Game/Maps/Castle")}, TEXT("mod.b"), false},
		{"one package of the group is taken", {TEXT("/Game/Maps/Castle"), TEXT("/Game/Maps/Town_Day")}, TEXT("mod.b"), true},
		{"no packages", {}, TEXT("mod.c"), false},
	};
	// In the third case Castle is free but Town_Day belongs to mod.a, and that one hit refuses the
	// whole group to mod.b.
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Mounted.IsMapOwnedByAnother(Case.Packages, Case.Mod), Case.bOwnedByAnother) << Case.Name;
	}

	// Releasing drops Town and Town_Day together, so 3 entries become 1 and mod.b keeps Farm.
	Mounted.ReleaseMaps(TEXT("Mod.A"));
	EXPECT_EQ(Mounted.MapOverrideOwners.Num(), 1);
	EXPECT_EQ(Mounted.MapOverrideOwners.FindRef(TEXT("/Game/Maps/Farm")), TEXT("mod.b"));
	EXPECT_FALSE(Mounted.IsMapOwnedByAnother({TEXT("/Game/Maps/Town")}, TEXT("mod.b"))) << "a released family is free";
}
