/*
 * Runs two dependent test Mods through the life of a headless game instance: a start on the first
 * map, a hard change to the second, a seamless travel to the third, then shutdown. The fixture
 * fills the Mod records by hand, and the test judges each phase by the entries' log, their actors'
 * counters, the worlds' timer and latent action counts, and the objects still alive. The phases
 * run in one test because the log and the worker list grow across them, and later checks index
 * into both. Those lists are static fields of the test types, so they are cleared before and after
 * the scenario.
 */
#include "QuorvelGameInstance.h"
#include "QuorvelSubsystem.h"

#include "QuorvelEventExecutor.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/CommandLine.h"
#include "Misc/TestPump.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// The last hex digit matches the last word of the Guid that SetUp gives the same Mod, 0xA or
	// 0xB.
	const FString ModA = TEXT("mod.0000000000000000000000000000000a");
	const FString ModB = TEXT("mod.0000000000000000000000000000000b");

	int32 CountLive(UClass* Class)
	{
		int32 Count = 0;
		// Class defaults and objects already marked for destruction are skipped. An unreferenced
		// object still counts until it is collected, so the test collects garbage before it
		// counts.
		for (TObjectIterator<UObject> It; It; ++It)
		{
			Count += It->IsA(Class) && !It->HasAnyFlags(RF_ClassDefaultObject) && IsValid(*It) ? 1 : 0;
		}
		return Count;
	}

	// A headless game on the Mod game instance: two Mods whose entries (B requires A) each make a
	// Mod actor with a looping timer and a Delay, three maps, and a game mode that can carry
	// actors across a seamless travel.
	class QuorvelWorldScenario : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Reset();
			// Must follow Reset, which turns the flag off.
			UQuorvelTestEntry::bStartWork = true;
			// Runs for every world initialized while the handle is bound, so each map gets the
			// travelling game mode without an asset that names it.
			InitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda(
				[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = AQuorvelTestTravelGameMode::StaticClass(); });
			// Maps and MapPackages are filled together, so an index names the same map in both.
			for (const TCHAR* Name : {TEXT("First"), TEXT("Second"), TEXT("Third")})
			{
				// Rooted: the scenario collects garbage between its maps.
				MapPackages.Add(CreatePackage(*Maps.Add_GetRef(FQuorvelWorldFixture::UniqueMap(Name))));
				MapPackages.Last()->AddToRoot();
			}
			GameInstance = Fixture.NewGameInstance(UQuorvelGameInstance::StaticClass());
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			FQuorvelWorldFixture::RegisterType(*Subsystem, UQuorvelTestEntry::StaticClass(), FString());
			for (const FString& Id : {ModA, ModB})
			{
				FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, Id, EQuorvelState::Mounted);
				Record.Manifest.EntryClass = UQuorvelTestEntry::StaticClass()->GetPathName();
				Record.Info.Guid = FGuid(0, 0, 0, Id == ModA ? 0xA : 0xB);
				Record.Manifest.Guid = Record.Info.Guid;
			}
			// This dependency fixes the order the test expects: A starts before B, and B stops
			// before A.
			FAccess::Registry(*Subsystem).Records[ModB].Manifest.Dependencies.Add(ModA, TEXT("^1.0.0"));
		}

		void TearDown() override
		{
			FWorldDelegates::OnPostWorldInitialization.Remove(InitHandle);
			for (UPackage* Package : MapPackages)
			{
				Package->RemoveFromRoot();
			}
			Reset();
		}

		static void Reset()
		{
			UQuorvelTestEntry::Log.Empty();
			UQuorvelTestEntry::bStartWork = false;
			UQuorvelTestEntry::Workers.Empty();
			AQuorvelTestTravelGameMode::TravelActors.Empty();
		}

		void Browse(const FString& Map)
		{
			// Browse returns void because a fatal gtest assertion needs that; a failure here
			// leaves this helper, not the calling test.
			FString Error;
			ASSERT_EQ(GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, *Map, TRAVEL_Absolute), Error), EBrowseReturnVal::Success)
				<< ToUtf8(Error);
		}

		static TArray<FString> Events(std::initializer_list<const TCHAR*> Lines)
		{
			TArray<FString> Result;
			for (const TCHAR* Line : Lines)
			{
				Result.Add(Line);
			}
			return Result;
		}

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		FDelegateHandle InitHandle;
		TArray<FString> Maps;
		TArray<UPackage*> MapPackages;
	};
}

