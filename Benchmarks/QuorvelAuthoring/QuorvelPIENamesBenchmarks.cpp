// Figures of one run that compare directly:
//  - NamesStep/N: the play session's names step over a Mod of N copyable assets (static meshes
//    with one socket of the Mod each): the name map, one runtime copy per asset, the copies rewired
//    to each other and their socket names converted; beside DuplicateOnly/N, StaticDuplicateObject
//    of the same N assets into packages of their own. The step should cost at most 1.5x that, and
//    10,000 assets at most 11x 1,000.
// Both report processor time over three iterations; the copies are released (and collected)
// outside the timed part. Each runs its work once untimed first, so that no figure carries the
// process's first use of the memory involved (the benchmark that happened to run first would).
#include "Editor/QuorvelPIENames.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"
#include "QuorvelSocketPatch.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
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

BENCHMARK(NamesStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(DuplicateOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
