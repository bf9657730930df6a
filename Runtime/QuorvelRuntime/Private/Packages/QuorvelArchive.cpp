/*
 * Checks a mod's ZIP archive against one of two fixed layouts and unpacks or verifies single
 * entries of it. Inspection finds the end records at the tail of the file, loads the central
 * directory into memory and walks its headers one by one. An FDirectoryWalk carries the position,
 * names seen and running totals from header to header, and whole-archive rules follow the walk.
 * The resulting entries are the input for extraction, which opens the file again, matches the
 * local header against the entry and streams the data through an FEntrySink that writes, checksums
 * and optionally hashes it.
 */
#include "QuorvelArchive.h"

#include "Common/QuorvelAscii.h"
#include "Common/QuorvelDigestPipe.h"
#include "Common/QuorvelFailure.h"
#include "Packages/QuorvelArchiveCrc32.h"
#include "Common/QuorvelUtf8.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelSha256.h"

#include "Containers/Set.h"
#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"

#include <zlib.h>

#include <cstring>

namespace Msg = QuorvelArchiveMessages;

namespace
{
	constexpr uint32 EndRecordSignature = 0x06054b50;
	constexpr uint32 Zip64LocatorSignature = 0x07064b50;
	constexpr uint32 Zip64EndRecordSignature = 0x06064b50;
	constexpr uint32 CentralHeaderSignature = 0x02014b50;
	constexpr uint32 LocalHeaderSignature = 0x04034b50;

	constexpr int64 EndRecordSize = 22;
	// The end record's comment length is a 16-bit field, so the record can start at most 22 +
	// 65535 = 65557 bytes before the end of the file.
	constexpr int64 LargestEndRecord = EndRecordSize + 0xFFFF;
	constexpr int64 Zip64LocatorSize = 20;
	constexpr int64 Zip64EndRecordReadSize = 56;
	constexpr int64 CentralHeaderSize = 46;
	constexpr int64 LocalHeaderSize = 30;

	constexpr int64 MiB = 1024 * 1024;
	// The archive file itself may be this much larger than the payload limit; beyond that it is
	// refused before anything is read from it.
	constexpr int64 FileSlack = 32 * MiB;
	constexpr uint64 RatioFreeSize = uint64(MiB);
	constexpr uint64 MaxRatio = 200;
	constexpr int32 MaxTranslationCatalogs = 64;
	constexpr int64 StreamChunk = 64 * 1024;

	constexpr uint16 FlagEncrypted = 0x0001;
	constexpr uint16 FlagDataDescriptor = 0x0008;
	constexpr uint16 FlagUtf8 = 0x0800;
	// The file type bits of a Unix mode without 0x8000, the regular file bit. A regular file
	// (0x8000) or a mode of 0 passes, while a directory (0x4000) and a symbolic link (0xA000,
	// which shares bit 0x2000) are refused.
	constexpr uint32 UnixTypeBits = 0x7000;
	constexpr uint16 MethodStored = 0;
	constexpr uint16 MethodDeflate = 8;

	struct FLayoutRules
	{
		int64 MinEntries;
		int64 MaxEntries;
		int64 MaxDirectorySize;
		int32 MaxNameBytes;
	};
	constexpr FLayoutRules SourceRules{1, 8192, 0x200000, 1024};
	// The minimum of 3 is the manifest, the catalog and either content.pak or one translation, as
	// MatchesRuntimeComposition demands. The maximum of 135 is the 7 fixed names plus 64
	// translation catalogs, with 64 left for map paks.
	constexpr FLayoutRules RuntimeRules{3, 135, 0x8000, 240};

	// Sums with the caller's limit never wrap: a huge limit simply allows everything the format can
	// describe.
	int64 SaturatingAdd(int64 A, int64 B)
	{
		// B must not be negative, or the subtraction itself could overflow; the callers pass only
		// positive constants.
		return A > MAX_int64 - B ? MAX_int64 : A + B;
	}

	// ZIP numbers are little-endian and may start at any byte. Putting them together byte by byte
	// works for unaligned pointers and on any host byte order.
	uint16 ReadU16(const uint8* P) { return uint16(P[0] | (uint16(P[1]) << 8)); }
	uint32 ReadU32(const uint8* P) { return uint32(P[0]) | (uint32(P[1]) << 8) | (uint32(P[2]) << 16) | (uint32(P[3]) << 24); }
	uint64 ReadU64(const uint8* P) { return uint64(ReadU32(P)) | (uint64(ReadU32(P + 4)) << 32); }

	bool ReadAt(FArchive& Reader, int64 Offset, uint8* Data, int64 Length)
	{
		// The archive reports failure through its error flag and not through a return value, so
		// the flag is tested after the seek and again after the read.
		Reader.Seek(Offset);
		if (Reader.IsError())
		{
			return false;
		}
		Reader.Serialize(Data, Length);
		return !Reader.IsError();
	}

	bool IsNamed(const FString& Name, const char* Lower)
	{
		return QuorvelAscii::EqualsFolded(*Name, Name.Len(), Lower);
	}

	// The folded copy is the key under which the walk remembers a name, so "Cover.png" and
	// "cover.png" count as the same entry. The name as written in the archive stays in the entry.
	FString FoldName(const FString& Name)
	{
		FString Folded = Name;
		for (TCHAR& C : Folded.GetCharArray())
		{
			C = QuorvelAscii::Fold(C);
		}
		return Folded;
	}

