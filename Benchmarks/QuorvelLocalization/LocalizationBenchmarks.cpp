// Translation catalogs and text layers:
//
//   ReadCatalog_EngineJsonOnly     the catalog file read into a string and parsed by the engine's
//                                   JSON reader, nothing else
//   ReadCatalog_16MiB              QuorvelLocalization::ReadCatalog of the same file (65,536 rows)
//                                   against a Contract of 65,536 published texts (strict reading,
//                                   row checks, validation)
//   ReadCatalogRows/<rows>/<kind>  ReadCatalog of a catalog of <rows> rows (1,024 to the limit of
//                                   65,536) against a Contract publishing exactly those texts; kind
//                                   0: ordinary keys, 1: colliding keys (texts that differ only in
//                                   the 0x20 bit of units that are no letters, "@" against "`",
//                                   which a case-blind hash must still tell apart); counter: ns per
//                                   row
//   LayerPass/<rows>               16 Mods with two catalogs ("fr", "de") of <rows> rows each
//                                   installed as text layers in one scoped update, then removed;
//                                   counters: ns per row and refreshes per pass
//
// Goals: ReadCatalog at least 0.6 of the engine's reader alone (compare the two bytes_per_second);
// ReadCatalogRows' ns per row within 1.5 times from 1,024 rows to the limit, for both kinds; the
// pass's ns per row within 25 % across 16,384, 32,768 and 65,536 rows; one refresh per pass.
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"

