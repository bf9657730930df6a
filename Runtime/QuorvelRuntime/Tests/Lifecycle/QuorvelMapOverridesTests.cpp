/*
 * Checks how the map groups of Mods are mounted as Pak files and which Mod comes to own each
 * family of map packages. AddMod writes real Paks to a temporary folder and registers matching
 * records, ApplyMapOverrides walks a given order, and the tests then read owners from the
 * subsystem and mounts from the process-wide QuorvelPakMounts. Owners outlive a single pass, so
 * several tests apply twice to see what a second load keeps or gives up. A Mod that fails loses
 * its mounts and families, except when a mount cannot be released.
 */
#include "Lifecycle/QuorvelMapOverrides.h"
#include "Lifecycle/QuorvelPakBackend.h"

#include "QuorvelPakFixture.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "IPlatformFilePak.h"
#include "PakWriter.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// Mount point written into the test Paks; file names inside them are relative to it.
	const TCHAR* const GameContent = TEXT("../../../Game/Content/");

	// Describes one map group. Packages is what the manifest declares, so giving a shorter
	// PakPackages makes a Pak that breaks its own declaration.
	struct FGroupData
	{
		FGroupData(const TCHAR* InMapPath, TArray<FString> InPackages, TArray<FString> InPakPackages = {})
			: MapPath(InMapPath), Packages(MoveTemp(InPackages)), PakPackages(MoveTemp(InPakPackages))
		{
		}

		const TCHAR* MapPath;
		TArray<FString> Packages;
		// The package files the map Pak really holds; all of Packages when empty.
		TArray<FString> PakPackages;
	};

	class QuorvelMapOverrides : public FQuorvelPakFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelPakFixture::SetUp();
			Sub = NewObject<UQuorvelSubsystem>();
			// Rooted because only a raw pointer holds it, and one of the tests collects garbage.
			Sub->AddToRoot();
		}
		void TearDown() override
		{
			Sub->RemoveFromRoot();
			FQuorvelPakFixture::TearDown();
		}

		// A Mod of manifest format 8 whose runtime folder holds one map Pak per group, named
		// "maps/<n>.pak" in its payload list.
		FQuorvelModRecord& AddMod(const TCHAR* Id, const TCHAR* PluginName, const TArray<FGroupData>& Groups, TMap<FString, FString> Dependencies = {})
		{
			FQuorvelModRecord Record;
			Record.Manifest.Id = Id;
			Record.Manifest.PluginName = PluginName;
			Record.Manifest.FormatVersion = 8;
			Record.Manifest.Dependencies = MoveTemp(Dependencies);
			Record.ContentDir = Temp / *(FString(TEXT("Runtime/")) + Id);
			Record.Info.Id = Id;
			Record.Info.State = EQuorvelState::Mounted;
			for (int32 Index = 0; Index < Groups.Num(); ++Index)
			{
				const FGroupData& Group = Groups[Index];
				const FString Payload = FString::Printf(TEXT("maps/%d.pak"), Index);
				FPakWriter Writer(GameContent);
				FString Error;
				for (const FString& Package : Group.PakPackages.IsEmpty() ? Group.Packages : Group.PakPackages)
				{
					// The content names the Mod and the package, as in "mod.a
					// /Game/Maps/Arena_Props", so reading a mounted file tells whose Pak supplied
					// it.
					const std::string Text = ToUtf8(FString(Id) + TEXT(" ") + Package);
					const TArray<uint8> Bytes(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
					// Mid(6) drops "/Game/", so "/Game/Maps/Arena" is stored as "Maps/Arena.umap".
					EXPECT_TRUE(Writer.AddFile(Package.Mid(6) + TEXT(".umap"), Bytes, Error)) << ToUtf8(Error);
				}
				EXPECT_TRUE(Writer.WriteToFile(Record.ContentDir / Payload, Error)) << ToUtf8(Error);
				Record.Manifest.Files.Add(FQuorvelPayload{Payload, FString::Printf(TEXT("%s-%d"), Id, Index)});
				// The group declares Packages even when the Pak was written from PakPackages; the
				// missing-package cases rest on this difference.
				Record.Manifest.MapOverrideGroups.Add(FQuorvelMapOverrideGroup{Group.MapPath, Payload, Group.Packages});
			}
			// The reference can go stale when another Mod is added; fetch the record again with
			// Record after that.
			return FAccess::Registry(*Sub).Records.Add(Id, MoveTemp(Record));
		}

		FQuorvelModRecord& Record(const TCHAR* Id) { return FAccess::Registry(*Sub).Records.FindChecked(Id); }
		TMap<FString, FString>& Owners() { return FAccess::Mounted(*Sub).MapOverrideOwners; }

		std::string OwnerOf(const TCHAR* Package)
		{
			const FString* Owner = Owners().Find(Package);
			return Owner ? ToUtf8(*Owner) : "<none>";
		}

		UQuorvelSubsystem* Sub = nullptr;
	};
}

