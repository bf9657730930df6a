#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/DateTime.h"
#include "Templates/Function.h"

// The layered platform file. The physical layer (FPhysicalPlatformFile) sits at the bottom; other
// layers (a Pak layer, a test layer that fails chosen operations) wrap a lower level and forward
// what they do not handle. FPlatformFileManager holds the topmost layer.
//
// Semantics follow Windows where modules depend on them:
// - MoveFile never replaces an existing target; MoveFileReplace does, atomically.
// - DeleteFile refuses a read-only file (as DeleteFileW does); CopyFile replaces even a read-only
//   target.
// - Open files: this layer does not emulate Windows sharing modes. A file that is open may be
//   replaced or deleted; an open handle keeps the content it opened. Callers that need exclusion
//   (import locks) use OpenWriteNoReplace, which creates the file atomically or fails.

// An open file. Positions and sizes are in bytes.
class CORE_API IFileHandle
{
public:
	virtual ~IFileHandle() = default;

	virtual int64 Tell() = 0;
	virtual bool Seek(int64 NewPosition) = 0;
	virtual bool SeekFromEnd(int64 NewPositionRelativeToEnd = 0) = 0;
	virtual bool Read(uint8* Destination, int64 BytesToRead) = 0;
	virtual bool Write(const uint8* Source, int64 BytesToWrite) = 0;
	// bFullFlush also forces the bytes to the storage device.
	virtual bool Flush(const bool bFullFlush = false) = 0;
	virtual bool Truncate(int64 NewSize) = 0;
	virtual int64 Size() = 0;
};

// What the file system knows about one entry (times in UTC; MinValue when unknown).
struct FFileStatData
{
	FDateTime CreationTime = FDateTime::MinValue();
	FDateTime AccessTime = FDateTime::MinValue();
	FDateTime ModificationTime = FDateTime::MinValue();
	int64 FileSize = -1;
	bool bIsDirectory = false;
	bool bIsReadOnly = false;
	bool bIsValid = false;
};

class CORE_API IPlatformFile
{
public:
	// Receives each entry of a folder: its full path and whether it is a folder. Returning false stops
	// the walk.
	class FDirectoryVisitor
	{
	public:
		virtual ~FDirectoryVisitor() = default;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) = 0;
	};
	class FDirectoryStatVisitor
	{
	public:
		virtual ~FDirectoryStatVisitor() = default;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, const FFileStatData& StatData) = 0;
	};
	using FDirectoryVisitorFunc = TFunction<bool(const TCHAR*, bool)>;

	virtual ~IPlatformFile() = default;

	// ---- Layering ----
	virtual bool Initialize(IPlatformFile* Inner, const TCHAR* CmdLine) = 0;
	virtual IPlatformFile* GetLowerLevel() = 0;
	virtual void SetLowerLevel(IPlatformFile* NewLowerLevel) = 0;
	virtual const TCHAR* GetName() const = 0;

	// ---- Files ----
	virtual bool FileExists(const TCHAR* Filename) = 0;
	// -1 when the file is missing or a folder.
	virtual int64 FileSize(const TCHAR* Filename) = 0;
	virtual bool DeleteFile(const TCHAR* Filename) = 0;
	virtual bool IsReadOnly(const TCHAR* Filename) = 0;
	virtual bool MoveFile(const TCHAR* To, const TCHAR* From) = 0;
	virtual bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) = 0;
	// Last modification (UTC); FDateTime::MinValue() when missing.
	virtual FDateTime GetTimeStamp(const TCHAR* Filename) = 0;
	virtual bool SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) = 0;
	virtual FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) = 0;
	virtual IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite = false) = 0;
	virtual IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend = false, bool bAllowRead = false) = 0;

	// ---- Folders ----
	virtual bool DirectoryExists(const TCHAR* Directory) = 0;
	virtual bool CreateDirectory(const TCHAR* Directory) = 0;
	virtual bool DeleteDirectory(const TCHAR* Directory) = 0;
	// One level; entries arrive as Directory/Name.
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor) = 0;

	// ---- Forwarded by default (a layer overrides what it changes) ----

	// Replaces an existing target in one step (never a moment without the target).
	virtual bool MoveFileReplace(const TCHAR* To, const TCHAR* From);
	// Creates the file for writing only when it does not exist yet, atomically.
	virtual IFileHandle* OpenWriteNoReplace(const TCHAR* Filename, bool bAllowRead = false);
	// The spelling of an existing path on disk, found ignoring ASCII case component by component;
	// the path as given when nothing matches.
	virtual FString GetFilenameOnDisk(const TCHAR* Filename);

	// ---- Built on the above ----
	bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitorFunc Visitor);
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor);
	bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitorFunc Visitor);
	virtual bool DeleteDirectoryRecursively(const TCHAR* Directory);
	// Replaces an existing target, also a read-only one.
	virtual bool CopyFile(const TCHAR* To, const TCHAR* From);
	virtual bool CreateDirectoryTree(const TCHAR* Directory);
	// Files directly in Directory whose names end with FileExtension (".ext" or "ext"; empty for all).
	virtual void FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension);
	virtual void FindFilesRecursively(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension);
};
