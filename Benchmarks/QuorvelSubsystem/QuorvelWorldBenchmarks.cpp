// What a Mod's lifetime costs in a world, against the engine work it wraps:
// - World end: Mods each owning 1,000 actors, every actor with a looping timer and a Delay. Ending
//   the world through the Mod subsystem (stop, transfer check, scope cancellation) against clearing
//   the same timers and Delays and destroying the actors directly.
// - TrackCreatedModObject with 512 installed Mods: spawning 10,000 actors through it against
//   spawning them and registering them with the Mod's scope directly.
// - Tracking, then cancelling, asynchronous operations (4,096 and 16,384).
// Set-up and tear-down are outside the timing (manual time). Compare the per-object figures of the
// two sizes of a case to see that it grows linearly.
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Kismet/KismetSystemLibrary.h"
#include "QuorvelActor.h"
#include "QuorvelBenchClocks.h"
#include "QuorvelAsyncOperations.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelLifetimeLibrary.h"
#include "QuorvelResolveTypeAsync.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"
#include "TimerManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>


namespace
{
	using namespace QuorvelBenchClocks;
	const int32 ActorsPerMod = 1000;

	FString ModIdOf(int32 Index)
	{
		return FString::Printf(TEXT("mod.%032x"), Index + 1);
	}

	// A game instance with a begun world whose Mods are activated.
	struct FWorldSetup
	{
		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		UWorld* World = nullptr;

		// Mods without entries (translation Mods) that become Active in the world.
		explicit FWorldSetup(int32 Mods)
		{
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			for (int32 Index = 0; Index < Mods; ++Index)
			{
				FQuorvelModRecord& Record = FQuorvelWorldFixture::AddMod(*Subsystem, ModIdOf(Index), EQuorvelState::Mounted);
				Record.Manifest.bTranslationOnly = true;
				Record.Info.Guid = FGuid(0, 0, 1, Index + 1);
			}
			World = Fixture.NewWorld(GameInstance);
			World->BeginPlay();
		}
	};

	// Named here: the engine's unique names probe the names taken, which would make spawning
	// tens of thousands of actors quadratic.
	AActor* SpawnNamed(UWorld& World)
	{
		static int32 Serial = 0;
		FActorSpawnParameters Parameters;
		Parameters.Name = FName(TEXT("BenchActor"), ++Serial);
		return World.SpawnActor<AQuorvelActor>(Parameters);
	}

	AActor* SpawnBusyActor(UWorld& World)
	{
		AActor* Actor = SpawnNamed(World);
		FTimerHandle Timer;
		World.GetTimerManager().SetTimer(Timer, FTimerDelegate::CreateWeakLambda(Actor, []() {}), 1.0f, true);
		UKismetSystemLibrary::Delay(Actor, 100.0f, FLatentActionInfo(0, 1, TEXT("None"), Actor));
		return Actor;
	}
}

