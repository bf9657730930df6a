/*
 * Checks the rule that subsystems sharing a process must agree on one Mod profile. The profile
 * text is built from the Contract, the Mod records and the load order; its SHA-256 is the key a
 * subsystem claims in a table shared by the process. Claim compares against live entries, while
 * CanChange decides whether a subsystem may move to another profile. The tests fill bare
 * subsystems through FAccess, and the last one adds net drivers to check for connected players.
 */
#include "Lifecycle/QuorvelProcessProfile.h"

#include "EngineTestFixture.h"
#include "QuorvelFiles.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Misc/CoreMisc.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// Holds the parts of a Mod record that enter the profile text. Id, archive digest and revision
	// form one line, and each Files pair becomes a "name:value" line below it.
	struct FModData
	{
		const TCHAR* Id;
		const TCHAR* ArchiveSha256;
		const TCHAR* SourceRevision;
		TArray<TPair<FString, FString>> Files;
	};

	UQuorvelContract* MakeContract()
	{
		UQuorvelContract* Contract = NewObject<UQuorvelContract>();
		Contract->GameId = TEXT("game.sample");
		Contract->EngineVersion = TEXT("5.0.3");
		Contract->CookProfile = TEXT("WindowsClient");
		return Contract;
	}

	// A bare subsystem that knows the Contract and the given Mods.
	UQuorvelSubsystem* MakeSubsystem(UQuorvelContract* Contract, const TArray<FModData>& Mods, UObject* Outer = nullptr)
	{
		// An Outer is needed where the subsystem must reach a game instance and its world, as in
		// the network test.
		UQuorvelSubsystem* Sub = Outer ? NewObject<UQuorvelSubsystem>(Outer) : NewObject<UQuorvelSubsystem>();
		FAccess::Status(*Sub).Contract = Contract;
		for (const FModData& Mod : Mods)
		{
			FQuorvelModRecord Record;
			Record.Manifest.Id = Mod.Id;
			Record.ArchiveSha256 = Mod.ArchiveSha256;
			Record.SourceRevision = Mod.SourceRevision;
			for (const TPair<FString, FString>& File : Mod.Files)
			{
				Record.Manifest.Files.Add(FQuorvelPayload{File.Key, File.Value});
			}
			Record.Info.Id = Mod.Id;
			FAccess::Registry(*Sub).Records.Add(Mod.Id, MoveTemp(Record));
		}
		return Sub;
	}

	// Claims the profile of LoadOrder over the subsystem's own Contract and records.
	bool Claim(UQuorvelSubsystem& Sub, const TArray<FString>& LoadOrder, FString& OutError)
	{
		// Contract and records are read from the subsystem itself, so a test varies a profile
		// through MakeSubsystem and LoadOrder alone.
		return QuorvelProcessProfiles::Claim(&Sub, FAccess::Status(Sub).Contract, FAccess::Registry(Sub).Records, LoadOrder, OutError);
	}

	const FModData ModA{TEXT("mod.a"), TEXT("aa11"), TEXT("r1"), {{TEXT("content.pak"), TEXT("c1")}, {TEXT("catalog.json"), TEXT("k1")}}};
	const FModData ModB{TEXT("mod.b"), TEXT("bb22"), TEXT("r2"), {{TEXT("content.pak"), TEXT("c2")}}};

	class QuorvelProcessProfile : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Claims live in a table for the whole process, so entries from an earlier test would
			// cause conflicts here.
			QuorvelProcessProfiles::ResetForTests();
			Contract = MakeContract();
			// Some tests run the garbage collector, which would otherwise be free to destroy the
			// Contract between claims.
			Contract->AddToRoot();
		}
		void TearDown() override
		{
			QuorvelProcessProfiles::ResetForTests();
			Contract->RemoveFromRoot();
		}

		UQuorvelContract* Contract = nullptr;
	};
}

TEST_F(QuorvelProcessProfile, KeyIsTheDigestOfTheProfileText)
{
	// Payload lines sort without case, lower-case folding ("_" before letters); a Mod without a
	// verified archive keeps its empty fields; an id without a record adds nothing.
	const FModData Loose{TEXT("mod.loose"), TEXT(""), TEXT(""), {{TEXT("b.pak"), TEXT("2")}, {TEXT("A.pak"), TEXT("1")}, {TEXT("_x.bin"), TEXT("3")}}};
	// The records are added with mod.b first, while the load order starts with mod.loose; the text
	// must follow the load order.
	UQuorvelSubsystem* Sub = MakeSubsystem(Contract, {ModB, Loose});
	const TArray<FString> Order = {TEXT("mod.loose"), TEXT("mod.unknown"), TEXT("mod.b")};

	// Folded to lower case, "A" compares as "a" (97) and comes after "_" (95). Folded to upper
	// case it would be 65 and A.pak would come first, changing the text and with it the key.
	const FString Expected = TEXT("game.sample\n5.0.3\nWindowsClient\n"
								  "mod.loose::\n_x.bin:3\nA.pak:1\nb.pak:2\n"
								  "mod.b:bb22:r2\ncontent.pak:c2\n");
	EXPECT_EQ(ToUtf8(QuorvelProcessProfiles::BuildProfileText(Contract, FAccess::Registry(*Sub).Records, Order)), ToUtf8(Expected));

	FString Error;
	ASSERT_TRUE(Claim(*Sub, Order, Error)) << ToUtf8(Error);
	EXPECT_EQ(ToUtf8(QuorvelProcessProfiles::FindClaimedKey(Sub)), ToUtf8(QuorvelFiles::Sha256Text(Expected)));
}

