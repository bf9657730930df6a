/*
 * Serves files stored inside mounted Paks as if they lay on disk, and passes other requests to the
 * platform file below. Initialize supplies that lower layer and has to succeed before Paks are
 * mounted or files queried. Paths are first brought to one spelling by FullPath; FindInPaks and
 * IsPakDirectory then scan the mount list, which Mount keeps in priority order so that the first
 * hit wins. A hit is handed back as copied values, from which OpenRead builds a handle onto a
 * window of the Pak. PakListLock guards the list: Mount and Unmount take it for writing, the
 * look-ups for reading.
 */
#include "IPlatformFilePak.h"

#include "PakIndex.h"

#include "HAL/PlatformFile.h"
#include "Logging/LogMacros.h"
#include "Misc/Paths.h"
#include "Misc/ScopeRWLock.h"

#include <atomic>

DEFINE_LOG_CATEGORY_STATIC(LogPakPlatformFile, Log, All);

namespace
{
	// Both switches are process-wide and stay set until stored as false again, so a test that
	// turns one on has to turn it off.
	std::atomic<bool> GCreateFails{false};
	std::atomic<bool> GInitializeFails{false};

	// The one spelling used for comparisons: full, "/" separated, no "." or ".." components, no
	// doubled "/", no trailing "/" (except for a root).
	FString FullPath(const TCHAR* Path)
	{
		// A null path is treated as an empty one. As an example of the steps below,
		// "C:/Game//Content/" is folded to "C:/Game/Content/" and then loses its last "/".
		FString Result = FPlatformFile::ToSystemPath(FString(Path != nullptr ? Path : TEXT("")));
		FString Folded;
		Folded.Reserve(Result.Len());
		for (int32 Index = 0; Index < Result.Len(); ++Index)
		{
			// Keep a leading "//" (a share); fold every later run of "/".
			if (Index > 1 && Result[Index] == TEXT('/') && Folded.EndsWith(TEXT("/")))
			{
				continue;
			}
			Folded += Result[Index];
		}
		FPaths::CollapseRelativeDirectories(Folded);
		// The length test leaves a lone "/" in place, so the root does not become an empty string.
		while (Folded.Len() > 1 && Folded.EndsWith(TEXT("/")))
		{
			Folded.LeftChopInline(1, false);
		}
		return Folded;
	}

	// Prefix tests need the closing "/": without it "C:/Game/Content" would also match
	// "C:/Game/ContentExtra/A.uasset".
	FString WithSlash(const FString& Directory)
	{
		return Directory.EndsWith(TEXT("/")) ? Directory : Directory + TEXT("/");
	}

	// A read-only view of one file's bytes inside a Pak.
	class FPakEntryHandle : public IFileHandle
	{
	public:
		// Takes ownership of InPakHandle, which is closed with this object. InOffset counts from
		// the start of the Pak file, while Position counts from the start of the entry.
		FPakEntryHandle(IFileHandle* InPakHandle, int64 InOffset, int64 InSize)
			: PakHandle(InPakHandle), Offset(InOffset), EntrySize(InSize)
		{
		}

		int64 Tell() override { return Position; }
		bool Seek(int64 NewPosition) override
		{
			// Position stays within 0..EntrySize. The end itself is allowed, and there a read of
			// zero bytes still succeeds.
			if (NewPosition < 0 || NewPosition > EntrySize)
			{
				return false;
			}
			Position = NewPosition;
			return true;
		}
		bool SeekFromEnd(int64 NewPositionRelativeToEnd) override
		{
			// The argument is zero or negative: with EntrySize 5, -2 gives position 3, while -6
			// gives -1 and is refused by Seek.
			return NewPositionRelativeToEnd <= 0 && Seek(EntrySize + NewPositionRelativeToEnd);
		}
		bool Read(uint8* Destination, int64 BytesToRead) override
		{
			// A read is all or nothing. With EntrySize 5 and Position 3, two bytes can be read,
			// but asking for three fails and leaves Position at 3. Comparing with the remainder,
			// rather than adding to Position, keeps a huge BytesToRead from overflowing and from
			// reaching the next entry's data.
			if (BytesToRead < 0 || BytesToRead > EntrySize - Position)
			{
				return false;
			}
			if (BytesToRead == 0)
			{
				return true;
			}
			// Seeks before each read because the position of PakHandle is not tracked here;
			// Position is the one that counts, and it moves on only after the read succeeded.
			if (!PakHandle->Seek(Offset + Position) || !PakHandle->Read(Destination, BytesToRead))
			{
				return false;
			}
			Position += BytesToRead;
			return true;
		}
		bool Write(const uint8*, int64) override { return false; }
		bool Flush(const bool) override { return true; }
		bool Truncate(int64) override { return false; }
		int64 Size() override { return EntrySize; }

