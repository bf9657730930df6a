// The packaging content panel's collection and search over a large Mod:
//  - PackagingCollection/N: one collection over N loaded Mod packages, each depending on the next
//    four Mod packages and on one SDK package, from a single manual root. Compare the
//    "PackagesPerSecond" of 4,999 and 49,999: the cost per package should stay within 25 %.
//  - PackagingCollectionLinearity: both sizes in one run, "CostRatio" = cost per package at 49,999
//    over the cost at 4,999 (1.25 at most).
//  - PackagingSearchKeystroke: one keystroke in the panel's search box over 49,999 items (the list
//    filtered and refreshed) beside a plain case-insensitive scan of the same paths in the same run;
//    "RatioToPlainScan" should be 2 at most.
#include "Panels/QuorvelPackaging.h"
#include "Panels/QuorvelPackagingPanel.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Curves/CurveFloat.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace
{
	constexpr int32 DependenciesPerPackage = 4;
	const TCHAR* const SdkPackage = TEXT("/Game/Sdk/Base");

	// A Mod of Count loaded packages "/QV_Pack<Count>/P<i>", each depending on the next four and on
	// the SDK package, with its project file (root "P0") and manifest template on disk.
	struct FBenchMod
	{
		FString ProjectFile;
		UQuorvelContract* Contract = nullptr;
	};

	const FBenchMod& MakeMod(int32 Count)
	{
		static TMap<int32, FBenchMod> Made;
		if (const FBenchMod* Existing = Made.Find(Count))
		{
			return *Existing;
		}
		const FString Plugin = FString::Printf(TEXT("QV_Pack%d"), Count);
		const FString Folder = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "QuorvelPackagingBench").c_str())) / Plugin;
		FBenchMod& Mod = Made.Add(Count);
		Mod.ProjectFile = Folder / TEXT("Mod.qvelproject");
		FFileHelper::SaveStringToFile(FString::Printf(TEXT("{\"id\": \"bench\", \"pluginName\": \"%s\", \"additionalAssets\": [\"/%s/P0\"]}"), *Plugin, *Plugin),
			*Mod.ProjectFile);
		FFileHelper::SaveStringToFile(TEXT("{\"id\": \"bench\"}"), *(Folder / TEXT("manifest.template.json")));
		IAssetRegistry& Registry = IAssetRegistry::Get();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FString Name = FString::Printf(TEXT("P%d"), Index);
			UPackage* Package = CreatePackage(*(TEXT("/") + Plugin + TEXT("/") + Name));
			NewObject<UCurveFloat>(Package, FName(*Name), RF_Public | RF_Standalone)->AddToRoot();
			for (int32 Next = 1; Next <= DependenciesPerPackage; ++Next)
			{
				Registry.AddEditorOnlyDependencyForTesting(Package->GetFName(), FName(*FString::Printf(TEXT("/%s/P%d"), *Plugin, (Index + Next) % Count)));
			}
			Registry.AddEditorOnlyDependencyForTesting(Package->GetFName(), FName(SdkPackage));
		}
		Mod.Contract = NewObject<UQuorvelContract>(GetTransientPackage());
		Mod.Contract->AddToRoot();
		return Mod;
	}

	double CollectSeconds(const FBenchMod& Mod, int32 Expected, FString& OutError)
	{
		TArray<TSharedPtr<FQuorvelPackagingItem>> Items;
		const auto Start = std::chrono::steady_clock::now();
		const bool bCollected = QuorvelPackaging::CollectPackagingItems(Mod.ProjectFile, *Mod.Contract, Items, OutError);
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		if (bCollected && Items.Num() != Expected)
		{
			OutError = FString::Printf(TEXT("collected %d items, expected %d"), Items.Num(), Expected);
		}
		return bCollected && OutError.IsEmpty() ? Seconds : -1.0;
	}

	void PackagingCollection(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		const int32 Count = static_cast<int32>(State.range(0));
		const FBenchMod& Mod = MakeMod(Count);
		for (auto _ : State)
		{
			FString Error;
			if (CollectSeconds(Mod, Count, Error) < 0.0)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
		}
		State.counters["PackagesPerSecond"] = benchmark::Counter(static_cast<double>(Count) * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(PackagingCollection)->Arg(4999)->Arg(49999)->Unit(benchmark::kMillisecond);

	void PackagingCollectionLinearity(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		const FBenchMod& Small = MakeMod(4999);
		const FBenchMod& Large = MakeMod(49999);
		double Ratio = 0.0;
		for (auto _ : State)
		{
			FString Error;
			// The best of three per size, so a stray pause of the machine does not decide.
			double SmallBest = 1e9, LargeBest = 1e9;
			for (int32 Round = 0; Round < 3 && Error.IsEmpty(); ++Round)
			{
				SmallBest = FMath::Min(SmallBest, CollectSeconds(Small, 4999, Error));
				LargeBest = FMath::Min(LargeBest, CollectSeconds(Large, 49999, Error));
			}
			if (!Error.IsEmpty())
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			Ratio = (LargeBest / 49999.0) / (SmallBest / 4999.0);
		}
		State.counters["CostRatio"] = Ratio;
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(PackagingCollectionLinearity)->Iterations(1)->Unit(benchmark::kMillisecond);

	void PackagingSearchKeystroke(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		const FBenchMod& Mod = MakeMod(49999);
		UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
		const FSoftObjectPath PreviousContract = Settings->ContractAsset;
		Settings->ContractAsset = FSoftObjectPath(Mod.Contract);
		const TSharedRef<SQuorvelPackagingPanel> Panel = SNew(SQuorvelPackagingPanel).ModProjectFile(Mod.ProjectFile);
		FWidgetHarness Harness(Panel);
		const TSharedRef<SWidget> Search = Harness.FindByTag(TEXT("Quorvel.Packaging.Search")).ToSharedRef();
		TArray<FString> Paths;
		for (const TSharedPtr<FQuorvelPackagingItem>& Item : Panel->GetItems())
		{
			Paths.Add(Item->PackagePath);
		}
		if (Paths.Num() != 49999)
		{
			State.SkipWithError("the panel did not collect the Mod");
		}
		const TCHAR* const Keys[] = {TEXT("p4"), TEXT("P49"), TEXT("p123")};
		double PanelSeconds = 0.0, ScanSeconds = 0.0;
		int64 Keystrokes = 0;
		for (auto _ : State)
		{
			for (const TCHAR* Key : Keys)
			{
				auto Start = std::chrono::steady_clock::now();
				Harness.TypeText(Search, Key);
				PanelSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
				Start = std::chrono::steady_clock::now();
				int32 Matches = 0;
				for (const FString& Path : Paths)
				{
					Matches += Path.Contains(Key, ESearchCase::IgnoreCase) ? 1 : 0;
				}
				benchmark::DoNotOptimize(Matches);
				ScanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
				++Keystrokes;
			}
		}
		State.counters["RatioToPlainScan"] = ScanSeconds > 0.0 ? PanelSeconds / ScanSeconds : 0.0;
		State.counters["KeystrokeMs"] = Keystrokes > 0 ? 1000.0 * PanelSeconds / static_cast<double>(Keystrokes) : 0.0;
		Settings->ContractAsset = PreviousContract;
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(PackagingSearchKeystroke)->Unit(benchmark::kMillisecond);
}
