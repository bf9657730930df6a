// The translation workbench over many texts, in game-texts mode on a Contract that publishes
// <rows> texts, with a draft that translates every one of them:
//
//   LoadDraftCatalog/<rows>    the draft made the panel's rows (identities looked up in a hash)
//   BuildDraftCatalog/<rows>   the rows turned back into the catalog that Save writes
//   ImportMerge/<rows>         an import of <rows> entries merged into the draft
//   SearchKeystroke/<rows>     one keystroke in the search box: the rows filtered again
//   ReadPo                     QuorvelTranslations::ReadPo of a file of 65,536 translated entries
//                              (reading, the document's parse, the entry rules and validation)
//   PoDocumentOnly             the same file read and parsed by the engine's document alone
//
// Counters: "NsPerRow" (CPU time per row). Goals: NsPerRow of 6,554 and 65,536 rows within 25 % of
// each other for the first four; ReadPo's CPU time at most twice PoDocumentOnly's.
#include "Translation/QuorvelTranslationExchange.h"
#include "Translation/QuorvelTranslationPo.h"
#include "Translation/QuorvelTranslationWorkbench.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelTranslationRequest.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "PortableObjectFormatDOM.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace
{
	const TCHAR* const Plugin = TEXT("QV_0123456789abcdef0123456789abcdef");

	FString KeyOf(int32 Index) { return FString::Printf(TEXT("Text_%d"), Index); }
	FString SourceOf(int32 Index) { return FString::Printf(TEXT("The source text number %d of the game, shown in a menu"), Index); }
	FString TranslationOf(int32 Index, const TCHAR* Tag) { return FString::Printf(TEXT("Le texte numéro %d du jeu (%s)"), Index, Tag); }

	FString Scratch()
	{
		static const FString Folder = [] {
			const std::filesystem::path Path = std::filesystem::temp_directory_path() / ("QuorvelTranslationBenchmarks-" + std::to_string(std::random_device()()));
			std::filesystem::create_directories(Path);
			return FString(UTF8_TO_TCHAR(Path.string().c_str()));
		}();
		return Folder;
	}

	FQuorvelTranslationCatalog Catalog(int32 Rows, const TCHAR* Tag)
	{
		FQuorvelTranslationCatalog Result;
		Result.Culture = TEXT("fr");
		Result.Entries.Reserve(Rows);
		for (int32 Index = 0; Index < Rows; ++Index)
		{
			Result.Entries.Emplace(TEXT("Game"), KeyOf(Index), SourceOf(Index), TranslationOf(Index, Tag));
		}
		return Result;
	}

	// A Contract publishing Rows game texts, a content Mod's workspace bound to it, and the
	// workbench on it in game-texts mode with the draft loaded; one per size, made once.
	struct FBench
	{
		UQuorvelContract* Contract = nullptr;
		TSharedPtr<SQuorvelTranslationWorkbench> Panel;
		FQuorvelTranslationCatalog Draft;
	};

	FBench& Bench(int32 Rows)
	{
		static std::map<int32, FBench> Made;
		FBench& Result = Made[Rows];
		if (Result.Panel.IsValid())
		{
			return Result;
		}
		Result.Contract = NewObject<UQuorvelContract>();
		Result.Contract->AddToRoot();
		Result.Contract->GameId = TEXT("arena");
		Result.Contract->ContractId = TEXT("c0ffee");
		Result.Contract->ApiVersion = 3;
		Result.Contract->LocalizationFormatVersion = 1;
		Result.Contract->LocalizationNativeCulture = TEXT("en");
		for (int32 Index = 0; Index < Rows; ++Index)
		{
			FQuorvelLocalizedTextInfo& Text = Result.Contract->PublicLocalizedTexts.AddDefaulted_GetRef();
			Text.Namespace = TEXT("Game");
			Text.Key = KeyOf(Index);
			Text.Source = SourceOf(Index);
			Text.SourceHash = QuorvelFiles::Sha256Text(Text.Source);
		}
		const FString ModDir = Scratch() / FString::Printf(TEXT("Mod%d"), Rows);
		const FString Metadata = FString::Printf(TEXT("{\"gameId\": \"arena\", \"hostContract\": \"c0ffee\", \"apiVersion\": 3, \"id\": \"mod.%s\", ")
												 TEXT("\"pluginName\": \"%s\", \"modType\": \"content\", \"localizationPatches\": []}"),
			Plugin + 3, Plugin);
		for (const TCHAR* Name : {TEXT("Mod.qvelproject"), TEXT("project.json"), TEXT("manifest.template.json")})
		{
			FFileHelper::SaveStringToFile(Metadata, *(ModDir / Name));
		}
		Result.Panel = SNew(SQuorvelTranslationWorkbench).Contract(Result.Contract).ProjectPath(ModDir / TEXT("Mod.qvelproject"));
		if (!Result.Panel->GetDraft().IsContextLoaded())
		{
			std::abort();
		}
		Result.Panel->GetDraft().SetTextMode(false);
		Result.Draft = Catalog(Rows, TEXT("draft"));
		Result.Panel->GetDraft().LoadDraftCatalog(Result.Draft);
		return Result;
	}

	void PerRow(benchmark::State& State, int32 Rows)
	{
		State.counters["NsPerRow"] = benchmark::Counter(static_cast<double>(Rows) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	void LoadDraftCatalog(benchmark::State& State)
	{
		const int32 Rows = static_cast<int32>(State.range(0));
		FBench& Data = Bench(Rows);
		for (auto _ : State)
		{
			Data.Panel->GetDraft().LoadDraftCatalog(Data.Draft);
		}
		if (Data.Panel->GetDraft().GetRows().Num() != Rows)
		{
			State.SkipWithError("the rows do not match the draft");
		}
		PerRow(State, Rows);
	}
	BENCHMARK(LoadDraftCatalog)->Arg(6554)->Arg(65536)->Unit(benchmark::kMillisecond);

	void BuildDraftCatalog(benchmark::State& State)
	{
		const int32 Rows = static_cast<int32>(State.range(0));
		FBench& Data = Bench(Rows);
		Data.Panel->GetDraft().LoadDraftCatalog(Data.Draft);
		for (auto _ : State)
		{
			FQuorvelTranslationCatalog Built = Data.Panel->GetDraft().BuildDraftCatalog();
			benchmark::DoNotOptimize(Built.Entries.Num());
		}
		PerRow(State, Rows);
	}
	BENCHMARK(BuildDraftCatalog)->Arg(6554)->Arg(65536)->Unit(benchmark::kMillisecond);

	void ImportMerge(benchmark::State& State)
	{
		const int32 Rows = static_cast<int32>(State.range(0));
		FBench& Data = Bench(Rows);
		const FQuorvelTranslationCatalog Imported = Catalog(Rows, TEXT("imported"));
		for (auto _ : State)
		{
			FQuorvelTranslationCatalog Merged;
			FString Error;
			if (!QuorvelTranslations::MergeImported(Data.Draft, Imported, Plugin, Merged, Error))
			{
				State.SkipWithError("the merge failed");
				break;
			}
			benchmark::DoNotOptimize(Merged.Entries.Num());
		}
		PerRow(State, Rows);
	}
	BENCHMARK(ImportMerge)->Arg(6554)->Arg(65536)->Unit(benchmark::kMillisecond);

	void SearchKeystroke(benchmark::State& State)
	{
		const int32 Rows = static_cast<int32>(State.range(0));
		FBench& Data = Bench(Rows);
		Data.Panel->GetDraft().LoadDraftCatalog(Data.Draft);
		// Typing one more digit and taking it back: every row is tested each time.
		bool bLonger = false;
		for (auto _ : State)
		{
			Data.Panel->GetDraft().SetSearchText(bLonger ? TEXT("number 12") : TEXT("number 1"));
			bLonger = !bLonger;
			benchmark::DoNotOptimize(Data.Panel->GetDraft().GetVisibleRows().Num());
		}
		Data.Panel->GetDraft().SetSearchText(FString());
		PerRow(State, Rows);
	}
	BENCHMARK(SearchKeystroke)->Arg(6554)->Arg(65536)->Unit(benchmark::kMillisecond);

	// A ".po" file of 65,536 translated game texts as the workbench exports it, made once.
	const FString& PoFile()
	{
		static const FString Path = [] {
			constexpr int32 Rows = 65536;
			Bench(Rows);
			FQuorvelTranslationRequest Request;
			Request.NativeCulture = TEXT("en");
			Request.ReferenceCulture = TEXT("en");
			Request.TargetCulture = TEXT("fr");
			for (int32 Index = 0; Index < Rows; ++Index)
			{
				FQuorvelTranslationRequestRow& Row = Request.Rows.AddDefaulted_GetRef();
				Row.Namespace = TEXT("Game");
				Row.Key = KeyOf(Index);
				Row.Source = Row.Reference = SourceOf(Index);
				Row.Translation = TranslationOf(Index, TEXT("po"));
				Row.bHasTranslation = true;
			}
			const FString File = Scratch() / TEXT("fr.po");
			FString Error;
			if (!QuorvelTranslations::WritePo(File, Request, Error))
			{
				std::abort();
			}
			return File;
		}();
		return Path;
	}

	void ReadPo(benchmark::State& State)
	{
		const FString& File = PoFile();
		const UQuorvelContract* Contract = Bench(65536).Contract;
		for (auto _ : State)
		{
			FQuorvelTranslationCatalog Read;
			FString Error;
			if (!QuorvelTranslations::ReadPo(File, TEXT("fr"), Contract, Read, Error) || Read.Entries.Num() != 65536)
			{
				State.SkipWithError("the file does not read back");
				break;
			}
		}
		State.SetBytesProcessed(State.iterations() * IFileManager::Get().FileSize(*File));
	}
	BENCHMARK(ReadPo)->Unit(benchmark::kMillisecond);

	void PoDocumentOnly(benchmark::State& State)
	{
		const FString& File = PoFile();
		for (auto _ : State)
		{
			FString Text;
			FPortableObjectFormatDOM Document;
			if (!FFileHelper::LoadFileToString(Text, *File) || !Document.FromString(Text))
			{
				State.SkipWithError("the document does not parse");
				break;
			}
			benchmark::DoNotOptimize(Document.GetEntries().Num());
		}
		State.SetBytesProcessed(State.iterations() * IFileManager::Get().FileSize(*File));
	}
	BENCHMARK(PoDocumentOnly)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
