// Feeds arbitrary bytes as a Mod's "Translations/fr.json" to the catalog reader, against a Contract
// that publishes two game texts, and installs what it accepts as a text layer. Besides memory and
// undefined-behaviour faults it stops on a broken contract: a failure carries one QV2500-QV2503 or
// JSON reader message and leaves the catalog empty; an accepted catalog is French, validates again,
// installs, and its layer leaves again with its owner.
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"

#include "UObject/UObjectGlobals.h"

#include "FuzzLocalizationContract.h"
#include "FuzzScratch.h"

namespace
{
	struct FScratch
	{
		FFuzzScratch Folder{"quorvel-localization-fuzz"};
		FString Path = Folder.Path("fr.json");
		UQuorvelContract* Contract = nullptr;
		UObject* Owner = nullptr;

		FScratch()
		{
			Contract = MakeFuzzLocalizationContract({{TEXT("Game"), TEXT("Greeting"), TEXT("Hello")}, {TEXT("Menu"), TEXT("Quit"), TEXT("Quit game")}});
			Owner = NewObject<UQuorvelContract>();
			Owner->AddToRoot();
		}
	};

	bool IsReaderText(const FString& Error)
	{
		return Error.StartsWith(TEXT("QV2500: "), ESearchCase::CaseSensitive) || Error.StartsWith(TEXT("QV2501: "), ESearchCase::CaseSensitive)
			|| Error.StartsWith(TEXT("QV2502: "), ESearchCase::CaseSensitive) || Error.StartsWith(TEXT("QV2503: "), ESearchCase::CaseSensitive)
			|| Error.StartsWith(TEXT("QV1002: "), ESearchCase::CaseSensitive) || Error.StartsWith(TEXT("QV1003: "), ESearchCase::CaseSensitive);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FScratch Scratch;
	Scratch.Folder.Write("fr.json", Data, Size);
	FQuorvelTranslationCatalog Catalog;
	FString Error;
	if (!QuorvelLocalization::ReadCatalog(Scratch.Path, TEXT("fr"), Scratch.Contract, Catalog, Error))
	{
		FuzzRequire(IsReaderText(Error));
		FuzzRequire(Catalog.Culture.IsEmpty() && Catalog.Entries.IsEmpty());
		return 0;
	}
	FuzzRequire(Catalog.Culture.Equals(TEXT("fr"), ESearchCase::IgnoreCase));
	FuzzRequire(QuorvelLocalization::ValidateCatalog(Catalog, Scratch.Contract, Error) && Error.IsEmpty());

	// A catalog naming no Mod namespace installs under any id; one that does, under its owner's id.
	FString ModId = TEXT("mod.fuzz");
	for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
	{
		const FString Owner = QuorvelLocalization::OwnerOfNamespace(Entry.Namespace);
		if (!Owner.IsEmpty())
		{
			ModId = Owner.ToLower();
			break;
		}
	}
	const bool bApplied = QuorvelLocalization::Apply(Scratch.Owner, ModId, 0, TEXT("fr"), {Catalog}, Scratch.Contract, Error, false);
	FuzzRequire(bApplied || Error.StartsWith(TEXT("QV2508: "), ESearchCase::CaseSensitive) || Error.StartsWith(TEXT("QV2504: "), ESearchCase::CaseSensitive));
	QuorvelLocalization::RemoveOwner(Scratch.Owner);
	return 0;
}
