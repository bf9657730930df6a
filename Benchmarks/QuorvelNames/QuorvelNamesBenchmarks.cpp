// Runtime names at scale, everything made in memory:
// - AdaptName for a skeletal mesh component whose Mod declared 1 or 16,384 socket names on its mesh;
// - the socket pass (name-map admission, checks and apply) for 1,024 to 16,384 bindings over four
//   patches on four static meshes, beside adding the same sockets with QuorvelSockets::Add and one
//   Refresh per mesh;
// - the slot pass for 16 Mods adding 4,096 slots each to one skeleton;
// - name-map admission (ValidateMap, then RegisterMap of the validated map, then UnregisterMap)
//   of 1,024 to 16,384 bindings (the limit), each on a target of its own, with ordinary target
//   paths (kind 0) and with colliding ones (kind 1: paths that differ only in the 0x20 bit of
//   units that are no letters, "@" against "`", which a case-blind hash must still tell apart).
//   Goal: cost per binding within 1.5 times from 1,024 to the limit, for both kinds.
#include "Patches/QuorvelNamedPatches.h"
#include "QuorvelContract.h"
#include "QuorvelManifest.h"
#include "QuorvelNames.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelSubsystem.h"

#include "Animation/Skeleton.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

namespace
{
	constexpr int32 Meshes = 4;

	FGuid ModGuid(uint32 Number) { return FGuid(0x4E41, 0, 0, Number); }

	FString Namespace(uint32 Number) { return TEXT("/QV_") + ModGuid(Number).ToString(EGuidFormats::Digits) + TEXT("/"); }

	template <typename T>
	T* Asset(const FString& PackageName)
	{
		static int32 Count = 0;
		const FString Unique = FString::Printf(TEXT("%s_%d"), *PackageName, ++Count);
		const FString Name = Unique.Mid(Unique.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd) + 1);
		T* Object = NewObject<T>(CreatePackage(*Unique), FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
		Object->AddToRoot();
		return Object;
	}

	FName SocketName(int32 Index) { return FName(*FString::Printf(TEXT("Socket%d"), Index)); }