	bool IsTranslationCatalog(const FString& Name)
	{
		static constexpr int32 PrefixLength = 13; // "Translations/"
		static constexpr int32 SuffixLength = 5; // ".json"
		// The length test keeps prefix and suffix from overlapping and leaves at least one
		// character between them. For "Translations/de.json", 20 characters long, the part handed
		// to IsCulture is Mid(13, 2), which is "de".
		if (Name.Len() <= PrefixLength + SuffixLength || !Name.StartsWith(TEXT("Translations/"), ESearchCase::IgnoreCase)
			|| !Name.EndsWith(TEXT(".json"), ESearchCase::IgnoreCase))
		{
			return false;
		}
		return QuorvelLocalization::IsCulture(Name.Mid(PrefixLength, Name.Len() - PrefixLength - SuffixLength));
	}

	bool IsMapPak(const FString& Name)
	{
		// 73 is 5 for "maps/", 64 for the digits and 4 for ".pak". Testing the length first keeps
		// the indexes 5 to 68 below in range.
		if (Name.Len() != 73 || !Name.StartsWith(TEXT("maps/"), ESearchCase::IgnoreCase) || !Name.EndsWith(TEXT(".pak"), ESearchCase::IgnoreCase))
		{
			return false;
		}
		for (int32 Index = 5; Index < 69; ++Index)
		{
			if (!QuorvelAscii::IsLowerHexDigit(Name[Index]))
			{
				return false;
			}
		}
		return true;
	}

	// Windows opens a device instead of a file for these names in every folder, whatever follows the
	// first "." and however many spaces end the base name.
	bool IsDeviceComponent(const TCHAR* Part, int32 Length)
	{
		int32 BaseLength = 0;
		while (BaseLength < Length && Part[BaseLength] != TEXT('.'))
		{
			++BaseLength;
		}
		// "con .txt" is cut to "con " at the dot and to "con" here, so it is still recognised.
		while (BaseLength > 0 && Part[BaseLength - 1] == TEXT(' '))
		{
			--BaseLength;
		}
		for (const char* Device : {"con", "prn", "aux", "nul"})
		{
			if (QuorvelAscii::EqualsFolded(Part, BaseLength, Device))
			{
				return true;
			}
		}
		// Covers com1 to com9 and lpt1 to lpt9. "com5.txt" has the base "com5" and is refused,
		// while "com10" has five characters and is allowed.
		return BaseLength == 4 && Part[3] >= TEXT('1') && Part[3] <= TEXT('9')
			&& (QuorvelAscii::EqualsFolded(Part, 3, "com") || QuorvelAscii::EqualsFolded(Part, 3, "lpt"));
	}

	bool HasDeviceComponent(const FString& Name)
	{
		const TCHAR* Text = *Name;
		const int32 Length = Name.Len();
		int32 Start = 0;
		// The loop runs one step past the last character so that the final component, which no "/"
		// ends, is tested too. Without that step "Content/nul" would pass.
		for (int32 Index = 0; Index <= Length; ++Index)
		{
			if (Index == Length || Text[Index] == TEXT('/'))
			{
				if (IsDeviceComponent(Text + Start, Index - Start))
				{
					return true;
				}
				Start = Index + 1;
			}
		}
		return false;
	}

	bool IsSourceName(const FString& Name)
	{
		// ".." is refused anywhere in the name, even inside a component such as "a..b", before any
		// allowed name is considered.
		if (Name.Contains(TEXT(".."), ESearchCase::CaseSensitive) || Name.Contains(TEXT(":"), ESearchCase::CaseSensitive)
			|| Name.Contains(TEXT("\\"), ESearchCase::CaseSensitive) || !QuorvelFiles::IsSafeRelativePath(Name))
		{
			return false;
		}
		if (IsTranslationCatalog(Name) || IsNamed(Name, "project.json") || IsNamed(Name, "cover.png") || IsNamed(Name, "runtime.zip"))
		{
			return true;
		}
		// Assets are accepted only below Content/ or below an override root; the fixed names above
		// are accepted only at the top of the archive, since the whole name has to match.
		const bool bAsset = Name.EndsWith(TEXT(".uasset"), ESearchCase::IgnoreCase) || Name.EndsWith(TEXT(".umap"), ESearchCase::IgnoreCase);
		return bAsset && (Name.StartsWith(TEXT("Content/"), ESearchCase::IgnoreCase) || IsAuthoredOverridePath(Name));
	}

	const char* const RuntimeFixedNames[] = {
		"manifest.json", "catalog.json", "cover.png", "content.pak", "override.pak", "source.zip", "signature.ed25519"};

	bool IsRuntimeName(const FString& Name)
	{
		for (const char* Fixed : RuntimeFixedNames)
		{
			if (IsNamed(Name, Fixed))
			{
				return true;
			}
		}
		return IsTranslationCatalog(Name) || IsMapPak(Name);
	}

	// Decodes well-formed UTF-8 only and refuses C0 and C1 control characters, which cannot be file
	// names. Returns the message, or null on success.
	const TCHAR* DecodeUtf8Name(const uint8* Bytes, int32 Length, FString& OutName)
	{
		FString Decoded;
		if (!QuorvelUtf8::DecodeStrict(Bytes, Length, Decoded))
		{
			return Msg::MalformedUtf8;
		}
		const TCHAR* Control = nullptr;
		for (const TCHAR Char : Decoded)
		{
			// 0x7F to 0x9F covers DEL and the C1 range, which sits directly behind it.
			if (Char < 0x20 || (Char >= 0x7F && Char <= 0x9F))
			{
				Control = Msg::NameNotAscii;
			}
		}
		// This appends, so the caller has to pass an empty name to get just the decoded text. The
		// text is added even when a control character leads to a refusal.
		OutName += Decoded;
		return Control;
	}

	using QuorvelFailure::Fail;

