#pragma once

#include "CoreMinimal.h"

// Texts of the bounded JSON reader, the atomic file writer and payload digests. A text that ends
// in ": " is followed by the item it names.
namespace QuorvelCommonMessages
{
	inline constexpr const TCHAR* JsonFileSize = TEXT("QV1002: JSON missing or exceeds size limit: ");
	inline constexpr const TCHAR* JsonSyntax = TEXT("QV1003: invalid JSON syntax");
	inline constexpr const TCHAR* JsonRoot = TEXT("QV1003: JSON root must be an object");
	inline constexpr const TCHAR* JsonDuplicateKey = TEXT("QV1003: duplicate JSON key: ");
	// Followed by the reader's nesting limit; JsonNesting is the whole text at the strict limit.
	inline constexpr const TCHAR* JsonNestingOver = TEXT("QV1003: JSON nesting exceeds ");
	inline constexpr const TCHAR* JsonNesting = TEXT("QV1003: JSON nesting exceeds 32");
	// Followed by the reader's limit of values.
	inline constexpr const TCHAR* JsonValuesOver = TEXT("QV1003: JSON values exceed ");
	inline constexpr const TCHAR* JsonStructure = TEXT("QV1003: invalid JSON structure");
	inline constexpr const TCHAR* JsonNonFinite = TEXT("QV1003: non-finite JSON number");
	inline constexpr const TCHAR* JsonObject = TEXT("QV1003: invalid JSON object");
	inline constexpr const TCHAR* JsonSizeLimit = TEXT("QV1003: JSON exceeds its size limit");
	inline constexpr const TCHAR* JsonFileUnreadable = TEXT("QV1003: cannot read bounded JSON: ");
	inline constexpr const TCHAR* JsonFileInvalid = TEXT("QV1003: invalid JSON: ");
	inline constexpr const TCHAR* OutputDirectory = TEXT("QV1004: failed to create output directory: ");
	inline constexpr const TCHAR* ReplaceFailed = TEXT("QV1004: failed to replace file: ");
	inline constexpr const TCHAR* PayloadOpen = TEXT("QV1005: cannot open payload: ");
	inline constexpr const TCHAR* PayloadRead = TEXT("QV1006: payload read failed: ");
}