#include "Dom/JsonObject.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace
{
	constexpr int32 PublishedTexts = 65536;

	FString ToFString(const std::string& Text) { return FString(UTF8_TO_TCHAR(Text.c_str())); }

	// Colliding keys spell the index in binary with "@" and "`" (0x40 and 0x60): the keys compare
	// unequal ignoring case, yet differ only in the bit that case folding sets.
	std::string KeyOf(int32 Index, bool bColliding = false)
	{
		if (!bColliding)
		{
			return "Text_" + std::to_string(Index);
		}
		std::string Key = "Text_";
		for (int32 Bit = 15; Bit >= 0; --Bit)
		{
			Key += (Index >> Bit) & 1 ? '`' : '@';
		}
		return Key;
	}
	std::string SourceOf(int32 Index) { return "The source text number " + std::to_string(Index) + " of the game, shown in a menu"; }

	// A Contract publishing the first Rows game texts (of one kind of key), made once per size and
	// kind.
	UQuorvelContract* Contract(int32 Rows = PublishedTexts, bool bColliding = false)
	{
		static TMap<TPair<int32, bool>, UQuorvelContract*> Made;
		if (UQuorvelContract* const* Known = Made.Find(MakeTuple(Rows, bColliding)))
		{
			return *Known;
		}
		UQuorvelContract* Result = NewObject<UQuorvelContract>();
		Result->AddToRoot();
		Result->LocalizationFormatVersion = 1;
		Result->LocalizationNativeCulture = TEXT("en");
		for (int32 Index = 0; Index < Rows; ++Index)
		{
			FQuorvelLocalizedTextInfo& Text = Result->PublicLocalizedTexts.AddDefaulted_GetRef();
			Text.Namespace = TEXT("Game");
			Text.Key = ToFString(KeyOf(Index, bColliding));
			Text.Source = ToFString(SourceOf(Index));
			Text.SourceHash = QuorvelFiles::Sha256Text(Text.Source);
		}
		Made.Add(MakeTuple(Rows, bColliding), Result);
		return Result;
	}

	// A French catalog translating the first Rows published texts, made once per size and kind;
	// each row is padded to 255 bytes, so the whole limit is just under 16 MiB.
	const std::string& CatalogPath(int32 Rows = PublishedTexts, bool bColliding = false)
	{
		static std::map<std::pair<int32, bool>, std::string> Made;
		std::string& Path = Made[{Rows, bColliding}];
		if (!Path.empty())
		{
			return Path;
		}
		const char* Override = std::getenv("QUORVEL_BENCH_TMP");
		const std::filesystem::path Folder = Override ? std::filesystem::path(Override) : std::filesystem::temp_directory_path() / "quorvel-localization-bench";
		std::filesystem::create_directories(Folder);
		std::string Text = "{\"formatVersion\":1,\"culture\":\"fr\",\"entries\":[";
		for (int32 Index = 0; Index < Rows; ++Index)
		{
			const std::string Head = (Index ? ",\n" : "\n") + std::string("{\"namespace\":\"Game\",\"key\":\"") + KeyOf(Index, bColliding) + "\",\"source\":\""
				+ SourceOf(Index) + "\",\"translation\":\"Le texte num\\u00e9ro " + std::to_string(Index) + " du jeu";
			const std::string Tail = "\"}";
			Text += Head + std::string(255 - Head.size() - Tail.size(), '.') + Tail;
		}
		Text += "\n]}";
		Path = (Folder / ("fr-" + std::to_string(Rows) + (bColliding ? "-colliding" : "") + ".json")).string();
		std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
		return Path;
	}

	void ReadCatalog_EngineJsonOnly(benchmark::State& State)
	{
		const FString Path = ToFString(CatalogPath());
		const int64 Size = static_cast<int64>(std::filesystem::file_size(CatalogPath()));
		for (auto _ : State)
		{
			FString Text;
			TSharedPtr<FJsonObject> Root;
			const bool bOk = FFileHelper::LoadFileToString(Text, *Path) && FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Root);
			if (!bOk)
			{
				State.SkipWithError("the engine's reader refused the catalog");
			}
			benchmark::DoNotOptimize(Root);
		}
		State.SetBytesProcessed(State.iterations() * Size);
	}

	// ReadCatalog of the French catalog at Path against Published, once per iteration.
	void ReadEachIteration(benchmark::State& State, const std::string& Path, const UQuorvelContract* Published)
	{
		const FString File = ToFString(Path);
		for (auto _ : State)
		{
			FQuorvelTranslationCatalog Catalog;
			FString Error;
			if (!QuorvelLocalization::ReadCatalog(File, TEXT("fr"), Published, Catalog, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
			}
			benchmark::DoNotOptimize(Catalog);
		}
	}

	void ReadCatalog_16MiB(benchmark::State& State)
	{
		ReadEachIteration(State, CatalogPath(), Contract());
		State.SetBytesProcessed(State.iterations() * static_cast<int64>(std::filesystem::file_size(CatalogPath())));
	}

	void ReadCatalogRows(benchmark::State& State)
	{
		const int32 Rows = static_cast<int32>(State.range(0));
		const bool bColliding = State.range(1) != 0;
		ReadEachIteration(State, CatalogPath(Rows, bColliding), Contract(Rows, bColliding));
		State.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(State.iterations()) * Rows * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	// 16 Mods' catalogs, each Mod's texts in its own namespace.
	TArray<TArray<FQuorvelTranslationCatalog>> ModCatalogs(int32 Rows)
	{
		TArray<TArray<FQuorvelTranslationCatalog>> Mods;
		for (int32 Mod = 0; Mod < 16; ++Mod)
		{
			const FString Namespace = FString::Printf(TEXT("QV_%032x:Texts"), Mod + 1);
			TArray<FQuorvelTranslationCatalog>& Catalogs = Mods.AddDefaulted_GetRef();
			for (const TCHAR* Culture : {TEXT("fr"), TEXT("de")})
			{
				FQuorvelTranslationCatalog& Catalog = Catalogs.AddDefaulted_GetRef();
				Catalog.Culture = Culture;
				Catalog.Entries.Reserve(Rows);
				for (int32 Row = 0; Row < Rows; ++Row)
				{
					Catalog.Entries.Emplace(Namespace, FString::Printf(TEXT("Key_%d"), Row), FString::Printf(TEXT("Source %d"), Row),
						FString::Printf(TEXT("%s %d"), Culture, Row));
				}
			}
		}
		return Mods;
	}

	void LayerPass(benchmark::State& State)
	{
		const int32 Rows = static_cast<int32>(State.range(0));
		const TArray<TArray<FQuorvelTranslationCatalog>> Mods = ModCatalogs(Rows);
		// The Mods translate their own texts, which need nothing of the Contract.
		UQuorvelContract* Published = NewObject<UQuorvelContract>();
		Published->AddToRoot();
		UObject* Owner = NewObject<UQuorvelContract>();
		Owner->AddToRoot();
		int64 Refreshes = 0;
		const FDelegateHandle Counter = FTextLocalizationManager::Get().OnTextRevisionChangedEvent.AddLambda([&Refreshes] { ++Refreshes; });
		for (auto _ : State)
		{
			{
				QuorvelLocalization::FScopedUpdate Update;
				for (int32 Mod = 0; Mod < Mods.Num(); ++Mod)
				{
					FString Error;
					if (!QuorvelLocalization::Apply(Owner, FString::Printf(TEXT("mod.%032x"), Mod + 1), Mod, TEXT("fr"), Mods[Mod], Published, Error, false))
					{
						State.SkipWithError(TCHAR_TO_UTF8(*Error));
					}
				}
			}
			State.PauseTiming();
			QuorvelLocalization::RemoveOwner(Owner);
			Refreshes -= 1;
			State.ResumeTiming();
		}
		FTextLocalizationManager::Get().OnTextRevisionChangedEvent.Remove(Counter);
		Owner->RemoveFromRoot();
		Published->RemoveFromRoot();
		const double TotalRows = static_cast<double>(State.iterations()) * 16 * 2 * Rows;
		// Inverted rate of rows / 1e9: nanoseconds per row.
		State.counters["ns_per_row"] = benchmark::Counter(TotalRows * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		State.counters["refreshes_per_pass"] = static_cast<double>(Refreshes) / static_cast<double>(State.iterations());
	}
}

BENCHMARK(ReadCatalog_EngineJsonOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(ReadCatalog_16MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(ReadCatalogRows)->ArgsProduct({{1024, 4096, 16384, 65536}, {0, 1}})->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(LayerPass)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