	private:
		TUniquePtr<IFileHandle> PakHandle;
		int64 Offset;
		int64 EntrySize;
		int64 Position = 0;
	};

	// Lets a lambda stand in for a stat visitor. The result of Func is passed back unchanged, so
	// returning false from it asks the iteration to stop.
	struct FFunctionStatVisitor : IPlatformFile::FDirectoryStatVisitor
	{
		explicit FFunctionStatVisitor(TFunction<bool(const TCHAR*, const FFileStatData&)> InFunc) : Func(MoveTemp(InFunc)) {}
		bool Visit(const TCHAR* FilenameOrDirectory, const FFileStatData& StatData) override { return Func(FilenameOrDirectory, StatData); }
		TFunction<bool(const TCHAR*, const FFileStatData&)> Func;
	};
}

FPakPlatformFile* FPakPlatformFile::CreatePakPlatformFile()
{
	if (GCreateFails.load())
	{
		UE_LOG(LogPakPlatformFile, Error, TEXT("The Pak platform file could not be created"));
		return nullptr;
	}
	return new FPakPlatformFile();
}

void FPakPlatformFile::SetCreateFailsForTesting(bool bFails)
{
	GCreateFails.store(bFails);
}

void FPakPlatformFile::SetInitializeFailsForTesting(bool bFails)
{
	GInitializeFails.store(bFails);
}

FPakPlatformFile::FPakPlatformFile() = default;
FPakPlatformFile::~FPakPlatformFile() = default;

bool FPakPlatformFile::Initialize(IPlatformFile* Inner, const TCHAR* CmdLine)
{
	(void)CmdLine;
	// A refusal leaves LowerLevel and bInitialized as they were, so a failure caused by the test
	// switch can be followed by a successful call. A second call after success is refused and
	// keeps the first lower layer.
	if (Inner == nullptr || bInitialized || GInitializeFails.load())
	{
		UE_LOG(LogPakPlatformFile, Error, TEXT("The Pak platform file could not be initialised"));
		return false;
	}
	LowerLevel = Inner;
	bInitialized = true;
	return true;
}

bool FPakPlatformFile::Mount(const TCHAR* InPakFilename, int32 PakOrder, const TCHAR* InPath, bool bLoadIndex)
{
	if (!bInitialized || LowerLevel == nullptr || InPakFilename == nullptr)
	{
		return false;
	}
	// Unmount and the duplicate check compare against this same spelling, so a Pak can be mounted
	// by a relative path and unmounted by its full one.
	const FString PakPath = FullPath(InPakFilename);
	// The Pak is opened and its index read before the lock is taken, so look-ups on other threads
	// are not held up by that file access.
	TUniquePtr<FPakFile> Pak = MakeUnique<FPakFile>(LowerLevel, *PakPath, false, bLoadIndex);
	if (!Pak->IsValid())
	{
		UE_LOG(LogPakPlatformFile, Warning, TEXT("Pak %s was not mounted: %s"), *PakPath, *Pak->GetLoadError());
		return false;
	}
	if (InPath != nullptr)
	{
		Pak->SetMountPoint(InPath);
	}
	FMountedPak Mounted;
	// Mount points are often relative, while look-ups use full paths, so the full form is stored
	// next to the Pak for the prefix tests.
	Mounted.FullMountPoint = WithSlash(FullPath(*Pak->GetMountPoint()));
	Mounted.Order = PakOrder;
	Mounted.Pak = MoveTemp(Pak);

	FWriteScopeLock Lock(PakListLock);
	// The duplicate check sits under the same write lock as the insertion; otherwise two threads
	// mounting one Pak could both pass it. On refusal the freshly loaded Pak is released on
	// return.
	for (const FMountedPak& Existing : PakFiles)
	{
		if (Existing.Pak->GetFilename().Equals(PakPath, ESearchCase::IgnoreCase))
		{
			UE_LOG(LogPakPlatformFile, Warning, TEXT("Pak %s is already mounted"), *PakPath);
			return false;
		}
	}
	Mounted.Serial = NextSerial++;
	// Highest order first; among equal orders the later mount first.
	int32 InsertAt = 0;
	// The strict comparison stops in front of equal orders. With orders 10, 5, 1 in the list, a
	// new 5 stops at index 1 and goes ahead of the older 5.
	while (InsertAt < PakFiles.Num() && PakFiles[InsertAt].Order > PakOrder)
	{
		++InsertAt;
	}
	PakFiles.Insert(MoveTemp(Mounted), InsertAt);
	return true;
}

