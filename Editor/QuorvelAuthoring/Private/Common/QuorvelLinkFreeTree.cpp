#include "Common/QuorvelLinkFreeTree.h"
#include "Common/QuorvelEditorPaths.h"

#include "QuorvelFiles.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/CString.h"
#include "Misc/Paths.h"

namespace
{
	// The longest path the system takes without the extended-length prefix, less its terminator.
	constexpr int32 MaxPlainPathLength = 259;

	// A root the tree can walk by its text: full, normalized, without a zero character.
	bool IsPlain(const FString& Path)
	{
		return FCString::Strlen(*Path) == Path.Len() && QuorvelEditorPaths::NormalizeDirectory(Path).Equals(Path, ESearchCase::CaseSensitive);
	}

	// The part of a path below a plain root that the tree walks component by component: no empty,
	// "." or ".." component, no backslash and no zero character, so the path is already in the
	// form the engine's full-path conversion gives.
	bool IsPlainBelow(const FString& Path, int32 Start)
	{
		const TCHAR* const Units = *Path;
		const int32 Length = Path.Len();
		int32 ComponentStart = Start;
		for (int32 Index = Start; Index <= Length; ++Index)
		{
			const TCHAR Char = Index < Length ? Units[Index] : TEXT('/');
			if (Char == TEXT('\\') || Char == 0)
			{
				return false;
			}
			if (Char == TEXT('/'))
			{
				const int32 ComponentLength = Index - ComponentStart;
				if (ComponentLength == 0 || (Units[ComponentStart] == TEXT('.') && (ComponentLength == 1 || (ComponentLength == 2 && Units[ComponentStart + 1] == TEXT('.')))))
				{
					return false;
				}
				ComponentStart = Index + 1;
			}
		}
		return true;
	}

	// The units of Path from Start to its end form one plain name: not empty, "." or "..", without
	// a slash, backslash or zero character.
	bool IsPlainName(const FString& Path, int32 Start)
	{
		const TCHAR* const Units = *Path;
		const int32 Length = Path.Len();
		const int32 NameLength = Length - Start;
		if (NameLength <= 0 || (Units[Start] == TEXT('.') && (NameLength == 1 || (NameLength == 2 && Units[Start + 1] == TEXT('.')))))
		{
			return false;
		}
		for (int32 Index = Start; Index < Length; ++Index)
		{
			const TCHAR Char = Units[Index];
			if (Char == TEXT('/') || Char == TEXT('\\') || Char == 0)
			{
				return false;
			}
		}
		return true;
	}
}

FQuorvelLinkFreeTree::FQuorvelLinkFreeTree(const FString& InRoot)
	: Root(InRoot)
{
}

bool FQuorvelLinkFreeTree::IsRootLinkFree()
{
	if (!bRootLinkFree.IsSet())
	{
		bRootLinkFree = IsPlain(Root) && QuorvelFiles::IsRegularPath(Root);
	}
	return bRootLinkFree.GetValue();
}

