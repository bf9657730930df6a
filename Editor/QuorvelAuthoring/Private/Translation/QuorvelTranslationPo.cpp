/*
 * Reads PO files into translation catalogs and writes translation requests as PO files. Reading
 * runs from the size check through DecodePoText, which settles the encoding, to ParsePo, which
 * turns the entries into a catalog and validates it against the Contract. Writing builds the whole
 * document in memory with MakePoText before the file is touched, so a refused request writes
 * nothing.
 */
#include "Translation/QuorvelTranslationPo.h"

#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelTranslationRequest.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "PortableObjectFormatDOM.h"

namespace
{
	using namespace QuorvelTranslations;

	// The constant false lets a caller set the message and leave in one return statement.
	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	bool IsFuzzy(const FPortableObjectEntry& Entry)
	{
		// Looks for the word inside each flag, so a flag string that holds several flags, such as
		// "fuzzy, c-format", also counts.
		return Entry.Flags.ContainsByPredicate([](const FString& Flag) { return Flag.Contains(TEXT("fuzzy"), ESearchCase::IgnoreCase); });
	}
}

bool QuorvelTranslations::ReadPo(const FString& Path, const FString& Culture, const UQuorvelContract* Contract, FQuorvelTranslationCatalog& OutCatalog,
	FString& OutError)
{
	// The size decides before reading, so a huge or sparse file costs nothing.
	const int64 Size = IFileManager::Get().FileSize(*Path);
	TArray<uint8> Bytes;
	// A missing file reports a negative size and is refused here as well.
	if (Size < 0 || Size > MaxPoBytes || !FFileHelper::LoadFileToArray(Bytes, *Path))
	{
		return Fail(OutError, Messages::CannotReadPo);
	}
	FString Text;
	int32 BadLine = 0;
	if (!DecodePoText(Bytes, Text, BadLine))
	{
		return Fail(OutError, Messages::CannotReadPo + FString::Printf(Messages::NotUtf8Line, BadLine));
	}
	return ParsePo(Text, Culture, Contract, OutCatalog, OutError);
}

bool QuorvelTranslations::DecodePoText(const TArray<uint8>& Bytes, FString& OutText, int32& OutBadLine)
{
	OutBadLine = 0;
	// A file with a UTF-16 byte-order mark is read as the engine's text loader reads it.
	if (Bytes.Num() >= 2 && ((Bytes[0] == 0xFF && Bytes[1] == 0xFE) || (Bytes[0] == 0xFE && Bytes[1] == 0xFF)))
	{
		FFileHelper::BufferToString(OutText, Bytes.GetData(), Bytes.Num());
		return true;
	}
	// The UTF-8 mark is skipped so that it does not end up as a character in front of the first PO
	// line.
	const bool bMark = Bytes.Num() >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF;
	const ANSICHAR* Data = reinterpret_cast<const ANSICHAR*>(Bytes.GetData()) + (bMark ? 3 : 0);
	const int32 Count = Bytes.Num() - (bMark ? 3 : 0);
	// Well-formed UTF-8 is exactly what decodes and encodes back to the same bytes; anything else
	// was saved in another encoding, which decoding would turn into replacement characters.
	const auto RoundTrips = [](const ANSICHAR* Start, int32 Length, FString* Decoded) {
		const FUTF8ToTCHAR Wide(Start, Length);
		const FTCHARToUTF8 Narrow(Wide.Get(), Wide.Length());
		// The lengths are compared first, which keeps Memcmp inside both buffers. A lone byte 0xE9
		// decodes to the replacement character, which encodes back as three bytes, so one against
		// three fails at once.
		if (Narrow.Length() != Length || FMemory::Memcmp(Narrow.Get(), Start, Length) != 0)
		{
			return false;
		}
		if (Decoded)
		{
			*Decoded = FString(Wide.Length(), Wide.Get());
		}
		return true;
	};
	if (RoundTrips(Data, Count, &OutText))
	{
		return true;
	}
	// Line by line, to name the first line with bytes that are not UTF-8.
	int32 Line = 1;
	for (int32 Start = 0; Start < Count; ++Line)
	{
		int32 End = Start;
		while (End < Count && Data[End] != '\n')
		{
			++End;
		}
		if (!RoundTrips(Data + Start, End - Start, nullptr))
		{
			OutBadLine = Line;
			return false;
		}
		Start = End + 1;
	}
	OutBadLine = Line;
	return false;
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
		// The PO header is the entry with neither msgid nor msgctxt; it carries no text to
		// translate.
		if (Entry->MsgId.IsEmpty() && Entry->MsgCtxt.IsEmpty())
		{
			continue;
		}
		// This comes before the fuzzy test, so even a fuzzy plural entry refuses the file. It also
		// guarantees that MsgStr[0] exists below.
		if (!Entry->MsgIdPlural.IsEmpty() || Entry->MsgStr.Num() != 1)
		{
			return Fail(OutError, Messages::PoNotSingular);
		}
		// Skipped entries stay out of the catalog, so merging it leaves the draft's own
		// translations of those texts in place.
		if (IsFuzzy(*Entry) || Entry->MsgStr[0].IsEmpty())
		{
			continue;
		}
		// An entry without msgctxt has no identity; it keeps an empty one, which validation refuses.
		FQuorvelTranslationEntry& Parsed = Catalog.Entries.AddDefaulted_GetRef();
		// On a failed parse the raw strings are kept, so the entry still reaches validation
		// instead of vanishing from the import.
		if (!PortableObjectPipeline::ParseBasicPOFileEntry(*Entry, Parsed.Namespace, Parsed.Key, Parsed.Source, Parsed.Translation))
		{
			Parsed.Source = Entry->MsgId;
			Parsed.Translation = Entry->MsgStr[0];
		}
		// Only entries that were kept count: exactly MaxEntries pass and the next one refuses the
		// file.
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
	// The language and project name are set beforehand because the new header is filled from them;
	// the two custom values follow because they are added to that header.
	Document.CreateNewHeader();
	Document.Header.SetEntryValue(TEXT("X-Quorvel-Native-Culture"), Request.NativeCulture);
	Document.Header.SetEntryValue(TEXT("X-Quorvel-Reference-Culture"), Request.ReferenceCulture);
	for (const FQuorvelTranslationRequestRow& Row : Request.Rows)
	{
		TSharedRef<FPortableObjectEntry> Entry = MakeShared<FPortableObjectEntry>();
		// An untranslated row is written with an empty msgstr, which ParsePo skips when the file
		// comes back.
		PortableObjectPipeline::PopulateBasicPOFileEntry(*Entry, Row.Namespace, Row.Key, Row.Source, Row.bHasTranslation ? Row.Translation : FString());
		// A reference that differs from the source only in letter case adds nothing: "Save" and
		// "SAVE" give no comment, "Save" and "Speichern" do. The text is escaped so that a line
		// break in it cannot break the comment line.
		if (!Row.Reference.Equals(Row.Source, ESearchCase::IgnoreCase))
		{
			Entry->AddExtractedComment(
				TEXT("Reference (") + Request.ReferenceCulture + TEXT("): ") + PortableObjectPipeline::ConditionArchiveStrForPO(Row.Reference));
		}
		// The document refuses a second entry of the same identity, which ends the export before
		// OutText is set.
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
	// Fail runs only when the write did not succeed, and its false then becomes the result.
	return QuorvelFiles::WriteUtf8Atomic(Path, Text, WriteError) || Fail(OutError, Messages::CannotWritePo);
}
