/*
 * Tests how Mod entries start and stop with a world and what their execution scopes hold
 * meanwhile. Most tests add mounted Mods that use the test entry, begin play in a world and read
 * the entry's static Log, which gets a "start" or "stop" line with the Mod ID. Mods have to be
 * added before play begins or activation is called, since that is when entries are made. Later
 * checks look at the Mod states, the scopes and the objects still alive after a garbage
 * collection.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelActor.h"
#include "QuorvelEntry.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"
#include "QuorvelWorldSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Logging/LogCapture.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	const FString ModA = TEXT("mod.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
	const FString ModB = TEXT("mod.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

	class QuorvelActivation : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The log and the flag are static and outlive a test, so they are reset on both sides
			// of it.
			UQuorvelTestEntry::Log.Empty();
			UQuorvelTestEntry::bDiscoverInEvents = false;
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			// An entry class has to be in the catalog to pass verification; the empty Mod ID
			// publishes it as the game's own.
			FQuorvelWorldFixture::RegisterType(*Subsystem, UQuorvelTestEntry::StaticClass(), FString());
			FQuorvelWorldFixture::RegisterType(*Subsystem, AQuorvelActor::StaticClass(), FString());
		}

		void TearDown() override
		{
			UQuorvelTestEntry::Log.Empty();
			UQuorvelTestEntry::bDiscoverInEvents = false;
		}

		// A mounted Mod whose entry is the test entry (or EntryClass).
		FQuorvelModRecord& AddEntryMod(const FString& Id, UClass* EntryClass = UQuorvelTestEntry::StaticClass())
		{
			FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, Id, EQuorvelState::Mounted);
			Record.Manifest.EntryClass = EntryClass->GetPathName();
			return Record;
		}

		static int32 CountLive(UClass* Class)
		{
			int32 Count = 0;
			for (TObjectIterator<UObject> It; It; ++It)
			{
				// The class default object lives as long as its class, so counting it would keep
				// the result from reaching zero.
				Count += It->IsA(Class) && !It->HasAnyFlags(RF_ClassDefaultObject) ? 1 : 0;
			}
			return Count;
		}

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
	};
}

TEST_F(QuorvelActivation, EntriesStartInMountOrderAndStopInReverseWhenTheWorldEnds)
{
	AddEntryMod(ModA);
	// B depends on A and mounts after it, so the start order below satisfies both rules.
	AddEntryMod(ModB).Manifest.Dependencies.Add(ModA, TEXT("^1.0.0"));
	UWorld* World = Fixture.NewWorld(GameInstance);
	World->BeginPlay();

	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("start ") + ModA, TEXT("start ") + ModB}));
	for (const FString& Id : {ModA, ModB})
	{
		EXPECT_EQ(FAccess::Registry(*Subsystem).Records[Id].Info.State, EQuorvelState::Active) << ToUtf8(Id);
		UQuorvelExecutionScope* Scope = Subsystem->GetModExecutionScope(Id);
		ASSERT_NE(Scope, nullptr);
		// The scope owns just the entry, as this entry has spawned nothing.
		EXPECT_EQ(Scope->GetOwnedObjects().Num(), 1);
		EXPECT_TRUE(Scope->GetOwnedObjects()[0]->IsA<UQuorvelTestEntry>());
	}
	// A second start of play neither restarts nor duplicates the running Mods.
	EXPECT_TRUE(Subsystem->ActivateForWorld());
	EXPECT_EQ(UQuorvelTestEntry::Log.Num(), 2);

	UQuorvelTestEntry::Log.Empty();
	// The next world becomes current before the old one is destroyed, so the stop has to follow
	// the world that ends and not the current one.
	UWorld* Next = Fixture.NewWorld(GameInstance);
	World->DestroyWorld(false);
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("stop ") + ModB, TEXT("stop ") + ModA}));
	// Back in Mounted rather than Failed or Active, the Mods can start again in the next world.
	EXPECT_EQ(FAccess::Registry(*Subsystem).Records[ModA].Info.State, EQuorvelState::Mounted);
	EXPECT_TRUE(FAccess::WorldScopes(*Subsystem).ExecutionScopes.IsEmpty());
	// The count falls to zero only if nothing still refers to the stopped entries.
	CollectGarbage();
	EXPECT_EQ(CountLive(UQuorvelTestEntry::StaticClass()), 0);

	UQuorvelTestEntry::Log.Empty();
	Next->BeginPlay();
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("start ") + ModA, TEXT("start ") + ModB}));
}

TEST_F(QuorvelActivation, UnusableEntriesFailTheirModWithTheirCode)
{
	// The abstract entry is published like a usable one, so its Mod fails for its entry base and
	// not for a class absent from the catalog.
	FQuorvelWorldFixture::RegisterType(*Subsystem, UQuorvelTestAbstractEntry::StaticClass(), FString());
	FQuorvelWorldFixture::AddMod(*Subsystem, TEXT("mod.failed"), EQuorvelState::Failed);
	AddEntryMod(TEXT("mod.abstract"), UQuorvelTestAbstractEntry::StaticClass());
	AddEntryMod(TEXT("mod.notentry"), AQuorvelActor::StaticClass());
	AddEntryMod(TEXT("mod.dependent")).Manifest.Dependencies.Add(TEXT("mod.failed"), TEXT("^1.0.0"));
	AddEntryMod(TEXT("mod.changed"), UQuorvelTestListener::StaticClass());
	// The class itself is unchanged; only its record gains an ancestor it does not have, which
	// leads to the QV1702 mismatch.
	FQuorvelWorldFixture::RegisterType(*Subsystem, UQuorvelTestListener::StaticClass(), FString()).Ancestors.Insert(TEXT("/Script/Engine.Actor"), 0);
	// Added after the failing Mods, this one shows that activation goes on past a failure.
	AddEntryMod(TEXT("mod.good"));
	Fixture.NewWorld(GameInstance);

	struct FCase
	{
		const TCHAR* Id;
		const TCHAR* Error;
	};
	const FCase Cases[] = {
		{TEXT("mod.abstract"), TEXT("QV1601: invalid entry base")},
		{TEXT("mod.notentry"), TEXT("QV1601: invalid entry base")},
		{TEXT("mod.dependent"), TEXT("QV1602: dependency activation failed")},
		{TEXT("mod.changed"), TEXT("QV1702: actual class hierarchy/flags differ from the catalog")},
	};
	// The world has not begun play, so the test makes the activation call itself and sees its
	// result: false as soon as some Mod fails, although mod.good still becomes Active.
	EXPECT_FALSE(Subsystem->ActivateForWorld());
	for (const FCase& Case : Cases)
	{
		const FQuorvelInfo& Info = FAccess::Registry(*Subsystem).Records[Case.Id].Info;
		EXPECT_EQ(Info.State, EQuorvelState::Failed) << ToUtf8(Case.Id);
		EXPECT_EQ(Info.Error, Case.Error) << ToUtf8(Case.Id);
		EXPECT_EQ(Subsystem->GetModExecutionScope(Case.Id), nullptr) << ToUtf8(Case.Id);
	}
	// The last error is that of mod.changed, the last Mod to fail; the success of mod.good after
	// it does not clear the error.
	EXPECT_EQ(Subsystem->GetLastError(), TEXT("QV1702: actual class hierarchy/flags differ from the catalog"));
	EXPECT_EQ(FAccess::Registry(*Subsystem).Records[TEXT("mod.good")].Info.State, EQuorvelState::Active);
}

TEST_F(QuorvelActivation, TheDefaultStartSpawnsAllowedStartupActorsIntoTheScope)
{
	// AActor is in the catalog but may not be instantiated, unlike the missing class, which has no
	// record at all.
	FQuorvelWorldFixture::RegisterType(*Subsystem, AActor::StaticClass(), FString(), false);
	AddEntryMod(ModA);
	UWorld* World = Fixture.NewWorld(GameInstance);
	// The world must have begun play for a spawned actor to begin as well. Readiness is Idle only
	// during that step and Ready again before the test calls ActivateForWorld itself.
	FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Idle;
	World->BeginPlay();
	FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Ready;
	// This second entry is made by hand so that its startup actors can be set before it starts;
	// the entry that activation creates is a different object.
	UQuorvelTestEntry* Entry = NewObject<UQuorvelTestEntry>(Subsystem);
	Entry->StartupActors = {TSoftClassPtr<AActor>(FSoftObjectPath(TEXT("/QV_Missing/Thing.Thing_C"))), TSoftClassPtr<AActor>(AQuorvelActor::StaticClass()),
		TSoftClassPtr<AActor>(AActor::StaticClass())};

	FScopedLogCapture Log;
	// Activation comes first because it creates the scope of ModA, which the spawned actor then
	// joins.
	ASSERT_TRUE(Subsystem->ActivateForWorld());
	Entry->InitializeEntry(Subsystem, ModA);
	Entry->OnModStart();

	EXPECT_TRUE(Log.ContainsMessage(FString::Printf(TEXT("%s: startup actor denied: QV1700: class not in the verified catalog"), *ModA)));
	EXPECT_TRUE(Log.ContainsMessage(TEXT("Quorvel Actor began: Quorvel Actor (/Script/QuorvelRuntime.QuorvelActor)")));
	// Of the three startup classes only AQuorvelActor is spawned; a denied one does not stop those
	// after it.
	ASSERT_EQ(Entry->SpawnedActors.Num(), 1);
	AActor* Spawned = Entry->SpawnedActors[0];
	EXPECT_TRUE(Spawned->IsA<AQuorvelActor>());
	EXPECT_TRUE(Subsystem->GetModExecutionScope(ModA)->GetOwnedObjects().Contains(Spawned));
	Entry->OnModStop();
	// A second stop must be harmless: the first has already emptied the list of spawned actors.
	Entry->OnModStop();
	EXPECT_TRUE(Entry->SpawnedActors.IsEmpty());
	EXPECT_TRUE(Spawned->IsActorBeingDestroyed());
}

TEST_F(QuorvelActivation, EntriesThatRediscoverFromTheirEventsRunClean)
{
	UQuorvelTestEntry::bDiscoverInEvents = true;
	AddEntryMod(ModA);
	AddEntryMod(ModB);
	UWorld* World = Fixture.NewWorld(GameInstance);
	World->BeginPlay();
	World->DestroyWorld(false);
	// Two Mods give two starts and two stops; a rediscovery that restarted an entry would add
	// lines.
	EXPECT_EQ(UQuorvelTestEntry::Log.Num(), 4);
	GameInstance->Shutdown();
	// The world's end has already stopped the entries, so the shutdown adds nothing.
	EXPECT_EQ(UQuorvelTestEntry::Log.Num(), 4);
}

TEST_F(QuorvelActivation, ShutDownStopsEachEntryOnceAndLeavesNothingAlive)
{
	AddEntryMod(ModA);
	UWorld* World = Fixture.NewWorld(GameInstance);
	World->BeginPlay();
	ASSERT_EQ(UQuorvelTestEntry::Log.Num(), 1);
	// The world is still alive here, so the shutdown itself has to stop the entry. The fixture's
	// destructor shuts the same instance down once more.
	GameInstance->Shutdown();
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("start ") + ModA, TEXT("stop ") + ModA}));
	CollectGarbage();
	EXPECT_EQ(CountLive(UQuorvelTestEntry::StaticClass()), 0);
	// The scopes must go as well as the entries: one left over could keep the objects it owns
	// alive.
	EXPECT_EQ(CountLive(UQuorvelExecutionScope::StaticClass()), 0);
}
