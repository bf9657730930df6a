#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/GenericPlatformFile.h"

class FArchive;

enum EFileWrite
{
	FILEWRITE_None = 0x00,
	FILEWRITE_NoFail = 0x01,
	// Fail when the file exists. The file is created atomically, so it serves as a lock.
	FILEWRITE_NoReplaceExisting = 0x02,
	FILEWRITE_EvenIfReadOnly = 0x04,
	FILEWRITE_Append = 0x08,
	FILEWRITE_AllowRead = 0x10,
	FILEWRITE_Silent = 0x20,
};

enum EFileRead
{
	FILEREAD_None = 0x00,
	FILEREAD_NoFail = 0x01,
	FILEREAD_Silent = 0x02,
	FILEREAD_AllowWrite = 0x04,
};

enum ECopyResult
{
	COPY_OK = 0,
	COPY_Fail = 1,
	COPY_Canceled = 2,
};

// File operations of the engine, through the current platform file chain. Thread-safe.
class CORE_API IFileManager
{
public:
	static IFileManager& Get();

	virtual ~IFileManager() = default;

	// A reader or writer archive, or null when the file cannot be opened. The caller deletes it.
	virtual FArchive* CreateFileReader(const TCHAR* Filename, uint32 ReadFlags = FILEREAD_None) = 0;
	virtual FArchive* CreateFileWriter(const TCHAR* Filename, uint32 WriteFlags = FILEWRITE_None) = 0;

	// A missing file is a success unless RequireExists; a read-only file needs EvenReadOnly.
	virtual bool Delete(const TCHAR* Filename, bool RequireExists = false, bool EvenReadOnly = false, bool Quiet = false) = 0;
	virtual bool IsReadOnly(const TCHAR* Filename) = 0;
	// Creates the target's folder as needed. With Replace an existing target is replaced in one step
	// (a read-only one only with EvenIfReadOnly); without it an existing target fails the move.
	virtual bool Move(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false,
		bool Attributes = false, bool bDoNotRetryOrError = false) = 0;
	virtual uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false,
		bool Attributes = false) = 0;

	virtual bool FileExists(const TCHAR* Filename) = 0;
	virtual bool DirectoryExists(const TCHAR* InDirectory) = 0;
	virtual bool MakeDirectory(const TCHAR* Path, bool Tree = false) = 0;
	virtual bool DeleteDirectory(const TCHAR* Path, bool RequireExists = false, bool Tree = false) = 0;

	// -1 when the file is missing.
	virtual int64 FileSize(const TCHAR* Filename) = 0;
	virtual FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) = 0;
	// Last modification (UTC); FDateTime::MinValue() when missing.
	virtual FDateTime GetTimeStamp(const TCHAR* Filename) = 0;
	virtual bool SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) = 0;
	// The on-disk spelling of an existing path, found ignoring ASCII case.
	virtual FString GetFilenameOnDisk(const TCHAR* Filename) = 0;

	// Names (not paths) of the entries in the folder of Filename whose names match its last part, a
	// pattern with "*" and "?" (ignoring ASCII case). Appends to FileNames.
	virtual void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories) = 0;
	// Names of the files in Directory with the extension (".ext" or "ext"; empty for all). Appends to FoundFiles.
	virtual void FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension) = 0;
	// Full paths of matching entries below StartDirectory, folders first visited in name order.
	virtual void FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename,
		bool Files, bool Directories, bool bClearFileNames = true) = 0;

	virtual bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) = 0;
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) = 0;
	// One level, each entry with its stat data as GetStatData gives it.
	virtual bool IterateDirectoryStat(const TCHAR* Directory, IPlatformFile::FDirectoryStatVisitor& Visitor) = 0;
};