bool FPakPlatformFile::Unmount(const TCHAR* InPakFilename)
{
	if (InPakFilename == nullptr)
	{
		return false;
	}
	const FString PakPath = FullPath(InPakFilename);
	FWriteScopeLock Lock(PakListLock);
	for (int32 Index = 0; Index < PakFiles.Num(); ++Index)
	{
		if (PakFiles[Index].Pak->GetFilename().Equals(PakPath, ESearchCase::IgnoreCase))
		{
			// RemoveAt closes the gap without reordering, which the priority order depends on.
			// Handles already returned by OpenRead own their own handle to the Pak file and do not
			// refer to this list.
			PakFiles.RemoveAt(Index);
			return true;
		}
	}
	return false;
}

void FPakPlatformFile::GetMountedPakFilenames(TArray<FString>& OutPakFilenames)
{
	// Names are appended; whatever OutPakFilenames held before stays in it.
	FReadScopeLock Lock(PakListLock);
	for (const FMountedPak& Mounted : PakFiles)
	{
		OutPakFilenames.Add(Mounted.Pak->GetFilename());
	}
}

// Path has to come from FullPath, since it is compared as text. On a miss OutFound is left
// untouched.
bool FPakPlatformFile::FindInPaks(const FString& Path, FFound& OutFound)
{
	FReadScopeLock Lock(PakListLock);
	for (const FMountedPak& Mounted : PakFiles)
	{
		if (!Path.StartsWith(Mounted.FullMountPoint, ESearchCase::IgnoreCase))
		{
			continue;
		}
		const PakIndex::FIndex& Index = Mounted.Pak->Impl->Index;
		// Index names are relative to the mount point, so the prefix is cut off: with
		// "C:/Game/Content/" (16 characters), "C:/Game/Content/Maps/B.umap" is looked up as
		// "Maps/B.umap".
		const int32* Position = Index.FileLookup.Find(Path.RightChop(Mounted.FullMountPoint.Len()));
		if (Position == nullptr)
		{
			continue;
		}
		const PakIndex::FEntry& Entry = Index.Entries[*Position];
		// The values are copied while the lock is held, so the caller can go on using them after
		// the Pak is unmounted. The entry name takes the spelling of the index, not that of the
		// request.
		OutFound.Filename = Mounted.FullMountPoint + Entry.Filename;
		OutFound.PakFilename = Mounted.Pak->GetFilename();
		OutFound.Offset = Entry.Offset;
		OutFound.Size = Entry.Size;
		OutFound.Timestamp = Mounted.Pak->GetTimestamp();
		return true;
	}
	return false;
}

