/*
 * Supplies default behavior for platform file layers, built from primitives that a layer
 * implements, such as IterateDirectory, OpenRead and CreateDirectory. Some calls are handed to the
 * next lower layer, while the rest call back into this same object, so a layer's own versions take
 * part. Function visitors are wrapped in an adapter, which lets one visitor interface carry the
 * directory walks.
 */
#include "HAL/GenericPlatformFile.h"

#include "Misc/Paths.h"
#include "Templates/UniquePtr.h"

namespace
{
	// Refers to the caller's function without copying it, so it must not outlive the call that
	// created it.
	class FFunctionVisitor : public IPlatformFile::FDirectoryVisitor
	{
	public:
		explicit FFunctionVisitor(IPlatformFile::FDirectoryVisitorFunc& InFunc) : Func(InFunc) {}
		bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) override { return Func(FilenameOrDirectory, bIsDirectory); }

	private:
		IPlatformFile::FDirectoryVisitorFunc& Func;
	};

	bool HasExtension(const TCHAR* Filename, const FString& Extension)
	{
		return Extension.IsEmpty() || FString(Filename).EndsWith(Extension, ESearchCase::IgnoreCase);
	}

	// Both "txt" and ".txt" become ".txt", so a file called "mytxt" does not match. Null or empty
	// stays empty, which HasExtension takes as "accept all".
	FString ExtensionWithDot(const TCHAR* FileExtension)
	{
		FString Extension(FileExtension ? FileExtension : TEXT(""));
		if (!Extension.IsEmpty() && !Extension.StartsWith(TEXT(".")))
		{
			Extension = FString(TEXT(".")) + Extension;
		}
		return Extension;
	}

	constexpr int64 CopyBlockSize = 1024 * 1024;
}

// Without a lower layer this fails, so a bottom layer has to bring its own version.
bool IPlatformFile::MoveFileReplace(const TCHAR* To, const TCHAR* From)
{
	IPlatformFile* Lower = GetLowerLevel();
	return Lower != nullptr && Lower->MoveFileReplace(To, From);
}

IFileHandle* IPlatformFile::OpenWriteNoReplace(const TCHAR* Filename, bool bAllowRead)
{
	IPlatformFile* Lower = GetLowerLevel();
	return Lower != nullptr ? Lower->OpenWriteNoReplace(Filename, bAllowRead) : nullptr;
}

FString IPlatformFile::GetFilenameOnDisk(const TCHAR* Filename)
{
	IPlatformFile* Lower = GetLowerLevel();
	return Lower != nullptr ? Lower->GetFilenameOnDisk(Filename) : FString(Filename);
}

bool IPlatformFile::IterateDirectory(const TCHAR* Directory, FDirectoryVisitorFunc Visitor)
{
	FFunctionVisitor Adapter(Visitor);
	return IterateDirectory(Directory, Adapter);
}

// Reports a folder before its contents, with FRecurse passing itself down at each level.
bool IPlatformFile::IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor)
{
	class FRecurse : public FDirectoryVisitor
	{
	public:
		FRecurse(IPlatformFile& InOwner, FDirectoryVisitor& InInner) : Owner(InOwner), Inner(InInner) {}
		bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) override
		{
			if (!Inner.Visit(FilenameOrDirectory, bIsDirectory))
			{
				return false;
			}
			// False ends the whole walk, since each enclosing IterateDirectory stops in turn. This
			// also happens when a subfolder cannot be listed.
			return !bIsDirectory || Owner.IterateDirectory(FilenameOrDirectory, *this);
		}

	private:
		IPlatformFile& Owner;
		FDirectoryVisitor& Inner;
	};
	FRecurse Recurse(*this, Visitor);
	return IterateDirectory(Directory, Recurse);
}

bool IPlatformFile::IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitorFunc Visitor)
{
	FFunctionVisitor Adapter(Visitor);
	return IterateDirectoryRecursively(Directory, Adapter);
}