	// Reads the end records and returns the directory's entry count, size and offset, the file offset
	// of the 32-bit end record, and where the directory must end: at the first end record.
	bool ReadEndRecords(FArchive& Reader, int64 FileSize, uint64& OutEntries, uint64& OutSize, uint64& OutOffset,
		int64& OutEndOffset, uint64& OutDirectoryEnd, FString& OutError)
	{
		// Relies on the caller having refused files shorter than the 22-byte record; otherwise the
		// scan below would have no position to try.
		const int64 TailLength = FileSize < LargestEndRecord ? FileSize : LargestEndRecord;
		TArray<uint8> Tail;
		Tail.SetNumUninitialized(int32(TailLength));
		if (!ReadAt(Reader, FileSize - TailLength, Tail.GetData(), TailLength))
		{
			return Fail(OutError, Msg::CannotReadDirectory);
		}

		// The record must end exactly at the end of the file: nothing may follow its comment.
		int64 Found = INDEX_NONE;
		// Scans from the back, so the last record that fits wins. Without a comment the first
		// position tried matches. Signature bytes that happen to lie inside a comment are passed
		// over unless their own length field also leads exactly to the end of the file.
		for (int64 Pos = TailLength - EndRecordSize; Pos >= 0; --Pos)
		{
			const uint8* Record = Tail.GetData() + Pos;
			if (ReadU32(Record) == EndRecordSignature && Pos + EndRecordSize + ReadU16(Record + 20) == TailLength)
			{
				Found = Pos;
				break;
			}
		}
		if (Found == INDEX_NONE)
		{
			return Fail(OutError, Msg::EndRecordMissing);
		}
		const uint8* End = Tail.GetData() + Found;
		OutEndOffset = FileSize - TailLength + Found;
		// The disk numbers must be 0, and the entry count for this disk must equal the total
		// count.
		if (ReadU16(End + 4) != 0 || ReadU16(End + 6) != 0 || ReadU16(End + 8) != ReadU16(End + 10))
		{
			return Fail(OutError, Msg::MultiDisk);
		}
		OutEntries = ReadU16(End + 10);
		OutSize = ReadU32(End + 12);
		OutOffset = ReadU32(End + 16);
		OutDirectoryEnd = uint64(OutEndOffset);
		// A field filled with ones says that the real value is in the ZIP64 record. One such field
		// is enough to require that record; otherwise the 32-bit values stand.
		if (OutEntries != 0xFFFF && OutSize != 0xFFFFFFFF && OutOffset != 0xFFFFFFFF)
		{
			return true;
		}

		if (OutEndOffset < Zip64LocatorSize)
		{
			return Fail(OutError, Msg::InvalidZip64);
		}
		uint8 Locator[Zip64LocatorSize];
		// The locator has no pointer to it: it must lie in the 20 bytes directly before the end
		// record. It must name disk 0 as the record's place and a total of one disk.
		if (!ReadAt(Reader, OutEndOffset - Zip64LocatorSize, Locator, Zip64LocatorSize) || ReadU32(Locator) != Zip64LocatorSignature
			|| ReadU32(Locator + 4) != 0 || ReadU32(Locator + 16) != 1)
		{
			return Fail(OutError, Msg::InvalidZip64);
		}
		const uint64 RecordOffset = ReadU64(Locator + 8);
		uint8 Record[Zip64EndRecordReadSize];
		// The ZIP64 record lies before its locator and ends exactly where the locator begins.
		const uint64 LocatorOffset = uint64(OutEndOffset - Zip64LocatorSize);
		// The order of the tests matters. The first keeps the unsigned subtraction from wrapping,
		// and the second makes sure that 56 bytes can be read before the locator. The record's
		// size field leaves out its first 12 bytes, so a record of exactly 56 bytes states 44, the
		// smallest value accepted.
		if (RecordOffset > LocatorOffset || LocatorOffset - RecordOffset < uint64(Zip64EndRecordReadSize)
			|| !ReadAt(Reader, int64(RecordOffset), Record, Zip64EndRecordReadSize) || ReadU32(Record) != Zip64EndRecordSignature
			|| ReadU64(Record + 4) < 44 || ReadU32(Record + 16) != 0 || ReadU32(Record + 20) != 0
			|| ReadU64(Record + 24) != ReadU64(Record + 32) || ReadU64(Record + 4) != LocatorOffset - RecordOffset - 12)
		{
			return Fail(OutError, Msg::InvalidZip64);
		}
		OutEntries = ReadU64(Record + 32);
		OutSize = ReadU64(Record + 40);
		OutOffset = ReadU64(Record + 48);
		// With ZIP64 the directory has to stop at this record and no longer at the 32-bit end
		// record, as the two ZIP64 structures lie between them.
		OutDirectoryEnd = RecordOffset;
		return true;
	}

	// Fills the 64-bit values from the first ZIP64 extended-information block, for each 32-bit
	// field that holds 0xFFFFFFFF.
	bool ReadZip64Extra(const uint8* Extra, uint32 ExtraLength, uint64& Uncompressed, uint64& Compressed, uint64& Offset)
	{
		uint32 Pos = 0;
		// Pos never passes ExtraLength, because each block's size is checked before it is skipped,
		// so the subtraction cannot wrap. A rest of fewer than 4 bytes cannot hold a block header
		// and is ignored.
		while (ExtraLength - Pos >= 4)
		{
			const uint16 Id = ReadU16(Extra + Pos);
			const uint32 Size = ReadU16(Extra + Pos + 2);
			Pos += 4;
			if (Size > ExtraLength - Pos)
			{
				return false;
			}
			if (Id == 0x0001)
			{
				uint32 Field = 0;
				for (uint64* Value : {&Uncompressed, &Compressed, &Offset})
				{
					// A field that is not marked takes up no room in the block. If only the offset
					// is marked, its value is the first 8 bytes of the block, not the third group
					// of 8.
					if (*Value != 0xFFFFFFFF)
					{
						continue;
					}
					if (Size - Field < 8)
					{
						return false;
					}
					*Value = ReadU64(Extra + Pos + Field);
					Field += 8;
				}
				break;
			}
			Pos += Size;
		}
		// A marker that is still in place had no 64-bit value to replace it, so the entry's real
		// size or offset is unknown.
		return Uncompressed != 0xFFFFFFFF && Compressed != 0xFFFFFFFF && Offset != 0xFFFFFFFF;
	}

