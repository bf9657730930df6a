// Figures of one run that compare directly:
//  - ValidateTable/N: Validate of a read-only data table of N rows (socket definitions: ten
//    recorded fields a row) against its own published snapshot; beside SnapshotTable/N, the
//    snapshot alone. ValidateTable/100000 should cost at most 1.3x SnapshotTable/100000, and at
//    most 12x ValidateTable/10000.
//  - ExportTableCells/N: ExportText_Direct of every cell of the same table; SnapshotTable/10000
//    should cost at most 1.5x ExportTableCells/10000, and SnapshotTable/100000 at most 12x
//    SnapshotTable/10000.
//  - SnapshotAuthoredTable/N and ExportAuthoredTableCells/N: the same two over a table whose every
//    cell differs from its zero value, so that the cells' export prints every cell (in the table
//    above most cells are zero, which ExportText_Direct leaves out).
//  - ValidateScene/N: ValidateMapScene of a granted map of N placed mesh actors, a tenth of them
//    new, against the snapshot taken before they were placed. ValidateScene/10000 should cost at
//    most 12x ValidateScene/1000.
//  - SceneText/N: the scene identity text of a map of N placed mesh actors. SceneText/10000 should
//    cost at most 12x SceneText/1000.
//  - ValidatePreview/N: ValidatePreview of an untouched preview of a published material of N
//    objects (the material and its expressions); beside DuplicateAndSnapshotPreview/N, one
//    duplicate of the preview plus one snapshot of the source. ValidatePreview/65536 should cost at
//    most 3x DuplicateAndSnapshotPreview/65536. The copies are collected outside the timed part.
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelMapScene.h"
#include "Policy/QuorvelMapSceneValidation.h"
#include "Policy/QuorvelPolicySnapshot.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelSocketPatch.h"

#include "Engine/DataTable.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Materials/MaterialInterface.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

namespace
{
	UQuorvelContract* BenchContract()
	{
		static UQuorvelContract* Contract = [] {
			UQuorvelContract* Made = NewObject<UQuorvelContract>();
			Made->AddToRoot();
			return Made;
		}();
		UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Bench"));
		FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
		return Contract;
	}

	FQuorvelAssetRule PublicRule(bool bEditable)
	{
		FQuorvelAssetRule Rule;
		Rule.bPublic = true;
		Rule.bEditable = bEditable;
		return Rule;
	}

	UDataTable* MakeTable(int64 Rows)
	{
		// One table per size, shared by the rows that measure it.
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Bench/DT_Rows_%lld"), static_cast<long long>(Rows)));
		if (UDataTable* Existing = FindObject<UDataTable>(Package, TEXT("DT_Rows")))
		{
			return Existing;
		}
		UDataTable* Table = NewObject<UDataTable>(Package, TEXT("DT_Rows"), RF_Public | RF_Standalone);
		Table->AddToRoot();
		Table->RowStruct = FQuorvelSocketDefinition::StaticStruct();
		for (int64 Row = 0; Row < Rows; ++Row)
		{
			Table->AddRow(FName(*FString::Printf(TEXT("Row_%lld"), static_cast<long long>(Row))));
		}
		return Table;
	}

	// MakeTable's rows with a value in every cell. One table per size.
	UDataTable* MakeAuthoredTable(int64 Rows)
	{
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Bench/DT_Authored_%lld"), static_cast<long long>(Rows)));
		if (UDataTable* Existing = FindObject<UDataTable>(Package, TEXT("DT_Authored")))
		{
			return Existing;
		}
		UDataTable* Table = NewObject<UDataTable>(Package, TEXT("DT_Authored"), RF_Public | RF_Standalone);
		Table->AddToRoot();
		Table->RowStruct = FQuorvelSocketDefinition::StaticStruct();
		for (int64 Row = 0; Row < Rows; ++Row)
		{
			FQuorvelSocketDefinition Socket;
			Socket.OriginalName = FName(*FString::Printf(TEXT("Socket_%lld"), static_cast<long long>(Row)));
			Socket.SocketName = Socket.OriginalName;
			Socket.BoneName = FName(TEXT("hand_r"));
			Socket.RelativeLocation = FVector(static_cast<double>(Row), 0.5, -static_cast<double>(Row) / 3.0);
			Socket.RelativeRotation = FRotator(0.25, static_cast<double>(Row % 360), -1.5);
			Socket.RelativeScale = FVector(1.0, 2.0, 0.75);
			Socket.Tag = FString::Printf(TEXT("tag %lld"), static_cast<long long>(Row));
			Table->AddRow(FName(*FString::Printf(TEXT("Row_%lld"), static_cast<long long>(Row))), reinterpret_cast<const uint8*>(&Socket), Table->RowStruct);
		}
		return Table;
	}

