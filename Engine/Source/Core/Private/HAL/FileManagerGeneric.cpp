/*
 * Routes file operations to the platform file layer that is current at the time of the call. On
 * top of it come policies such as creating parent folders before a write, move or copy, clearing
 * read-only flags and matching wildcards. The reader and writer archives made here own their
 * handle and pass small transfers through a 64 KiB buffer. A failed transfer sets the archive's
 * error flag, which stays set and decides what Close returns.
 */
#include "HAL/FileManagerGeneric.h"

#include "HAL/PlatformFileManager.h"
#include "HAL/UnrealMemory.h"
#include "Misc/Char.h"
#include "Misc/Paths.h"

#include <cstring>

namespace
{
	constexpr int64 ArchiveBufferSize = 64 * 1024;

	IPlatformFile& PlatformFile()
	{
		return FPlatformFileManager::Get().GetPlatformFile();
	}

	// Matches a whole name without regard to case; "?" takes one character and "*" a run of them,
	// which may be empty.
	bool MatchFrom(const TCHAR* Name, const TCHAR* Pattern)
	{
		// Greedy match with one back-tracking point: the last "*" seen.
		const TCHAR* StarPattern = nullptr;
		const TCHAR* StarName = nullptr;
		while (*Name)
		{
			if (*Pattern == TEXT('*'))
			{
				StarPattern = ++Pattern;
				StarName = Name;
				continue;
			}
			if (*Pattern && (*Pattern == TEXT('?') || FChar::ToLower(*Pattern) == FChar::ToLower(*Name)))
			{
				++Pattern;
				++Name;
				continue;
			}
			if (StarPattern == nullptr)
			{
				return false;
			}
			// The star swallows one more character and matching restarts behind it. With "*bc" on
			// "abcbc" the first "bc" leaves text over, so retries move on until the last "bc" ends
			// the name.
			Pattern = StarPattern;
			Name = ++StarName;
		}
		// Trailing stars may match nothing, so "ab**" still accepts "ab".
		while (*Pattern == TEXT('*'))
		{
			++Pattern;
		}
		return *Pattern == 0;
	}
}

// ---- IFileManager ----

IFileManager& IFileManager::Get()
{
	static FFileManagerGeneric Manager;
	return Manager;
}

bool FFileManagerGeneric::MatchesWildcard(const FString& Name, const FString& Pattern)
{
	return MatchFrom(*Name, *Pattern);
}

FArchive* FFileManagerGeneric::CreateFileReader(const TCHAR* Filename, uint32 ReadFlags)
{
	IFileHandle* Handle = PlatformFile().OpenRead(Filename, (ReadFlags & FILEREAD_AllowWrite) != 0);
	if (Handle == nullptr)
	{
		return nullptr;
	}
	// The size is taken once here; the reader refuses to go past it even if the file grows later.
	return new FArchiveFileReaderGeneric(Handle, Filename, Handle->Size());
}

FArchive* FFileManagerGeneric::CreateFileWriter(const TCHAR* Filename, uint32 WriteFlags)
{
	IPlatformFile& Platform = PlatformFile();
	// The result is not checked: a bare file name has no folder part and gives false, and a real
	// failure shows when the open fails.
	MakeDirectory(*FPaths::GetPath(FString(Filename)), true);
	if ((WriteFlags & FILEWRITE_EvenIfReadOnly) != 0 && Platform.IsReadOnly(Filename))
	{
		Platform.SetReadOnly(Filename, false);
	}

	const bool bAllowRead = (WriteFlags & FILEWRITE_AllowRead) != 0;
	// No-replace takes precedence, and the append flag is then ignored.
	IFileHandle* Handle = (WriteFlags & FILEWRITE_NoReplaceExisting) != 0
		? Platform.OpenWriteNoReplace(Filename, bAllowRead)
		: Platform.OpenWrite(Filename, (WriteFlags & FILEWRITE_Append) != 0, bAllowRead);
	if (Handle == nullptr)
	{
		return nullptr;
	}
	// Tell gives the true start position, which is not zero when appending to a file that has
	// content.
	return new FArchiveFileWriterGeneric(Handle, Filename, Handle->Tell());
}