// Collects the entries before deleting, so the folder does not change while it is being listed.
// Results of single deletions are ignored; what counts is whether the folder is gone, so one that
// never existed gives true.
bool IPlatformFile::DeleteDirectoryRecursively(const TCHAR* Directory)
{
	TArray<FString> Files;
	TArray<FString> Folders;
	IterateDirectory(Directory, [&](const TCHAR* Entry, bool bIsDirectory) {
		(bIsDirectory ? Folders : Files).Add(FString(Entry));
		return true;
	});
	for (const FString& Folder : Folders)
	{
		DeleteDirectoryRecursively(*Folder);
	}
	for (const FString& File : Files)
	{
		SetReadOnly(*File, false);
		DeleteFile(*File);
	}
	DeleteDirectory(Directory);
	return !DirectoryExists(Directory);
}

bool IPlatformFile::CopyFile(const TCHAR* To, const TCHAR* From)
{
	// Opening the target would truncate the source before it is read.
	if (FPaths::ConvertRelativePathToFull(FString(To)).Equals(FPaths::ConvertRelativePathToFull(FString(From)), ESearchCase::CaseSensitive))
	{
		return false;
	}
	TUniquePtr<IFileHandle> Source(OpenRead(From));
	if (!Source)
	{
		return false;
	}
	// The physical layer's OpenWrite refuses a read-only target. The flag is not put back
	// afterwards.
	if (IsReadOnly(To))
	{
		SetReadOnly(To, false);
	}
	TUniquePtr<IFileHandle> Target(OpenWrite(To));
	if (!Target)
	{
		return false;
	}

	TArray<uint8> Buffer;
	int64 Remaining = Source->Size();
	Buffer.SetNumUninitialized(static_cast<int32>(Remaining < CopyBlockSize ? (Remaining > 0 ? Remaining : 1) : CopyBlockSize));
	while (Remaining > 0)
	{
		// A file of 2.5 MiB goes in chunks of 1 MiB, 1 MiB and 0.5 MiB.
		const int64 Chunk = Remaining < CopyBlockSize ? Remaining : CopyBlockSize;
		if (!Source->Read(Buffer.GetData(), Chunk) || !Target->Write(Buffer.GetData(), Chunk))
		{
			return false;
		}
		Remaining -= Chunk;
	}
	return Target->Flush();
}

// Walks up to the nearest existing folder, then creates the missing ones from the top down. If
// only "/a" exists, "/a/b/c" records "/a/b/c" and "/a/b", and the reverse loop makes "/a/b" first.
bool IPlatformFile::CreateDirectoryTree(const TCHAR* Directory)
{
	FString Path(Directory);
	FPaths::NormalizeDirectoryName(Path);
	if (Path.IsEmpty() || DirectoryExists(*Path))
	{
		return !Path.IsEmpty();
	}

	TArray<FString> Missing;
	FString Current = Path;
	while (!Current.IsEmpty() && !DirectoryExists(*Current))
	{
		Missing.Add(Current);
		const FString Parent = FPaths::GetPath(Current);
		// A path that is its own parent would keep this loop running forever.
		if (Parent == Current)
		{
			break;
		}
		Current = Parent;
	}
	for (int32 Index = Missing.Num() - 1; Index >= 0; --Index)
	{
		if (!CreateDirectory(*Missing[Index]))
		{
			return false;
		}
	}
	return DirectoryExists(*Path);
}

// Adds entry paths as the visitor receives them, not bare names.
void IPlatformFile::FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension)
{
	const FString Extension = ExtensionWithDot(FileExtension);
	IterateDirectory(Directory, [&](const TCHAR* Entry, bool bIsDirectory) {
		if (!bIsDirectory && HasExtension(Entry, Extension))
		{
			FoundFiles.Add(FString(Entry));
		}
		return true;
	});
}

void IPlatformFile::FindFilesRecursively(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension)
{
	const FString Extension = ExtensionWithDot(FileExtension);
	IterateDirectoryRecursively(Directory, [&](const TCHAR* Entry, bool bIsDirectory) {
		if (!bIsDirectory && HasExtension(Entry, Extension))
		{
			FoundFiles.Add(FString(Entry));
		}
		return true;
	});
}