	void BM_AdaptName(benchmark::State& State)
	{
		const int32 Bindings = static_cast<int32>(State.range(0));
		USkeletalMesh* Mesh = Asset<USkeletalMesh>(TEXT("/Game/BenchNames/SKM_Adapt"));
		USkeletalMeshComponent* Component = NewObject<USkeletalMeshComponent>();
		Component->AddToRoot();
		Component->SetSkeletalMesh(Mesh);
		UQuorvelNameMap* Map = Asset<UQuorvelNameMap>(Namespace(1) + TEXT("DA_NameMap"));
		Map->ModGuid = ModGuid(1);
		for (int32 Index = 0; Index < Bindings; ++Index)
		{
			FQuorvelNameBinding& Binding = Map->Bindings.AddDefaulted_GetRef();
			Binding.Target = FSoftObjectPath(Mesh);
			Binding.OriginalName = SocketName(Index);
			Binding.RuntimeName = UQuorvelNames::GetModRuntimeName(Binding.OriginalName, Map->ModGuid);
		}
		UQuorvelNames::RegisterMap(Map);
		// The last declared name, so a look-up that walks the bindings pays for all of them.
		const FName Asked = SocketName(Bindings - 1);
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(UQuorvelNames::AdaptName(Asked, Map->ModGuid, EQuorvelNameKind::Socket, Component));
		}
		UQuorvelNames::UnregisterMap(Map->ModGuid);
		State.SetItemsProcessed(State.iterations());
	}
	BENCHMARK(BM_AdaptName)->Arg(1)->Arg(16384);

	// Four static meshes, a Contract that publishes them, and one Mod whose four patches add
	// Bindings / 4 sockets each, all declared in its name map.
	struct FSocketScene
	{
		TArray<UStaticMesh*> Targets;
		UQuorvelContract* Contract = nullptr;
		FQuorvelManifest Manifest;
		TArray<UQuorvelSocketPatch*> Patches;

		explicit FSocketScene(int32 Bindings)
		{
			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			const uint32 Number = 2 + static_cast<uint32>(Bindings);
			UQuorvelNameMap* Map = Asset<UQuorvelNameMap>(Namespace(Number) + TEXT("DA_NameMap"));
			Map->ModGuid = ModGuid(Number);
			Manifest.Guid = Map->ModGuid;
			Manifest.FormatVersion = 7;
			Manifest.PluginName = Namespace(Number).Mid(1, Namespace(Number).Len() - 2);
			Manifest.NameMapAsset = Map->GetPathName();
			for (int32 Mesh = 0; Mesh < Meshes; ++Mesh)
			{
				UStaticMesh* Target = Asset<UStaticMesh>(TEXT("/Game/BenchNames/SM_Target"));
				Targets.Add(Target);
				FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
				Policy.ObjectPath = Target->GetPathName();
				Policy.bAllowSocketAdditions = true;
				FQuorvelAssetFieldInfo& Field = Policy.Fields.AddDefaulted_GetRef();
				Field.Path = TEXT("$Sockets");
				Field.BaselineValue = QuorvelSockets::Baseline(Target);

				UQuorvelSocketPatch* Patch = Asset<UQuorvelSocketPatch>(Namespace(Number) + TEXT("DA_Sockets"));
				Patch->Target = FSoftObjectPath(Target);
				Patch->ModGuid = Map->ModGuid;
				for (int32 Index = 0; Index < Bindings / Meshes; ++Index)
				{
					FQuorvelSocketDefinition& Socket = Patch->AddedSockets.AddDefaulted_GetRef();
					Socket.OriginalName = SocketName(Index);
					Socket.SocketName = UQuorvelNames::GetModRuntimeName(Socket.OriginalName, Map->ModGuid);
					Socket.RelativeLocation = FVector(Index, Mesh, 0.0);
					FQuorvelNameBinding& Binding = Map->Bindings.AddDefaulted_GetRef();
					Binding.Target = FSoftObjectPath(Target);
					Binding.OriginalName = Socket.OriginalName;
					Binding.RuntimeName = Socket.SocketName;
				}
				Patches.Add(Patch);
				Manifest.SocketPatches.Add({Patch->GetPathName(), Target->GetPathName()});
			}
		}

		// Outside the timing: takes the added sockets away again and collects them, so that every
		// iteration runs in the steady state a game sees (the objects and registry slots of the last
		// pass freed and reused) instead of paying for memory the process has never touched.
		void Reset(benchmark::State& State)
		{
			State.PauseTiming();
			for (UStaticMesh* Target : Targets)
			{
				Target->Sockets.Reset();
			}
			UQuorvelNames::UnregisterMap(Manifest.Guid);
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
			State.ResumeTiming();
		}
	};

	void BM_SocketPass(benchmark::State& State)
	{
		const int32 Bindings = static_cast<int32>(State.range(0));
		FSocketScene Scene(Bindings);
		for (auto _ : State)
		{
			FQuorvelCheckedSockets Checked;
			FString Error;
			if (!QuorvelSocketPatches::Check(Scene.Manifest, *Scene.Contract, Checked, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			TMap<FString, TObjectPtr<UQuorvelNameMap>> Maps;
			TArray<TObjectPtr<UObject>> Targets;
			TMap<FString, TArray<FQuorvelAppliedSocket>> Added;
			QuorvelSocketPatches::Apply(TEXT("mod.bench"), Checked, Maps, Targets, Added);
			Scene.Reset(State);
		}
		State.SetItemsProcessed(State.iterations() * Bindings);
	}
	BENCHMARK(BM_SocketPass)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

	// The same sockets added directly, without admission or checks.
	void BM_SocketsAddedDirectly(benchmark::State& State)
	{
		const int32 Bindings = static_cast<int32>(State.range(0));
		FSocketScene Scene(Bindings);
		for (auto _ : State)
		{
			for (int32 Mesh = 0; Mesh < Meshes; ++Mesh)
			{
				for (const FQuorvelSocketDefinition& Socket : Scene.Patches[Mesh]->AddedSockets)
				{
					QuorvelSockets::Add(Scene.Targets[Mesh], Socket);
				}
				QuorvelSockets::Refresh(Scene.Targets[Mesh]);
			}
			Scene.Reset(State);
		}
		State.SetItemsProcessed(State.iterations() * Bindings);
	}
	BENCHMARK(BM_SocketsAddedDirectly)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

	// Bindings of one Mod, each on a target of its own. A colliding path spells the index in binary
	// with "@" and "`".
	UQuorvelNameMap* AdmissionMap(int32 Bindings, bool bColliding)
	{
		const uint32 Number = 0x200 + static_cast<uint32>(Bindings) * 2 + (bColliding ? 1 : 0);
		UQuorvelNameMap* Map = Asset<UQuorvelNameMap>(Namespace(Number) + TEXT("DA_NameMap"));
		Map->ModGuid = ModGuid(Number);
		const FName Grip(TEXT("Grip"));
		const FName Runtime = UQuorvelNames::GetModRuntimeName(Grip, Map->ModGuid);
		for (int32 Index = 0; Index < Bindings; ++Index)
		{
			FString Leaf = TEXT("SM_");
			if (bColliding)
			{
				for (int32 Bit = 13; Bit >= 0; --Bit)
				{
					Leaf.AppendChar((Index >> Bit) & 1 ? TEXT('`') : TEXT('@'));
				}
			}
			else
			{
				Leaf += FString::Printf(TEXT("%d"), Index);
			}
			FQuorvelNameBinding& Binding = Map->Bindings.AddDefaulted_GetRef();
			Binding.Target = FSoftObjectPath(TEXT("/Game/BenchNames/Targets/") + Leaf + TEXT(".") + Leaf);
			Binding.OriginalName = Grip;
			Binding.RuntimeName = Runtime;
		}
		return Map;
	}

	void BM_NameMapAdmission(benchmark::State& State)
	{
		const int32 Bindings = static_cast<int32>(State.range(0));
		const UQuorvelNameMap* Map = AdmissionMap(Bindings, State.range(1) != 0);
		for (auto _ : State)
		{
			FString Error;
			FQuorvelValidatedNameMap Validated;
			if (!UQuorvelNames::ValidateMap(Map, Map->ModGuid, Error, Validated))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			UQuorvelNames::RegisterMap(Map, MoveTemp(Validated));
			UQuorvelNames::UnregisterMap(Map->ModGuid);
		}
		State.SetItemsProcessed(State.iterations() * Bindings);
		State.counters["ns_per_binding"] = benchmark::Counter(static_cast<double>(State.iterations()) * Bindings * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(BM_NameMapAdmission)->ArgsProduct({{1024, 4096, 16384}, {0, 1}})->Unit(benchmark::kMillisecond);

	// 16 Mods of plain (format 6) slot patches, each adding its own group with 4,096 slots.
	void BM_SlotPass(benchmark::State& State)
	{
		constexpr int32 Mods = 16;
		constexpr int32 Slots = 4096;
		USkeleton* Skeleton = Asset<USkeleton>(TEXT("/Game/BenchNames/SK_Slots"));
		Skeleton->SlotGroups = {FAnimSlotGroup(TEXT("BaseGroup"))};
		Skeleton->SlotGroups[0].SlotNames = {TEXT("BaseSlot")};
		const TArray<FAnimSlotGroup> Published = Skeleton->SlotGroups;
		UQuorvelContract* Contract = NewObject<UQuorvelContract>();
		Contract->AddToRoot();
		FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
		Policy.ObjectPath = Skeleton->GetPathName();
		FQuorvelAssetFieldInfo& Field = Policy.Fields.AddDefaulted_GetRef();
		Field.Path = TEXT("SlotGroups");
		USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"))->ExportText_Direct(Field.BaselineValue, &Skeleton->SlotGroups, nullptr, nullptr, PPF_None);
		TArray<FQuorvelManifest> Manifests;
		for (int32 Mod = 0; Mod < Mods; ++Mod)
		{
			const uint32 Number = 0x100 + static_cast<uint32>(Mod);
			UQuorvelSkeletonSlotPatch* Patch = Asset<UQuorvelSkeletonSlotPatch>(Namespace(Number) + TEXT("DA_Slots"));
			Patch->ModGuid = ModGuid(Number);
			Patch->Skeleton = FSoftObjectPath(Skeleton);
			const FName Group(*FString::Printf(TEXT("Group%d"), Mod));
			Patch->AddedGroups = {Group};
			for (int32 Index = 0; Index < Slots; ++Index)
			{
				FQuorvelSkeletonSlotAddition& Slot = Patch->AddedSlots.AddDefaulted_GetRef();
				Slot.SlotName = FName(*FString::Printf(TEXT("Mod%dSlot%d"), Mod, Index));
				Slot.GroupName = Group;
			}
			FQuorvelManifest& Manifest = Manifests.AddDefaulted_GetRef();
			Manifest.Guid = Patch->ModGuid;
			Manifest.FormatVersion = 6;
			Manifest.SlotPatches.Add({Patch->GetPathName(), Skeleton->GetPathName()});
		}
		for (auto _ : State)
		{
			FQuorvelSlotClaims Claims;
			TArray<TObjectPtr<UObject>> Changed;
			TArray<FQuorvelConflictInfo> Conflicts;
			for (int32 Mod = 0; Mod < Mods; ++Mod)
			{
				TArray<FQuorvelCheckedSlotPatch> Checked;
				FString Error;
				if (!QuorvelSlotPatches::Check(Manifests[Mod], *Contract, Checked, Error))
				{
					State.SkipWithError(TCHAR_TO_UTF8(*Error));
					return;
				}
				QuorvelSlotPatches::Apply(FString::Printf(TEXT("mod.%d"), Mod), Checked, Claims, Changed, Conflicts);
			}
			State.PauseTiming();
			Skeleton->SlotGroups = Published;
			State.ResumeTiming();
		}
		State.SetItemsProcessed(State.iterations() * Mods * Slots);
	}
	BENCHMARK(BM_SlotPass)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
