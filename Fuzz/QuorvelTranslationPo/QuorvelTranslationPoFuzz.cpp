// Feeds arbitrary bytes as a translator's ".po" file to the import: the PO reader for "fr" against
// a Contract that publishes two game texts, then the merge into a fixed draft of one Mod. Besides
// memory and undefined-behaviour faults it stops on a broken contract: a refused file carries one
// QV4512 or QV2500-QV2502 text and leaves the output catalog as it was; an accepted catalog
// validates again, merges or is refused with QV2508 for another Mod's text, and comes back
// exactly, entry for entry, when it is exported as ".po" and read again.
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelTextIdentity.h"
#include "QuorvelTranslationRequest.h"
#include "Translation/QuorvelTranslationExchange.h"
#include "Translation/QuorvelTranslationPo.h"

#include "UObject/UObjectGlobals.h"

#include "FuzzLocalizationContract.h"
#include "FuzzScratch.h"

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
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FFixture Fixture;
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