static void BM_WorldEndThroughScopes(benchmark::State& State)
{
	const int32 Mods = static_cast<int32>(State.range(0));
	for (auto _ : State)
	{
		FWorldSetup Setup(Mods);
		for (int32 Index = 0; Index < Mods; ++Index)
		{
			UQuorvelExecutionScope* Scope = Setup.Subsystem->EnsureModExecutionScope(Setup.World, ModIdOf(Index));
			for (int32 Actor = 0; Actor < ActorsPerMod; ++Actor)
			{
				Scope->RegisterOwnedObject(SpawnBusyActor(*Setup.World));
			}
		}
		const FClock::time_point Start = FClock::now();
		Setup.Subsystem->DeactivateForWorld(Setup.World);
		State.SetIterationTime(SecondsSince(Start));
		if (Setup.World->GetTimerManager().GetNumTimers() != 0 || Setup.World->GetLatentActionManager().GetNumActions() != 0)
		{
			State.SkipWithError("the world's timers or Delays outlived their scopes");
		}
	}
	State.counters["Objects"] = Mods * ActorsPerMod;
	State.counters["PerObject_ns"] = benchmark::Counter(Mods * ActorsPerMod, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_WorldEndDirect(benchmark::State& State)
{
	const int32 Mods = static_cast<int32>(State.range(0));
	for (auto _ : State)
	{
		FWorldSetup Setup(Mods);
		TArray<AActor*> Actors;
		for (int32 Index = 0; Index < Mods * ActorsPerMod; ++Index)
		{
			Actors.Add(SpawnBusyActor(*Setup.World));
		}
		const FClock::time_point Start = FClock::now();
		for (int32 Index = Actors.Num() - 1; Index >= 0; --Index)
		{
			Setup.World->GetLatentActionManager().RemoveActionsForObject(Actors[Index]);
			Setup.World->GetTimerManager().ClearAllTimersForObject(Actors[Index]);
			Actors[Index]->Destroy(false, true);
		}
		State.SetIterationTime(SecondsSince(Start));
	}
	State.counters["Objects"] = Mods * ActorsPerMod;
	State.counters["PerObject_ns"] = benchmark::Counter(Mods * ActorsPerMod, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_SpawnThroughTrackCreatedModObject(benchmark::State& State)
{
	const int32 Actors = static_cast<int32>(State.range(0));
	for (auto _ : State)
	{
		FWorldSetup Setup(512);
		// The last installed Mod, so a search of the list walks it all.
		const FGuid Guid = FGuid(0, 0, 1, 512);
		const FClock::time_point Start = FClock::now();
		for (int32 Index = 0; Index < Actors; ++Index)
		{
			AActor* Actor = SpawnNamed(*Setup.World);
			UQuorvelLifetimeLibrary::TrackCreatedModObject(Setup.World, Guid, Actor);
		}
		State.SetIterationTime(SecondsSince(Start));
	}
	State.counters["PerObject_ns"] = benchmark::Counter(Actors, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_SpawnAndRegisterDirect(benchmark::State& State)
{
	const int32 Actors = static_cast<int32>(State.range(0));
	for (auto _ : State)
	{
		FWorldSetup Setup(512);
		UQuorvelExecutionScope* Scope = Setup.Subsystem->EnsureModExecutionScope(Setup.World, ModIdOf(511));
		const FClock::time_point Start = FClock::now();
		for (int32 Index = 0; Index < Actors; ++Index)
		{
			Scope->RegisterOwnedObject(SpawnNamed(*Setup.World));
		}
		State.SetIterationTime(SecondsSince(Start));
	}
	State.counters["PerObject_ns"] = benchmark::Counter(Actors, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_TrackThenCancelOperations(benchmark::State& State)
{
	const int32 Count = static_cast<int32>(State.range(0));
	double CpuSeconds = 0;
	for (auto _ : State)
	{
		// The runtime's own action, handled by a built-in adapter.
		TArray<UQuorvelResolveTypeAsync*> Operations;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			static int32 Serial = 0;
			Operations.Add(NewObject<UQuorvelResolveTypeAsync>(GetTransientPackage(), FName(TEXT("BenchOperation"), ++Serial)));
			Operations.Last()->AddToRoot();
		}
		const FClock::time_point Start = FClock::now();
		const double Cpu = ThreadSeconds();
		for (UObject* Operation : Operations)
		{
			QuorvelAsyncOperations::Track(Operation);
		}
		for (UObject* Operation : Operations)
		{
			QuorvelAsyncOperations::Cancel(Operation);
		}
		CpuSeconds += ThreadSeconds() - Cpu;
		State.SetIterationTime(SecondsSince(Start));
		for (UObject* Operation : Operations)
		{
			Operation->RemoveFromRoot();
		}
	}
	State.counters["PerOperation_ns"] = benchmark::Counter(Count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	State.counters["PerOperationCpu_ns"] = CpuSeconds * 1e9 / (double(Count) * double(State.iterations()));
}

BENCHMARK(BM_WorldEndThroughScopes)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WorldEndDirect)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_SpawnThroughTrackCreatedModObject)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_SpawnAndRegisterDirect)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TrackThenCancelOperations)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