bool FQuorvelLinkFreeTree::ReadEntry(const FString& Path, uint32& OutAttributes, int64& OutSize)
{
	// A plain path the system takes as it is, without a copy; only a long one needs the
	// extended-length form.
	FString LongForm;
	if (Path.Len() >= MaxPlainPathLength)
	{
		LongForm = QuorvelFiles::ToLongPath(Path);
	}
	const FString& SystemPath = Path.Len() < MaxPlainPathLength ? Path : LongForm;
	OutSize = -1;
	if (SystemPath.IsEmpty())
	{
		return false;
	}
	uint32 Error = 0;
	OutAttributes = FPlatformFile::GetFileAttributesAndSize(*SystemPath, OutSize, Error);
	if (OutAttributes == INVALID_FILE_ATTRIBUTES)
	{
		return FPlatformFile::IsMissingError(Error);
	}
	return (OutAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool FQuorvelLinkFreeTree::IsLinkFreeFolder(const FString& Folder, bool& bOutMissing)
{
	bOutMissing = false;
	if (Folder.Equals(Root, ESearchCase::CaseSensitive))
	{
		return IsRootLinkFree();
	}
	if (const bool* bMissing = LinkFreeFolders.Find(Folder))
	{
		bOutMissing = *bMissing;
		return true;
	}
	// The folder above first: below a missing folder this one is missing too, without a read.
	const FString Parent = FPaths::GetPath(Folder);
	bool bParentMissing = false;
	if (Parent.Len() >= Folder.Len() || !IsLinkFreeFolder(Parent, bParentMissing))
	{
		return false;
	}
	uint32 Attributes = INVALID_FILE_ATTRIBUTES;
	int64 Ignored = -1;
	if (!bParentMissing && !ReadEntry(Folder, Attributes, Ignored))
	{
		return false;
	}
	bOutMissing = Attributes == INVALID_FILE_ATTRIBUTES;
	LinkFreeFolders.Add(Folder, bOutMissing);
	return true;
}

bool FQuorvelLinkFreeTree::IsBelowRoot(const FString& Path) const
{
	return Path.Len() > Root.Len() + 1 && Path[Root.Len()] == TEXT('/') && Path.StartsWith(Root, ESearchCase::CaseSensitive) && IsPlainBelow(Path, Root.Len() + 1);
}

bool FQuorvelLinkFreeTree::IsLinkFreeBelowRoot(const FString& Path, int64& OutSize)
{
	OutSize = -1;
	// The path has no backslash below the root, so its folder ends at its last slash, which lies
	// past the root.
	int32 FolderEnd = INDEX_NONE;
	Path.FindLastChar(TEXT('/'), FolderEnd);
	if (LastFolder.Len() != FolderEnd || FCString::Strncmp(*Path, *LastFolder, FolderEnd) != 0)
	{
		FString Folder = Path.Left(FolderEnd);
		bool bMissing = false;
		if (!IsLinkFreeFolder(Folder, bMissing))
		{
			return false;
		}
		LastFolder = MoveTemp(Folder);
		bLastFolderMissing = bMissing;
	}
	// Nothing exists below a missing folder.
	uint32 Attributes = 0;
	return bLastFolderMissing || ReadEntry(Path, Attributes, OutSize);
}

bool FQuorvelLinkFreeTree::IsInLastFolder(const FString& Path) const
{
	// The last folder is the root or a plain folder below it, found link free: a plain name in it
	// makes a plain path below the root, with no need to walk the path's folders again.
	const int32 FolderLength = LastFolder.Len();
	return FolderLength > 0 && Path.Len() > FolderLength + 1 && Path[FolderLength] == TEXT('/')
		&& FMemory::Memcmp(*Path, *LastFolder, FolderLength * sizeof(TCHAR)) == 0 && IsPlainName(Path, FolderLength + 1);
}

bool FQuorvelLinkFreeTree::IsLinkFree(const FString& Path)
{
	if (IsInLastFolder(Path))
	{
		uint32 Attributes = 0;
		int64 Ignored = -1;
		return bLastFolderMissing || ReadEntry(Path, Attributes, Ignored);
	}
	if (!IsBelowRoot(Path) || !IsRootLinkFree())
	{
		return QuorvelFiles::IsRegularPath(Path);
	}
	int64 Ignored = -1;
	return IsLinkFreeBelowRoot(Path, Ignored);
}

bool FQuorvelLinkFreeTree::IsLinkFreeFile(const FString& Path, int64* OutSize)
{
	int64 Size = -1;
	uint32 Attributes = 0;
	if (IsInLastFolder(Path))
	{
		// Nothing exists below a missing folder.
		if (bLastFolderMissing || !ReadEntry(Path, Attributes, Size))
		{
			Size = -1;
		}
	}
	else if (!IsBelowRoot(Path) || !IsRootLinkFree())
	{
		Size = QuorvelFiles::IsRegularPath(Path) ? IFileManager::Get().FileSize(*Path) : -1;
	}
	else if (!IsLinkFreeBelowRoot(Path, Size))
	{
		Size = -1;
	}
	if (OutSize != nullptr)
	{
		*OutSize = Size;
	}
	return Size >= 0;
}