// Ownership is settled per group. mod.b's Arena group shares just Arena_Props with mod.a, which is
// enough to skip that whole group, while its Yard group is still mounted.
TEST_F(QuorvelMapOverrides, EarlierModOwnsASharedFamily)
{
	AddMod(TEXT("mod.a"), TEXT("QV_A"), {{TEXT("/Game/Maps/Arena"), {TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena_Props")}}});
	AddMod(TEXT("mod.b"), TEXT("QV_B"), {{TEXT("/Game/Maps/Arena"), {TEXT("/Game/Maps/Arena_Props")}}, {TEXT("/Game/Maps/Yard"), {TEXT("/Game/Maps/Yard")}}});

	EXPECT_TRUE(ApplyMapOverrides(FAccess::Registry(*Sub), FAccess::Mounted(*Sub), {TEXT("mod.a"), TEXT("mod.b")}));
	EXPECT_EQ(OwnerOf(TEXT("/Game/Maps/Arena")), "mod.a");
	EXPECT_EQ(OwnerOf(TEXT("/Game/Maps/Arena_Props")), "mod.a");
	EXPECT_EQ(OwnerOf(TEXT("/Game/Maps/Yard")), "mod.b");
	EXPECT_EQ(ReadText(FPaths::ProjectContentDir() + TEXT("Maps/Arena_Props.umap")), "mod.a /Game/Maps/Arena_Props");
	// Map mounts are found by plugin name and map path joined with "|".
	EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(TEXT("QV_B|/Game/Maps/Arena")), nullptr);
	EXPECT_NE(QuorvelPakMounts::FindOverrideMount(TEXT("QV_B|/Game/Maps/Yard")), nullptr);
	// Losing a family to an earlier Mod is no failure, so mod.b stays Mounted.
	EXPECT_EQ(Record(TEXT("mod.b")).Info.State, EQuorvelState::Mounted);
	EXPECT_TRUE(Logs.ContainsMessage(TEXT("Map group skipped for mod.b: /Game/Maps/Arena (an earlier valid Mod owns this family)")));

	// A second load of the same subsystem keeps the families where they are.
	EXPECT_TRUE(ApplyMapOverrides(FAccess::Registry(*Sub), FAccess::Mounted(*Sub), {TEXT("mod.b"), TEXT("mod.a")}));
	// Although mod.b now comes first, the owner from the first pass wins. The count of two Paks
	// also shows that nothing was mounted twice.
	EXPECT_EQ(OwnerOf(TEXT("/Game/Maps/Arena_Props")), "mod.a");
	EXPECT_EQ(MountedPaks().size(), 2u);
}

TEST_F(QuorvelMapOverrides, FirstModOfTheLoadOrderMountsWithOrder1512)
{
	AddMod(TEXT("mod.a"), TEXT("QV_A"), {{TEXT("/Game/Maps/Arena"), {TEXT("/Game/Maps/Arena")}}});
	// Equal orders go to the Pak mounted later, so the map Pak lands between these two exactly
	// when its order is 1512.
	FPakPlatformFile* Layer = PakLayer();
	ASSERT_TRUE(Layer->Mount(*MakePak(TEXT("probe1513.pak"), GameContent, {{TEXT("Maps/Arena.umap"), "1513"}}), 1513, *FPaths::ProjectContentDir()));
	ASSERT_TRUE(Layer->Mount(*MakePak(TEXT("probe1512.pak"), GameContent, {{TEXT("Maps/Arena.umap"), "1512"}}), 1512, *FPaths::ProjectContentDir()));

	EXPECT_TRUE(ApplyMapOverrides(FAccess::Registry(*Sub), FAccess::Mounted(*Sub), {TEXT("mod.a")}));
	// The list runs from highest to lowest priority. With order 1513 the map Pak would win the tie
	// and come first; with 1511 it would come after probe1512.
	EXPECT_EQ(MountedPaks(), (std::vector<std::string>{"probe1513.pak", "Runtime/mod.a/maps/0.pak", "probe1512.pak"}));
}

TEST_F(QuorvelMapOverrides, SkipsModsOutsideThePass)
{
	AddMod(TEXT("mod.dep"), TEXT("QV_Dep"), {}).Info.State = EQuorvelState::Failed;
	// mod.old and mod.off depend on a Mod that has failed. If the pass considered them it would
	// fail them too, so their unchanged state proves that they were passed over.
	const TMap<FString, FString> OnDep = {{TEXT("mod.dep"), TEXT("1.0.0")}};
	AddMod(TEXT("mod.old"), TEXT("QV_Old"), {{TEXT("/Game/Old"), {TEXT("/Game/Old")}}}, OnDep).Manifest.FormatVersion = 7;
	AddMod(TEXT("mod.off"), TEXT("QV_Off"), {{TEXT("/Game/Off"), {TEXT("/Game/Off")}}}, OnDep).Info.bEnabled = false;
	AddMod(TEXT("mod.failed"), TEXT("QV_Failed"), {{TEXT("/Game/F"), {TEXT("/Game/F")}}}).Info.State = EQuorvelState::Failed;

	EXPECT_TRUE(ApplyMapOverrides(FAccess::Registry(*Sub), FAccess::Mounted(*Sub), {TEXT("mod.dep"), TEXT("mod.old"), TEXT("mod.off"), TEXT("mod.failed"), TEXT("mod.unknown")}));
	EXPECT_EQ(Record(TEXT("mod.old")).Info.State, EQuorvelState::Mounted);
	EXPECT_EQ(Record(TEXT("mod.off")).Info.State, EQuorvelState::Mounted);
	EXPECT_EQ(Owners().Num(), 0);
	EXPECT_TRUE(MountedPaks().empty());
}

// mod.a first claims a family in a good pass and then fails in a second one. The failure must take
// back what it gained earlier, not just the group that went wrong.
TEST_F(QuorvelMapOverrides, FailedModLosesItsOverridesAndFamilies)
{
	struct FCase
	{
		const char* Name;
		bool bDependencyFailed;
		bool bPayloadListed;
		const char* Error;
	};
	// The faults overlap: the second Pak lacks Two_B in each row. The expected errors therefore
	// also fix the order of the checks: dependency first, then payload list, then Pak content.
	const FCase Cases[] = {
		{"second group misses a declared package", false, true, "QV1316: override Pak is missing declared package: /Game/Maps/Two_B"},
		{"second group's Pak is not in the payload list", false, false, "QV1320: map Pak is unavailable: maps/1.pak"},
		{"dependency failed", true, true, "QV1320: map override dependency failed: mod.dep"},
	};
	for (const FCase& Case : Cases)
	{
		// Mounts belong to the process and not to the subsystem, so they are cleared separately
		// from the records and owners.
		QuorvelPakMounts::ResetForTests();
		FAccess::Registry(*Sub).Records.Reset();
		Owners().Reset();
		Logs.Clear();

		AddMod(TEXT("mod.dep"), TEXT("QV_Dep"), {});
		AddMod(TEXT("mod.a"), TEXT("QV_A"),
			{{TEXT("/Game/Maps/One"), {TEXT("/Game/Maps/One")}}, {TEXT("/Game/Maps/Two"), {TEXT("/Game/Maps/Two"), TEXT("/Game/Maps/Two_B")}, {TEXT("/Game/Maps/Two")}}},
			{{TEXT("mod.dep"), TEXT("1.0.0")}});
		AddMod(TEXT("mod.b"), TEXT("QV_B"), {{TEXT("/Game/Maps/One"), {TEXT("/Game/Maps/One")}}});
		// Taken after the last AddMod, since adding records could move this one.
		FQuorvelModRecord& Mod = Record(TEXT("mod.a"));
		if (!Case.bPayloadListed)
		{
			// Drops "maps/1.pak" from the list while the file stays on disk, so the list decides
			// whether a Pak is available.
			Mod.Manifest.Files.RemoveAt(1);
		}
		FString Error;
		// An ordinary override under the plain key "QV_A", with no map path. It must go as well
		// when mod.a fails on a map group.
		ASSERT_TRUE(MountOverridePak(MakePak(TEXT("override.pak"), GameContent, {{TEXT("Hero.uasset"), "h"}}), TEXT("QV_A"), TEXT("o1"), {TEXT("/Game/Hero")}, 1511,
			Error))
			<< ToUtf8(Error);
		const TArray<FString> Order = {TEXT("mod.dep"), TEXT("mod.a"), TEXT("mod.b")};

		// A first load in which mod.a is fine claims its first family.
		const TArray<FQuorvelMapOverrideGroup> Groups = Mod.Manifest.MapOverrideGroups;
		// Cut down to the group that is sound, so this pass succeeds. The full list was copied
		// just before and is put back for the failing pass.
		Mod.Manifest.MapOverrideGroups.SetNum(1);
		ASSERT_TRUE(ApplyMapOverrides(FAccess::Registry(*Sub), FAccess::Mounted(*Sub), Order)) << Case.Name;
		ASSERT_EQ(OwnerOf(TEXT("/Game/Maps/One")), "mod.a") << Case.Name;

		Mod.Manifest.MapOverrideGroups = Groups;
		if (Case.bDependencyFailed)
		{
			Record(TEXT("mod.dep")).Info.State = EQuorvelState::Failed;
		}
		EXPECT_FALSE(ApplyMapOverrides(FAccess::Registry(*Sub), FAccess::Mounted(*Sub), Order)) << Case.Name;
		EXPECT_EQ(Mod.Info.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(ToUtf8(Mod.Info.Error), Case.Error) << Case.Name;
		// None of the packages is loaded, so the mounts can be released at once and no restart is
		// needed.
		EXPECT_FALSE(Mod.Info.bRestartRequired) << Case.Name;
		EXPECT_TRUE(Logs.ContainsMessage(TEXT("Map group rejected for mod.a: ") + FString(UTF8_TO_TCHAR(Case.Error)))) << Case.Name;
		EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(TEXT("QV_A")), nullptr) << Case.Name;
		EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(TEXT("QV_A|/Game/Maps/One")), nullptr) << Case.Name;
		// The family mod.a held is free again, so the next Mod takes it in the same pass.
		EXPECT_EQ(OwnerOf(TEXT("/Game/Maps/One")), "mod.b") << Case.Name;
		EXPECT_EQ(MountedPaks(), std::vector<std::string>{"Runtime/mod.b/maps/0.pak"}) << Case.Name;
	}
}

// The first group mounts and the second fails on Two_B. Undoing the first is refused because its
// package is loaded, so mount and owner stay and the Mod asks for a restart.
TEST_F(QuorvelMapOverrides, RefusedUnmountKeepsTheFamiliesAndAsksForARestart)
{
	FQuorvelModRecord& Mod = AddMod(TEXT("mod.a"), TEXT("QV_A"),
		{{TEXT("/Game/Maps/One"), {TEXT("/Game/Maps/One")}}, {TEXT("/Game/Maps/Two"), {TEXT("/Game/Maps/Two"), TEXT("/Game/Maps/Two_B")}, {TEXT("/Game/Maps/Two")}}});
	// An empty package in memory is enough to count as loaded; no map is opened.
	UPackage* Loaded = CreatePackage(TEXT("/Game/Maps/One"));
	Loaded->AddToRoot();

	EXPECT_FALSE(ApplyMapOverrides(FAccess::Registry(*Sub), FAccess::Mounted(*Sub), {TEXT("mod.a")}));
	EXPECT_EQ(Mod.Info.State, EQuorvelState::Failed);
	EXPECT_EQ(ToUtf8(Mod.Info.Error), "QV1316: override Pak is missing declared package: /Game/Maps/Two_B");
	EXPECT_TRUE(Mod.Info.bRestartRequired);
	EXPECT_EQ(OwnerOf(TEXT("/Game/Maps/One")), "mod.a");
	EXPECT_NE(QuorvelPakMounts::FindOverrideMount(TEXT("QV_A|/Game/Maps/One")), nullptr);

	// Package names are shared by the process, so a package left behind would make later tests see
	// this map as loaded.
	Loaded->RemoveFromRoot();
	Loaded->MarkAsGarbage();
	CollectGarbage();
}
