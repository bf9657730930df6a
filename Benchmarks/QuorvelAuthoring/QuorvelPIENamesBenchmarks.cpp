// Figures of one run that compare directly:
//  - NamesStep/N: the play session's names step over a Mod of N copyable assets (static meshes
//    with one socket of the Mod each): the name map, one runtime copy per asset, the copies rewired
//    to each other and their socket names converted; beside DuplicateOnly/N, StaticDuplicateObject
//    of the same N assets into packages of their own. The step should cost at most 1.5x that, and
//    10,000 assets at most 11x 1,000.
//  - PlaySessionWithNames/N beside PlaySessionPlain/N: a play session of an editor world of N
//    actors showing the Mod's meshes started, with the names step's hooks converting and resolving
//    every object the session copies, beside the same start with nothing bound (the engine alone).
//    The start with the hooks should cost at most 1.5x the plain start. Five iterations each.
// The names step and the duplication report processor time over three iterations; the copies are released (and collected)
// outside the timed part. Each runs its work once untimed first, so that no figure carries the
// process's first use of the memory involved (the benchmark that happened to run first would).
#include "Editor/QuorvelPIENames.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"
#include "QuorvelSocketPatch.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

namespace
{
	constexpr const TCHAR* ContractPath = TEXT("/Game/Quorvel/DA_NamesBenchContract.DA_NamesBenchContract");

	// Each size is a Mod of its own, so a step sees only its own assets.
	FString PluginFor(int32 Count)
	{
		return FString::Printf(TEXT("QV_0be7c40011112222333344440000%04x"), Count % 0x10000);
	}

