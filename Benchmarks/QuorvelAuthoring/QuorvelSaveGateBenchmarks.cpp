// Figures of one run that compare directly:
//  - SaveMapUnbound/N: UPackage::SavePackage of a granted, published map of N placed mesh actors,
//    one of them moved, with no package save check bound; beside SaveMapThroughGate/N, the same
//    save with the package save check bound as the editor module's start-up binds it (the save
//    validates the map against its published snapshot). SaveMapThroughGate/10000 should cost at
//    most 3x SaveMapUnbound/10000, and at most 12x SaveMapThroughGate/1000 (linear).
#include "Editor/QuorvelPackageChecks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelSettings.h"

#include "Components/SceneComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Misc/Paths.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

namespace
{
	constexpr const TCHAR* SavePlugin = TEXT("QV_Bench");

	struct FSaveSetup
	{
		UWorld* World = nullptr;
		FString File;
	};

	UQuorvelContract* SaveContract()
	{
		UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_SaveBench"));
		UQuorvelContract* Contract = FindObject<UQuorvelContract>(Package, TEXT("DA_SaveBench"));
		if (Contract == nullptr)
		{
			Contract = NewObject<UQuorvelContract>(Package, TEXT("DA_SaveBench"), RF_Public | RF_Standalone);
			Contract->AddToRoot();
		}
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_SaveBench.DA_SaveBench"));
		UQuorvelExportSettings::SetActiveModPlugin(SavePlugin);
		FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
		return Contract;
	}

	// One map per size, published as the only policy of the Contract with its scene granted and
	// allowed as an override; its first actor is moved after the snapshot, as an author would.
	FSaveSetup MakePublishedMap(int64 Actors)
	{
		UQuorvelContract* Contract = SaveContract();
		const FString Name = FString::Printf(TEXT("M_Save_%lld"), static_cast<long long>(Actors));
		const FString PackageName = TEXT("/Game/Bench/Maps/") + Name;
		UPackage* Package = CreatePackage(*PackageName);
		FSaveSetup Setup;
		Setup.File = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("QuorvelSaveGateBench") / Name + TEXT(".umap"));
		// The framework sets a size up again for each round of iterations; the map and its published
		// record are made once.
		static TMap<int64, FQuorvelAssetInfo> Published;
		Setup.World = FindObject<UWorld>(Package, *Name);
		if (Setup.World == nullptr)
		{
			Setup.World = UWorld::CreateWorld(EWorldType::Editor, false, FName(*Name), Package, false);
			Setup.World->AddToRoot();
			AActor* First = nullptr;
			for (int64 Index = 0; Index < Actors; ++Index)
			{
				AActor* Actor = Setup.World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(FVector(static_cast<double>(Index), 0.0, 0.0)));
				First = First != nullptr ? First : Actor;
			}
			FQuorvelAssetRule Rule;
			Rule.bPublic = true;
			Rule.bEditable = true;
			QuorvelAssetPolicy::Snapshot(Setup.World, Rule, Published.Add(Actors));
			First->GetRootComponent()->SetRelativeLocation(FVector(-100.0, 50.0, 0.0));
		}
		Contract->AssetPolicies = {Published.FindChecked(Actors)};
		GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {PackageName};
		return Setup;
	}

	void SaveMap(benchmark::State& State, bool bThroughGate)
	{
		const FSaveSetup Setup = MakePublishedMap(State.range(0));
		if (bThroughGate)
		{
			FObjectHookSlots::PackageSaveGate.BindStatic(&QuorvelPackageChecks::CheckPackageSave, FString(SavePlugin));
		}
		else
		{
			FObjectHookSlots::PackageSaveGate.Unbind();
		}
		for (auto _ : State)
		{
			if (!UPackage::SavePackage(Setup.World->GetOutermost(), Setup.World, RF_Standalone, *Setup.File))
			{
				State.SkipWithError("the granted map was not saved");
				break;
			}
		}
		FObjectHookSlots::PackageSaveGate.Unbind();
		GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages.Reset();
	}

	void SaveMapUnbound(benchmark::State& State)
	{
		SaveMap(State, false);
	}
	BENCHMARK(SaveMapUnbound)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

	void SaveMapThroughGate(benchmark::State& State)
	{
		SaveMap(State, true);
	}
	BENCHMARK(SaveMapThroughGate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}
