/*
 * Converts between long package names such as /Game/Maps/Arena and files on disk, and checks and
 * splits such names. A single table of mount points, each pairing a name root with a content
 * folder, drives both directions of conversion. Name checks compare only the roots, while
 * conversions first refresh the project and engine folders from FPaths. DoesPackageExist chains
 * these steps: it validates the name, converts it, then searches the folder for a matching package
 * file. The table is a shared static with no locking here.
 */
#include "Misc/PackageName.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

namespace
{
	struct FMountPoint
	{
		FString Root;
		FString Content;
	};

	TArray<FMountPoint>& GetMountPoints()
	{
		static TArray<FMountPoint> MountPoints = []()
		{
			TArray<FMountPoint> Defaults;
			// The order matters: GetCurrentMountPoints refreshes the folders of entries 0 and 1 by
			// index.
			Defaults.Add({TEXT("/Game/"), FPaths::ProjectContentDir()});
			Defaults.Add({TEXT("/Engine/"), FPaths::EngineContentDir()});
			return Defaults;
		}();
		return MountPoints;
	}

	// These roots have no content folder, so names under them can be valid without being
	// convertible to a file.
	const TCHAR* const ReadOnlyRoots[] = {TEXT("/Script/"), TEXT("/Memory/")};

	FString WithTrailingSlash(const FString& Path)
	{
		// Roots and folders are compared as prefixes, and the closing slash stops /Game/ from also
		// matching /GameExtras/Thing.
		return Path.EndsWith(TEXT("/")) ? Path : Path + TEXT("/");
	}

	// Game and engine content follow the configured folders, in both directions of conversion.
	TArray<FMountPoint>& GetCurrentMountPoints()
	{
		TArray<FMountPoint>& Mounts = GetMountPoints();
		Mounts[0].Content = FPaths::ProjectContentDir();
		Mounts[1].Content = FPaths::EngineContentDir();
		return Mounts;
	}