bool FPakPlatformFile::IsPakDirectory(const FString& Directory, FDateTime* OutTimestamp)
{
	// WithSlash would turn an empty path into "/", which is a prefix of every mount point that
	// starts with "/".
	if (Directory.IsEmpty())
	{
		return false;
	}
	const FString Slashed = WithSlash(Directory);
	FReadScopeLock Lock(PakListLock);
	for (const FMountedPak& Mounted : PakFiles)
	{
		bool bFound = false;
		// Also true when the folder is the mount point itself, so that folder exists even for a
		// Pak without files. For a Pak mounted at "C:/Game/Content/", "C:/Game" is found here too.
		if (Mounted.FullMountPoint.StartsWith(Slashed, ESearchCase::IgnoreCase))
		{
			// The folder lies on the way to the mount point.
			bFound = true;
		}
		else if (Slashed.StartsWith(Mounted.FullMountPoint, ESearchCase::IgnoreCase))
		{
			FString Relative = Slashed.RightChop(Mounted.FullMountPoint.Len());
			// Folders are looked up without a closing "/", so "Maps/" becomes "Maps".
			Relative.LeftChopInline(Relative.IsEmpty() ? 0 : 1, false);
			bFound = Mounted.Pak->Impl->Index.Folders.Contains(Relative);
		}
		if (bFound)
		{
			if (OutTimestamp != nullptr)
			{
				*OutTimestamp = Mounted.Pak->GetTimestamp();
			}
			return true;
		}
	}
	return false;
}

void FPakPlatformFile::CollectPakChildren(const FString& Directory, TArray<FChildEntry>& OutChildren)
{
	const FString Slashed = WithSlash(Directory);
	// The first entry of a name wins. Paks are visited highest priority first, so a file in a
	// higher Pak also hides a folder of the same name in a lower one.
	auto AddChild = [&OutChildren](const FString& Name, bool bIsDirectory, FDateTime Timestamp) {
		for (const FChildEntry& Existing : OutChildren)
		{
			if (Existing.Name.Equals(Name, ESearchCase::IgnoreCase))
			{
				return;
			}
		}
		OutChildren.Add(FChildEntry{Name, bIsDirectory, Timestamp});
	};
	FReadScopeLock Lock(PakListLock);
	for (const FMountedPak& Mounted : PakFiles)
	{
		// The length test sends a folder equal to the mount point to the other branch, where
		// Relative is empty and the Pak's top-level entries are wanted.
		if (Mounted.FullMountPoint.Len() > Slashed.Len() && Mounted.FullMountPoint.StartsWith(Slashed, ESearchCase::IgnoreCase))
		{
			// Only the next component is a direct child: for "C:/Game/" and the mount point
			// "C:/Game/Content/Maps/", Rest is "Content/Maps/" and "Content" is added. Rest is not
			// empty and ends in "/", so FindChar finds a match.
			const FString Rest = Mounted.FullMountPoint.RightChop(Slashed.Len());
			int32 Slash = INDEX_NONE;
			Rest.FindChar(TEXT('/'), Slash);
			AddChild(Rest.Left(Slash), true, Mounted.Pak->GetTimestamp());
		}
		else if (Slashed.StartsWith(Mounted.FullMountPoint, ESearchCase::IgnoreCase))
		{
			FString Relative = Slashed.RightChop(Mounted.FullMountPoint.Len());
			Relative.LeftChopInline(Relative.IsEmpty() ? 0 : 1, false);
			if (const TArray<PakIndex::FChild>* Children = Mounted.Pak->Impl->Index.Folders.Find(Relative))
			{
				for (const PakIndex::FChild& Child : *Children)
				{
					AddChild(Child.Name, Child.bIsDirectory, Mounted.Pak->GetTimestamp());
				}
			}
		}
	}
}

bool FPakPlatformFile::FileExists(const TCHAR* Filename)
{
	FFound Found;
	// The lower layer gets the caller's own spelling; the full path serves the Pak look-up alone.
	// The other queries follow the same pattern.
	return FindInPaks(FullPath(Filename), Found) || LowerLevel->FileExists(Filename);
}

int64 FPakPlatformFile::FileSize(const TCHAR* Filename)
{
	FFound Found;
	return FindInPaks(FullPath(Filename), Found) ? Found.Size : LowerLevel->FileSize(Filename);
}

bool FPakPlatformFile::DeleteFile(const TCHAR* Filename)
{
	FFound Found;
	// When a Pak holds the path the lower layer is not asked, so a loose file hidden by the Pak is
	// not deleted by accident.
	return !FindInPaks(FullPath(Filename), Found) && LowerLevel->DeleteFile(Filename);
}