	bool IsWithinRatio(uint64 Uncompressed, uint64 Compressed)
	{
		if (Uncompressed <= RatioFreeSize)
		{
			return true;
		}
		// Rounds the division up. For 2097152 bytes (2 MiB) at least (2097152 + 199) / 200 = 10486
		// compressed bytes are needed. The sum cannot wrap because ReadEntrySizes compares the
		// size with the signed 64-bit limit first.
		return Compressed >= (Uncompressed + MaxRatio - 1) / MaxRatio;
	}

	uint64 NamedSizeCap(const FString& Name)
	{
		if (IsNamed(Name, "cover.png"))
		{
			return 2 * MiB;
		}
		if (IsNamed(Name, "project.json") || IsNamed(Name, "manifest.json"))
		{
			return MiB;
		}
		if (IsNamed(Name, "catalog.json"))
		{
			return 8 * MiB;
		}
		// No cap of its own: such an entry is bound only by the caller's limit and the ratio.
		return MAX_uint64;
	}

	// Names must hold folded names. Every entry has to fall into one of the counted groups:
	// manifest, catalog and content.pak alone give 2 + 0 + 0 + 1 = 3, which must equal the entry
	// count.
	bool MatchesRuntimeComposition(const TSet<FString>& Names, int32 EntryCount)
	{
		if (!Names.Contains(TEXT("manifest.json")) || !Names.Contains(TEXT("catalog.json")))
		{
			return false;
		}
		int32 Maps = 0;
		int32 Translations = 0;
		for (const FString& Name : Names)
		{
			Maps += IsMapPak(Name) ? 1 : 0;
			Translations += IsTranslationCatalog(Name) ? 1 : 0;
		}
		if (!Names.Contains(TEXT("content.pak")) && Translations == 0)
		{
			return false;
		}
		int32 Expected = 2 + Maps + Translations;
		for (const TCHAR* Optional : {TEXT("signature.ed25519"), TEXT("override.pak"), TEXT("cover.png"), TEXT("source.zip"), TEXT("content.pak")})
		{
			Expected += Names.Contains(Optional) ? 1 : 0;
		}
		return Expected == EntryCount;
	}
}

