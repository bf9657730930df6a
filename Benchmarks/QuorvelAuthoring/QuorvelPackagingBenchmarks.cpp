// The packaging content panel's collection and search over a large Mod:
//  - PackagingCollection/N: one collection over N loaded Mod packages, each depending on the next
//    four Mod packages and on one SDK package, from a single manual root. Compare the
//    "PackagesPerSecond" of 4,999 and 49,999: the cost per package should stay within 25 %.
//  - PackagingCollectionLinearity: both sizes in one run, "CostRatio" = cost per package at 49,999
//    over the cost at 4,999 (1.25 at most).
//  - PackagingSecondCollection: the package files a collection reads, over 49,998 packages whose
//    files are on disk: "FirstReads" for the first collection, "SecondReads" for a second one with
//    no file changed (0: nothing is rescanned), "TouchedReads" after one file's time stamp moved (1).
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
#include "HAL/PlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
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
	// the SDK package, with its project file (root "P0") and manifest template on disk. With files,
	// the packages are "/QV_Files<Count>/F<i / 50>/P<i>" and each has a file under the Mod's mounted
	// content folder, as a workspace has, so a collection checks and rescans files as it does in the
	// editor; the files hold no package the registry can read, so a rescan leaves the loaded
	// packages' dependencies as they are.
	struct FBenchMod
	{
		FString ProjectFile;
		FString ContentDir;
		UQuorvelContract* Contract = nullptr;
	};

	// Counts the package files opened for reading under one folder.
	class FCountingReads : public FPhysicalPlatformFile
	{
	public:
		explicit FCountingReads(const FString& InFolder) : Lower(&FPlatformFileManager::Get().GetPlatformFile()), Folder(InFolder)
		{
			FPlatformFileManager::Get().SetPlatformFile(*this);
		}
		~FCountingReads() override { FPlatformFileManager::Get().RemovePlatformFile(this); }
		IPlatformFile* GetLowerLevel() override { return Lower; }
		void SetLowerLevel(IPlatformFile* NewLowerLevel) override { Lower = NewLowerLevel; }
		const TCHAR* GetName() const override { return TEXT("CountingReads"); }
		IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite) override
		{
			const FString Name(Filename);
			Reads += Name.StartsWith(Folder) && Name.EndsWith(FPackageName::GetAssetPackageExtension()) ? 1 : 0;
			return Lower->OpenRead(Filename, bAllowWrite);
		}
		int64 Reads = 0;

	private:
		IPlatformFile* Lower;
		FString Folder;
	};

	enum class EModFiles : uint8
	{
		None,
		OnDisk
	};

	const FBenchMod& MakeMod(int32 Count, EModFiles Files = EModFiles::None)
	{
		static TMap<int32, FBenchMod> Made;
		if (const FBenchMod* Existing = Made.Find(Count))
		{
			return *Existing;
		}
		const bool bFiles = Files == EModFiles::OnDisk;
		const FString Plugin = (bFiles ? TEXT("QV_Files") : TEXT("QV_Pack")) + FString::FromInt(Count);
		// Names and folders of package i: folders of 50, as a Mod's content is spread.
		const auto PackagePath = [bFiles](int32 Index) {
			return bFiles ? FString::Printf(TEXT("F%d/P%d"), Index / 50, Index) : FString::Printf(TEXT("P%d"), Index);
		};
		const FString Folder = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "QuorvelPackagingBench").c_str())) / Plugin;
		FBenchMod& Mod = Made.Add(Count);
		Mod.ProjectFile = Folder / TEXT("Mod.qvelproject");
		Mod.ContentDir = Folder / TEXT("Content/");
		IFileManager::Get().DeleteDirectory(*Mod.ContentDir, false, true);
		if (bFiles)
		{
			FPackageName::RegisterMountPoint(TEXT("/") + Plugin + TEXT("/"), Mod.ContentDir);
		}
		FFileHelper::SaveStringToFile(FString::Printf(TEXT("{\"id\": \"bench\", \"pluginName\": \"%s\", \"additionalAssets\": [\"/%s/%s\"]}"), *Plugin, *Plugin, *PackagePath(0)),
			*Mod.ProjectFile);
		FFileHelper::SaveStringToFile(TEXT("{\"id\": \"bench\"}"), *(Folder / TEXT("manifest.template.json")));
		IAssetRegistry& Registry = IAssetRegistry::Get();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FString Name = FString::Printf(TEXT("P%d"), Index);
			UPackage* Package = CreatePackage(*(TEXT("/") + Plugin + TEXT("/") + PackagePath(Index)));
			NewObject<UCurveFloat>(Package, FName(*Name), RF_Public | RF_Standalone)->AddToRoot();
			if (bFiles)
			{
				FFileHelper::SaveStringToFile(TEXT("placeholder"), *(Mod.ContentDir / PackagePath(Index) + FPackageName::GetAssetPackageExtension()));
			}
			for (int32 Next = 1; Next <= DependenciesPerPackage; ++Next)
			{
				Registry.AddEditorOnlyDependencyForTesting(Package->GetFName(), FName(*(TEXT("/") + Plugin + TEXT("/") + PackagePath((Index + Next) % Count))));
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

	void PackagingSecondCollection(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		const int32 Count = 49998;
		const FBenchMod& Mod = MakeMod(Count, EModFiles::OnDisk);
		FCountingReads Counting(Mod.ContentDir);
		int64 Reads[3] = {0, 0, 0};
		for (auto _ : State)
		{
			FString Error;
			for (int32 Round = 0; Round < 3 && Error.IsEmpty(); ++Round)
			{
				if (Round == 2)
				{
					const FString Touched = Mod.ContentDir / TEXT("F0/P7") + FPackageName::GetAssetPackageExtension();
					IFileManager::Get().SetTimeStamp(*Touched, IFileManager::Get().GetTimeStamp(*Touched) + FTimespan::FromSeconds(2.0));
				}
				const int64 Before = Counting.Reads;
				CollectSeconds(Mod, Count, Error);
				Reads[Round] = Counting.Reads - Before;
			}
			if (!Error.IsEmpty())
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
		}
		State.counters["FirstReads"] = static_cast<double>(Reads[0]);
		State.counters["SecondReads"] = static_cast<double>(Reads[1]);
		State.counters["TouchedReads"] = static_cast<double>(Reads[2]);
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(PackagingSecondCollection)->Iterations(1)->Unit(benchmark::kMillisecond);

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