	void SnapshotEachRound(benchmark::State& State, UDataTable* Table)
	{
		for (auto _ : State)
		{
			FQuorvelAssetInfo Info;
			QuorvelAssetPolicy::Snapshot(Table, PublicRule(false), Info);
			benchmark::DoNotOptimize(Info.Fields.Num());
		}
	}

	void SnapshotTable(benchmark::State& State)
	{
		SnapshotEachRound(State, MakeTable(State.range(0)));
	}
	BENCHMARK(SnapshotTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

	void SnapshotAuthoredTable(benchmark::State& State)
	{
		SnapshotEachRound(State, MakeAuthoredTable(State.range(0)));
	}
	BENCHMARK(SnapshotAuthoredTable)->Arg(10000)->Unit(benchmark::kMillisecond);

	void ExportCellsEachRound(benchmark::State& State, UDataTable* Table)
	{
		const UScriptStruct* Row = Table->GetRowStruct();
		for (auto _ : State)
		{
			int64 Length = 0;
			for (const TPair<FName, uint8*>& Pair : Table->GetRowMap())
			{
				for (TFieldIterator<FProperty> It(Row); It; ++It)
				{
					FString Text;
					It->ExportText_Direct(Text, It->ContainerPtrToValuePtr<void>(Pair.Value), nullptr, Table, PPF_None);
					Length += Text.Len();
				}
			}
			benchmark::DoNotOptimize(Length);
		}
	}

	void ExportTableCells(benchmark::State& State)
	{
		ExportCellsEachRound(State, MakeTable(State.range(0)));
	}
	BENCHMARK(ExportTableCells)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

	void ExportAuthoredTableCells(benchmark::State& State)
	{
		ExportCellsEachRound(State, MakeAuthoredTable(State.range(0)));
	}
	BENCHMARK(ExportAuthoredTableCells)->Arg(10000)->Unit(benchmark::kMillisecond);

	void ValidateTable(benchmark::State& State)
	{
		UQuorvelContract* Contract = BenchContract();
		UDataTable* Table = MakeTable(State.range(0));
		Contract->AssetPolicies.Reset();
		QuorvelAssetPolicy::Snapshot(Table, PublicRule(false), Contract->AssetPolicies.AddDefaulted_GetRef());
		for (auto _ : State)
		{
			FString Error;
			if (!QuorvelAssetPolicy::Validate(Table, *Contract, Error))
			{
				State.SkipWithError("the untouched table was refused");
				break;
			}
		}
		Contract->AssetPolicies.Reset();
	}
	BENCHMARK(ValidateTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

	void ValidateScene(benchmark::State& State)
	{
		UQuorvelContract* Contract = BenchContract();
		const int64 Actors = State.range(0);
		// The framework runs the set-up again for each round of iterations: a new map each time.
		static int32 Round = 0;
		const FString Name = FString::Printf(TEXT("M_Scene_%lld_%d"), static_cast<long long>(Actors), ++Round);
		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, FName(*Name), CreatePackage(*(TEXT("/Game/Bench/") + Name)));
		World->AddToRoot();
		for (int64 Index = 0; Index < Actors - Actors / 10; ++Index)
		{
			World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(FVector(static_cast<double>(Index), 0.0, 0.0)));
		}
		FQuorvelAssetInfo Record;
		QuorvelAssetPolicy::Snapshot(World, PublicRule(true), Record);
		for (int64 Index = 0; Index < Actors / 10; ++Index)
		{
			World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform());
		}
		FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
		Type.ClassPath = FSoftClassPath(AStaticMeshActor::StaticClass());
		Type.bAllowInstantiation = true;
		for (auto _ : State)
		{
			FString Error;
			if (!QuorvelAssetPolicy::ValidateMapScene(World, Record, *Contract, Error))
			{
				State.SkipWithError("the granted scene was refused");
				break;
			}
		}
		Contract->Types.Reset();
		// The round's map goes, so that the next round's set-up and first validation take its
		// memory again instead of fresh pages.
		World->RemoveFromRoot();
		CollectGarbage(RF_NoFlags);
	}
	BENCHMARK(ValidateScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

	void SceneText(benchmark::State& State)
	{
		const int64 Actors = State.range(0);
		static int32 Round = 0;
		const FString Name = FString::Printf(TEXT("M_SceneText_%lld_%d"), static_cast<long long>(Actors), ++Round);
		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, FName(*Name), CreatePackage(*(TEXT("/Game/Bench/") + Name)));
		World->AddToRoot();
		for (int64 Index = 0; Index < Actors; ++Index)
		{
			World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(FVector(static_cast<double>(Index), 0.0, 0.0)));
		}
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(QuorvelMapScene::BuildSceneText(World));
		}
		World->RemoveFromRoot();
	}
	BENCHMARK(SceneText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

	// A published material of Objects objects: the material and its constant expressions, each
	// referenced from its expression list. One per size.
	UMaterial* MakeMaterial(int64 Objects)
	{
		const FString Name = FString::Printf(TEXT("M_Preview_%lld"), static_cast<long long>(Objects));
		UPackage* Package = CreatePackage(*(TEXT("/Game/Bench/") + Name));
		if (UMaterial* Existing = FindObject<UMaterial>(Package, *Name))
		{
			return Existing;
		}
		UMaterial* Material = NewObject<UMaterial>(Package, FName(*Name), RF_Public | RF_Standalone);
		Material->AddToRoot();
		for (int64 Index = 1; Index < Objects; ++Index)
		{
			UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material);
			Constant->Material = Material;
			Constant->R = static_cast<float>(Index);
			Material->Expressions.Add(Constant);
		}
		return Material;
	}

	UMaterial* MakePreview(UMaterial* Source)
	{
		const FName Name(*(Source->GetName() + TEXT("_Preview")));
		if (UMaterial* Existing = FindObject<UMaterial>(GetTransientPackage(), *Name.ToString()))
		{
			return Existing;
		}
		UMaterial* Preview = DuplicateObject(Source, GetTransientPackage(), Name);
		Preview->AddToRoot();
		return Preview;
	}

	void ValidatePreview(benchmark::State& State)
	{
		UQuorvelContract* Contract = BenchContract();
		UMaterial* Source = MakeMaterial(State.range(0));
		UMaterial* Preview = MakePreview(Source);
		Contract->AssetPolicies.Reset();
		QuorvelAssetPolicy::Snapshot(Source, PublicRule(true), Contract->AssetPolicies.AddDefaulted_GetRef());
		for (auto _ : State)
		{
			FString Error;
			if (!QuorvelAssetPolicy::ValidatePreview(*Contract, Source, Preview, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			State.PauseTiming();
			CollectGarbage(RF_NoFlags);
			State.ResumeTiming();
		}
		Contract->AssetPolicies.Reset();
	}
	BENCHMARK(ValidatePreview)->Arg(65536)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

	void DuplicateAndSnapshotPreview(benchmark::State& State)
	{
		UMaterial* Source = MakeMaterial(State.range(0));
		UMaterial* Preview = MakePreview(Source);
		UPackage* Transient = GetTransientPackage();
		for (auto _ : State)
		{
			UObject* Copy = StaticDuplicateObject(Preview, Transient, MakeUniqueObjectName(Transient, Source->GetClass(), FName(TEXT("QuorvelApplyProbe"))),
				EObjectFlags(RF_AllFlags & ~(RF_Public | RF_Standalone)), Source->GetClass());
			FQuorvelAssetInfo Info;
			QuorvelAssetPolicy::Snapshot(Source, PublicRule(true), Info);
			benchmark::DoNotOptimize(Info.Fields.Num());
			State.PauseTiming();
			Copy->MarkAsGarbage();
			CollectGarbage(RF_NoFlags);
			State.ResumeTiming();
		}
	}
	BENCHMARK(DuplicateAndSnapshotPreview)->Arg(65536)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
}