bool FFileManagerGeneric::Delete(const TCHAR* Filename, bool RequireExists, bool EvenReadOnly, bool Quiet)
{
	(void)Quiet; // failures are returned, never logged here
	IPlatformFile& Platform = PlatformFile();
	// A missing file counts as success unless RequireExists is set.
	if (!Platform.FileExists(Filename))
	{
		return !RequireExists;
	}
	if (Platform.IsReadOnly(Filename))
	{
		if (!EvenReadOnly)
		{
			return false;
		}
		// The physical layer refuses to delete a read-only file, so the flag has to go first.
		Platform.SetReadOnly(Filename, false);
	}
	return Platform.DeleteFile(Filename);
}

bool FFileManagerGeneric::IsReadOnly(const TCHAR* Filename)
{
	return PlatformFile().IsReadOnly(Filename);
}

bool FFileManagerGeneric::Move(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes,
	bool bDoNotRetryOrError)
{
	(void)Attributes;
	(void)bDoNotRetryOrError;
	IPlatformFile& Platform = PlatformFile();
	if (!Platform.FileExists(Src) && !Platform.DirectoryExists(Src))
	{
		return false;
	}
	MakeDirectory(*FPaths::GetPath(FString(Dest)), true);
	if (!Replace)
	{
		// No existence check is made here; the platform's MoveFile itself refuses a target that is
		// taken.
		return Platform.MoveFile(Dest, Src);
	}
	if (Platform.IsReadOnly(Dest))
	{
		if (!EvenIfReadOnly)
		{
			return false;
		}
		Platform.SetReadOnly(Dest, false);
	}
	return Platform.MoveFileReplace(Dest, Src);
}

uint32 FFileManagerGeneric::Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes)
{
	(void)Attributes;
	IPlatformFile& Platform = PlatformFile();
	if (!Replace && Platform.FileExists(Dest))
	{
		return COPY_Fail;
	}
	if (EvenIfReadOnly && Platform.IsReadOnly(Dest))
	{
		Platform.SetReadOnly(Dest, false);
	}
	MakeDirectory(*FPaths::GetPath(FString(Dest)), true);
	return Platform.CopyFile(Dest, Src) ? COPY_OK : COPY_Fail;
}

bool FFileManagerGeneric::FileExists(const TCHAR* Filename)
{
	return PlatformFile().FileExists(Filename);
}

bool FFileManagerGeneric::DirectoryExists(const TCHAR* InDirectory)
{
	return PlatformFile().DirectoryExists(InDirectory);
}

bool FFileManagerGeneric::MakeDirectory(const TCHAR* Path, bool Tree)
{
	if (Path == nullptr || *Path == 0)
	{
		return false;
	}
	return Tree ? PlatformFile().CreateDirectoryTree(Path) : PlatformFile().CreateDirectory(Path);
}

bool FFileManagerGeneric::DeleteDirectory(const TCHAR* Path, bool RequireExists, bool Tree)
{
	IPlatformFile& Platform = PlatformFile();
	if (!Platform.DirectoryExists(Path))
	{
		return !RequireExists;
	}
	return Tree ? Platform.DeleteDirectoryRecursively(Path) : Platform.DeleteDirectory(Path);
}

int64 FFileManagerGeneric::FileSize(const TCHAR* Filename)
{
	return PlatformFile().FileSize(Filename);
}

FFileStatData FFileManagerGeneric::GetStatData(const TCHAR* FilenameOrDirectory)
{
	return PlatformFile().GetStatData(FilenameOrDirectory);
}

FDateTime FFileManagerGeneric::GetTimeStamp(const TCHAR* Filename)
{
	return PlatformFile().GetTimeStamp(Filename);
}

bool FFileManagerGeneric::SetTimeStamp(const TCHAR* Filename, FDateTime DateTime)
{
	return PlatformFile().SetTimeStamp(Filename, DateTime);
}

FString FFileManagerGeneric::GetFilenameOnDisk(const TCHAR* Filename)
{
	return PlatformFile().GetFilenameOnDisk(Filename);
}

void FFileManagerGeneric::FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories)
{
	const FString Search(Filename);
	FString Directory = FPaths::GetPath(Search);
	FString Pattern = FPaths::GetCleanFilename(Search);
	if (Pattern.IsEmpty())
	{
		Pattern = TEXT("*");
	}
	// A search directly under the root can leave the folder part empty; without this it would list
	// "." instead.
	if (Directory.IsEmpty() && Search.StartsWith(TEXT("/")))
	{
		Directory = TEXT("/");
	}
	PlatformFile().IterateDirectory(Directory.IsEmpty() ? TEXT(".") : *Directory, [&](const TCHAR* Entry, bool bIsDirectory) {
		if ((bIsDirectory ? Directories : Files))
		{
			const FString Name = FPaths::GetCleanFilename(FString(Entry));
			if (MatchesWildcard(Name, Pattern))
			{
				FileNames.Add(Name);
			}
		}
		return true;
	});
}