	// The Contract, a Mod project on the command line and a Mod of Count static meshes, each with
	// its own socket and registered with the asset registry; made once per size and kept.
	const TArray<UObject*>& ModAssets(int32 Count)
	{
		static TMap<int32, TArray<UObject*>> Made;
		if (Made.IsEmpty())
		{
			UQuorvelContract* Contract =
				NewObject<UQuorvelContract>(CreatePackage(TEXT("/Game/Quorvel/DA_NamesBenchContract")), TEXT("DA_NamesBenchContract"), RF_Public | RF_Standalone);
			Contract->AddToRoot();
			GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(ContractPath);
			const FString Project = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("NamesBench/Mod.qvelproject"));
			FFileHelper::SaveStringToFile(TEXT("{\"formatVersion\": 2, \"id\": \"mod.bench\"}"), *Project);
			FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\""), *Project));
			FModuleManager::Get().LoadModule(TEXT("AssetRegistry"));
		}
		TArray<UObject*>& Assets = Made.FindOrAdd(Count);
		const FString Root = TEXT("/") + PluginFor(Count) + TEXT("/Props/");
		while (Assets.Num() < Count)
		{
			const FString Name = FString::Printf(TEXT("SM_Prop%05d"), Assets.Num());
			UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(Root + Name)), FName(*Name), RF_Public | RF_Standalone);
			Mesh->AddToRoot();
			FQuorvelSocketDefinition Grip;
			Grip.OriginalName = Grip.SocketName = TEXT("Grip");
			QuorvelSockets::Add(Mesh, Grip);
			IAssetRegistry::Get().AssetCreated(Mesh);
			Assets.Add(Mesh);
		}
		return Assets;
	}

	void NamesStep(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		ModAssets(Count);
		FString Error;
		const bool bWarm = QuorvelPIENames::Begin(PluginFor(Count), Error);
		QuorvelPIENames::End();
		CollectGarbage(RF_NoFlags);
		if (!bWarm)
		{
			State.SkipWithError(TCHAR_TO_UTF8(*Error));
			return;
		}
		for (auto _ : State)
		{
			if (!QuorvelPIENames::Begin(PluginFor(Count), Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			State.PauseTiming();
			QuorvelPIENames::End();
			CollectGarbage(RF_NoFlags);
			State.ResumeTiming();
		}
		State.SetItemsProcessed(State.iterations() * Count);
	}

	// The copies as the step makes them: a transient package each, the source's name, no flags
	// but its transient one.
	void DuplicateOnly(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		const TArray<UObject*>& Assets = ModAssets(Count);
		const FString Root = TEXT("/") + PluginFor(Count) + TEXT("/__QuorvelPIE/");
		TArray<UObject*> Copies;
		const auto CopyAll = [&]()
		{
			for (UObject* Asset : Assets)
			{
				UPackage* Package = CreatePackage(*(Root + FGuid::NewGuid().ToString(EGuidFormats::Digits)));
				Package->SetFlags(RF_Transient);
				Copies.Add(StaticDuplicateObject(Asset, Package, Asset->GetFName(), EObjectFlags(Asset->GetFlags() & RF_Transient)));
			}
			benchmark::DoNotOptimize(Copies.GetData());
		};
		CopyAll();
		Copies.Reset();
		CollectGarbage(RF_NoFlags);
		for (auto _ : State)
		{
			CopyAll();
			State.PauseTiming();
			Copies.Reset();
			CollectGarbage(RF_NoFlags);
			State.ResumeTiming();
		}
		State.SetItemsProcessed(State.iterations() * Count);
	}
}

namespace
{
	// An editor world of Actors static mesh actors, each showing one of a Mod's 1,000 meshes, for a
	// play session of that Mod.
	struct FPlayWorld
	{
		explicit FPlayWorld(int32 Actors)
		{
			const TArray<UObject*>& Meshes = ModAssets(1000);
			FOutputDeviceRedirector::SetConsoleMuted(true);
			UEditorEngine::CreateGlobalEditor();
			FString Error;
			GEditor->OpenMap(TEXT("/Game/Maps/PlayBench"), Error);
			UWorld* World = GEditor->GetEditorWorld();
			for (int32 Index = 0; Index < Actors; ++Index)
			{
				AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>();
				Actor->GetStaticMeshComponent()->SetStaticMesh(static_cast<UStaticMesh*>(Meshes[Index % Meshes.Num()]));
			}
		}
		~FPlayWorld()
		{
			UEditorEngine::DestroyGlobalEditor();
			FEditorHookSlots::UnbindAll();
			CollectGarbage(RF_NoFlags);
			FOutputDeviceRedirector::SetConsoleMuted(false);
		}
	};

	// A play session started (timed) and ended (not), with the Mod's names step begun before it
	// (bNames: its hooks convert and resolve every object the session copies) or with nothing bound.
	void PlaySession(benchmark::State& State, bool bNames)
	{
		const FPlayWorld World(static_cast<int32>(State.range(0)));
		const FString Plugin = PluginFor(1000);
		const auto Round = [&](bool bTimed) {
			FString Error;
			if (bNames && !QuorvelPIENames::Begin(Plugin, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				return false;
			}
			if (bTimed)
			{
				State.ResumeTiming();
			}
			GEditor->RequestPlaySession(FRequestPlaySessionParams());
			GEditor->StartQueuedPlaySessionRequest();
			benchmark::DoNotOptimize(GEditor->PlayWorld);
			if (bTimed)
			{
				State.PauseTiming();
			}
			const bool bStarted = GEditor->PlayWorld != nullptr;
			GEditor->EndPlayMap();
			if (bNames)
			{
				QuorvelPIENames::End();
			}
			CollectGarbage(RF_NoFlags);
			if (!bStarted)
			{
				State.SkipWithError("the play session did not start");
			}
			return bStarted;
		};
		if (!Round(false))
		{
			return;
		}
		for (auto _ : State)
		{
			State.PauseTiming();
			if (!Round(true))
			{
				State.ResumeTiming();
				break;
			}
			State.ResumeTiming();
		}
	}

	void PlaySessionWithNames(benchmark::State& State)
	{
		PlaySession(State, true);
	}

	void PlaySessionPlain(benchmark::State& State)
	{
		PlaySession(State, false);
	}
}

BENCHMARK(PlaySessionWithNames)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(PlaySessionPlain)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(NamesStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(DuplicateOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
