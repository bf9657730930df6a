#pragma once

#include "CoreMinimal.h"

class UQuorvelContract;
struct FQuorvelTranslationCatalog;
struct FQuorvelTranslationRequest;

// ".po" files of the translation workbench, in the engine's convention for localized texts:
// namespace and key in msgctxt, the native source in msgid, the translation as the one msgstr.
// A written file is UTF-8 without byte-order mark; its header names the target language, the
// project "Quorvel" and the native and reference cultures. A read file is at most 16 MiB of UTF-8
// text; fuzzy, obsolete and untranslated entries are left out, and what remains must be a valid
// catalog.
namespace QuorvelTranslations
{
	inline constexpr int64 MaxPoBytes = 16777216;

	namespace Messages
	{
		// Followed by the document's own error text (empty when the file could not be read).
		inline constexpr const TCHAR* CannotReadPo = TEXT("QV4512: cannot read translation PO: ");
		inline constexpr const TCHAR* PoNotSingular = TEXT("QV4512: PO must use Unreal text identities and a single msgstr");
		inline constexpr const TCHAR* TooManyPoEntries = TEXT("QV4512: too many PO entries");
		inline constexpr const TCHAR* DuplicatePoIdentity = TEXT("QV4512: duplicate PO text identity");
		inline constexpr const TCHAR* CannotWritePo = TEXT("QV4512: cannot write translation PO");
		// Follows CannotReadPo, with the 1-based line of the first bytes that are not UTF-8.
		inline constexpr const TCHAR* NotUtf8Line = TEXT("Line %d: the text is not UTF-8; save the file as UTF-8");
	}

	// The file's bytes as text: UTF-8 (a leading byte-order mark dropped) that must be well formed,
	// or UTF-16 with its byte-order mark. False with the first line holding bytes that are not
	// UTF-8: a file in a legacy encoding is refused, whatever charset its header names, rather than
	// read with replacement characters.
	[[nodiscard]] bool DecodePoText(const TArray<uint8>& Bytes, FString& OutText, int32& OutBadLine);

	// Reads the file as a catalog of the culture (not the file's language header), validated
	// against the Contract. OutCatalog is assigned only on success. A file over 16 MiB is refused
	// before any byte of it is read.
	[[nodiscard]] bool ReadPo(const FString& Path, const FString& Culture, const UQuorvelContract* Contract, FQuorvelTranslationCatalog& OutCatalog,
		FString& OutError);
	// The same, from the file's text.
	[[nodiscard]] bool ParsePo(const FString& Text, const FString& Culture, const UQuorvelContract* Contract, FQuorvelTranslationCatalog& OutCatalog,
		FString& OutError);

	// Writes every row of the request, untranslated ones with an empty msgstr. The file is written
	// beside the target and moved over it, so a failure leaves an existing file as it was.
	[[nodiscard]] bool WritePo(const FString& Path, const FQuorvelTranslationRequest& Request, FString& OutError);
	// The document's text for the request; false with the duplicate-identity text.
	[[nodiscard]] bool MakePoText(const FQuorvelTranslationRequest& Request, FString& OutText, FString& OutError);
}