// Both "txt" and ".txt" become the pattern "*.txt", and a null or empty extension becomes "*".
// Folders are left out.
void FFileManagerGeneric::FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension)
{
	FString Extension(FileExtension ? FileExtension : TEXT(""));
	if (Extension.StartsWith(TEXT(".")))
	{
		Extension.RightChopInline(1, false);
	}
	FString Folder(Directory ? Directory : TEXT(""));
	FPaths::NormalizeDirectoryName(Folder);
	FindFiles(FoundFiles, *FPaths::Combine(Folder, Extension.IsEmpty() ? FString(TEXT("*")) : FString(TEXT("*.")) + Extension), true, false);
}

// Adds entry paths as the visitor receives them, while the pattern is tested on the last name part
// alone. Folders that do not match are still entered.
void FFileManagerGeneric::FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename,
	bool Files, bool Directories, bool bClearFileNames)
{
	if (bClearFileNames)
	{
		FileNames.Reset();
	}
	const FString Pattern(Filename);
	PlatformFile().IterateDirectoryRecursively(StartDirectory, [&](const TCHAR* Entry, bool bIsDirectory) {
		if ((bIsDirectory ? Directories : Files) && MatchesWildcard(FPaths::GetCleanFilename(FString(Entry)), Pattern))
		{
			FileNames.Add(FString(Entry));
		}
		return true;
	});
}

bool FFileManagerGeneric::IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor)
{
	return PlatformFile().IterateDirectory(Directory, Visitor);
}

bool FFileManagerGeneric::IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor)
{
	return PlatformFile().IterateDirectory(Directory, MoveTemp(Visitor));
}

bool FFileManagerGeneric::IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor)
{
	return PlatformFile().IterateDirectoryRecursively(Directory, Visitor);
}

bool FFileManagerGeneric::IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor)
{
	return PlatformFile().IterateDirectoryRecursively(Directory, MoveTemp(Visitor));
}

bool FFileManagerGeneric::IterateDirectoryStat(const TCHAR* Directory, IPlatformFile::FDirectoryStatVisitor& Visitor)
{
	return PlatformFile().IterateDirectoryStat(Directory, Visitor);
}

// ---- Reader ----

FArchiveFileReaderGeneric::FArchiveFileReaderGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InSize)
	: Handle(InHandle)
	, Filename(InFilename)
	, Size(InSize)
{
	ArIsLoading = true;
	ArIsPersistent = true;
	// A negative size means the handle could not report one; the reader then behaves as an empty
	// file that has already failed.
	if (Size < 0)
	{
		Size = 0;
		ArIsError = true;
	}
}

FArchiveFileReaderGeneric::~FArchiveFileReaderGeneric()
{
	Close();
}

// A request past the end is refused as a whole: the output is zeroed, the error flag is set and
// Pos stays put. Zeroing keeps callers from working on uninitialized memory.
void FArchiveFileReaderGeneric::Serialize(void* Data, int64 Length)
{
	if (Length < 0 || !Handle || Pos + Length > Size)
	{
		if (Length > 0)
		{
			FMemory::Memzero(Data, static_cast<SIZE_T>(Length));
		}
		ArIsError = true;
		return;
	}

	uint8* Out = static_cast<uint8*>(Data);
	while (Length > 0)
	{
		// Buffer holds the file's bytes from BufferBase on. An empty buffer makes this false, so
		// the first read has to fetch.
		const bool bInBuffer = Pos >= BufferBase && Pos < BufferBase + Buffer.Num();
		if (!bInBuffer && Length >= ArchiveBufferSize)
		{
			// A large read goes straight into the caller's memory; the buffer serves small ones.
			if (!Handle->Seek(Pos) || !Handle->Read(Out, Length))
			{
				FMemory::Memzero(Out, static_cast<SIZE_T>(Length));
				ArIsError = true;
				return;
			}
			Pos += Length;
			return;
		}
		if (!bInBuffer)
		{
			// The chunk stops at the end of the file, because a handle's Read fails when it cannot
			// deliver the full count. With 100000 bytes and Pos at 65536, 34464 bytes are loaded.
			const int64 Chunk = Size - Pos < ArchiveBufferSize ? Size - Pos : ArchiveBufferSize;
			Buffer.SetNumUninitialized(static_cast<int32>(Chunk));
			BufferBase = Pos;
			if (!Handle->Seek(Pos) || !Handle->Read(Buffer.GetData(), Chunk))
			{
				// Emptied so that a later read does not take the failed chunk for file data.
				Buffer.Reset();
				FMemory::Memzero(Out, static_cast<SIZE_T>(Length));
				ArIsError = true;
				return;
			}
		}
		const int64 Offset = Pos - BufferBase;
		const int64 Available = Buffer.Num() - Offset;
		// A read that crosses the buffer's end takes what is there; the next pass refills the
		// buffer or reads the rest directly.
		const int64 Take = Length < Available ? Length : Available;
		std::memcpy(Out, Buffer.GetData() + Offset, static_cast<size_t>(Take));
		Out += Take;
		Pos += Take;
		Length -= Take;
	}
}

