// Feeds arbitrary bytes as a translator's ".po" file to the import: the PO reader for "fr" against
// a Contract that publishes two game texts, then the merge into a fixed draft of one Mod. Besides
// memory and undefined-behaviour faults it stops on a broken contract: a refused file carries one
// QV4512 or QV2500-QV2502 text and leaves the output catalog as it was; an accepted catalog
// validates again, merges or is refused with QV2508 for another Mod's text, and comes back
// exactly, entry for entry, when it is exported as ".po" and read again.
//
// The same bytes then go through the translation draft's import on a Mod workspace in game-texts
// mode (the file read from disk, the merge, the draft's load): a refused file changes nothing of it,
// an accepted one makes the merge the draft, unsaved, at least two revisions on, every translation
// kept.
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelTextIdentity.h"
#include "QuorvelTranslationRequest.h"
#include "Translation/QuorvelTranslationExchange.h"
#include "Translation/QuorvelTranslationPo.h"
#include "Translation/QuorvelTranslationDraft.h"

#include "Misc/FileHelper.h"

#include "UObject/UObjectGlobals.h"

#include "FuzzLocalizationContract.h"
#include "FuzzScratch.h"

#include <vector>

namespace
{
	const TCHAR* const Plugin = TEXT("QV_0123456789abcdef0123456789abcdef");

	struct FFixture
	{
		UQuorvelContract* Contract = nullptr;
		FQuorvelTranslationCatalog Draft;

		FFixture()
		{
			Contract = MakeFuzzLocalizationContract({{TEXT("Game"), TEXT("Greeting"), TEXT("Hello")}, {TEXT("Game,Menu"), TEXT("Back\\Slash"), TEXT("Line\none")}});
			Draft.Culture = TEXT("fr");
			Draft.Entries.Emplace(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Salut"));
			Draft.Entries.Emplace(FString(Plugin) + TEXT(":Menu"), TEXT("Play"), TEXT("Play"), TEXT("Jouer"));
		}
	};

	const FFuzzScratch& Scratch()
	{
		static const FFuzzScratch Folder("QuorvelTranslationPoFuzz");
		return Folder;
	}

	// A content Mod's workspace bound to the Contract, and its translation draft in game-texts mode.
	const TSharedRef<FQuorvelTranslationDraft>& OpenDraft(UQuorvelContract* Contract)
	{
		static const TSharedRef<FQuorvelTranslationDraft> Made = [Contract]() {
			Contract->GameId = TEXT("arena");
			Contract->ContractId = TEXT("c0ffee");
			Contract->ApiVersion = 3;
			const FString Metadata = FString::Printf(TEXT("{\"gameId\": \"arena\", \"hostContract\": \"c0ffee\", \"apiVersion\": 3, \"id\": \"mod.%s\", ")
														 TEXT("\"pluginName\": \"%s\", \"modType\": \"content\", \"localizationPatches\": []}"),
				Plugin + 3, Plugin);
			for (const char* Name : {"Mod.qvelproject", "project.json", "manifest.template.json"})
			{
				FFileHelper::SaveStringToFile(Metadata, *(Scratch().Dir() / TEXT("Mod") / UTF8_TO_TCHAR(Name)));
			}
			TSharedRef<FQuorvelTranslationDraft> Draft = MakeShared<FQuorvelTranslationDraft>(Contract, Scratch().Dir() / TEXT("Mod/Mod.qvelproject"));
			Draft->Open();
			FuzzRequire(Draft->IsContextLoaded());
			Draft->SetTextMode(false);
			FuzzRequire(!Draft->IsModTextsMode());
			return Draft;
		}();
		return Made;
	}

	bool StartsWith(const FString& Text, const TCHAR* Prefix)
	{
		return Text.StartsWith(Prefix, ESearchCase::CaseSensitive);
	}

