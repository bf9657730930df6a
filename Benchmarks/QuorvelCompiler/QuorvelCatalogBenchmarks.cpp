// Figures of one run that compare directly:
//  - CatalogAssets/N: the Mod catalog writer over a Mod of N asset packages (data assets, each
//    referring to the next four; the first listed in "additionalAssets") and its entry Blueprint,
//    in an editor that has scanned and loaded the Mod once already. Per package, 10,000 should cost
//    at most 1.3x 1,000.
//  - RegistryScan/N: the asset registry's own part of that, in the same state: the scan of the
//    Mod's content folder, the listing of its assets and one dependency query per package.
//    CatalogAssets/N should cost at most 3x RegistryScan/N.
//  - CatalogBlueprints/1000: the writer over a Mod of 1,000 actor Blueprints, all listed in
//    "additionalAssets", and its entry (each Blueprint is compiled and validated in every run).
//  - BuildDataTablePatch/N: the data-table patch of a published table of N rows (socket
//    definitions) of which 1,000 have a changed cell, validation included; at most 2x
//    SnapshotTable/N, the table's policy snapshot alone.
//  - BuildFunctionPatches/N: the function patch of a published host Blueprint of N custom events
//    (each running a branch) of which one has a longer body; linear in N: 100 at most 10x 10.
//  - The same comparisons timed in turns (five rounds each, processor time, medians), so that a
//    change in the machine's load meets both sides alike: CatalogAgainstRegistryScan/N
//    ("RatioToRegistryScan", at most 3), CatalogPerPackageGrowth ("PerPackageRatio", 10,000 over
//    1,000 per package, at most 1.3), TablePatchAgainstSnapshot/N ("RatioToSnapshot", at most 2)
//    and FunctionPatchGrowth ("Ratio", 100 events over 10, at most 10).
// Every Mod, table and Blueprint is made once for the process, so each figure sees the same
// objects in memory.
#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "Compiler/Patches/QuorvelDataTablePatchBuilder.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Policy/QuorvelTypeRules.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Reflected/QuorvelCatalogBenchmarkTypes.h"

