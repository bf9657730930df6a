/*
 * Tests how a running Mod registers an asset under a stable ID and when that registration counts.
 * The fixture builds a world with one Active Mod, its execution scope and an in-memory asset below
 * its mount point. The first test follows a registration through repeat, conflict, lookup and
 * loss; the second breaks the conditions for registering. Both change the Mod's state directly in
 * the registry and cancel its scope near the end, so the order of steps matters.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelExecutionScope.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	const FString ModId = TEXT("mod.0000000000000000000000000000c0de");
	const TCHAR* const NotActiveText = TEXT("QV1810: stable content registration must belong to an active Mod namespace");
	const TCHAR* const DifferentText = TEXT("QV1811: stable content ID already has a different definition");

	// The Mod's GUID ties the constants together: its 32 hex digits appear in lowercase in the Mod
	// ID and stable ID, and in uppercase in the plugin name and mount root. Changing one means
	// changing all.
	class QuorvelRegisteredContent : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			World = Fixture.NewWorld(GameInstance);
			World->BeginPlay();
			FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, ModId, EQuorvelState::Active);
			Record.Manifest.Guid = FGuid(0, 0, 0, 0xC0DE);
			Record.Manifest.PluginName = TEXT("QV_0000000000000000000000000000C0DE");
			// Requested only once the world has begun play and the record is Active with its GUID
			// and plugin name.
			Scope = Subsystem->EnsureModExecutionScope(World, ModId);
			// The asset, in memory under the Mod's mounted content root.
			FPackageName::RegisterMountPoint(Root, FPaths::ProjectDir() / TEXT("ModContent/"));
			UPackage* Package = CreatePackage(TEXT("/QV_0000000000000000000000000000C0DE/Data/Banner"));
			// The class only supplies a concrete UObject to act as the asset. Package and object
			// name together form the path in the Asset member, so it can be resolved without a
			// file on disk.
			Banner = NewObject<UQuorvelExecutionScope>(Package, TEXT("Banner"));
		}

		// Mount points are process-wide, so the same root and directory pair must be removed or it
		// would remain for later tests.
		void TearDown() override { FPackageName::UnRegisterMountPoint(Root, FPaths::ProjectDir() / TEXT("ModContent/")); }

		bool Register(const FString& Key, const FString& Asset, int32 DataVersion, FString& OutStableId, FString& OutError, const FString& Id = ModId)
		{
			return Subsystem->RegisterModContent(Id, Key, FSoftObjectPath(Asset), DataVersion, OutStableId, OutError);
		}

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		UWorld* World = nullptr;
		UQuorvelExecutionScope* Scope = nullptr;
		UObject* Banner = nullptr;
		const FString Root = TEXT("/QV_0000000000000000000000000000C0DE/");
		const FString Asset = TEXT("/QV_0000000000000000000000000000C0DE/Data/Banner.Banner");
		const FString StableId = TEXT("0000000000000000000000000000c0de::banner");
	};
}

TEST_F(QuorvelRegisteredContent, ARunningModRegistersContentOnceUnderItsStableId)
{
	ASSERT_NE(Scope, nullptr);
	FString Id;
	FString Error;
	ASSERT_TRUE(Register(TEXT("banner"), Asset, 1, Id, Error)) << ToUtf8(Error);
	EXPECT_EQ(Id, StableId);
	EXPECT_TRUE(Error.IsEmpty());
	// Repeating an identical definition succeeds with the same ID. Data version 2 under the same
	// key is a conflict: the call fails, clears the ID left by the previous call and keeps version
	// 1, as the lookup below confirms.
	EXPECT_TRUE(Register(TEXT("banner"), Asset, 1, Id, Error)) << "the same definition again";
	EXPECT_EQ(Id, StableId);
	EXPECT_FALSE(Register(TEXT("banner"), Asset, 2, Id, Error));
	EXPECT_EQ(Error, DifferentText);
	EXPECT_TRUE(Id.IsEmpty());

	EXPECT_TRUE(Subsystem->IsContentRegistered(StableId));
	FGuid Guid;
	int32 DataVersion = 0;
	EXPECT_TRUE(Subsystem->GetRegisteredContentInfo(StableId, Guid, DataVersion));
	EXPECT_EQ(Guid, FGuid(0, 0, 0, 0xC0DE));
	EXPECT_EQ(DataVersion, 1);
	EXPECT_EQ(Subsystem->ResolveModContent(StableId), Banner);
	EXPECT_TRUE(Subsystem->IsModRegistered(ModId));
	EXPECT_FALSE(Subsystem->IsModRegistered(TEXT("mod.unknown")));

	// A Mod that stops running keeps the record but it no longer counts.
	FAccess::Registry(*Subsystem).Records[ModId].Info.State = EQuorvelState::Mounted;
	EXPECT_FALSE(Subsystem->IsContentRegistered(StableId));
	// Guid and DataVersion still hold the values of the successful lookup, so this also shows that
	// a failed lookup resets both.
	EXPECT_FALSE(Subsystem->GetRegisteredContentInfo(StableId, Guid, DataVersion));
	EXPECT_FALSE(Guid.IsValid());
	EXPECT_EQ(DataVersion, 0);
	EXPECT_EQ(Subsystem->ResolveModContent(StableId), nullptr);
	// Active again first, so that the failures below come from the cancelled scope and not from
	// the state.
	FAccess::Registry(*Subsystem).Records[ModId].Info.State = EQuorvelState::Active;

	// The registration ends with the Mod's scope.
	FAccess::WorldScopes(*Subsystem).Cancel(nullptr, ModId);
	EXPECT_FALSE(Subsystem->IsContentRegistered(StableId));
	EXPECT_EQ(Subsystem->ResolveModContent(StableId), nullptr);
}

TEST_F(QuorvelRegisteredContent, RegistrationOutsideTheModsRunningNamespaceIsRefused)
{
	struct FCase
	{
		const char* Name;
		FString Key;
		FString AssetPath;
		int32 DataVersion;
	};
	// Each row changes one thing in a registration that would succeed (key banner, Asset, version
	// 1), so each refusal has a single cause. The error text is the same for all of them and does
	// not tell the causes apart.
	const FCase Cases[] = {
		{"game content", TEXT("banner"), TEXT("/Game/Data/Banner.Banner"), 1},
		{"data version 0", TEXT("banner"), Asset, 0},
		{"no asset", TEXT("banner"), FString(), 1},
		{"a sub-object", TEXT("banner"), Asset + TEXT(":Part"), 1},
		{"a key that is no identifier", TEXT("bad key"), Asset, 1},
		{"another Mod's root", TEXT("banner"), TEXT("/QV_0000000000000000000000000000BEEF/Data/Banner.Banner"), 1},
	};
	for (const FCase& Case : Cases)
	{
		// Filled beforehand so that a refusal must visibly clear the output.
		FString Id = TEXT("stale");
		FString Error;
		EXPECT_FALSE(Register(Case.Key, Case.AssetPath, Case.DataVersion, Id, Error)) << Case.Name;
		EXPECT_EQ(Error, NotActiveText) << Case.Name;
		EXPECT_TRUE(Id.IsEmpty()) << Case.Name;
	}

	FString Id;
	FString Error;
	EXPECT_FALSE(Register(TEXT("banner"), Asset, 1, Id, Error, TEXT("mod.unknown")));
	EXPECT_EQ(Error, NotActiveText);
	FAccess::Registry(*Subsystem).Records[ModId].Info.State = EQuorvelState::Mounted;
	EXPECT_FALSE(Register(TEXT("banner"), Asset, 1, Id, Error)) << "not Active";
	FAccess::Registry(*Subsystem).Records[ModId].Info.State = EQuorvelState::Active;
	FAccess::WorldScopes(*Subsystem).Cancel(nullptr, ModId);
	EXPECT_FALSE(Register(TEXT("banner"), Asset, 1, Id, Error)) << "no scope in the current world";
	EXPECT_EQ(Error, NotActiveText);
	EXPECT_FALSE(Subsystem->IsContentRegistered(StableId));
}