	TMap<FString, const FQuorvelTranslationEntry*> ByIdentity(const FQuorvelTranslationCatalog& Catalog)
	{
		TMap<FString, const FQuorvelTranslationEntry*> Result;
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			Result.Add(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key), &Entry);
		}
		return Result;
	}

	bool SameExactly(const FQuorvelTranslationEntry& A, const FQuorvelTranslationEntry& B)
	{
		return A.Namespace.Equals(B.Namespace, ESearchCase::CaseSensitive) && A.Key.Equals(B.Key, ESearchCase::CaseSensitive)
			&& A.Source.Equals(B.Source, ESearchCase::CaseSensitive) && A.Translation.Equals(B.Translation, ESearchCase::CaseSensitive);
	}

	// The draft's import of the bytes as "in.po", checked against the merge of the PO reader's
	// catalog into the draft.
	void ImportThroughTheDraft(const FFixture& Fixture, const uint8_t* Data, size_t Size)
	{
		const TSharedRef<FQuorvelTranslationDraft>& Draft = OpenDraft(Fixture.Contract);
		Draft->LoadDraftCatalog(Fixture.Draft);
		const FQuorvelTranslationCatalog Before = Draft->BuildDraftCatalog();
		const TArray<FQuorvelTranslationEntry> EntriesBefore = Draft->GetDraftEntries();
		const TArray<TSharedPtr<FQuorvelTranslationRow>> RowsBefore = Draft->GetRows();
		const int64 Revision = Draft->GetRevision();
		Scratch().Write("in.po", Data, Size);
		Draft->ImportFile(Scratch().Path("in.po"));

		FQuorvelTranslationCatalog Read;
		FQuorvelTranslationCatalog Merged;
		FString Error;
		if (!QuorvelTranslations::ReadPo(Scratch().Path("in.po"), TEXT("fr"), Fixture.Contract, Read, Error)
			|| !QuorvelTranslations::MergeImported(Before, Read, Plugin, Merged, Error))
		{
			FuzzRequire(Draft->GetStatusText() == Error);
			FuzzRequire(!Draft->IsDirty() && Draft->GetRevision() == Revision && Draft->GetRows() == RowsBefore);
			FuzzRequire(Draft->GetDraftEntries().Num() == EntriesBefore.Num());
			for (int32 Index = 0; Index < EntriesBefore.Num(); ++Index)
			{
				FuzzRequire(SameExactly(Draft->GetDraftEntries()[Index], EntriesBefore[Index]));
			}
			return;
		}
		// The reload and the import each raise the revision (the reload's selection of its first row
		// may raise it once more).
		FuzzRequire(Draft->IsDirty() && Draft->GetRevision() >= Revision + 2);
		FuzzRequire(Draft->GetDraftEntries().Num() == Merged.Entries.Num());
		for (int32 Index = 0; Index < Merged.Entries.Num(); ++Index)
		{
			FuzzRequire(SameExactly(Draft->GetDraftEntries()[Index], Merged.Entries[Index]));
		}
		// Every merged identity is in the draft a save would write, with its translation.
		const FQuorvelTranslationCatalog Saved = Draft->BuildDraftCatalog();
		const TMap<FString, const FQuorvelTranslationEntry*> SavedEntries = ByIdentity(Saved);
		FuzzRequire(SavedEntries.Num() == Saved.Entries.Num() && Saved.Entries.Num() == Merged.Entries.Num());
		for (const FQuorvelTranslationEntry& Entry : Merged.Entries)
		{
			const FQuorvelTranslationEntry* const* Found = SavedEntries.Find(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key));
			FuzzRequire(Found != nullptr && (*Found)->Translation.Equals(Entry.Translation, ESearchCase::CaseSensitive));
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FFixture Fixture;
	ImportThroughTheDraft(Fixture, Data, Size);
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	const FString Text(Converted.Length(), Converted.Get());
	FQuorvelTranslationCatalog Catalog;
	Catalog.Culture = TEXT("untouched");
	FString Error;
	if (!QuorvelTranslations::ParsePo(Text, TEXT("fr"), Fixture.Contract, Catalog, Error))
	{
		FuzzRequire(StartsWith(Error, TEXT("QV4512: ")) || StartsWith(Error, TEXT("QV2500: ")) || StartsWith(Error, TEXT("QV2501: "))
			|| StartsWith(Error, TEXT("QV2502: ")));
		FuzzRequire(Catalog.Culture == TEXT("untouched") && Catalog.Entries.IsEmpty());
		return 0;
	}
	FuzzRequire(Catalog.Culture.Equals(TEXT("fr"), ESearchCase::CaseSensitive) && Catalog.Entries.Num() <= QuorvelLocalization::MaxEntries);
	FuzzRequire(QuorvelLocalization::ValidateCatalog(Catalog, Fixture.Contract, Error));
	for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
	{
		FuzzRequire(!Entry.Translation.IsEmpty());
	}

	FQuorvelTranslationCatalog Merged;
	if (QuorvelTranslations::MergeImported(Fixture.Draft, Catalog, Plugin, Merged, Error))
	{
		// Every imported entry is in the merge as imported; every draft entry it does not name stays.
		const TMap<FString, const FQuorvelTranslationEntry*> MergedEntries = ByIdentity(Merged);
		const TMap<FString, const FQuorvelTranslationEntry*> ImportedEntries = ByIdentity(Catalog);
		FuzzRequire(MergedEntries.Num() == Merged.Entries.Num());
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			const FQuorvelTranslationEntry* const* Found = MergedEntries.Find(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key));
			FuzzRequire(Found != nullptr && SameExactly(**Found, Entry));
		}
		for (const FQuorvelTranslationEntry& Entry : Fixture.Draft.Entries)
		{
			FuzzRequire(ImportedEntries.Contains(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key))
				|| MergedEntries.Contains(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key)));
		}
	}
	else
	{
		FuzzRequire(StartsWith(Error, TEXT("QV2508: ")));
	}

	// Exported again, the file reads back as the same entries.
	FQuorvelTranslationRequest Request;
	Request.NativeCulture = TEXT("en");
	Request.ReferenceCulture = TEXT("en");
	Request.TargetCulture = TEXT("fr");
	for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
	{
		FQuorvelTranslationRequestRow& Row = Request.Rows.AddDefaulted_GetRef();
		Row.Namespace = Entry.Namespace;
		Row.Key = Entry.Key;
		Row.Source = Row.Reference = Entry.Source;
		Row.Translation = Entry.Translation;
		Row.bHasTranslation = true;
	}
	FString Exported;
	FuzzRequire(QuorvelTranslations::MakePoText(Request, Exported, Error));
	FQuorvelTranslationCatalog Again;
	FuzzRequire(QuorvelTranslations::ParsePo(Exported, TEXT("fr"), Fixture.Contract, Again, Error));
	FuzzRequire(Again.Entries.Num() == Catalog.Entries.Num());
	const TMap<FString, const FQuorvelTranslationEntry*> AgainEntries = ByIdentity(Again);
	for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
	{
		const FQuorvelTranslationEntry* const* Found = AgainEntries.Find(QuorvelTextIdentity::Key(Entry.Namespace, Entry.Key));
		FuzzRequire(Found != nullptr && SameExactly(**Found, Entry));
	}
	return 0;
}