#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelSettings.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelTypes.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "GameFramework/Actor.h"
#include "GraphNodeTestUtils.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace
{
	constexpr int32 LinksPerPackage = 4;
	constexpr int32 ChangedRows = 1000;
	constexpr int32 BlueprintCount = 1000;
	const FString PatchModRoot = TEXT("/QV_0b4e0001000000020000000300000004/");

	// The Mods' folder, one per process: a process that met another's rewritten packages would
	// rescan them. Removed when the process ends.
	FString Folder()
	{
		static const std::filesystem::path Path = std::filesystem::temp_directory_path() / ("QuorvelCatalogBenchmarks-" + std::to_string(FPlatformProcess::GetCurrentProcessId()));
		static const struct FRemoveAtExit
		{
			~FRemoveAtExit()
			{
				std::error_code Ignored;
				std::filesystem::remove_all(Path, Ignored);
			}
		} Remove;
		return FString(UTF8_TO_TCHAR(Path.c_str()));
	}

	// The benchmark's Contract, named by the settings: actors open to Mod descendants, and the
	// policies and types that each figure publishes.
	UQuorvelContract* BenchContract()
	{
		static UQuorvelContract* Contract = [] {
			UQuorvelContract* Made = NewObject<UQuorvelContract>(CreatePackage(TEXT("/Game/Quorvel/DA_CatalogBench")), TEXT("DA_CatalogBench"), RF_Public | RF_Standalone);
			Made->AddToRoot();
			const FEngineVersion& Running = FEngineVersion::Current();
			Made->EngineVersion = FString::Printf(TEXT("%d.%d.0"), Running.GetMajor(), Running.GetMinor());
			Made->ContractId = TEXT("c0ffee");
			FQuorvelTypeInfo& Actor = Made->Types.AddDefaulted_GetRef();
			Actor.ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
			Actor.bAllowInheritance = true;
			Actor.bAllowModDescendants = true;
			return Made;
		}();
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(Contract);
		FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
		return Contract;
	}

	void Save(UObject* Asset)
	{
		const FString File = FPackageName::LongPackageNameToFilename(Asset->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
		checkf(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Public | RF_Standalone, *File), TEXT("Internal error: cannot save %s"), *File);
	}

	UBlueprint* SaveActorBlueprint(const FString& PackageName)
	{
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*PackageName),
			FName(*FPackageName::GetShortName(PackageName)), BPTYPE_Normal);
		Blueprint->AddToRoot();
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		Save(Blueprint);
		return Blueprint;
	}

	// A Mod workspace of the benchmark: its project file and template beside its mounted content.
	struct FCatalogMod
	{
		FString Plugin;
		FString ProjectFile;
		FString ContentPath;
		FString Out;
		int32 Types = 0;
	};

	enum class EModContent : uint8
	{
		Assets,
		Blueprints
	};

	FCatalogMod MakeMod(EModContent Content, int32 Count)
	{
		FCatalogMod Mod;
		const bool bBlueprints = Content == EModContent::Blueprints;
		Mod.Plugin = FString::Printf(TEXT("QV_Catalog%s%d"), bBlueprints ? TEXT("Blueprints") : TEXT("Assets"), Count);
		const FString Root = TEXT("/") + Mod.Plugin + TEXT("/");
		const FString Workspace = Folder() / Mod.Plugin;
		const FString ContentDir = Workspace / TEXT("Content/");
		IFileManager::Get().DeleteDirectory(*ContentDir, false, true);
		IFileManager::Get().MakeDirectory(*ContentDir, true);
		FPackageName::RegisterMountPoint(Root, ContentDir);
		Mod.ProjectFile = Workspace / TEXT("Mod.qvelproject");
		Mod.ContentPath = TEXT("/") + Mod.Plugin;
		Mod.Out = Workspace / TEXT("Out");
		FFileHelper::SaveStringToFile(FString::Printf(TEXT(R"({"formatVersion": 2, "id": "bench", "pluginName": "%s", "modType": "content"})"), *Mod.Plugin),
			*Mod.ProjectFile);
		SaveActorBlueprint(Root + TEXT("BP_Entry"));

		// Folders of 50 packages, as a Mod's content is spread.
		const auto PackageName = [&Root, bBlueprints](int32 Index) {
			return FString::Printf(TEXT("%s%s/F%d/%s%d"), *Root, bBlueprints ? TEXT("Blueprints") : TEXT("Assets"), Index / 50, bBlueprints ? TEXT("BP_") : TEXT("DA_"), Index);
		};
		TArray<FString> Listed;
		if (bBlueprints)
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				SaveActorBlueprint(PackageName(Index));
				Listed.Add(TEXT("\"") + PackageName(Index) + TEXT("\""));
			}
			Mod.Types = Count + 1;
		}
		else
		{
			TArray<UQuorvelCatalogBenchLinks*> Assets;
			for (int32 Index = 0; Index < Count; ++Index)
			{
				const FString Name = PackageName(Index);
				Assets.Add(NewObject<UQuorvelCatalogBenchLinks>(CreatePackage(*Name), FName(*FPackageName::GetShortName(Name)), RF_Public | RF_Standalone));
				Assets.Last()->AddToRoot();
			}
			for (int32 Index = 0; Index < Count; ++Index)
			{
				for (int32 Next = 1; Next <= LinksPerPackage; ++Next)
				{
					Assets[Index]->Links.Add(Assets[(Index + Next) % Count]);
				}
				Save(Assets[Index]);
			}
			Listed.Add(TEXT("\"") + PackageName(0) + TEXT("\""));
			Mod.Types = 1;
		}
		FFileHelper::SaveStringToFile(FString::Printf(TEXT(R"({"id": "bench", "entryClass": "%sBP_Entry.BP_Entry_C", "additionalAssets": [%s], "publishedMaps": []})"),
										  *Root, *FString::Join(Listed, TEXT(", "))),
			*(Workspace / TEXT("manifest.template.json")));
		return Mod;
	}

	bool RunCatalog(const FCatalogMod& Mod, FString& OutError)
	{
		BenchContract();
		FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\""), *Mod.ProjectFile));
		UQuorvelExportSettings::SetActiveModPlugin(Mod.Plugin);
		if (!QuorvelCompiler::WriteModCatalog(Mod.Plugin, Mod.Out, OutError))
		{
			return false;
		}
		if (OutError != FString::Printf(QuorvelCatalogWriterTexts::Success, Mod.Types, *Mod.Out))
		{
			OutError = TEXT("unexpected result: ") + OutError;
			return false;
		}
		return true;
	}

	// Every Mod of the figures, made and run once (the first run scans and loads the Mod) before
	// any figure is taken.
	const FCatalogMod& CatalogMod(EModContent Content, int32 Count)
	{
		static TMap<int32, FCatalogMod> Mods = [] {
			FOutputDeviceRedirector::SetConsoleMuted(true);
			TMap<int32, FCatalogMod> Made;
			Made.Add(1000, MakeMod(EModContent::Assets, 1000));
			Made.Add(10000, MakeMod(EModContent::Assets, 10000));
			Made.Add(-BlueprintCount, MakeMod(EModContent::Blueprints, BlueprintCount));
			for (const TPair<int32, FCatalogMod>& Mod : Made)
			{
				FString Error;
				checkf(RunCatalog(Mod.Value, Error), TEXT("Internal error: the benchmark Mod %s is refused: %s"), *Mod.Value.Plugin, *Error);
			}
			FOutputDeviceRedirector::SetConsoleMuted(false);
			return Made;
		}();
		return Mods[Content == EModContent::Blueprints ? -Count : Count];
	}

	void RunCatalogFigure(benchmark::State& State, const FCatalogMod& Mod, int32 Packages)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		for (auto _ : State)
		{
			FString Error;
			if (!RunCatalog(Mod, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
		}
		State.counters["per_package"] = benchmark::Counter(static_cast<double>(Packages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}

	void CatalogAssets(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		RunCatalogFigure(State, CatalogMod(EModContent::Assets, Count), Count);
	}
	BENCHMARK(CatalogAssets)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

	// The registry's own part of a catalog run: the scan of the content folder, the listing of its
	// assets and one dependency query per package. The dependencies found, in all.
	int64 ScanRegistry(const FCatalogMod& Mod)
	{
		IAssetRegistry& Registry = IAssetRegistry::Get();
		Registry.ScanPathsSynchronous({Mod.ContentPath}, false);
		TArray<FAssetData> Assets;
		Registry.GetAssetsByPath(FName(*Mod.ContentPath), Assets, true);
		int64 Edges = 0;
		for (const FAssetData& Asset : Assets)
		{
			TArray<FAssetDependency> Dependencies;
			Registry.GetDependencies(FAssetIdentifier(Asset.PackageName), Dependencies);
			Edges += Dependencies.Num();
		}
		return Edges;
	}

	void RegistryScan(benchmark::State& State)
	{
		const FCatalogMod& Mod = CatalogMod(EModContent::Assets, static_cast<int32>(State.range(0)));
		int64 Edges = 0;
		for (auto _ : State)
		{
			Edges = ScanRegistry(Mod);
		}
		if (Edges != State.range(0) * LinksPerPackage)
		{
			State.SkipWithError("the registry does not know the Mod's links");
		}
	}
	BENCHMARK(RegistryScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

	void CatalogBlueprints(benchmark::State& State)
	{
		RunCatalogFigure(State, CatalogMod(EModContent::Blueprints, BlueprintCount), BlueprintCount);
	}
	BENCHMARK(CatalogBlueprints)->Unit(benchmark::kMillisecond);

	// A table of Rows socket definitions, made once per size.
	UDataTable* PublishedTable(int32 Rows)
	{
		static TMap<int32, UDataTable*> Tables;
		if (UDataTable* const* Made = Tables.Find(Rows))
		{
			return *Made;
		}
		const FString PackageName = FString::Printf(TEXT("/Game/Bench/DT_Patched%d"), Rows);
		UDataTable* Table = NewObject<UDataTable>(CreatePackage(*PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone);
		Table->AddToRoot();
		Table->RowStruct = FQuorvelSocketDefinition::StaticStruct();
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			FQuorvelSocketDefinition Socket;
			Socket.SocketName = FName(*FString::Printf(TEXT("Socket%d"), Row));
			Socket.Tag = TEXT("before");
			Table->AddRow(FName(*FString::Printf(TEXT("Row_%d"), Row)), reinterpret_cast<const uint8*>(&Socket), FQuorvelSocketDefinition::StaticStruct());
		}
		return Tables.Add(Rows, Table);
	}

	FQuorvelAssetInfo TablePolicy(UDataTable* Table)
	{
		FQuorvelAssetRule Rule;
		Rule.bPublic = true;
		Rule.bEditable = true;
		FQuorvelAssetInfo Policy;
		QuorvelAssetPolicy::Snapshot(Table, Rule, Policy);
		Policy.PackagePath = Table->GetOutermost()->GetName();
		Policy.ObjectPath = Table->GetPathName();
		Policy.ClassPath = UDataTable::StaticClass()->GetPathName();
		return Policy;
	}

	// The tag of the rows that the figure changes, ChangedRows of them spread evenly.
	void SetChangedTags(UDataTable* Table, int32 Rows, const TCHAR* Tag)
	{
		for (int32 Changed = 0; Changed < ChangedRows; ++Changed)
		{
			uint8* Row = Table->FindRowUnchecked(FName(*FString::Printf(TEXT("Row_%d"), Changed * (Rows / ChangedRows))));
			reinterpret_cast<FQuorvelSocketDefinition*>(Row)->Tag = Tag;
		}
	}

	// The table of a size published as it stands, then ChangedRows of its rows changed; all undone
	// at the end of the scope.
	class FTableFigure
	{
	public:
		explicit FTableFigure(int32 InRows)
			: Rows(InRows), Table(PublishedTable(InRows)), Contract(BenchContract())
		{
			Contract->AssetPolicies = {TablePolicy(Table)};
			SetChangedTags(Table, Rows, TEXT("after"));
		}
		~FTableFigure()
		{
			SetChangedTags(Table, Rows, TEXT("before"));
			Contract->AssetPolicies.Reset();
		}

		// One patch of the changed cells; false unless it holds every one of them.
		bool Build(FString& OutError) const
		{
			UQuorvelDataTablePatch* Patch = nullptr;
			return QuorvelCompiler::BuildDataTablePatch(Table, *Contract, PatchModRoot, Patch, OutError, false) && Patch != nullptr && Patch->Cells.Num() == ChangedRows;
		}

		const int32 Rows;
		UDataTable* const Table;
		UQuorvelContract* const Contract;
	};

	void BuildDataTablePatch(benchmark::State& State)
	{
		const FTableFigure Figure(static_cast<int32>(State.range(0)));
		FString Error;
		for (auto _ : State)
		{
			if (!Figure.Build(Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*(TEXT("no patch of the changed rows: ") + Error)));
				break;
			}
		}
	}
	BENCHMARK(BuildDataTablePatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

	void SnapshotTable(benchmark::State& State)
	{
		UDataTable* Table = PublishedTable(static_cast<int32>(State.range(0)));
		for (auto _ : State)
		{
			FQuorvelAssetInfo Info;
			QuorvelAssetPolicy::Snapshot(Table, FQuorvelAssetRule(), Info);
			benchmark::DoNotOptimize(Info.Fields.Num());
		}
	}
	BENCHMARK(SnapshotTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

	// A host actor Blueprint of Events custom events, each running a branch, and what the game
	// publishes of it as it stands (its type and a public, editable policy); then the first event's
	// body gains a second branch. Made once per size.
	struct FPublishedHost
	{
		UBlueprint* Blueprint = nullptr;
		FQuorvelTypeInfo Type;
		FQuorvelAssetInfo Policy;
	};

	const FPublishedHost& PublishedEventBlueprint(int32 Events)
	{
		static TMap<int32, FPublishedHost> Hosts;
		if (const FPublishedHost* Made = Hosts.Find(Events))
		{
			return *Made;
		}
		FPublishedHost& Host = Hosts.Add(Events);
		const FString PackageName = FString::Printf(TEXT("/Game/Bench/BP_Events%d"), Events);
		Host.Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*PackageName),
			FName(*FPackageName::GetShortName(PackageName)), BPTYPE_Normal);
		Host.Blueprint->AddToRoot();
		UEdGraph* Graph = Host.Blueprint->UbergraphPages[0];
		UK2Node_IfThenElse* FirstBranch = nullptr;
		for (int32 Index = 0; Index < Events; ++Index)
		{
			UK2Node_CustomEvent* Event = AddGraphNode<UK2Node_CustomEvent>(Graph, [Index](UK2Node_CustomEvent& Node) {
				Node.CustomFunctionName = FName(*FString::Printf(TEXT("Event%d"), Index));
			});
			UK2Node_IfThenElse* Branch = AddGraphNode<UK2Node_IfThenElse>(Graph);
			Event->FindPin(UEdGraphSchema_K2::PN_Then)->MakeLinkTo(Branch->GetExecPin());
			FirstBranch = FirstBranch != nullptr ? FirstBranch : Branch;
		}
		FKismetEditorUtilities::CompileBlueprint(Host.Blueprint);

		FQuorvelClassRule ClassRule;
		ClassRule.ClassPath = FSoftClassPath(Host.Blueprint->GeneratedClass->GetPathName());
		ClassRule.StableId = Host.Blueprint->GetName();
		ClassRule.bAllowInheritance = true;
		ClassRule.bAllowModDescendants = true;
		FString Error;
		checkf(QuorvelCompiler::CompileTypeRule(Host.Blueprint->GeneratedClass, ClassRule, Host.Type, Error), TEXT("Internal error: the host's rule does not compile: %s"),
			*Error);
		FQuorvelAssetRule Rule;
		Rule.AssetPath = FSoftObjectPath(Host.Blueprint->GetPathName());
		Rule.bPublic = true;
		Rule.bEditable = true;
		QuorvelAssetPolicy::Snapshot(Host.Blueprint, Rule, Host.Policy);
		Host.Policy.PackagePath = PackageName;
		Host.Policy.ObjectPath = Host.Blueprint->GetPathName();
		Host.Policy.ClassPath = UBlueprint::StaticClass()->GetPathName();

		UK2Node_IfThenElse* Second = AddGraphNode<UK2Node_IfThenElse>(Graph);
		FirstBranch->GetThenPin()->MakeLinkTo(Second->GetExecPin());
		return Host;
	}

	// The host of a size and what the game publishes of it, in the Contract for the scope.
	class FHostFigure
	{
	public:
		explicit FHostFigure(int32 Events)
			: Host(PublishedEventBlueprint(Events)), Contract(BenchContract())
		{
			Contract->Types.Add(Host.Type);
			Contract->AssetPolicies.Add(Host.Policy);
		}
		~FHostFigure()
		{
			Contract->Types.RemoveAll([this](const FQuorvelTypeInfo& Type) { return Type.ClassPath == Host.Type.ClassPath; });
			Contract->AssetPolicies.RemoveAll([this](const FQuorvelAssetInfo& Policy) { return Policy.ObjectPath == Host.Policy.ObjectPath; });
		}

		// One patch; false unless it replaces the changed event alone.
		bool Build(FString& OutError) const
		{
			UQuorvelFunctionPatch* Patch = nullptr;
			return QuorvelCompiler::BuildFunctionPatches(Host.Blueprint, *Contract, PatchModRoot, Patch, OutError, EQuorvelPatchOutput::InMemory) && Patch != nullptr && Patch->Functions.Num() == 1;
		}

		const FPublishedHost& Host;
		UQuorvelContract* const Contract;
	};

	void BuildFunctionPatches(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		const FHostFigure Figure(static_cast<int32>(State.range(0)));
		FString Error;
		for (auto _ : State)
		{
			if (!Figure.Build(Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*(TEXT("no patch of the changed event: ") + Error)));
				break;
			}
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(BuildFunctionPatches)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

	// The processor time of one call, in seconds.
	template <typename WorkType>
	double CpuSeconds(WorkType&& Work)
	{
		const std::clock_t Start = std::clock();
		Work();
		return static_cast<double>(std::clock() - Start) / CLOCKS_PER_SEC;
	}

	double Median(TArray<double> Values)
	{
		Values.Sort();
		return Values[Values.Num() / 2];
	}

	// Two pieces of work timed in turns, Rounds times each, so that a change in the machine's load
	// meets both alike: the counter is the median time of A (per Scale) over the median time of B.
	void TakeTurns(benchmark::State& State, const char* Counter, TFunctionRef<bool(FString&)> A, TFunctionRef<bool(FString&)> B, double Scale = 1.0)
	{
		constexpr int32 Rounds = 5;
		FOutputDeviceRedirector::SetConsoleMuted(true);
		TArray<double> TimesA, TimesB;
		FString Error;
		bool bDone = true;
		for (auto _ : State)
		{
			for (int32 Round = 0; Round < Rounds && bDone; ++Round)
			{
				TimesA.Add(CpuSeconds([&] { bDone &= A(Error); }));
				TimesB.Add(CpuSeconds([&] { bDone &= B(Error); }));
			}
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
		if (!bDone)
		{
			State.SkipWithError(TCHAR_TO_UTF8(*Error));
			return;
		}
		State.counters[Counter] = Median(TimesA) / Scale / Median(TimesB);
	}

	void CatalogAgainstRegistryScan(benchmark::State& State)
	{
		const FCatalogMod& Mod = CatalogMod(EModContent::Assets, static_cast<int32>(State.range(0)));
		TakeTurns(State, "RatioToRegistryScan", [&Mod](FString& Error) { return RunCatalog(Mod, Error); }, [&Mod](FString&) { return ScanRegistry(Mod) > 0; });
	}
	BENCHMARK(CatalogAgainstRegistryScan)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

	void CatalogPerPackageGrowth(benchmark::State& State)
	{
		const FCatalogMod& Small = CatalogMod(EModContent::Assets, 1000);
		const FCatalogMod& Large = CatalogMod(EModContent::Assets, 10000);
		TakeTurns(State, "PerPackageRatio", [&Large](FString& Error) { return RunCatalog(Large, Error); }, [&Small](FString& Error) { return RunCatalog(Small, Error); }, 10.0);
	}
	BENCHMARK(CatalogPerPackageGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

	void TablePatchAgainstSnapshot(benchmark::State& State)
	{
		const FTableFigure Figure(static_cast<int32>(State.range(0)));
		TakeTurns(State, "RatioToSnapshot", [&Figure](FString& Error) { return Figure.Build(Error); },
			[&Figure](FString&) {
				FQuorvelAssetInfo Info;
				QuorvelAssetPolicy::Snapshot(Figure.Table, FQuorvelAssetRule(), Info);
				return Info.Fields.Num() > 0;
			});
	}
	BENCHMARK(TablePatchAgainstSnapshot)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

	void FunctionPatchGrowth(benchmark::State& State)
	{
		const FHostFigure Small(10);
		const FHostFigure Large(100);
		TakeTurns(State, "Ratio", [&Large](FString& Error) { return Large.Build(Error); }, [&Small](FString& Error) { return Small.Build(Error); });
	}
	BENCHMARK(FunctionPatchGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
