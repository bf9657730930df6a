#include "Workspace/QuorvelLinkFreeTree.h"
#include "Workspace/QuorvelSDKOffline.h"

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
		return FCString::Strlen(*Path) == Path.Len() && QuorvelSDKOffline::NormalizeDirectory(Path).Equals(Path, ESearchCase::CaseSensitive);
	}

	// The part of a path below a plain root that the tree walks component by component: no empty,
	// "." or ".." component, no backslash and no zero character, so the path is already in the
	// form the engine's full-path conversion gives.
	bool IsPlainBelow(const FString& Path, int32 Start)
	{
		int32 ComponentStart = Start;
		for (int32 Index = Start; Index <= Path.Len(); ++Index)
		{
			const TCHAR Char = Index < Path.Len() ? Path[Index] : TEXT('/');
			if (Char == TEXT('\\') || Char == 0)
			{
				return false;
			}
			if (Char == TEXT('/'))
			{
				const int32 Length = Index - ComponentStart;
				if (Length == 0 || (Length == 1 && Path[ComponentStart] == TEXT('.'))
					|| (Length == 2 && Path[ComponentStart] == TEXT('.') && Path[ComponentStart + 1] == TEXT('.')))
				{
					return false;
				}
				ComponentStart = Index + 1;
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

bool FQuorvelLinkFreeTree::ReadEntry(const FString& Path, uint32& OutAttributes)
{
	// A plain path the system takes as it is; only a long one needs the extended-length form.
	const FString LongPath = Path.Len() < MaxPlainPathLength ? Path : QuorvelFiles::ToLongPath(Path);
	if (LongPath.IsEmpty())
	{
		return false;
	}
	uint32 Error = 0;
	OutAttributes = FPlatformFile::GetFileAttributes(*LongPath, Error);
	if (OutAttributes == INVALID_FILE_ATTRIBUTES)
	{
		return FPlatformFile::IsMissingError(Error);
	}
	return (OutAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool FQuorvelLinkFreeTree::IsLinkFreeFolder(const FString& Folder)
{
	if (Folder.Equals(Root, ESearchCase::CaseSensitive))
	{
		return IsRootLinkFree();
	}
	if (LinkFreeFolders.Contains(Folder))
	{
		return true;
	}
	uint32 Attributes = 0;
	const FString Parent = FPaths::GetPath(Folder);
	if (!ReadEntry(Folder, Attributes) || Parent.Len() >= Folder.Len() || !IsLinkFreeFolder(Parent))
	{
		return false;
	}
	LinkFreeFolders.Add(Folder);
	return true;
}

bool FQuorvelLinkFreeTree::IsLinkFree(const FString& Path)
{
	if (Path.Len() <= Root.Len() + 1 || Path[Root.Len()] != TEXT('/') || !Path.StartsWith(Root, ESearchCase::CaseSensitive) || !IsPlainBelow(Path, Root.Len() + 1)
		|| !IsRootLinkFree())
	{
		return QuorvelFiles::IsRegularPath(Path);
	}
	uint32 Attributes = 0;
	return ReadEntry(Path, Attributes) && IsLinkFreeFolder(FPaths::GetPath(Path));
}

bool FQuorvelLinkFreeTree::IsLinkFreeFile(const FString& Path, int64* OutSize)
{
	const int64 Size = IsLinkFree(Path) ? IFileManager::Get().FileSize(*Path) : -1;
	if (OutSize != nullptr)
	{
		*OutSize = Size;
	}
	return Size >= 0;
}
