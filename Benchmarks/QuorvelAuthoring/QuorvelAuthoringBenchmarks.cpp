// Figures of one run that compare directly:
//  - PropertyHook/100000: the property-read hook asked 100,000 times, as a details view asks it for
//    every shown property; beside DecisionWithLookup/100000, the same decision plus one FindObject
//    of the Contract's path per call. The hook should cost at most 1.5x that.
//  - LoadedValidation/N: the loaded-content validation over N published policies whose objects are
//    loaded; 20,000 should cost at most 2.3x 10,000 (linear).
//  - BadgeFlags/1000000: badge visibility as every tile asks it on every repaint, 1,000,000 asks
//    over 100,000 packages; beside PlainFlagLookup/1000000, TMap<FName, uint8> look-ups of the same
//    names. The badges should cost at most 3x that.
//  - ClassifyPackages/N: the content browser classification over N published packages, asset
//    policies and inheritable types each; 20,000 should cost at most 2.3x 10,000 (linear).
#include "Editor/QuorvelContentBrowserBadges.h"
#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelSettings.h"

#include "Editor/EditorHookSlots.h"
#include "Engine/DataTable.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

namespace
{
	constexpr const TCHAR* ContractPath = TEXT("/Game/Quorvel/DA_BenchContract.DA_BenchContract");

	UQuorvelContract* MakeContract()
	{
		UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_BenchContract"));
		UQuorvelContract* Contract = FindObject<UQuorvelContract>(Package, TEXT("DA_BenchContract"));
		if (Contract == nullptr)
		{
			Contract = NewObject<UQuorvelContract>(Package, TEXT("DA_BenchContract"), RF_Public | RF_Standalone);
		}
		Contract->AssetPolicies.Reset();
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(ContractPath);
		UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Bench"));
		return Contract;
	}

	// A Mod asset and one of its properties: the decision runs to its end.
	struct FShownProperty
	{
		UObject* Object;
		const FProperty* Property;
	};

	FShownProperty MakeShownProperty()
	{
		UPackage* Package = CreatePackage(TEXT("/QV_Bench/Data/DT_Shown"));
		UObject* Object = FindObject<UDataTable>(Package, TEXT("DT_Shown"));
		if (Object == nullptr)
		{
			Object = NewObject<UDataTable>(Package, TEXT("DT_Shown"), RF_Public | RF_Standalone);
		}
		const FProperty* Property = UDataTable::StaticClass()->FindPropertyByName(TEXT("RowStruct"));
		return {Object, Property};
	}

