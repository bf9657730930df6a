// Figures of one run that compare directly:
//  - PlaySessionStart/10000: a play session of an editor world of 10,000 actors (with their
//    components) started and ended, the object hook and resolver bound to no-ops; beside
//    DuplicateLevel/10000, StaticDuplicateObject of the same world into a package of its own.
//    The start should cost at most 1.5x the duplication.
//  - Transaction/N: N objects modified in one transaction, then undone and redone; 40,000 should
//    cost at most 4.6x 10,000 (linear).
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
		for (auto _ : State)
		{
			GEditor->RequestPlaySession(FRequestPlaySessionParams());
			GEditor->StartQueuedPlaySessionRequest();
			benchmark::DoNotOptimize(GEditor->PlayWorld);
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
		for (auto _ : State)
		{
			UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Maps/BenchCopy%d"), Copy++));
			UObject* Duplicate = StaticDuplicateObject(World, Package, World->GetFName());
			benchmark::DoNotOptimize(Duplicate);
			State.PauseTiming();
			static_cast<UWorld*>(Duplicate)->DestroyWorld(false);
			CollectGarbage();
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
		for (auto _ : State)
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
			State.PauseTiming();
			GEditor->Trans->Reset(FText::GetEmpty());
			State.ResumeTiming();
		}
		State.SetComplexityN(Count);
	}
	BENCHMARK(Transaction)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(5)->Complexity(benchmark::oN);
}

BENCHMARK_MAIN();
