#include "Translation/QuorvelTranslationPo.h"

#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelTranslationRequest.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "PortableObjectFormatDOM.h"

namespace
{
	using namespace QuorvelTranslations;

	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	bool IsFuzzy(const FPortableObjectEntry& Entry)
	{
		return Entry.Flags.ContainsByPredicate([](const FString& Flag) { return Flag.Contains(TEXT("fuzzy"), ESearchCase::IgnoreCase); });
	}
}

bool QuorvelTranslations::ReadPo(const FString& Path, const FString& Culture, const UQuorvelContract* Contract, FQuorvelTranslationCatalog& OutCatalog,
	FString& OutError)
{
	// The size decides before reading, so a huge or sparse file costs nothing.
	const int64 Size = IFileManager::Get().FileSize(*Path);
	FString Text;
	if (Size < 0 || Size > MaxPoBytes || !FFileHelper::LoadFileToString(Text, *Path))
	{
		return Fail(OutError, Messages::CannotReadPo);
	}
	return ParsePo(Text, Culture, Contract, OutCatalog, OutError);
}

bool QuorvelTranslations::ParsePo(const FString& Text, const FString& Culture, const UQuorvelContract* Contract, FQuorvelTranslationCatalog& OutCatalog,
	FString& OutError)
{
	FPortableObjectFormatDOM Document;
	FText ParseError;
	if (!Document.FromString(Text, &ParseError))
	{
		return Fail(OutError, Messages::CannotReadPo + ParseError.ToString());
	}
	FQuorvelTranslationCatalog Catalog;
	Catalog.Culture = Culture;
	for (const TSharedPtr<FPortableObjectEntry>& Entry : Document.GetEntries())
	{
		if (Entry->MsgId.IsEmpty() && Entry->MsgCtxt.IsEmpty())
		{
			continue;
		}
		if (!Entry->MsgIdPlural.IsEmpty() || Entry->MsgStr.Num() != 1)
		{
			return Fail(OutError, Messages::PoNotSingular);
		}
		if (IsFuzzy(*Entry) || Entry->MsgStr[0].IsEmpty())
		{
			continue;
		}
		// An entry without msgctxt has no identity; it keeps an empty one, which validation refuses.
		FQuorvelTranslationEntry& Parsed = Catalog.Entries.AddDefaulted_GetRef();
		if (!PortableObjectPipeline::ParseBasicPOFileEntry(*Entry, Parsed.Namespace, Parsed.Key, Parsed.Source, Parsed.Translation))
		{
			Parsed.Source = Entry->MsgId;
			Parsed.Translation = Entry->MsgStr[0];
		}
		if (Catalog.Entries.Num() > QuorvelLocalization::MaxEntries)
		{
			return Fail(OutError, Messages::TooManyPoEntries);
		}
	}
	if (!QuorvelLocalization::ValidateCatalog(Catalog, Contract, OutError))
	{
		return false;
	}
	OutCatalog = MoveTemp(Catalog);
	return true;
}

bool QuorvelTranslations::MakePoText(const FQuorvelTranslationRequest& Request, FString& OutText, FString& OutError)
{
	FPortableObjectFormatDOM Document;
	Document.SetLanguage(Request.TargetCulture);
	Document.SetProjectName(TEXT("Quorvel"));
	Document.CreateNewHeader();
	Document.Header.SetEntryValue(TEXT("X-Quorvel-Native-Culture"), Request.NativeCulture);
	Document.Header.SetEntryValue(TEXT("X-Quorvel-Reference-Culture"), Request.ReferenceCulture);
	for (const FQuorvelTranslationRequestRow& Row : Request.Rows)
	{
		TSharedRef<FPortableObjectEntry> Entry = MakeShared<FPortableObjectEntry>();
		PortableObjectPipeline::PopulateBasicPOFileEntry(*Entry, Row.Namespace, Row.Key, Row.Source, Row.bHasTranslation ? Row.Translation : FString());
		if (!Row.Reference.Equals(Row.Source, ESearchCase::IgnoreCase))
		{
			Entry->AddExtractedComment(
				TEXT("Reference (") + Request.ReferenceCulture + TEXT("): ") + PortableObjectPipeline::ConditionArchiveStrForPO(Row.Reference));
		}
		if (!Document.AddEntry(Entry))
		{
			return Fail(OutError, Messages::DuplicatePoIdentity);
		}
	}
	Document.SortEntries();
	OutText = Document.ToString();
	return true;
}

bool QuorvelTranslations::WritePo(const FString& Path, const FQuorvelTranslationRequest& Request, FString& OutError)
{
	FString Text;
	if (!MakePoText(Request, Text, OutError))
	{
		return false;
	}
	FString WriteError;
	return QuorvelFiles::WriteUtf8Atomic(Path, Text, WriteError) || Fail(OutError, Messages::CannotWritePo);
}
