/*
 * Implements the file manager interface on top of the platform file layers and supplies the two
 * archives that turn an open platform handle into an FArchive stream. The create methods return
 * such an archive as a plain FArchive pointer, which the caller deletes. Each archive owns its
 * handle and keeps its own position beside a byte buffer, so that position and the handle's can
 * differ while the buffer is in use.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "HAL/FileManager.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"

// The file manager over the platform file chain, and its file archives.
class CORE_API FFileManagerGeneric : public IFileManager
{
public:
	FArchive* CreateFileReader(const TCHAR* Filename, uint32 ReadFlags = FILEREAD_None) override;
	FArchive* CreateFileWriter(const TCHAR* Filename, uint32 WriteFlags = FILEWRITE_None) override;
	bool Delete(const TCHAR* Filename, bool RequireExists = false, bool EvenReadOnly = false, bool Quiet = false) override;
	bool IsReadOnly(const TCHAR* Filename) override;
	bool Move(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false,
		bool Attributes = false, bool bDoNotRetryOrError = false) override;
	// Returns a number rather than a bool: COPY_OK is 0, so a plain truth test on the result reads
	// the opposite way from one on Move.
	uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false,
		bool Attributes = false) override;
	bool FileExists(const TCHAR* Filename) override;
	bool DirectoryExists(const TCHAR* InDirectory) override;
	bool MakeDirectory(const TCHAR* Path, bool Tree = false) override;
	bool DeleteDirectory(const TCHAR* Path, bool RequireExists = false, bool Tree = false) override;
	int64 FileSize(const TCHAR* Filename) override;
	FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override;
	FDateTime GetTimeStamp(const TCHAR* Filename) override;
	bool SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) override;
	FString GetFilenameOnDisk(const TCHAR* Filename) override;
	void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories) override;
	void FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension) override;
	// Clears FileNames first by default, unlike both FindFiles overloads, which append; pass false
	// to gather several searches into one array.
	void FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename,
		bool Files, bool Directories, bool bClearFileNames = true) override;
	bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) override;
	// Both overloads are declared here because overriding just one would hide the other from calls
	// made through this class.
	bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) override;
	bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) override;
	bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) override;
	bool IterateDirectoryStat(const TCHAR* Directory, IPlatformFile::FDirectoryStatVisitor& Visitor) override;

	// "*" matches any run of characters, "?" one; ASCII case is ignored.
	static bool MatchesWildcard(const FString& Name, const FString& Pattern);
};

// Reads a whole file through a platform file handle, buffered. Reading past the end or seeking
// outside the file sets the error state and yields zero bytes.
class CORE_API FArchiveFileReaderGeneric : public FArchive
{
public:
	// Takes ownership of InHandle. InSize becomes the answer of TotalSize, so the reader does not
	// ask the handle again there.
	FArchiveFileReaderGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InSize);
	~FArchiveFileReaderGeneric() override;

	void Serialize(void* Data, int64 Length) override;
	int64 Tell() override { return Pos; }
	int64 TotalSize() override { return Size; }
	void Seek(int64 InPos) override;
	bool Close() override;
	FString GetArchiveName() const override { return Filename; }

private:
	TUniquePtr<IFileHandle> Handle;
	FString Filename;
	int64 Size = 0;
	int64 Pos = 0;
	TArray<uint8> Buffer;
	int64 BufferBase = 0;
};

// Writes through a platform file handle, buffered. A failed write sets the error state; Close
// reports it.
class CORE_API FArchiveFileWriterGeneric : public FArchive
{
public:
	// Takes ownership of InHandle. InPos lets the position start beyond zero, as when appending to
	// a file that already has content.
	FArchiveFileWriterGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InPos);
	~FArchiveFileWriterGeneric() override;

	void Serialize(void* Data, int64 Length) override;
	int64 Tell() override { return Pos; }
	// Bytes still waiting in Buffer are not yet in the file, so the handle's size alone can be too
	// small.
	int64 TotalSize() override;
	void Seek(int64 InPos) override;
	// Has no result, so a failure shows only in the error state or later from Close.
	void Flush() override;
	// Call this before deleting the archive when the outcome matters, since a destructor cannot
	// return one.
	bool Close() override;
	FString GetArchiveName() const override { return Filename; }

private:
	bool FlushBuffer();

	TUniquePtr<IFileHandle> Handle;
	FString Filename;
	int64 Pos = 0;
	TArray<uint8> Buffer;
};