	// Whether a mounted root begins LongName: the roots alone, without following the configured
	// content folders, which only a conversion to or from a file needs.
	bool IsUnderMountedRoot(const FString& LongName)
	{
		for (const FMountPoint& Mount : GetMountPoints())
		{
			if (LongName.StartsWith(Mount.Root, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	const FMountPoint* FindMount(const FString& LongName)
	{
		// The result points into the mount table, so it must not be kept across a call that
		// registers or removes a mount. The first matching root in table order wins.
		TArray<FMountPoint>& Mounts = GetCurrentMountPoints();
		for (const FMountPoint& Mount : Mounts)
		{
			if (LongName.StartsWith(Mount.Root, ESearchCase::IgnoreCase))
			{
				return &Mount;
			}
		}
		return nullptr;
	}
}

const FString& FPackageName::GetAssetPackageExtension()
{
	static const FString Extension(TEXT(".uasset"));
	return Extension;
}

const FString& FPackageName::GetMapPackageExtension()
{
	static const FString Extension(TEXT(".umap"));
	return Extension;
}

void FPackageName::RegisterMountPoint(const FString& RootPath, const FString& ContentPath)
{
	const FString Root = WithTrailingSlash(RootPath);
	TArray<FMountPoint>& Mounts = GetMountPoints();
	for (FMountPoint& Mount : Mounts)
	{
		// Registering a known root again, in any letter case, replaces its folder instead of
		// adding a second entry.
		if (Mount.Root.Equals(Root, ESearchCase::IgnoreCase))
		{
			Mount.Content = WithTrailingSlash(ContentPath);
			return;
		}
	}
	Mounts.Add({Root, WithTrailingSlash(ContentPath)});
}

void FPackageName::UnRegisterMountPoint(const FString& RootPath, const FString& ContentPath)
{
	(void)ContentPath;
	const FString Root = WithTrailingSlash(RootPath);
	// Only the root decides what is removed; the content path plays no part in the match.
	GetMountPoints().RemoveAll([&Root](const FMountPoint& Mount) { return Mount.Root.Equals(Root, ESearchCase::IgnoreCase); });
}

bool FPackageName::MountPointExists(const FString& RootPath)
{
	const FString Root = WithTrailingSlash(RootPath);
	for (const FMountPoint& Mount : GetMountPoints())
	{
		if (Mount.Root.Equals(Root, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

void FPackageName::QueryRootContentPaths(TArray<FString>& OutRootContentPaths, bool bIncludeReadOnlyRoots)
{
	for (const FMountPoint& Mount : GetMountPoints())
	{
		// Roots are appended, so whatever the caller's array already holds stays in front.
		OutRootContentPaths.Add(Mount.Root);
	}
	if (bIncludeReadOnlyRoots)
	{
		for (const TCHAR* Root : ReadOnlyRoots)
		{
			OutRootContentPaths.Add(Root);
		}
	}
}

bool FPackageName::IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots, FString* OutReason)
{
	// Gives the reason when the caller asked for one and returns false, so that each failing check
	// is a single return.
	auto Refuse = [OutReason](const FString& Reason)
	{
		if (OutReason)
		{
			*OutReason = Reason;
		}
		return false;
	};
	if (InLongPackageName.IsEmpty())
	{
		return Refuse(TEXT("Package name is empty"));
	}
	if (!InLongPackageName.StartsWith(TEXT("/")))
	{
		return Refuse(FString::Printf(TEXT("Package name \"%s\" does not start with /"), *InLongPackageName));
	}
	// A name of exactly NAME_SIZE characters is refused too, which leaves room for the terminator
	// in a name buffer.
	if (InLongPackageName.Len() >= NAME_SIZE)
	{
		return Refuse(TEXT("Package name is longer than any name"));
	}
	if (InLongPackageName.EndsWith(TEXT("/")))
	{
		return Refuse(FString::Printf(TEXT("Package name \"%s\" has an empty part"), *InLongPackageName));
	}
	// The trailing slash was handled above, so this looks for two slashes in a row, as in
	// /Game//Arena. Starting at 1 keeps Index - 1 in range.
	for (int32 Index = 1; Index < InLongPackageName.Len(); ++Index)
	{
		if (InLongPackageName[Index] == TEXT('/') && InLongPackageName[Index - 1] == TEXT('/'))
		{
			return Refuse(FString::Printf(TEXT("Package name \"%s\" has an empty part"), *InLongPackageName));
		}
	}
	for (TCHAR Char : InLongPackageName)
	{
		// The dot is refused because it separates package from object in an object path; a full
		// object path is therefore not a valid package name.
		if (Char == TEXT('\\') || Char == TEXT(':') || Char == TEXT('*') || Char == TEXT('?') || Char == TEXT('"') || Char == TEXT('<') || Char == TEXT('>') ||
			Char == TEXT('|') || Char == TEXT('.') || Char == TEXT(' ') || Char == TEXT(',') || Char == TEXT('\'') || Char < 32)
		{
			return Refuse(FString::Printf(TEXT("Package name \"%s\" contains an invalid character"), *InLongPackageName));
		}
	}
	if (IsUnderMountedRoot(InLongPackageName))
	{
		return true;
	}
	if (bIncludeReadOnlyRoots)
	{
		for (const TCHAR* Root : ReadOnlyRoots)
		{
			if (InLongPackageName.StartsWith(Root, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
	}
	return Refuse(FString::Printf(TEXT("Package name \"%s\" does not start with a mounted root"), *InLongPackageName));
}

bool FPackageName::IsValidObjectPath(const FString& Path, FString* OutReason)
{
	int32 Dot = INDEX_NONE;
	// Splits at the first dot and needs at least one character after it. For /Game/A.B the dot is
	// at 7, so /Game/A goes on to the package check; the text after the dot is not examined
	// further.
	if (!Path.FindChar(TEXT('.'), Dot) || Dot == Path.Len() - 1)
	{
		if (OutReason)
		{
			*OutReason = FString::Printf(TEXT("Object path \"%s\" has no object name"), *Path);
		}
		return false;
	}
	// Read-only roots count here, so an object path under /Script/ passes.
	return IsValidLongPackageName(Path.Left(Dot), true, OutReason);
}

FString FPackageName::ObjectPathToPackageName(const FString& InObjectPath)
{
	int32 Dot = INDEX_NONE;
	return InObjectPath.FindChar(TEXT('.'), Dot) ? InObjectPath.Left(Dot) : InObjectPath;
}

FString FPackageName::ObjectPathToObjectName(const FString& InObjectPath)
{
	int32 Start = INDEX_NONE;
	// Searches from the end for either separator, so /Game/A.B:C gives C and /Game/A.B gives B. A
	// path with neither comes back whole.
	for (int32 Index = InObjectPath.Len() - 1; Index >= 0; --Index)
	{
		if (InObjectPath[Index] == TEXT('.') || InObjectPath[Index] == TEXT(':'))
		{
			Start = Index;
			break;
		}
	}
	return Start == INDEX_NONE ? InObjectPath : InObjectPath.Mid(Start + 1);
}

FString FPackageName::ExportTextPathToObjectPath(const FString& InExportTextPath)
{
	int32 Quote = INDEX_NONE;
	if (InExportTextPath.EndsWith(TEXT("'")) && InExportTextPath.FindChar(TEXT('\''), Quote) && Quote < InExportTextPath.Len() - 1)
	{
		// For Texture2D'/Game/A.A' the first quote is at 9 and the length is 20, so 9 characters
		// from index 10 are taken: /Game/A.A. Text without a closing quote, or with just that one
		// quote, is returned unchanged.
		return InExportTextPath.Mid(Quote + 1, InExportTextPath.Len() - Quote - 2);
	}
	return InExportTextPath;
}

FString FPackageName::GetShortName(const FString& LongName)
{
	int32 Slash = INDEX_NONE;
	return LongName.FindLastChar(TEXT('/'), Slash) ? LongName.Mid(Slash + 1) : LongName;
}

FString FPackageName::GetLongPackagePath(const FString& InLongPackageName)
{
	int32 Slash = INDEX_NONE;
	// Drops the last slash as well: /Game/Maps/Arena gives /Game/Maps. Without a slash the input
	// is returned.
	return InLongPackageName.FindLastChar(TEXT('/'), Slash) ? InLongPackageName.Left(Slash) : InLongPackageName;
}

bool FPackageName::TryConvertLongPackageNameToFilename(const FString& InLongPackageName, FString& OutFilename, const FString& InExtension)
{
	const FMountPoint* Mount = FindMount(InLongPackageName);
	if (!Mount)
	{
		return false;
	}
	// The root's length is cut from the name and the folder put in its place: /Game/Maps/Arena
	// loses 6 characters and Maps/Arena is joined to the project content folder. Nothing checks
	// that the file exists.
	OutFilename = WithTrailingSlash(Mount->Content) + InLongPackageName.Mid(Mount->Root.Len()) + InExtension;
	return true;
}

FString FPackageName::LongPackageNameToFilename(const FString& InLongPackageName, const FString& InExtension)
{
	FString Result;
	// The failure flag is dropped on purpose of the signature: a name under no mounted root yields
	// an empty string.
	TryConvertLongPackageNameToFilename(InLongPackageName, Result, InExtension);
	return Result;
}

bool FPackageName::TryConvertFilenameToLongPackageName(const FString& InFilename, FString& OutPackageName, FString* OutFailureReason)
{
	FString Path = InFilename;
	FPaths::NormalizeFilename(Path);
	const FString Extension = FPaths::GetExtension(Path, true);
	if (Extension.Equals(GetAssetPackageExtension(), ESearchCase::IgnoreCase) || Extension.Equals(GetMapPackageExtension(), ESearchCase::IgnoreCase))
	{
		// Only the two package extensions are removed, in any letter case; another extension stays
		// part of the resulting name.
		Path.LeftChopInline(Extension.Len());
	}
	for (const FMountPoint& Mount : GetCurrentMountPoints())
	{
		const FString Content = WithTrailingSlash(Mount.Content);
		if (!Content.IsEmpty() && Path.StartsWith(Content, ESearchCase::IgnoreCase))
		{
			// Takes the remainder after the folder, so with /Engine/ mounted on X/Content/, the
			// file X/Content/Maps/Arena.umap becomes /Engine/Maps/Arena. The output is left
			// untouched when no folder matches.
			OutPackageName = Mount.Root + Path.Mid(Content.Len());
			return true;
		}
	}
	if (OutFailureReason)
	{
		*OutFailureReason = FString::Printf(TEXT("\"%s\" is not inside a mounted content folder"), *InFilename);
	}
	return false;
}

bool FPackageName::DoesPackageExist(const FString& LongPackageName, FString* OutFilename)
{
	FString Base;
	if (!IsValidLongPackageName(LongPackageName) || !TryConvertLongPackageNameToFilename(LongPackageName, Base))
	{
		return false;
	}
	const FString Folder = FPaths::GetPath(Base);
	const FString Short = FPaths::GetCleanFilename(Base);
	TArray<FString> Files;
	// Lists files only, not folders, and compares the names itself so that letter case is ignored
	// even on a case-sensitive file system.
	IFileManager::Get().FindFiles(Files, *(Folder / TEXT("*")), true, false);
	FString Found;
	for (const FString& File : Files)
	{
		const FString Extension = FPaths::GetExtension(File, true);
		const bool bPackageFile = Extension.Equals(GetAssetPackageExtension(), ESearchCase::IgnoreCase) || Extension.Equals(GetMapPackageExtension(), ESearchCase::IgnoreCase);
		if (bPackageFile && FPaths::GetBaseFilename(File).Equals(Short, ESearchCase::IgnoreCase))
		{
			if (!Found.IsEmpty())
			{
				// Two files that differ only in case (or extension) make the name ambiguous.
				return false;
			}
			// Keeps the name as spelled on disk, which is what OutFilename receives; the caller's
			// spelling may differ in case.
			Found = Folder / File;
		}
	}
	if (Found.IsEmpty())
	{
		return false;
	}
	if (OutFilename)
	{
		*OutFilename = Found;
	}
	return true;
}
