/*
 * Parses and builds the Pak container: a 24-byte header, an index of mount point and entries, then
 * the file data, with integers stored low byte first. Read checks the sizes in the header before
 * it allocates, walks the entries with a cursor, and last calls IndexNames, which builds the
 * look-up tables and finds duplicates and file-folder clashes. CheckNames puts a plain list
 * through the same name checks, and is meant to run before Write, which does not check its input.
 */
#include "PakIndex.h"

#include "Containers/Set.h"
#include "Containers/StringConv.h"

#include <cstring>

namespace PakIndex
{
	namespace
	{
		// Puts the value together by shifts, so neither the host's byte order nor the alignment of
		// Bytes matters: 18 00 00 00 in hex gives 24. The caller makes sure that four bytes are
		// there.
		uint32 ReadU32(const uint8* Bytes)
		{
			return static_cast<uint32>(Bytes[0]) | (static_cast<uint32>(Bytes[1]) << 8) | (static_cast<uint32>(Bytes[2]) << 16) |
				(static_cast<uint32>(Bytes[3]) << 24);
		}

		uint64 ReadU64(const uint8* Bytes)
		{
			return static_cast<uint64>(ReadU32(Bytes)) | (static_cast<uint64>(ReadU32(Bytes + 4)) << 32);
		}

		void AppendU32(TArray<uint8>& Out, uint32 Value)
		{
			for (int32 Shift = 0; Shift < 32; Shift += 8)
			{
				Out.Add(static_cast<uint8>(Value >> Shift));
			}
		}

		void AppendU64(TArray<uint8>& Out, uint64 Value)
		{
			AppendU32(Out, static_cast<uint32>(Value));
			AppendU32(Out, static_cast<uint32>(Value >> 32));
		}

		void AppendText(TArray<uint8>& Out, const FString& Text)
		{
			const FTCHARToUTF8 Utf8(*Text, Text.Len());
			// The length counts UTF-8 bytes, not TCHARs: a name of one "é" is stored with length
			// 2.
			AppendU32(Out, static_cast<uint32>(Utf8.Length()));
			const uint8* Bytes = reinterpret_cast<const uint8*>(Utf8.Get());
			for (int32 Index = 0; Index < Utf8.Length(); ++Index)
			{
				Out.Add(Bytes[Index]);
			}
		}

