#pragma once

#include "CoreMinimal.h"

// The one reader of Mod package ZIP files (ZIP64 and deflate accepted; multi-disk archives and
// encryption refused). Every caller inspects an archive first and then extracts or verifies only
// entries that the inspection returned; nothing else reads ZIP structures.
//
// Two layouts exist: the source layout of a ".umod" file (editable source plus the cooked runtime
// as the single entry "runtime.zip") and the runtime layout of "runtime.zip" itself.
//
// Choices fixed here:
// - Entry names are refused in both layouts when they hold a control character (U+0000 to U+001F,
//   U+007F to U+009F), also inside a UTF-8 name, with "QV3457: ZIP name must be ASCII or UTF-8 source
//   path"; and when any "/"-separated component is a Windows device name (CON, PRN, AUX, NUL, COM1 to
//   COM9, LPT1 to LPT9, ignoring case, with or without an extension) with "QV3458: forbidden or
//   duplicate ZIP path: " + name. Such names cannot be written as files on Windows.
// - An archive is one contiguous ZIP: its first local header is at offset 0 (else "QV3461: ZIP
//   contents do not match Mod format"), the central directory ends exactly where the end records
//   begin (else "QV3455: invalid ZIP entry count or directory bounds"), and a ZIP64 end record ends
//   exactly at its locator (else "QV3454: invalid ZIP64 directory"). So bytes prefixed or appended to
//   an archive, or an archive appended to another one, are refused rather than read around.
// - The deflate loop drains the inflater until it needs input again, so output that zlib holds back
//   when the output buffer fills is never lost at the end of a chunk.
// - Size sums that involve the caller's limit saturate instead of overflowing.
// - A destination file is removed on every failure after it was created, including an inflater
//   that cannot start.

// One listed entry, exactly as the central directory describes it.
struct FQuorvelArchiveEntry
{
	// The entry path as stored: case kept, "/" as separator.
	FString Name;
	uint64 UncompressedSize = 0;
	uint64 CompressedSize = 0;
	uint64 LocalHeaderOffset = 0;
	// CRC-32 (ISO-HDLC, as ZIP and zlib) of the uncompressed bytes.
	uint32 Crc32 = 0;
	// 0 stored, 8 deflate.
	uint16 Method = 0;
};

// The layout an archive is read as.
enum class EQuorvelArchiveLayout : uint8
{
	// A ".umod" package: editable source plus the cooked runtime as "runtime.zip".
	Source,
	// "runtime.zip" itself.
	Runtime,
};

// Checks the end records and the whole central directory of the archive against fixed bounds and
// the rules of the layout. Fills OutEntries in directory order; on failure OutEntries holds the
// entries accepted so far and must not be used. PayloadLimit bounds every entry and their sum.
[[nodiscard]] QUORVELRUNTIME_API bool InspectModArchive(const FString& ArchivePath, int64 PayloadLimit,
	TArray<FQuorvelArchiveEntry>& OutEntries, FString& OutError, EQuorvelArchiveLayout Layout);

// Whether the name is allowed in the layout (naming rules only; uniqueness and counts are the
// inspection's).
QUORVELRUNTIME_API bool ClassifyModArchivePath(const FString& Name, EQuorvelArchiveLayout Layout);

// "Overrides/<Root>/<rest>": an authored asset over content mounted under Root, which is an
// identifier (ASCII letter or "_" first) and none of Engine, Script and Transient.
QUORVELRUNTIME_API bool IsAuthoredOverridePath(const FString& Name);

// Reads one entry that InspectModArchive returned for the same file: checks its local header,
// streams it in 64 KiB pieces (inflating deflate entries), checks size and CRC-32, writes it to
// DestinationPath when given (written anew; removed again on failure) and sets OutSha256 to the
// lower-case SHA-256 of the bytes when asked, only on success. With neither, only checks the entry.
[[nodiscard]] QUORVELRUNTIME_API bool ExtractModArchiveEntry(const FString& ArchivePath, const FQuorvelArchiveEntry& Entry,
	const FString* DestinationPath, FString& OutError, FString* OutSha256 = nullptr);

// ExtractModArchiveEntry without a destination, returning the digest.
[[nodiscard]] QUORVELRUNTIME_API bool VerifyModArchiveEntry(const FString& ArchivePath, const FQuorvelArchiveEntry& Entry,
	FString& OutSha256, FString& OutError);

// The messages of the reader, for callers and tests that compare them.
namespace QuorvelArchiveMessages
{
	inline constexpr const TCHAR* MissingOrTooLarge = TEXT("QV3450: ZIP missing or exceeds size limit");
	inline constexpr const TCHAR* CannotReadDirectory = TEXT("QV3451: cannot read ZIP directory");
	inline constexpr const TCHAR* EndRecordMissing = TEXT("QV3452: ZIP end record missing");
	inline constexpr const TCHAR* MultiDisk = TEXT("QV3453: multi-disk ZIP unsupported");
	inline constexpr const TCHAR* InvalidZip64 = TEXT("QV3454: invalid ZIP64 directory");
	inline constexpr const TCHAR* InvalidBounds = TEXT("QV3455: invalid ZIP entry count or directory bounds");
	inline constexpr const TCHAR* MalformedEntry = TEXT("QV3456: malformed ZIP directory entry");
	inline constexpr const TCHAR* UnsafeEntry = TEXT("QV3457: unsafe ZIP entry");
	inline constexpr const TCHAR* NameNotAscii = TEXT("QV3457: ZIP name must be ASCII or UTF-8 source path");
	inline constexpr const TCHAR* MalformedUtf8 = TEXT("QV3457: malformed UTF-8 ZIP source path");
	// Followed by the entry name.
	inline constexpr const TCHAR* ForbiddenPath = TEXT("QV3458: forbidden or duplicate ZIP path: ");
	inline constexpr const TCHAR* InvalidSize = TEXT("QV3459: invalid ZIP64 size or compression ratio");
	inline constexpr const TCHAR* PayloadTooLarge = TEXT("QV3460: ZIP payload exceeds limit");
	inline constexpr const TCHAR* ContentsMismatch = TEXT("QV3461: ZIP contents do not match Mod format");
	inline constexpr const TCHAR* CannotOpen = TEXT("QV3462: cannot open ZIP");
	inline constexpr const TCHAR* LocalHeaderMismatch = TEXT("QV3463: ZIP local header mismatch");
	inline constexpr const TCHAR* LocalNameMissing = TEXT("QV3463: ZIP local name missing");
	inline constexpr const TCHAR* LocalNameMismatch = TEXT("QV3463: ZIP local name mismatch");
	inline constexpr const TCHAR* TruncatedEntry = TEXT("QV3464: truncated ZIP entry");
	inline constexpr const TCHAR* CannotCreateStaging = TEXT("QV3465: cannot create install staging file");
	inline constexpr const TCHAR* InflaterFailed = TEXT("QV3466: ZIP inflater failed");
	// Followed by the entry name.
	inline constexpr const TCHAR* EntryCorrupt = TEXT("QV3467: ZIP entry truncated or CRC mismatch: ");
}
