#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "HAL/GenericPlatformFile.h"

// The reader and writer of the Pak container (the layout is described in IPlatformFilePak.h).
// Every refusal of the reader has one text below; the reader stops at the first fault.
namespace PakIndex
{
	inline constexpr uint8 Magic[4] = {'F', 'P', 'A', 'K'};
	inline constexpr uint32 Version = 1;
	inline constexpr int64 HeaderSize = 24;
	inline constexpr int32 MaxTextBytes = 1024;
	inline constexpr uint32 MaxEntries = 1048576;
	inline constexpr int64 MaxIndexSize = 64 * 1024 * 1024;
	// Name length (4), offset (8) and size (8) plus at least one byte of name.
	inline constexpr int64 MinEntryBytes = 21;

	inline constexpr const TCHAR* ErrorTooSmall = TEXT("Pak file is smaller than its header");
	inline constexpr const TCHAR* ErrorMagic = TEXT("Pak file does not start with the Pak magic");
	inline constexpr const TCHAR* ErrorVersion = TEXT("Pak file version is not supported");
	inline constexpr const TCHAR* ErrorMountPointLength = TEXT("Pak mount point length is out of range");
	inline constexpr const TCHAR* ErrorIndexSize = TEXT("Pak index size is out of range or beyond the end of the file");
	inline constexpr const TCHAR* ErrorEntryCount = TEXT("Pak entry count is larger than the index can hold");
	inline constexpr const TCHAR* ErrorMountPoint = TEXT("Pak mount point is not valid text");
	inline constexpr const TCHAR* ErrorIndexTruncated = TEXT("Pak index ends inside an entry");
	inline constexpr const TCHAR* ErrorNameLength = TEXT("Pak entry name length is out of range");
	inline constexpr const TCHAR* ErrorName = TEXT("Pak entry name is not a valid relative path");
	inline constexpr const TCHAR* ErrorDuplicateName = TEXT("Pak entry name is listed twice (names ignore case)");
	inline constexpr const TCHAR* ErrorFileFolderClash = TEXT("Pak entry name is both a file and a folder");
	inline constexpr const TCHAR* ErrorEntryRange = TEXT("Pak entry data lies outside the data area");
	inline constexpr const TCHAR* ErrorIndexTrailing = TEXT("Pak index has bytes after its last entry");
	inline constexpr const TCHAR* ErrorRead = TEXT("Pak file could not be read");

	struct FEntry
	{
		FString Filename; // relative to the mount point, "/" separated, case as written
		int64 Offset = 0; // from the start of the file
		int64 Size = 0;
	};

	// One child of a folder inside the Pak.
	struct FChild
	{
		FString Name;
		bool bIsDirectory = false;
	};

	struct FIndex
	{
		FString MountPoint; // as written, "\" turned into "/", ending in "/"
		TArray<FEntry> Entries;
		// Relative file name -> entry position; FString keys compare ignoring ASCII case.
		TMap<FString, int32> FileLookup;
		// Relative folder ("" for the mount point itself, no trailing "/") -> its children.
		TMap<FString, TArray<FChild>> Folders;
	};

	// True when Name may stand in a Pak: valid UTF-16 text of 1..MaxTextBytes UTF-8 bytes, relative,
	// "/" separated, no empty, "." or ".." component, no "\", ":" or control character.
	bool IsValidEntryName(const FString& Name);
	// True when MountPoint may stand in a Pak: 1..MaxTextBytes UTF-8 bytes, no control character.
	bool IsValidMountPoint(const FString& MountPoint);
	// "\" becomes "/" and a trailing "/" is added.
	FString NormalizeMountPoint(const FString& MountPoint);

	// Reads and checks the whole index of an open Pak file of FileSize bytes.
	bool Read(IFileHandle& Handle, int64 FileSize, FIndex& OutIndex, FString& OutError);

	// Builds the bytes of a Pak. The caller has checked the mount point and the names (unique
	// ignoring case, no file-folder clash).
	struct FSource
	{
		FString Filename;
		TArrayView<const uint8> Data;
	};
	TArray<uint8> Write(const FString& MountPoint, TArrayView<const FSource> Files);

	// The first fault of a file list as the reader would report it, or empty.
	FString CheckNames(TArrayView<const FString> Names);
}

#include "IPlatformFilePak.h"

struct FPakFile::FImpl
{
	PakIndex::FIndex Index;
};