// Accepts "Overrides/", a root name, "/" and at least one more character. Only the root is
// examined here; IsSourceName tests the extension and the safety of the whole path itself.
bool IsAuthoredOverridePath(const FString& Name)
{
	static constexpr int32 PrefixLength = 10; // "Overrides/"
	if (!Name.StartsWith(TEXT("Overrides/"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	const TCHAR* Root = *Name + PrefixLength;
	const int32 RestLength = Name.Len() - PrefixLength;
	int32 RootLength = 0;
	while (RootLength < RestLength && Root[RootLength] != TEXT('/'))
	{
		++RootLength;
	}
	// For "Overrides/Game/" the rest is "Game/", so 4 + 1 >= 5 refuses it: a root with nothing
	// below it names no asset.
	if (RootLength == 0 || RootLength + 1 >= RestLength)
	{
		return false;
	}
	// These are package roots that Unreal itself uses, so they cannot serve as an override's root.
	if (QuorvelAscii::EqualsFolded(Root, RootLength, "engine") || QuorvelAscii::EqualsFolded(Root, RootLength, "script")
		|| QuorvelAscii::EqualsFolded(Root, RootLength, "transient"))
	{
		return false;
	}
	if (!QuorvelAscii::IsLetter(Root[0]) && Root[0] != TEXT('_'))
	{
		return false;
	}
	for (int32 Index = 0; Index < RootLength; ++Index)
	{
		if (!QuorvelAscii::IsLetter(Root[Index]) && !QuorvelAscii::IsDigit(Root[Index]) && Root[Index] != TEXT('_'))
		{
			return false;
		}
	}
	return true;
}

bool ClassifyModArchivePath(const FString& Name, EQuorvelArchiveLayout Layout)
{
	// Device names are ruled out for both layouts before the layout's own list of names is
	// consulted.
	if (Name.IsEmpty() || HasDeviceComponent(Name))
	{
		return false;
	}
	return Layout == EQuorvelArchiveLayout::Source ? IsSourceName(Name) : IsRuntimeName(Name);
}

namespace
{
	// The central directory as read from the file, with the bounds the end records gave.
	struct FDirectory
	{
		TArray<uint8> Bytes;
		uint64 EntryCount = 0;
		uint64 Offset = 0;
		// File offset at which the directory must end: the ZIP64 record if there is one, otherwise
		// the 32-bit end record.
		uint64 End = 0;
	};

	// What the walk over the directory has seen so far.
	struct FDirectoryWalk
	{
		TSet<FString> Seen;
		// Counts from the start of the directory's bytes, not from the start of the file.
		uint64 Pos = 0;
		uint64 Total = 0;
		int32 TranslationEntries = 0;
		// Starts at the largest value so that the minimum over all entries comes out right. It has
		// to be 0 at the end, meaning that an entry starts at the very first byte of the file.
		uint64 FirstLocalHeader = MAX_uint64;
	};

	// Opens the archive, finds its end records and reads its central directory within the layout's
	// bounds.
	bool ReadDirectory(const FString& ArchivePath, const FLayoutRules& Rules, int64 Limit, FDirectory& Out, FString& OutError)
	{
		const TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*ArchivePath, FILEREAD_Silent));
		if (!Reader)
		{
			return Fail(OutError, Msg::MissingOrTooLarge);
		}
		const int64 FileSize = Reader->TotalSize();
		if (FileSize < EndRecordSize || FileSize > SaturatingAdd(Limit, FileSlack))
		{
			return Fail(OutError, Msg::MissingOrTooLarge);
		}

		uint64 DirectorySize = 0;
		int64 EndOffset = 0;
		if (!ReadEndRecords(*Reader, FileSize, Out.EntryCount, DirectorySize, Out.Offset, EndOffset, Out.End, OutError))
		{
			return false;
		}
		// Offset and size are each held against the file size before they are added, so the sum
		// cannot wrap. The directory may not reach past the end record here; the exact end is
		// compared after the walk. The size cap also makes the narrowing to int32 below lossless.
		if (Out.EntryCount < uint64(Rules.MinEntries) || Out.EntryCount > uint64(Rules.MaxEntries) || DirectorySize > uint64(Rules.MaxDirectorySize)
			|| Out.Offset > uint64(FileSize) || DirectorySize > uint64(FileSize) - Out.Offset || Out.Offset + DirectorySize > uint64(EndOffset))
		{
			return Fail(OutError, Msg::InvalidBounds);
		}

		Out.Bytes.SetNumUninitialized(int32(DirectorySize));
		if (DirectorySize > 0 && !ReadAt(*Reader, int64(Out.Offset), Out.Bytes.GetData(), int64(DirectorySize)))
		{
			return Fail(OutError, Msg::CannotReadDirectory);
		}
		Reader->Close();
		return true;
	}

	// An entry name: printable ASCII in both layouts; UTF-8 only in the source layout and only
	// when the entry says so.
	bool ReadEntryName(const uint8* NameBytes, uint32 NameLength, uint16 Flags, EQuorvelArchiveLayout Layout, FString& OutName, FString& OutError)
	{
		OutName.Reserve(int32(NameLength));
		uint32 Printable = 0;
		while (Printable < NameLength && NameBytes[Printable] >= 0x20 && NameBytes[Printable] <= 0x7E)
		{
			++Printable;
		}
		// A name of printable ASCII is the same text with or without the UTF-8 flag, so the flag
		// matters only once another byte turns up.
		if (Printable == NameLength)
		{
			for (uint32 Char = 0; Char < NameLength; ++Char)
			{
				OutName.AppendChar(TCHAR(NameBytes[Char]));
			}
			return true;
		}
		if (Layout != EQuorvelArchiveLayout::Source || (Flags & FlagUtf8) == 0)
		{
			return Fail(OutError, Msg::NameNotAscii);
		}
		if (const TCHAR* Refusal = DecodeUtf8Name(NameBytes, int32(NameLength), OutName))
		{
			return Fail(OutError, Refusal);
		}
		return true;
	}

	// The entry's sizes and offset, with its ZIP64 extra, within the caller's limit and the
	// layout's caps.
	bool ReadEntrySizes(const uint8* Header, const uint8* Extra, uint32 ExtraLength, int64 Limit, FQuorvelArchiveEntry& Entry, FString& OutError)
	{
		Entry.Crc32 = ReadU32(Header + 16);
		Entry.CompressedSize = ReadU32(Header + 20);
		Entry.UncompressedSize = ReadU32(Header + 24);
		Entry.LocalHeaderOffset = ReadU32(Header + 42);
		// The ZIP64 values must be in place before any size test, or the marker 0xFFFFFFFF would
		// be judged as a real size.
		if (!ReadZip64Extra(Extra, ExtraLength, Entry.UncompressedSize, Entry.CompressedSize, Entry.LocalHeaderOffset))
		{
			return Fail(OutError, Msg::InvalidSize);
		}
		// Name and Method must already be set in Entry. Limit is not negative, as
		// InspectModArchive raises it to 0, so the casts keep its value. Stored data is a plain
		// copy, hence its two sizes must agree.
		if (Entry.UncompressedSize > uint64(Limit) || !IsWithinRatio(Entry.UncompressedSize, Entry.CompressedSize)
			|| Entry.CompressedSize > uint64(Limit) || Entry.UncompressedSize > NamedSizeCap(Entry.Name)
			|| (Entry.Method == MethodStored && Entry.CompressedSize != Entry.UncompressedSize))
		{
			return Fail(OutError, Msg::InvalidSize);
		}
		return true;
	}

	// One central directory header at the walk's position, appended to OutEntries.
	bool ReadDirectoryEntry(const FDirectory& Directory, const FLayoutRules& Rules, EQuorvelArchiveLayout Layout, int64 Limit, FDirectoryWalk& Walk,
		TArray<FQuorvelArchiveEntry>& OutEntries, FString& OutError)
	{
		const uint8* Bytes = Directory.Bytes.GetData();
		const uint64 Size = uint64(Directory.Bytes.Num());
		// Pos only moves to an entry end that was found to lie within Size, so this subtraction
		// cannot wrap.
		if (Size - Walk.Pos < uint64(CentralHeaderSize) || ReadU32(Bytes + Walk.Pos) != CentralHeaderSignature)
		{
			return Fail(OutError, Msg::MalformedEntry);
		}
		const uint8* Header = Bytes + Walk.Pos;
		const uint16 Flags = ReadU16(Header + 8);
		const uint16 Method = ReadU16(Header + 10);
		const uint32 NameLength = ReadU16(Header + 28);
		const uint32 ExtraLength = ReadU16(Header + 30);
		const uint32 CommentLength = ReadU16(Header + 32);
		const uint16 DiskStart = ReadU16(Header + 34);
		// The upper half of the external attributes holds the Unix mode when the archive was made
		// on such a system.
		const uint32 UnixMode = ReadU32(Header + 38) >> 16;
		const uint64 EntryEnd = Walk.Pos + CentralHeaderSize + NameLength + ExtraLength + CommentLength;
		// Only the data descriptor and UTF-8 flags are accepted; any other flag bit, encryption
		// included, refuses the entry. The bounds test on EntryEnd comes before the name and extra
		// bytes are touched.
		if (EntryEnd > Size || NameLength < 1 || NameLength > uint32(Rules.MaxNameBytes) || (Flags & ~(FlagDataDescriptor | FlagUtf8)) != 0
			|| (Method != MethodStored && Method != MethodDeflate) || DiskStart != 0 || (UnixMode & UnixTypeBits) != 0)
		{
			return Fail(OutError, Msg::UnsafeEntry);
		}

		const uint8* NameBytes = Header + CentralHeaderSize;
		FString Name;
		if (!ReadEntryName(NameBytes, NameLength, Flags, Layout, Name, OutError))
		{
			return false;
		}
		FString Folded = FoldName(Name);
		// The unfolded name is classified because the digits of a map pak have to be lower case in
		// the archive itself; only the duplicate test uses the folded form.
		if (!ClassifyModArchivePath(Name, Layout) || Walk.Seen.Contains(Folded))
		{
			OutError = FString(Msg::ForbiddenPath) + Name;
			return false;
		}
		// Has to come before Folded is moved into the set on the next line.
		Walk.TranslationEntries += Folded.StartsWith(TEXT("translations/"), ESearchCase::CaseSensitive) ? 1 : 0;
		Walk.Seen.Add(MoveTemp(Folded));

		FQuorvelArchiveEntry Entry;
		Entry.Name = MoveTemp(Name);
		Entry.Method = Method;
		if (!ReadEntrySizes(Header, NameBytes + NameLength, ExtraLength, Limit, Entry, OutError))
		{
			return false;
		}
		// Entries that each fit can still be too much together: with a limit of 100 MiB, two of 60
		// MiB pass one by one, but their 120 MiB exceed the 101 MiB allowed here. Each size is at
		// most the signed 64-bit maximum, so the sum does not wrap before it is tested.
		Walk.Total += Entry.UncompressedSize;
		if (Walk.Total > uint64(SaturatingAdd(Limit, MiB)))
		{
			return Fail(OutError, Msg::PayloadTooLarge);
		}
		Walk.FirstLocalHeader = Entry.LocalHeaderOffset < Walk.FirstLocalHeader ? Entry.LocalHeaderOffset : Walk.FirstLocalHeader;
		OutEntries.Add(MoveTemp(Entry));
		Walk.Pos = EntryEnd;
		return true;
	}
}

// The entries are meant for use only when this returns true: after a failure OutEntries can still
// hold those read before the refused one. A negative limit counts as 0.
bool InspectModArchive(const FString& ArchivePath, int64 PayloadLimit, TArray<FQuorvelArchiveEntry>& OutEntries, FString& OutError, EQuorvelArchiveLayout Layout)
{
	OutEntries.Reset();
	const FLayoutRules& Rules = Layout == EQuorvelArchiveLayout::Source ? SourceRules : RuntimeRules;
	const int64 Limit = PayloadLimit < 0 ? 0 : PayloadLimit;
	FDirectory Directory;
	if (!ReadDirectory(ArchivePath, Rules, Limit, Directory, OutError))
	{
		return false;
	}
	FDirectoryWalk Walk;
	// The entry count was already held against the layout's maximum, so a forged count cannot make
	// this loop run long.
	for (uint64 Index = 0; Index < Directory.EntryCount; ++Index)
	{
		if (!ReadDirectoryEntry(Directory, Rules, Layout, Limit, Walk, OutEntries, OutError))
		{
			return false;
		}
	}

	// The directory must run up to the end records. Checked after the walk: an archive appended to
	// other bytes, whose offsets count from its own start, is mostly refused there already, since
	// its directory is looked for at the wrong place.
	if (Directory.Offset + uint64(Directory.Bytes.Num()) != Directory.End)
	{
		return Fail(OutError, Msg::InvalidBounds);
	}
	// Nothing but the entries: no bytes after the directory, none before the first entry.
	if (Walk.Pos != uint64(Directory.Bytes.Num()) || Walk.TranslationEntries > MaxTranslationCatalogs || Walk.FirstLocalHeader != 0)
	{
		return Fail(OutError, Msg::ContentsMismatch);
	}
	// Only the runtime layout has required names. The source layout limits which names may appear,
	// not which must.
	if (Layout == EQuorvelArchiveLayout::Runtime && !MatchesRuntimeComposition(Walk.Seen, OutEntries.Num()))
	{
		return Fail(OutError, Msg::ContentsMismatch);
	}
	return true;
}

namespace
{
	// Where an extracted entry's bytes go: each piece to the destination file and the CRC-32 while
	// it is still in cache; whole blocks then to the digest, which a thread of the digest pipe
	// computes while the next block is read or inflated.
	class FEntrySink
	{
	public:
		// Both pointers may be null: without a writer the bytes are only checked, without a digest
		// no pipe is made. The writer is borrowed, and closing it stays with the caller.
		FEntrySink(FArchive* InWriter, FQuorvelSha256* InDigest, uint64 InExpectedSize)
			: Writer(InWriter)
			, ExpectedSize(InExpectedSize)
		{
			if (InDigest)
			{
				Pipe = MakeUnique<FQuorvelDigestPipe>(*InDigest);
			}
		}

		// A block to produce at most Capacity bytes into (1 to FQuorvelDigestPipe::BlockBytes).
		uint8* Acquire(int32 Capacity)
		{
			if (Pipe)
			{
				return Pipe->Acquire(Capacity);
			}
			// Without a pipe the same buffer serves every block. That works because Emit has
			// finished with the bytes before the next block is asked for.
			if (Buffer.Num() < Capacity)
			{
				Buffer.SetNumUninitialized(Capacity, false);
			}
			return Buffer.GetData();
		}

		// Writes and checksums Length bytes of the block just produced. False when they would pass
		// the declared size or the destination is in error.
		bool Emit(const uint8* Data, uint64 Length)
		{
			// Produced never exceeds ExpectedSize, so the subtraction cannot wrap. Testing before
			// the write keeps the destination from ever receiving more than the declared size.
			if (Length > ExpectedSize - Produced)
			{
				return false;
			}
			Produced += Length;
			if (Writer)
			{
				// Serialize takes a non-const pointer because it serves loading and saving alike;
				// a writing archive only reads from it.
				Writer->Serialize(const_cast<uint8*>(Data), int64(Length));
				if (Writer->IsError())
				{
					return false;
				}
			}
			Crc = QuorvelArchiveCrc32::Update(Crc, Data, Length);
			return true;
		}

		// Hands the block's first Count bytes, all emitted, to the digest.
		void Submit(int32 Count)
		{
			if (Pipe)
			{
				Pipe->Submit(Count);
			}
		}

		// Waits until the digest holds every submitted block.
		void Finish()
		{
			if (Pipe)
			{
				Pipe->Finish();
			}
		}

		uint64 GetProduced() const { return Produced; }
		uint32 GetCrc() const { return Crc; }

	private:
		FArchive* Writer;
		uint64 ExpectedSize;
		uint64 Produced = 0;
		uint32 Crc = 0;
		TUniquePtr<FQuorvelDigestPipe> Pipe;
		TArray<uint8> Buffer;
	};

	constexpr int32 BlockBytes = FQuorvelDigestPipe::BlockBytes;

	int32 BlockCapacity(uint64 Bytes)
	{
		// Compares in 64 bits before narrowing, so a size above the int32 range gives a full block
		// and not a truncated number.
		return Bytes < uint64(BlockBytes) ? int32(Bytes) : BlockBytes;
	}

	// The reader must already stand at the entry's first data byte. An entry of zero bytes skips
	// the loop and succeeds.
	bool StreamStored(FArchive& Reader, const FQuorvelArchiveEntry& Entry, FEntrySink& Sink)
	{
		for (uint64 Remaining = Entry.CompressedSize; Remaining > 0;)
		{
			const int32 Piece = BlockCapacity(Remaining);
			uint8* Block = Sink.Acquire(Piece);
			Reader.Serialize(Block, Piece);
			if (Reader.IsError() || !Sink.Emit(Block, uint64(Piece)))
			{
				return false;
			}
			Sink.Submit(Piece);
			Remaining -= uint64(Piece);
		}
		return true;
	}

	// True when every compressed byte was consumed, the stream ended exactly at the last one and
	// every piece was accepted. The inflater writes straight into the sink's blocks; a block goes on
	// when it is full, so output that zlib holds back when a block fills is taken into the next.
	bool StreamDeflated(FArchive& Reader, const FQuorvelArchiveEntry& Entry, z_stream& Inflater, FEntrySink& Sink)
	{
		TArray<uint8> Input;
		Input.SetNumUninitialized(int32(StreamChunk));
		// One byte more than declared, so that a stream that runs past its size shows it.
		const int32 Capacity = BlockCapacity(Entry.UncompressedSize + 1);
		// For a declared size of 10 the block holds 11 bytes: a correct stream leaves one free,
		// and an eleventh byte makes Emit refuse it.
		uint8* Block = Sink.Acquire(Capacity);
		int32 Filled = 0;
		bool bEnded = false;
		uint64 Remaining = Entry.CompressedSize;
		while (Remaining > 0)
		{
			const uint32 Piece = uint32(Remaining < uint64(StreamChunk) ? Remaining : uint64(StreamChunk));
			Reader.Serialize(Input.GetData(), Piece);
			if (Reader.IsError() || bEnded)
			{
				return false;
			}
			Remaining -= Piece;
			Inflater.next_in = Input.GetData();
			Inflater.avail_in = Piece;
			for (;;)
			{
				// A full block goes to the digest before inflate runs again, so that zlib always
				// has room to write into.
				if (Filled == Capacity)
				{
					Sink.Submit(Filled);
					Block = Sink.Acquire(Capacity);
					Filled = 0;
				}
				Inflater.next_out = Block + Filled;
				Inflater.avail_out = uInt(Capacity - Filled);
				const uInt InBefore = Inflater.avail_in;
				const int Result = inflate(&Inflater, Z_NO_FLUSH);
				const int32 Produced = (Capacity - Filled) - int32(Inflater.avail_out);
				// Z_BUF_ERROR is not fatal in zlib: it says that no progress was possible with the
				// present input and room. This happens when a block was filled exactly and the
				// next call finds nothing left to drain.
				if (Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR)
				{
					return false;
				}
				if (Produced > 0 && !Sink.Emit(Block + Filled, uint64(Produced)))
				{
					return false;
				}
				Filled += Produced;
				if (Result == Z_STREAM_END)
				{
					// Nothing may follow the end of the stream, in this chunk or after it.
					if (Inflater.avail_in != 0 || Remaining != 0)
					{
						return false;
					}
					bEnded = true;
					break;
				}
				const bool bNoProgress = Produced == 0 && Inflater.avail_in == InBefore;
				// Input is left but nothing was consumed or produced, so another round would
				// change nothing and the loop would never end.
				if (Inflater.avail_in != 0 && bNoProgress)
				{
					return false;
				}
				// zlib may hold output back when the block filled; drain it before the next chunk.
				if (Inflater.avail_in == 0 && Inflater.avail_out != 0)
				{
					break;
				}
			}
		}
		// The last block has been emitted but not yet handed to the digest, as only full blocks go
		// on inside the loop.
		Sink.Submit(Filled);
		// Stays false when the compressed bytes run out before the stream's end marker, and also
		// for a deflated entry with no compressed bytes at all.
		return bEnded;
	}
}

// A null DestinationPath checks the entry without writing it, and a null OutSha256 skips the
// hashing. The file is opened anew here, so the entry's offsets and sizes are held against the
// file's present size again.
bool ExtractModArchiveEntry(const FString& ArchivePath, const FQuorvelArchiveEntry& Entry, const FString* DestinationPath, FString& OutError,
	FString* OutSha256)
{
	const TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*ArchivePath, FILEREAD_Silent));
	if (!Reader)
	{
		return Fail(OutError, Msg::CannotOpen);
	}
	const FTCHARToUTF8 Utf8Name(*Entry.Name, Entry.Name.Len());
	const uint64 FileSize = uint64(Reader->TotalSize());

	uint8 Local[LocalHeaderSize];
	// The local header must agree with the directory on method and name length. Sizes and CRC-32
	// are taken from Entry, because a local header may leave them at zero when a data descriptor
	// follows the data.
	if ((Entry.Method != MethodStored && Entry.Method != MethodDeflate) || Entry.LocalHeaderOffset > FileSize || FileSize - Entry.LocalHeaderOffset < uint64(LocalHeaderSize)
		|| !ReadAt(*Reader, int64(Entry.LocalHeaderOffset), Local, LocalHeaderSize) || ReadU32(Local) != LocalHeaderSignature
		|| ReadU16(Local + 8) != Entry.Method || (ReadU16(Local + 6) & FlagEncrypted) != 0 || ReadU16(Local + 26) != uint32(Utf8Name.Length()))
	{
		return Fail(OutError, Msg::LocalHeaderMismatch);
	}
	const uint32 NameLength = ReadU16(Local + 26);
	const uint32 ExtraLength = ReadU16(Local + 28);
	TArray<uint8> LocalName;
	LocalName.SetNumUninitialized(int32(NameLength));
	// Reads on from the end of the fixed header, where the last read left the position, so no seek
	// is needed.
	Reader->Serialize(LocalName.GetData(), NameLength);
	if (Reader->IsError())
	{
		return Fail(OutError, Msg::LocalNameMissing);
	}
	if (NameLength > 0 && std::memcmp(LocalName.GetData(), Utf8Name.Get(), NameLength) != 0)
	{
		return Fail(OutError, Msg::LocalNameMismatch);
	}

	// Uses the local header's own extra length, which may differ from the one in the central
	// directory; the data would otherwise be read from the wrong place.
	const uint64 DataOffset = Entry.LocalHeaderOffset + LocalHeaderSize + NameLength + ExtraLength;
	if (DataOffset > FileSize || Entry.CompressedSize > FileSize - DataOffset)
	{
		return Fail(OutError, Msg::TruncatedEntry);
	}
	Reader->Seek(int64(DataOffset));

	TUniquePtr<FArchive> Writer;
	if (DestinationPath)
	{
		// Created only after the headers and bounds have passed, so a mismatch found earlier
		// leaves an existing file at the destination untouched.
		Writer.Reset(IFileManager::Get().CreateFileWriter(**DestinationPath, FILEWRITE_Silent));
		if (!Writer)
		{
			return Fail(OutError, Msg::CannotCreateStaging);
		}
	}
	// Does nothing unless this call opened the destination. The writer is closed before the delete
	// because Windows does not normally delete a file that is still open.
	auto DiscardDestination = [&]()
	{
		if (Writer)
		{
			Writer->Close();
			Writer.Reset();
			IFileManager::Get().Delete(**DestinationPath, false, true, true);
		}
	};

	z_stream Stream;
	// Zeroed allocator fields make zlib use its own allocation functions, and inflateInit2 needs
	// them set beforehand.
	std::memset(&Stream, 0, sizeof(Stream));
	const bool bDeflate = Entry.Method == MethodDeflate;
	// Negative window bits select raw deflate data, the form ZIP stores, without a zlib header or
	// trailer.
	if (bDeflate && inflateInit2(&Stream, -MAX_WBITS) != Z_OK)
	{
		DiscardDestination();
		return Fail(OutError, Msg::InflaterFailed);
	}

	// Declared before the sink so that it is destroyed after it: the sink's pipe works on this
	// digest.
	FQuorvelSha256 Digest;
	FEntrySink Sink(Writer.Get(), OutSha256 != nullptr ? &Digest : nullptr, Entry.UncompressedSize);
	bool bGood = bDeflate ? StreamDeflated(*Reader, Entry, Stream, Sink) : StreamStored(*Reader, Entry, Sink);
	if (bDeflate)
	{
		inflateEnd(&Stream);
	}
	Reader->Close();
	Sink.Finish();
	// Emit refuses too many bytes; this comparison catches too few. The CRC-32 then covers the
	// content itself.
	bGood = bGood && Sink.GetProduced() == Entry.UncompressedSize && Sink.GetCrc() == Entry.Crc32;
	if (Writer)
	{
		// Close stands first so that it runs even when the entry is already bad. Its result
		// matters because buffered data may reach the disk only now.
		bGood = Writer->Close() && bGood;
	}
	if (!bGood)
	{
		DiscardDestination();
		OutError = FString(Msg::EntryCorrupt) + Entry.Name;
		return false;
	}
	// Final may run only after Sink.Finish above, when the digest holds every block. OutSha256 is
	// left unchanged on failure.
	if (OutSha256)
	{
		uint8 Out[FQuorvelSha256::DigestSize];
		Digest.Final(Out);
		*OutSha256 = BytesToHexLower(Out, FQuorvelSha256::DigestSize);
	}
	return true;
}

bool VerifyModArchiveEntry(const FString& ArchivePath, const FQuorvelArchiveEntry& Entry, FString& OutSha256, FString& OutError)
{
	// Without a destination the entry is still read or inflated in full and held against its size
	// and CRC-32, and its hash is returned.
	return ExtractModArchiveEntry(ArchivePath, Entry, nullptr, OutError, &OutSha256);
}