TEST_F(QuorvelProcessProfile, SecondSubsystemMustBringTheSameProfile)
{
	// Same id, revision and files as ModA, so the archive digest is the one difference that must
	// cause the conflict.
	const FModData ModAOtherArchive{TEXT("mod.a"), TEXT("ff99"), TEXT("r1"), ModA.Files};
	// Swaps the two payload entries. Sorting removes that difference, so the key must come out
	// equal.
	const FModData ModAFilesReordered{TEXT("mod.a"), TEXT("aa11"), TEXT("r1"), {ModA.Files[1], ModA.Files[0]}};
	const TArray<FString> Base = {TEXT("mod.a"), TEXT("mod.b")};
	struct FCase
	{
		const char* Name;
		TArray<FModData> Mods;
		TArray<FString> Order;
		bool bClaims;
	};
	const FCase Cases[] = {
		{"same Mods and packages", {ModA, ModB}, Base, true},
		{"payload lines in another order", {ModAFilesReordered, ModB}, Base, true},
		{"one more Mod", {ModA, ModB, {TEXT("mod.c"), TEXT("cc33"), TEXT("r3"), {}}}, {TEXT("mod.a"), TEXT("mod.b"), TEXT("mod.c")}, false},
		{"same Mod, different archive", {ModAOtherArchive, ModB}, Base, false},
		{"Mods in another load order", {ModA, ModB}, {TEXT("mod.b"), TEXT("mod.a")}, false},
	};
	for (const FCase& Case : Cases)
	{
		QuorvelProcessProfiles::ResetForTests();
		UQuorvelSubsystem* First = MakeSubsystem(Contract, {ModA, ModB});
		UQuorvelSubsystem* Second = MakeSubsystem(Contract, Case.Mods);
		FString Error;
		ASSERT_TRUE(Claim(*First, Base, Error)) << Case.Name;
		const FString FirstKey = QuorvelProcessProfiles::FindClaimedKey(First);

		Error.Reset();
		EXPECT_EQ(Claim(*Second, Case.Order, Error), Case.bClaims) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.bClaims ? "" : "QV1523: conflicting Mod profiles share this process; use separate game/PIE processes") << Case.Name;
		// Subsystems with equal profiles keep an entry each, which gives 2. A refused one adds
		// none, which leaves 1.
		EXPECT_EQ(QuorvelProcessProfiles::Num(), Case.bClaims ? 2 : 1) << Case.Name;
		// A refused claim must not disturb the key already held by the first subsystem.
		EXPECT_EQ(ToUtf8(QuorvelProcessProfiles::FindClaimedKey(First)), ToUtf8(FirstKey)) << Case.Name;
	}
}

TEST_F(QuorvelProcessProfile, RefusedSubsystemClaimsOnceTheOtherIsGone)
{
	UQuorvelSubsystem* First = MakeSubsystem(Contract, {ModA});
	UQuorvelSubsystem* Second = MakeSubsystem(Contract, {ModA, ModB});
	// The collection below would destroy an unrooted subsystem, and Second has to survive it to
	// claim again.
	Second->AddToRoot();
	FString Error;
	ASSERT_TRUE(Claim(*First, {TEXT("mod.a")}, Error));
	ASSERT_FALSE(Claim(*Second, {TEXT("mod.a"), TEXT("mod.b")}, Error));

	// First is not rooted, so marking and collecting really destroys it, and its claim no longer
	// counts against Second.
	First->MarkAsGarbage();
	CollectGarbage();
	Error.Reset();
	EXPECT_TRUE(Claim(*Second, {TEXT("mod.a"), TEXT("mod.b")}, Error)) << ToUtf8(Error);
	EXPECT_EQ(QuorvelProcessProfiles::Num(), 1);
	Second->RemoveFromRoot();
}

TEST_F(QuorvelProcessProfile, ClaimingAgainReplacesTheOneEntry)
{
	UQuorvelSubsystem* Sub = MakeSubsystem(Contract, {ModA, ModB});
	FString Error;
	ASSERT_TRUE(Claim(*Sub, {TEXT("mod.a")}, Error));
	const FString Before = QuorvelProcessProfiles::FindClaimedKey(Sub);
	// The new profile differs from the subsystem's own earlier claim, which is no conflict: the
	// entry is replaced and the count stays at 1.
	ASSERT_TRUE(Claim(*Sub, {TEXT("mod.a"), TEXT("mod.b")}, Error));
	EXPECT_EQ(QuorvelProcessProfiles::Num(), 1);
	EXPECT_NE(ToUtf8(QuorvelProcessProfiles::FindClaimedKey(Sub)), ToUtf8(Before));

	QuorvelProcessProfiles::Remove(Sub);
	EXPECT_EQ(QuorvelProcessProfiles::Num(), 0);
}