// Moves only Pos, as the handle is positioned when data is next fetched. Seeking to exactly Size
// is allowed.
void FArchiveFileReaderGeneric::Seek(int64 InPos)
{
	if (InPos < 0 || InPos > Size)
	{
		ArIsError = true;
		return;
	}
	Pos = InPos;
}

// Serialize needs the handle, so after this even buffered bytes are no longer served. The
// destructor's repeat call finds nothing left to release.
bool FArchiveFileReaderGeneric::Close()
{
	Handle.Reset();
	return !ArIsError;
}

// ---- Writer ----

FArchiveFileWriterGeneric::FArchiveFileWriterGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InPos)
	: Handle(InHandle)
	, Filename(InFilename)
	, Pos(InPos < 0 ? 0 : InPos)
{
	ArIsSaving = true;
	ArIsPersistent = true;
}

FArchiveFileWriterGeneric::~FArchiveFileWriterGeneric()
{
	Close();
}

// Empties the buffer whether or not the write works, so failed bytes are not retried and the error
// flag alone records the loss.
bool FArchiveFileWriterGeneric::FlushBuffer()
{
	if (Buffer.Num() == 0)
	{
		return true;
	}
	const bool bOk = Handle && Handle->Write(Buffer.GetData(), Buffer.Num());
	Buffer.Reset();
	if (!bOk)
	{
		ArIsError = true;
	}
	return bOk;
}

void FArchiveFileWriterGeneric::Serialize(void* Data, int64 Length)
{
	if (Length <= 0)
	{
		if (Length < 0)
		{
			ArIsError = true;
		}
		return;
	}
	if (!Handle)
	{
		ArIsError = true;
		return;
	}
	const uint8* In = static_cast<const uint8*>(Data);
	// The buffer goes out first to keep bytes in file order. With 60000 buffered and 10000 new,
	// the sum exceeds 65536, so the 60000 are written and the 10000 start a fresh buffer. A block
	// of 65536 or more skips the buffer.
	if (Buffer.Num() + Length > ArchiveBufferSize)
	{
		FlushBuffer();
		if (Length >= ArchiveBufferSize)
		{
			if (!Handle->Write(In, Length))
			{
				ArIsError = true;
			}
			Pos += Length;
			return;
		}
	}
	Buffer.Append(In, static_cast<int32>(Length));
	Pos += Length;
}

int64 FArchiveFileWriterGeneric::TotalSize()
{
	// Buffered bytes must reach the handle before its size can include them.
	FlushBuffer();
	return Handle ? Handle->Size() : static_cast<int64>(INDEX_NONE);
}

void FArchiveFileWriterGeneric::Seek(int64 InPos)
{
	// Buffered bytes belong at the old position, so they must go out before the handle moves.
	FlushBuffer();
	if (!Handle || !Handle->Seek(InPos))
	{
		ArIsError = true;
		return;
	}
	Pos = InPos;
}

void FArchiveFileWriterGeneric::Flush()
{
	if (FlushBuffer() && Handle && !Handle->Flush())
	{
		ArIsError = true;
	}
}

// Code that must know whether the last bytes were written has to call this itself, since the
// destructor drops the result. A second call finds no handle and only repeats the outcome.
bool FArchiveFileWriterGeneric::Close()
{
	if (Handle)
	{
		Flush();
		Handle.Reset();
	}
	return !ArIsError;
}