TEST_F(QuorvelWorldScenario, EntriesLiveWithTheirWorldAndLeaveNothingBehind)
{
	// StartGameInstance takes its first map from the command line.
	FCommandLine::Set(*Maps[0]);
	GameInstance->StartGameInstance();
	const FString StartA = TEXT("start ") + ModA;
	const FString StartB = TEXT("start ") + ModB;
	const FString StopA = TEXT("stop ") + ModA;
	const FString StopB = TEXT("stop ") + ModB;
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({StartA, StartB}));
	ASSERT_EQ(UQuorvelTestEntry::Workers.Num(), 2);
	// One pumped second gives two timer calls and is too short for the Delay.
	FTestPump::Pump(1.0f);
	// Copied because the next world's entries append their actors to the same list.
	const TArray<TWeakObjectPtr<AQuorvelTestModActor>> FirstWorkers = UQuorvelTestEntry::Workers;
	for (const TWeakObjectPtr<AQuorvelTestModActor>& Worker : FirstWorkers)
	{
		EXPECT_EQ(Worker->TimerCalls, 2);
		EXPECT_EQ(Worker->DelayCalls, 0);
	}

	// A map change stops the entries in reverse order and cancels their scopes: the old timers
	// and Delays are gone before the world is, and nothing of the Mods outlives the collection.
	UWorld* First = GameInstance->GetWorld();
	// -1 tells a callback that never ran from a count of zero.
	int32 TimersAtTeardown = -1;
	int32 ActionsAtTeardown = -1;
	// Takes the counts while the old world is being cleaned up: one timer and one Delay per Mod,
	// so 2 and 2. Both must read 0 once Browse returns, which places the clearing between these
	// two moments.
	const FDelegateHandle EndHandle = FWorldDelegates::OnWorldCleanup.AddLambda([&](UWorld* World) {
		if (World == First)
		{
			TimersAtTeardown = World->GetTimerManager().GetNumTimers();
			ActionsAtTeardown = World->GetLatentActionManager().GetNumActions();
		}
	});
	Browse(Maps[1]);
	// The lambda captures locals by reference, so it must not stay bound beyond this test.
	FWorldDelegates::OnWorldCleanup.Remove(EndHandle);
	EXPECT_EQ(TimersAtTeardown, 2);
	EXPECT_EQ(ActionsAtTeardown, 2);
	EXPECT_EQ(First->GetTimerManager().GetNumTimers(), 0) << "the scopes cleared their objects' timers";
	EXPECT_EQ(First->GetLatentActionManager().GetNumActions(), 0) << "and their latent actions";
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({StartA, StartB, StopB, StopA, StartA, StartB}));
	for (const TWeakObjectPtr<AQuorvelTestModActor>& Worker : FirstWorkers)
	{
		// Get(true) also returns an actor that is being destroyed, where a plain Get would give
		// null.
		ASSERT_NE(Worker.Get(true), nullptr);
		EXPECT_TRUE(Worker.Get(true)->IsActorBeingDestroyed());
	}
	// Three more seconds leave the old actors at 2 and 0, while the new ones reach 3 x 2 = 6 timer
	// calls and one Delay.
	FTestPump::PumpTimes(3, 1.0f);
	for (const TWeakObjectPtr<AQuorvelTestModActor>& Worker : FirstWorkers)
	{
		EXPECT_EQ(Worker.Get(true)->TimerCalls, 2);
		EXPECT_EQ(Worker.Get(true)->DelayCalls, 0);
	}
	// Indexes 0 and 1 belong to the first world; 2 is A's new actor and 3 is B's, in start order.
	const TArray<TWeakObjectPtr<AQuorvelTestModActor>> SecondWorkers(&UQuorvelTestEntry::Workers[2], 2);
	for (const TWeakObjectPtr<AQuorvelTestModActor>& Worker : SecondWorkers)
	{
		EXPECT_EQ(Worker->TimerCalls, 6);
		EXPECT_EQ(Worker->DelayCalls, 1) << "the new world's Delay fired";
	}
	CollectGarbage();
	EXPECT_EQ(CountLive(AQuorvelTestModActor::StaticClass()), 2) << "only the second world's Mod actors";
	EXPECT_EQ(CountLive(UQuorvelTestEntry::StaticClass()), 2);
	EXPECT_EQ(CountLive(UQuorvelExecutionScope::StaticClass()), 2);

	// A seamless travel carries A's listed actor into A's scope of the destination: pending while
	// the old world ends, then promoted when the new world activates. B's actor ends.
	AQuorvelTestModActor* Kept = SecondWorkers[0].Get();
	AQuorvelTestModActor* Left = SecondWorkers[1].Get();
	// Only A's actor is listed, so B's shows what happens to one that is not carried.
	AQuorvelTestTravelGameMode::TravelActors.Add(Kept);
	UWorld* Second = GameInstance->GetWorld();
	ASSERT_TRUE(Second->SeamlessTravel(Maps[2], true));
	// SeamlessTravel only begins the travel; the switch of worlds happens as the engine ticks.
	FTestPump::Pump(0.05f);
	UWorld* Third = GameInstance->GetWorld();
	ASSERT_NE(Third, Second);
	EXPECT_EQ(Kept->GetWorld(), Third);
	EXPECT_FALSE(Kept->IsActorBeingDestroyed());
	EXPECT_TRUE(Left->IsActorBeingDestroyed());
	UQuorvelExecutionScope* ScopeA = FAccess::WorldScopes(*Subsystem).ExecutionScopes.FindRef(ModA);
	ASSERT_NE(ScopeA, nullptr);
	EXPECT_EQ(ScopeA->GetWorld(), Third);
	EXPECT_TRUE(ScopeA->GetOwnedObjects().Contains(Kept));
	EXPECT_TRUE(FAccess::WorldScopes(*Subsystem).PendingWorldScopes.IsEmpty()) << "the pending scope was promoted";
	// The six lines so far plus two stops and two starts make 10.
	EXPECT_EQ(UQuorvelTestEntry::Log.Num(), 10);
	EXPECT_EQ(UQuorvelTestEntry::Log.Last(), StartB);

	// Shut-down stops each entry once and leaves nothing alive.
	GameInstance->Shutdown();
	// Two more stops make 12, B's at index 10 and A's at 11.
	EXPECT_EQ(UQuorvelTestEntry::Log.Num(), 12);
	EXPECT_EQ(UQuorvelTestEntry::Log[10], StopB);
	EXPECT_EQ(UQuorvelTestEntry::Log[11], StopA);
	CollectGarbage();
	// Zero includes the carried actor, which must end with the scope that took it over.
	EXPECT_EQ(CountLive(AQuorvelTestModActor::StaticClass()), 0);
	EXPECT_EQ(CountLive(UQuorvelTestEntry::StaticClass()), 0);
	EXPECT_EQ(CountLive(UQuorvelExecutionScope::StaticClass()), 0);
	EXPECT_EQ(CountLive(AQuorvelEventExecutor::StaticClass()), 0);
}