	void PropertyHook(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		MakeContract();
		const FShownProperty Shown = MakeShownProperty();
		FEditorHookSlots::PropertyRead.BindStatic(&QuorvelProtectionHooks::CanReadProperty);
		const FString Path = Shown.Property != nullptr ? Shown.Property->GetName() : FString();
		for (auto _ : State)
		{
			int32 Allowed = 0;
			for (int64 Call = 0; Call < State.range(0); ++Call)
			{
				Allowed += FEditorHookSlots::PropertyRead.Execute(Shown.Object, Shown.Property, Path) ? 1 : 0;
			}
			benchmark::DoNotOptimize(Allowed);
		}
		FEditorHookSlots::PropertyRead.Unbind();
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(PropertyHook)->Arg(100000)->Unit(benchmark::kMillisecond);

	void DecisionWithLookup(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		MakeContract();
		const FShownProperty Shown = MakeShownProperty();
		const FString Path = Shown.Property != nullptr ? Shown.Property->GetName() : FString();
		for (auto _ : State)
		{
			int32 Allowed = 0;
			for (int64 Call = 0; Call < State.range(0); ++Call)
			{
				const UQuorvelContract* Contract = FindObject<UQuorvelContract>(nullptr, ContractPath);
				Allowed += QuorvelAssetPolicy::CanRead(*Contract, Shown.Object, Shown.Property, Path) ? 1 : 0;
			}
			benchmark::DoNotOptimize(Allowed);
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(DecisionWithLookup)->Arg(100000)->Unit(benchmark::kMillisecond);

	void LoadedValidation(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		UQuorvelContract* Contract = MakeContract();
		for (int64 Index = 0; Index < State.range(0); ++Index)
		{
			const FString Name = FString::Printf(TEXT("DT_%lld"), static_cast<long long>(Index));
			const FString PackageName = TEXT("/QV_Bench/Tables/") + Name;
			UPackage* Package = CreatePackage(*PackageName);
			if (FindObject<UDataTable>(Package, *Name) == nullptr)
			{
				NewObject<UDataTable>(Package, FName(*Name), RF_Public | RF_Standalone);
			}
			FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
			Policy.PackagePath = PackageName;
			Policy.ObjectPath = PackageName + TEXT(".") + Name;
			Policy.ClassPath = TEXT("/Script/Engine.DataTable");
			// An editable record without field records: every loaded table validates.
			Policy.bPublic = true;
			Policy.bEditable = true;
		}
		for (auto _ : State)
		{
			FString Error;
			const bool bValid = QuorvelPackageChecks::ValidateLoadedPackages(Error);
			if (!bValid)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			benchmark::DoNotOptimize(bValid);
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(LoadedValidation)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

	constexpr int32 BadgePackages = 100000;

	// Package names as the content browser's tiles hold them: a third the Mod's, a third listed by
	// the classification, a third unlisted under "/Game/".
	const TArray<FName>& BadgePackageNames()
	{
		static const TArray<FName> Names = []() {
			TArray<FName> Result;
			for (int32 Index = 0; Index < BadgePackages; ++Index)
			{
				const TCHAR* Root = Index % 3 == 0 ? TEXT("/QV_Bench/Props/P") : (Index % 3 == 1 ? TEXT("/Game/Listed/P") : TEXT("/Game/Other/P"));
				Result.Add(FName(*FString::Printf(TEXT("%s%d"), Root, Index)));
			}
			return Result;
		}();
		return Names;
	}

	UQuorvelContract* MakeBadgeContract(int32 Count)
	{
		UQuorvelContract* Contract = NewObject<UQuorvelContract>();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FString Package = FString::Printf(TEXT("/Game/Listed/P%d"), Index);
			Contract->PublicAssetPackages.Add(Package);
			FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
			Policy.PackagePath = Package;
			FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
			Type.ClassPath = FSoftClassPath(Package + FString::Printf(TEXT(".P%d_C"), Index));
			Type.bAllowInheritance = true;
			Type.bAllowModDescendants = true;
		}
		return Contract;
	}

	void BadgeFlags(benchmark::State& State)
	{
		const TArray<FName>& Names = BadgePackageNames();
		const TSharedRef<FQuorvelContentBrowserBadges> Badges = MakeShared<FQuorvelContentBrowserBadges>();
		QuorvelContentBrowserBadges::ClassifyPackages(*Badges, MakeBadgeContract(BadgePackages), {}, {}, TEXT("QV_Bench"));
		for (auto _ : State)
		{
			uint32 Seen = 0;
			for (int64 Call = 0; Call < State.range(0); ++Call)
			{
				Seen += Badges->GetBadgeFlags(Names[Call % BadgePackages]);
			}
			benchmark::DoNotOptimize(Seen);
		}
	}
	BENCHMARK(BadgeFlags)->Arg(1000000)->Unit(benchmark::kMillisecond);

	void PlainFlagLookup(benchmark::State& State)
	{
		const TArray<FName>& Names = BadgePackageNames();
		TMap<FName, uint8> Flags;
		for (int32 Index = 0; Index < BadgePackages; ++Index)
		{
			Flags.Add(Names[Index], static_cast<uint8>(Index % 3));
		}
		for (auto _ : State)
		{
			uint32 Seen = 0;
			for (int64 Call = 0; Call < State.range(0); ++Call)
			{
				const uint8* Found = Flags.Find(Names[Call % BadgePackages]);
				Seen += Found != nullptr ? *Found : 0;
			}
			benchmark::DoNotOptimize(Seen);
		}
	}
	BENCHMARK(PlainFlagLookup)->Arg(1000000)->Unit(benchmark::kMillisecond);

	void ClassifyPackages(benchmark::State& State)
	{
		const UQuorvelContract* Contract = MakeBadgeContract(static_cast<int32>(State.range(0)));
		const TArray<FString> Overrides = {TEXT("/Game/Listed/P1")};
		FQuorvelContentBrowserBadges Badges;
		for (auto _ : State)
		{
			QuorvelContentBrowserBadges::ClassifyPackages(Badges, Contract, {}, Overrides, TEXT("QV_Bench"));
			benchmark::DoNotOptimize(Badges.GetPackageFlags().Num());
		}
	}
	BENCHMARK(ClassifyPackages)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