bool FPakPlatformFile::IsReadOnly(const TCHAR* Filename)
{
	FFound Found;
	return FindInPaks(FullPath(Filename), Found) || LowerLevel->IsReadOnly(Filename);
}

bool FPakPlatformFile::MoveFile(const TCHAR* To, const TCHAR* From)
{
	FFound Found;
	// Both ends are checked: a Pak file cannot be moved away, and a file moved onto a Pak path
	// would be hidden by the Pak as soon as it arrived.
	return !FindInPaks(FullPath(From), Found) && !FindInPaks(FullPath(To), Found) && LowerLevel->MoveFile(To, From);
}

bool FPakPlatformFile::SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue)
{
	FFound Found;
	return !FindInPaks(FullPath(Filename), Found) && LowerLevel->SetReadOnly(Filename, bNewReadOnlyValue);
}

FDateTime FPakPlatformFile::GetTimeStamp(const TCHAR* Filename)
{
	FFound Found;
	return FindInPaks(FullPath(Filename), Found) ? Found.Timestamp : LowerLevel->GetTimeStamp(Filename);
}

bool FPakPlatformFile::SetTimeStamp(const TCHAR* Filename, FDateTime DateTime)
{
	FFound Found;
	return !FindInPaks(FullPath(Filename), Found) && LowerLevel->SetTimeStamp(Filename, DateTime);
}

// Answers in the order Pak file, lower layer, Pak folder. A folder present both on disk and in a
// Pak therefore reports the data of the one on disk.
FFileStatData FPakPlatformFile::GetStatData(const TCHAR* FilenameOrDirectory)
{
	const FString Path = FullPath(FilenameOrDirectory);
	FFound Found;
	if (FindInPaks(Path, Found))
	{
		FFileStatData Data;
		Data.CreationTime = Data.AccessTime = Data.ModificationTime = Found.Timestamp;
		Data.FileSize = Found.Size;
		Data.bIsReadOnly = true;
		Data.bIsValid = true;
		return Data;
	}
	FFileStatData Lower = LowerLevel->GetStatData(FilenameOrDirectory);
	FDateTime Timestamp;
	if (!Lower.bIsValid && IsPakDirectory(Path, &Timestamp))
	{
		FFileStatData Data;
		Data.CreationTime = Data.AccessTime = Data.ModificationTime = Timestamp;
		Data.bIsDirectory = true;
		Data.bIsValid = true;
		return Data;
	}
	return Lower;
}

IFileHandle* FPakPlatformFile::OpenRead(const TCHAR* Filename, bool bAllowWrite)
{
	FFound Found;
	if (!FindInPaks(FullPath(Filename), Found))
	{
		return LowerLevel->OpenRead(Filename, bAllowWrite);
	}
	// Every open gets its own handle to the Pak, so two readers do not disturb each other's
	// position. The list lock is no longer held here; if the Pak file has gone by now, the open
	// fails and null is returned.
	IFileHandle* PakHandle = LowerLevel->OpenRead(*Found.PakFilename);
	if (PakHandle == nullptr)
	{
		UE_LOG(LogPakPlatformFile, Warning, TEXT("Pak %s could not be opened to read %s"), *Found.PakFilename, *Found.Filename);
		return nullptr;
	}
	return new FPakEntryHandle(PakHandle, Found.Offset, Found.Size);
}

IFileHandle* FPakPlatformFile::OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead)
{
	FFound Found;
	// Appending is refused as well, since a loose copy written here would stay hidden behind the
	// Pak's file.
	return FindInPaks(FullPath(Filename), Found) ? nullptr : LowerLevel->OpenWrite(Filename, bAppend, bAllowRead);
}

bool FPakPlatformFile::DirectoryExists(const TCHAR* Directory)
{
	return LowerLevel->DirectoryExists(Directory) || IsPakDirectory(FullPath(Directory));
}

bool FPakPlatformFile::CreateDirectory(const TCHAR* Directory)
{
	return LowerLevel->CreateDirectory(Directory);
}