// Changing is stricter than claiming. A second live subsystem with an equal profile may claim
// beside the first, but it blocks a change, since the change would leave the two in conflict.
TEST_F(QuorvelProcessProfile, ProfileChangeNeedsTheOnlyLiveClaim)
{
	struct FCase
	{
		const char* Name;
		bool bOtherClaims;
		bool bOtherGone;
		bool bAllowed;
	};
	const FCase Cases[] = {
		{"no other subsystem", false, false, true},
		{"another live subsystem with the same profile", true, false, false},
		{"the other subsystem is gone", true, true, true},
	};
	for (const FCase& Case : Cases)
	{
		QuorvelProcessProfiles::ResetForTests();
		UQuorvelSubsystem* Self = MakeSubsystem(Contract, {ModA});
		UQuorvelSubsystem* Other = MakeSubsystem(Contract, {ModA});
		FString Error;
		ASSERT_TRUE(Claim(*Self, {TEXT("mod.a")}, Error));
		if (Case.bOtherClaims)
		{
			ASSERT_TRUE(Claim(*Other, {TEXT("mod.a")}, Error));
		}
		if (Case.bOtherGone)
		{
			// Marked but not collected: a claim must stop counting as soon as its subsystem is
			// garbage, without waiting for a collection.
			Other->MarkAsGarbage();
		}
		EXPECT_EQ(QuorvelProcessProfiles::CanChange(Self, Error), Case.bAllowed) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.bAllowed ? "" : "QV1523: end the other PIE/game instances before changing the shared Mod profile") << Case.Name;
		// The entry of the subsystem that is gone no longer counts, so the third case ends with 1
		// although two claims were made.
		EXPECT_EQ(QuorvelProcessProfiles::Num(), Case.bOtherClaims && !Case.bOtherGone ? 2 : 1) << Case.Name;
	}
}

namespace
{
	class QuorvelProcessProfileNetwork : public FEngineTestFixture
	{
	protected:
		void TearDown() override
		{
			// The flag is global to the process. Resetting it here covers a test that ends before
			// its own reset.
			SetIsRunningDedicatedServer(false);
			QuorvelProcessProfiles::ResetForTests();
			FEngineTestFixture::TearDown();
		}
	};
}

TEST_F(QuorvelProcessProfileNetwork, ServerWithConnectedPlayersKeepsItsProfile)
{
	enum class EDriver
	{
		None,
		Server,
		Client
	};
	struct FCase
	{
		const char* Name;
		EDriver Driver;
		int32 Connections;
		bool bDedicated;
		bool bAllowed;
	};
	// The last two cases differ only in bDedicated. The same driver and connection allow a change
	// on a client and refuse it in a dedicated server process.
	const FCase Cases[] = {
		{"standalone", EDriver::None, 0, false, true},
		{"listen server without players", EDriver::Server, 0, false, true},
		{"listen server with a player", EDriver::Server, 1, false, false},
		{"client", EDriver::Client, 1, false, true},
		{"dedicated server process", EDriver::Client, 1, true, false},
	};
	for (const FCase& Case : Cases)
	{
		UGameInstance* GameInstance = CreateGameInstance();
		UWorld* World = CreatePlayWorld(EWorldType::Game, nullptr, GameInstance);
		// Links the world to the game instance, which is the subsystem's Outer, so that the check
		// can find the world and its net driver.
		GameInstance->GetWorldContext()->SetCurrentWorld(World);
		if (Case.Driver != EDriver::None)
		{
			FURL Url;
			UNetDriver* Driver = World->Listen(Url);
			if (Case.Driver == EDriver::Client)
			{
				// A driver with a server connection is the client end, so its world does not count
				// as a server with players.
				Driver->CreateServerConnection(Url);
			}
			for (int32 Index = 0; Index < Case.Connections; ++Index)
			{
				Driver->ClientConnections.Add(NewObject<UNetConnection>(Driver));
			}
		}
		SetIsRunningDedicatedServer(Case.bDedicated);

		// Has no Contract, no Mods and no claim, so a refusal can come from the connected players
		// alone.
		UQuorvelSubsystem* Sub = MakeSubsystem(nullptr, {}, GameInstance);
		FString Error;
		EXPECT_EQ(QuorvelProcessProfiles::CanChange(Sub, Error), Case.bAllowed) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.bAllowed ? "" : "QV2034: move connected players into session recovery before changing the server Mod set") << Case.Name;
		// Cleared before the next case creates its game instance and world.
		SetIsRunningDedicatedServer(false);
	}
}
