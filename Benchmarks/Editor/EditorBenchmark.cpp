// Figures of one run that compare directly:
//  - PlaySessionStart/10000: a play session of an editor world of 10,000 actors (with their
//    components) started and ended, the object hook and resolver bound to no-ops; beside
//    DuplicateLevel/10000, StaticDuplicateObject of the same world into a package of its own.
//    The start should cost at most 1.5x the duplication. This is the engine's own work, the slots
//    bound to no-ops: what a module's hooks add to a start is for the module's own benchmarks to
//    measure beside the plain start.
//  - Transaction/N: N objects modified in one transaction, then undone and redone; 40,000 should
//    cost at most 4.6x 10,000 (linear).
// Each benchmark runs its step once untimed first, so that no figure carries the process's first
// use of the memory and classes involved (the benchmark that happened to run first would).
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Editor/TransBuffer.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Misc/OutputDeviceRedirector.h"
#include "ScopedTransaction.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

namespace
{
	void FillEditorWorld(int32 Actors)
	{
		UWorld* World = GEditor->GetEditorWorld();
		for (int32 Index = 0; Index < Actors; ++Index)
		{
			World->SpawnActor<AStaticMeshActor>();
		}
	}

	struct FEditorScope
	{
		explicit FEditorScope(int32 Actors)
		{
			FOutputDeviceRedirector::SetConsoleMuted(true);
			UEditorEngine::CreateGlobalEditor();
			FString Error;
			GEditor->OpenMap(TEXT("/Game/Maps/Bench"), Error);
			FillEditorWorld(Actors);
		}
		~FEditorScope()
		{
			UEditorEngine::DestroyGlobalEditor();
			FEditorHookSlots::UnbindAll();
			CollectGarbage();
			FOutputDeviceRedirector::SetConsoleMuted(false);
		}
	};

	void PlaySessionStart(benchmark::State& State)
	{
		FEditorScope Scope(static_cast<int32>(State.range(0)));
		FEditorHookSlots::PlayObjectHook.BindLambda([](UObject*) {});
		FEditorHookSlots::PlayObjectResolver.BindLambda([](UObject*) -> UObject* { return nullptr; });
		auto Start = []()
		{
			GEditor->RequestPlaySession(FRequestPlaySessionParams());
			GEditor->StartQueuedPlaySessionRequest();
			benchmark::DoNotOptimize(GEditor->PlayWorld);
		};
		Start();
		GEditor->EndPlayMap();
		for (auto _ : State)
		{
			Start();
			State.PauseTiming();
			GEditor->EndPlayMap();
			State.ResumeTiming();
		}
	}
	BENCHMARK(PlaySessionStart)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

	void DuplicateLevel(benchmark::State& State)
	{
		FEditorScope Scope(static_cast<int32>(State.range(0)));
		UWorld* World = GEditor->GetEditorWorld();
		int32 Copy = 0;
		auto Duplicate = [World, &Copy]()
		{
			UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Maps/BenchCopy%d"), Copy++));
			UWorld* Duplicated = static_cast<UWorld*>(StaticDuplicateObject(World, Package, World->GetFName()));
			benchmark::DoNotOptimize(Duplicated);
			return Duplicated;
		};
		auto Discard = [](UWorld* Duplicated)
		{
			Duplicated->DestroyWorld(false);
			CollectGarbage();
		};
		Discard(Duplicate());
		for (auto _ : State)
		{
			UWorld* Duplicated = Duplicate();
			State.PauseTiming();
			Discard(Duplicated);
			State.ResumeTiming();
		}
	}
	BENCHMARK(DuplicateLevel)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

	void Transaction(benchmark::State& State)
	{
		FEditorScope Scope(0);
		const int32 Count = static_cast<int32>(State.range(0));
		TArray<AActor*> Objects;
		UPackage* Package = CreatePackage(TEXT("/Game/BenchObjects"));
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Objects.Add(NewObject<AStaticMeshActor>(Package, NAME_None, EObjectFlags(RF_Transactional | RF_Standalone)));
		}
		auto RecordUndoRedo = [&Objects]()
		{
			{
				FScopedTransaction Scoped(FText::FromString(TEXT("Bench")));
				for (AActor* Object : Objects)
				{
					Object->Modify(false);
				}
			}
			GEditor->UndoTransaction();
			GEditor->RedoTransaction();
		};
		RecordUndoRedo();
		GEditor->Trans->Reset(FText::GetEmpty());
		for (auto _ : State)
		{
			RecordUndoRedo();
			State.PauseTiming();
			GEditor->Trans->Reset(FText::GetEmpty());
			State.ResumeTiming();
		}
		State.SetComplexityN(Count);
	}
	BENCHMARK(Transaction)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(5)->Complexity(benchmark::oN);
}

BENCHMARK_MAIN();