bool FPakPlatformFile::DeleteDirectory(const TCHAR* Directory)
{
	return LowerLevel->DeleteDirectory(Directory);
}

// Gathers all entries first and calls the visitor last, with no lock held, so a visitor may call
// back into this layer.
bool FPakPlatformFile::IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor)
{
	const FString Path = FullPath(Directory);
	TArray<FChildEntry> PakChildren;
	CollectPakChildren(Path, PakChildren);

	struct FListed
	{
		FString Name;
		FFileStatData Data;
	};
	TArray<FListed> Listed;
	// Names already listed, so that a lower-level entry a pak shadows is found without a search
	// (names compare and hash ignoring case).
	TSet<FString> ListedNames;
	for (const FChildEntry& Child : PakChildren)
	{
		FFileStatData Data;
		Data.CreationTime = Data.AccessTime = Data.ModificationTime = Child.Timestamp;
		Data.bIsDirectory = Child.bIsDirectory;
		Data.bIsValid = true;
		if (!Child.bIsDirectory)
		{
			FFound Found;
			// FChildEntry carries no size, so the file is looked up again by its full path.
			FindInPaks(WithSlash(Path) + Child.Name, Found);
			Data.FileSize = Found.Size;
			Data.bIsReadOnly = true;
		}
		Listed.Add(FListed{Child.Name, Data});
		ListedNames.Add(Child.Name);
	}
	FFunctionStatVisitor LowerVisitor([&Listed, &ListedNames](const TCHAR* Entry, const FFileStatData& Data) {
		// The lower layer reports entries with their path; the bare name is what can be compared
		// with the names from the Paks.
		FString Name = FPaths::GetCleanFilename(FString(Entry));
		bool bAlreadyListed = false;
		ListedNames.Add(Name, &bAlreadyListed);
		if (!bAlreadyListed)
		{
			Listed.Add(FListed{MoveTemp(Name), Data});
		}
		return true;
	});
	const bool bLowerListed = LowerLevel->IterateDirectoryStat(Directory, LowerVisitor);
	// A folder missing from the lower layer is no failure if a Pak knows it. IsPakDirectory covers
	// the case without children, such as the mount point of an empty Pak.
	if (!bLowerListed && PakChildren.Num() == 0 && !IsPakDirectory(Path))
	{
		return false;
	}
	// The comparison is by character code, so "B" comes before "a".
	Listed.Sort([](const FListed& A, const FListed& B) { return A.Name.Compare(B.Name, ESearchCase::CaseSensitive) < 0; });
	// Reported paths start with the directory as the caller wrote it, apart from separators, not
	// with its full path: listing "../Game" gives "../Game/A.uasset".
	FString Base(Directory);
	FPaths::NormalizeFilename(Base);
	Base = WithSlash(Base);
	for (const FListed& Entry : Listed)
	{
		if (!Visitor.Visit(*(Base + Entry.Name), Entry.Data))
		{
			return false;
		}
	}
	return true;
}

bool FPakPlatformFile::IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor)
{
	// Reuses the merged listing and passes on just the name and the folder flag.
	FFunctionStatVisitor Adapter([&Visitor](const TCHAR* Entry, const FFileStatData& Data) { return Visitor.Visit(Entry, Data.bIsDirectory); });
	return IterateDirectoryStat(Directory, Adapter);
}

bool FPakPlatformFile::MoveFileReplace(const TCHAR* To, const TCHAR* From)
{
	FFound Found;
	return !FindInPaks(FullPath(From), Found) && !FindInPaks(FullPath(To), Found) && LowerLevel->MoveFileReplace(To, From);
}

IFileHandle* FPakPlatformFile::OpenWriteNoReplace(const TCHAR* Filename, bool bAllowRead)
{
	FFound Found;
	return FindInPaks(FullPath(Filename), Found) ? nullptr : LowerLevel->OpenWriteNoReplace(Filename, bAllowRead);
}

FString FPakPlatformFile::GetFilenameOnDisk(const TCHAR* Filename)
{
	FFound Found;
	return FindInPaks(FullPath(Filename), Found) ? Found.Filename : LowerLevel->GetFilenameOnDisk(Filename);
}