		// Strict UTF-8 text: well-formed, and no byte below 0x20.
		bool DecodeText(const uint8* Bytes, int32 Count, FString& Out)
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				// Testing single bytes is enough, since the bytes of a multi-byte UTF-8 character
				// are all 0x80 or above. This also refuses an embedded zero.
				if (Bytes[Index] < 0x20 || Bytes[Index] == 0x7F)
				{
					return false;
				}
			}
			if (!UE::Core::Private::IsValidUtf8(reinterpret_cast<const UTF8CHAR*>(Bytes), Count))
			{
				return false;
			}
			const FUTF8ToTCHAR Text(Bytes, Count);
			Out = FString(Text.Length(), Text.Get());
			return true;
		}

		bool HasControlOrLoneSurrogate(const FString& Text)
		{
			for (int32 Index = 0; Index < Text.Len(); ++Index)
			{
				const TCHAR Unit = Text[Index];
				if (Unit < 0x20 || Unit == 0x7F)
				{
					return true;
				}
				// A high surrogate must be followed by a low one, and the pair is then stepped
				// over: D83D DE00 passes, while D83D at the end or DE00 on its own is refused.
				if (Unit >= 0xD800 && Unit <= 0xDBFF)
				{
					if (Index + 1 >= Text.Len() || Text[Index + 1] < 0xDC00 || Text[Index + 1] > 0xDFFF)
					{
						return true;
					}
					++Index;
				}
				else if (Unit >= 0xDC00 && Unit <= 0xDFFF)
				{
					return true;
				}
			}
			return false;
		}

		int32 Utf8Bytes(const FString& Text)
		{
			return UE::Core::Private::Utf16ToUtf8Length(*Text, Text.Len());
		}

		// "Maps/Start.umap" gives "Maps"; a name without "/" gives "", the key of the mount point
		// itself.
		FString ParentOf(const FString& Name)
		{
			int32 Slash = INDEX_NONE;
			return Name.FindLastChar(TEXT('/'), Slash) ? Name.Left(Slash) : FString();
		}

		FString LeafOf(const FString& Name)
		{
			int32 Slash = INDEX_NONE;
			return Name.FindLastChar(TEXT('/'), Slash) ? Name.RightChop(Slash + 1) : Name;
		}

		// Adds the file's folders to the folder table; false when a folder is also a file.
		void AddToFolders(FIndex& Index, const FString& Name)
		{
			FString Child = Name;
			bool bIsDirectory = false;
			// Climbs from the file until it meets a folder already in the table. For "A/B/c.txt"
			// with only "" known, "A/B" gets c.txt, "A" gets the folder B, "" gets the folder A,
			// and the climb stops.
			for (;;)
			{
				const FString Parent = ParentOf(Child);
				// Looked up anew on each pass, because adding a folder can move the map's storage
				// and leave an older pointer dangling.
				TArray<FChild>* Children = Index.Folders.Find(Parent);
				const bool bParentKnown = Children != nullptr;
				if (!bParentKnown)
				{
					Children = &Index.Folders.Add(Parent, TArray<FChild>());
				}
				Children->Add(FChild{LeafOf(Child), bIsDirectory});
				// A known parent was linked to its own ancestors when it was added; climbing on
				// would list it a second time.
				if (bParentKnown || Parent.IsEmpty())
				{
					return;
				}
				Child = Parent;
				bIsDirectory = true;
			}
		}

		// The first fault of a name list: a duplicate (ignoring case) or a name that is a file and a
		// folder at once. Fills the look-up tables on the way.
		const TCHAR* IndexNames(FIndex& Index)
		{
			for (int32 Position = 0; Position < Index.Entries.Num(); ++Position)
			{
				const FString& Name = Index.Entries[Position].Filename;
				if (Index.FileLookup.Contains(Name))
				{
					return ErrorDuplicateName;
				}
				Index.FileLookup.Add(Name, Position);
			}
			// The root goes in first, so it exists for a Pak without entries and each climb has a
			// known folder to end at.
			Index.Folders.Add(FString(), TArray<FChild>());
			for (const FEntry& Entry : Index.Entries)
			{
				// Keys ignore case, so "Maps/a" and "maps/b" land in one folder, listed with the
				// spelling that came first.
				if (!Index.Folders.Contains(ParentOf(Entry.Filename)))
				{
					AddToFolders(Index, Entry.Filename);
				}
				else
				{
					Index.Folders.FindChecked(ParentOf(Entry.Filename)).Add(FChild{LeafOf(Entry.Filename), false});
				}
			}
			// Runs once the folder table is complete, so "A" and "A/b" clash whichever of them is
			// listed first.
			for (const FEntry& Entry : Index.Entries)
			{
				if (Index.Folders.Contains(Entry.Filename))
				{
					return ErrorFileFolderClash;
				}
			}
			return nullptr;
		}
	}

	bool IsValidEntryName(const FString& Name)
	{
		const int32 Bytes = Utf8Bytes(Name);
		if (Bytes < 1 || Bytes > MaxTextBytes || HasControlOrLoneSurrogate(Name))
		{
			return false;
		}
		if (Name.Contains(TEXT("\\"), ESearchCase::CaseSensitive) || Name.Contains(TEXT(":"), ESearchCase::CaseSensitive))
		{
			return false;
		}
		TArray<FString> Parts;
		// Passing false keeps empty parts, which is how "/a", "a//b" and "a/" come to be refused
		// below.
		Name.ParseIntoArray(Parts, TEXT("/"), false);
		for (const FString& Part : Parts)
		{
			if (Part.IsEmpty() || Part.Equals(TEXT(".")) || Part.Equals(TEXT("..")))
			{
				return false;
			}
		}
		return true;
	}

	// Looser than the rule for entry names: "../../../Demo/" and "C:\Demo" both pass.
	bool IsValidMountPoint(const FString& MountPoint)
	{
		const int32 Bytes = Utf8Bytes(MountPoint);
		return Bytes >= 1 && Bytes <= MaxTextBytes && !HasControlOrLoneSurrogate(MountPoint);
	}

	// "..\Demo" becomes "../Demo/", and an empty string becomes "/".
	FString NormalizeMountPoint(const FString& MountPoint)
	{
		FString Result = MountPoint;
		Result.ReplaceCharInline(TEXT('\\'), TEXT('/'), ESearchCase::CaseSensitive);
		if (!Result.EndsWith(TEXT("/")))
		{
			Result += TEXT('/');
		}
		return Result;
	}

	bool Read(IFileHandle& Handle, int64 FileSize, FIndex& OutIndex, FString& OutError)
	{
		// Entries are added while reading, so after a failure OutIndex may be partly filled and
		// the caller has to discard it.
		OutIndex = FIndex();
		auto Fail = [&OutError](const TCHAR* Error) {
			OutError = Error;
			return false;
		};
		// Also keeps FileSize - HeaderSize from going negative, which the unsigned comparison of
		// the index size relies on.
		if (FileSize < HeaderSize)
		{
			return Fail(ErrorTooSmall);
		}
		uint8 Header[HeaderSize];
		if (!Handle.Seek(0) || !Handle.Read(Header, HeaderSize))
		{
			return Fail(ErrorRead);
		}
		if (std::memcmp(Header, Magic, sizeof(Magic)) != 0)
		{
			return Fail(ErrorMagic);
		}
		if (ReadU32(Header + 4) != Version)
		{
			return Fail(ErrorVersion);
		}
		const uint32 MountPointBytes = ReadU32(Header + 8);
		const uint32 EntryCount = ReadU32(Header + 12);
		const uint64 IndexSize = ReadU64(Header + 16);
		if (MountPointBytes < 1 || MountPointBytes > static_cast<uint32>(MaxTextBytes))
		{
			return Fail(ErrorMountPointLength);
		}
		// The upper limit lets IndexSize fit the int32 casts below, and the lower one keeps
		// IndexSize - MountPointBytes from wrapping round.
		if (IndexSize > static_cast<uint64>(MaxIndexSize) || IndexSize > static_cast<uint64>(FileSize - HeaderSize) ||
			IndexSize < MountPointBytes)
		{
			return Fail(ErrorIndexSize);
		}
		// Bounds the Reserve below by what the index can hold: with 90 bytes after the mount
		// point, 4 entries (84 bytes) pass and 5 (105 bytes) do not.
		if (EntryCount > MaxEntries || static_cast<uint64>(EntryCount) * MinEntryBytes > IndexSize - MountPointBytes)
		{
			return Fail(ErrorEntryCount);
		}

		TArray<uint8> IndexBytes;
		IndexBytes.SetNumUninitialized(static_cast<int32>(IndexSize));
		if (IndexSize > 0 && !Handle.Read(IndexBytes.GetData(), static_cast<int64>(IndexSize)))
		{
			return Fail(ErrorRead);
		}
		const uint8* Cursor = IndexBytes.GetData();
		const uint8* const End = Cursor + IndexBytes.Num();

		FString MountPoint;
		if (!DecodeText(Cursor, static_cast<int32>(MountPointBytes), MountPoint))
		{
			return Fail(ErrorMountPoint);
		}
		Cursor += MountPointBytes;
		OutIndex.MountPoint = NormalizeMountPoint(MountPoint);

		const uint64 DataStart = static_cast<uint64>(HeaderSize) + IndexSize;
		OutIndex.Entries.Reserve(static_cast<int32>(EntryCount));
		for (uint32 Position = 0; Position < EntryCount; ++Position)
		{
			if (End - Cursor < 4)
			{
				return Fail(ErrorIndexTruncated);
			}
			const uint32 NameBytes = ReadU32(Cursor);
			Cursor += 4;
			if (NameBytes < 1 || NameBytes > static_cast<uint32>(MaxTextBytes))
			{
				return Fail(ErrorNameLength);
			}
			// Covers the name and the two 8-byte numbers after it in one check, so the reads up to
			// the next entry stay inside the index.
			if (static_cast<uint64>(End - Cursor) < static_cast<uint64>(NameBytes) + 16)
			{
				return Fail(ErrorIndexTruncated);
			}
			FEntry Entry;
			if (!DecodeText(Cursor, static_cast<int32>(NameBytes), Entry.Filename) || !IsValidEntryName(Entry.Filename))
			{
				return Fail(ErrorName);
			}
			Cursor += NameBytes;
			const uint64 Offset = ReadU64(Cursor);
			const uint64 Size = ReadU64(Cursor + 8);
			Cursor += 16;
			// Written so that no sum can overflow: Offset <= FileSize and Size <= FileSize - Offset.
			if (Offset < DataStart || Offset > static_cast<uint64>(FileSize) || Size > static_cast<uint64>(FileSize) - Offset)
			{
				return Fail(ErrorEntryRange);
			}
			Entry.Offset = static_cast<int64>(Offset);
			Entry.Size = static_cast<int64>(Size);
			OutIndex.Entries.Add(MoveTemp(Entry));
		}
		// The entries must fill the index exactly.
		if (Cursor != End)
		{
			return Fail(ErrorIndexTrailing);
		}
		if (const TCHAR* Error = IndexNames(OutIndex))
		{
			return Fail(Error);
		}
		OutError.Empty();
		return true;
	}

	TArray<uint8> Write(const FString& MountPoint, TArrayView<const FSource> Files)
	{
		TArray<uint8> Index;
		const FTCHARToUTF8 MountUtf8(*MountPoint, MountPoint.Len());
		for (int32 Byte = 0; Byte < MountUtf8.Length(); ++Byte)
		{
			Index.Add(static_cast<uint8>(MountUtf8.Get()[Byte]));
		}
		// Offsets depend on the index size, which depends only on the names: size it first.
		int64 IndexSize = MountUtf8.Length();
		for (const FSource& File : Files)
		{
			// Must match what the loop below appends: a 4-byte length, the name, an 8-byte offset
			// and an 8-byte size. A difference would shift the stored offsets away from the data.
			IndexSize += 4 + Utf8Bytes(File.Filename) + 16;
		}
		// With mount point "../" and one file "a" the index takes 3 + 4 + 1 + 16 = 24 bytes, so
		// the data starts at 48.
		uint64 Offset = static_cast<uint64>(HeaderSize + IndexSize);
		for (const FSource& File : Files)
		{
			AppendText(Index, File.Filename);
			AppendU64(Index, Offset);
			AppendU64(Index, static_cast<uint64>(File.Data.Num()));
			Offset += static_cast<uint64>(File.Data.Num());
		}

		TArray<uint8> Out;
		for (uint8 Byte : Magic)
		{
			Out.Add(Byte);
		}
		AppendU32(Out, Version);
		AppendU32(Out, static_cast<uint32>(MountUtf8.Length()));
		AppendU32(Out, static_cast<uint32>(Files.Num()));
		AppendU64(Out, static_cast<uint64>(Index.Num()));
		Out.Append(Index);
		// The data follows in the order in which the offsets were handed out, with no gaps.
		for (const FSource& File : Files)
		{
			Out.Append(File.Data.GetData(), File.Data.Num());
		}
		return Out;
	}

	FString CheckNames(TArrayView<const FString> Names)
	{
		FIndex Index;
		for (const FString& Name : Names)
		{
			if (!IsValidEntryName(Name))
			{
				return ErrorName;
			}
			// Offset and size stay 0, as only names are judged here; IndexNames does not look at
			// them.
			Index.Entries.Add(FEntry{Name, 0, 0});
		}
		const TCHAR* Error = IndexNames(Index);
		return Error != nullptr ? FString(Error) : FString();
	}
}
