/*
 * Supplies the standard engine and project folders and does the text work on paths: normalising,
 * collapsing, combining, splitting and making relative. A folder with an override returns it;
 * otherwise its path is derived from a parent folder, ending at the process's base folder. The
 * overrides live in one static struct behind one mutex, and the setters turn their input into a
 * full path before storing it. Only the existence checks at the end ask the file manager.
 */
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Char.h"

#include <mutex>

namespace
{
	// An empty string means "not set". The order of the fields matters: the destructor of
	// FScopedPathOverrides fills this struct by position.
	struct FDirectoryOverrides
	{
		FString Root;
		FString Engine;
		FString Project;
		FString ProjectContent;
		FString ProjectSaved;
		FString ProjectFile;
	};

	// A static inside a function is created on first use, so the path functions also work from
	// static initialisers of other source files.
	std::mutex& PathsMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	FDirectoryOverrides& Overrides()
	{
		static FDirectoryOverrides Value;
		return Value;
	}

	bool IsSeparator(TCHAR Char)
	{
		return Char == TEXT('/') || Char == TEXT('\\');
	}

	// Length of the root of a normalised path: "//" (share), "/" (POSIX), "C:/" or "C:" (drive).
	int32 RootLength(const FString& Path)
	{
		const int32 Len = Path.Len();
		// Tested before the single "/", which would match a share as well.
		if (Len >= 2 && Path[0] == TEXT('/') && Path[1] == TEXT('/'))
		{
			return 2;
		}
		if (Len >= 1 && Path[0] == TEXT('/'))
		{
			return 1;
		}
		if (Len >= 2 && FChar::IsAlpha(Path[0]) && Path[1] == TEXT(':'))
		{
			return Len >= 3 && Path[2] == TEXT('/') ? 3 : 2;
		}
		return 0;
	}

	// Empty input stays empty and so clears an override. Anything else becomes a full path ending
	// in "/", because the getters append names such as "Content/" directly.
	FString StoredDirectory(const FString& Directory)
	{
		if (Directory.IsEmpty())
		{
			return FString();
		}
		FString Result = FPaths::ConvertRelativePathToFull(Directory);
		if (!Result.EndsWith(TEXT("/")))
		{
			Result += TEXT('/');
		}
		return Result;
	}

	FString DefaultRootDir()
	{
		// Climbs three folders: a base folder "/R/Engine/Binaries/Win64/" gives "/R/".
		return StoredDirectory(FString(FPlatformProcess::BaseDir()) + TEXT("../../../"));
	}

	// Full, normalised and collapsed; false when the path climbs above its root.
	bool ToCollapsedFull(const FString& InPath, FString& OutPath)
	{
		OutPath = InPath;
		FPaths::NormalizeFilename(OutPath);
		if (FPaths::IsRelative(OutPath))
		{
			FString Base(FPlatformProcess::BaseDir());
			FPaths::NormalizeFilename(Base);
			OutPath = FPaths::Combine(Base, OutPath);
		}
		return FPaths::CollapseRelativeDirectories(OutPath);
	}

	// Whether a "/"-separated part of Path after its root is "." or "..".
	bool HasDotPart(const FString& Path, int32 Root)
	{
		const int32 Len = Path.Len();
		for (int32 Start = Root; Start <= Len;)
		{
			int32 End = Start;
			while (End < Len && Path[End] != TEXT('/'))
			{
				++End;
			}
			const int32 PartLen = End - Start;
			// Only a whole part counts, so ".a", "a..b" and "..." do not. Testing the length first
			// keeps both index reads inside the string.
			if ((PartLen == 1 || PartLen == 2) && Path[Start] == TEXT('.') && (PartLen == 1 || Path[Start + 1] == TEXT('.')))
			{
				return true;
			}
			Start = End + 1;
		}
		return false;
	}

	void SplitComponents(const FString& Path, int32 Start, TArray<FString>& OutParts)
	{
		OutParts.Reset();
		// The last argument drops empty parts, so "a//b/" gives just "a" and "b".
		Path.Mid(Start).ParseIntoArray(OutParts, TEXT("/"), true);
	}
}

FString FPaths::RootDir()
{
	{
		std::lock_guard<std::mutex> Lock(PathsMutex());
		if (!Overrides().Root.IsEmpty())
		{
			return Overrides().Root;
		}
	}
	return DefaultRootDir();
}

FString FPaths::EngineDir()
{
	{
		// The inner block ends the lock before RootDir() takes the same mutex; std::mutex must not
		// be locked twice by one thread. The other getters with a fallback follow the same
		// pattern.
		std::lock_guard<std::mutex> Lock(PathsMutex());
		if (!Overrides().Engine.IsEmpty())
		{
			return Overrides().Engine;
		}
	}
	return RootDir() + TEXT("Engine/");
}

FString FPaths::EngineContentDir() { return EngineDir() + TEXT("Content/"); }
FString FPaths::EnginePluginsDir() { return EngineDir() + TEXT("Plugins/"); }
FString FPaths::EngineConfigDir() { return EngineDir() + TEXT("Config/"); }

// An explicit project folder wins, then the folder of the project file, then the root folder. A
// project file "/W/Demo/Demo.uproject" gives "/W/Demo/".
FString FPaths::ProjectDir()
{
	FString ProjectFile;
	{
		std::lock_guard<std::mutex> Lock(PathsMutex());
		if (!Overrides().Project.IsEmpty())
		{
			return Overrides().Project;
		}
		// Copied under the lock, so the work on it below needs no lock.
		ProjectFile = Overrides().ProjectFile;
	}
	if (!ProjectFile.IsEmpty())
	{
		return GetPath(ProjectFile) + TEXT("/");
	}
	return RootDir();
}

// Without its own override this follows ProjectDir(), so changing the project folder moves the
// content folder too.
FString FPaths::ProjectContentDir()
{
	{
		std::lock_guard<std::mutex> Lock(PathsMutex());
		if (!Overrides().ProjectContent.IsEmpty())
		{
			return Overrides().ProjectContent;
		}
	}
	return ProjectDir() + TEXT("Content/");
}

FString FPaths::ProjectSavedDir()
{
	{
		std::lock_guard<std::mutex> Lock(PathsMutex());
		if (!Overrides().ProjectSaved.IsEmpty())
		{
			return Overrides().ProjectSaved;
		}
	}
	return ProjectDir() + TEXT("Saved/");
}

FString FPaths::ProjectConfigDir() { return ProjectDir() + TEXT("Config/"); }
FString FPaths::ProjectPluginsDir() { return ProjectDir() + TEXT("Plugins/"); }

FString FPaths::GetProjectFilePath()
{
	std::lock_guard<std::mutex> Lock(PathsMutex());
	return Overrides().ProjectFile;
}

bool FPaths::IsProjectFilePathSet()
{
	std::lock_guard<std::mutex> Lock(PathsMutex());
	return !Overrides().ProjectFile.IsEmpty();
}

// An empty Directory removes the override and brings the default back. The path work is done
// before locking, so the mutex covers just the move; the other setters do the same.
void FPaths::SetRootDir(const FString& Directory)
{
	FString Stored = StoredDirectory(Directory);
	std::lock_guard<std::mutex> Lock(PathsMutex());
	Overrides().Root = MoveTemp(Stored);
}

void FPaths::SetEngineDir(const FString& Directory)
{
	FString Stored = StoredDirectory(Directory);
	std::lock_guard<std::mutex> Lock(PathsMutex());
	Overrides().Engine = MoveTemp(Stored);
}

void FPaths::SetProjectDir(const FString& Directory)
{
	FString Stored = StoredDirectory(Directory);
	std::lock_guard<std::mutex> Lock(PathsMutex());
	Overrides().Project = MoveTemp(Stored);
}

void FPaths::SetProjectContentDir(const FString& Directory)
{
	FString Stored = StoredDirectory(Directory);
	std::lock_guard<std::mutex> Lock(PathsMutex());
	Overrides().ProjectContent = MoveTemp(Stored);
}

void FPaths::SetProjectSavedDir(const FString& Directory)
{
	FString Stored = StoredDirectory(Directory);
	std::lock_guard<std::mutex> Lock(PathsMutex());
	Overrides().ProjectSaved = MoveTemp(Stored);
}

void FPaths::SetProjectFilePath(const FString& NewGameProjectFilePath)
{
	// Names a file, so unlike the folders it gets no trailing "/".
	FString Stored = NewGameProjectFilePath.IsEmpty() ? FString() : ConvertRelativePathToFull(NewGameProjectFilePath);
	std::lock_guard<std::mutex> Lock(PathsMutex());
	Overrides().ProjectFile = MoveTemp(Stored);
}

void FPaths::ResetDirectories()
{
	std::lock_guard<std::mutex> Lock(PathsMutex());
	Overrides() = FDirectoryOverrides();
}

// Copies all overrides under one lock, so the snapshot is consistent, and the destructor puts them
// back whatever was set in between. Nested scopes have to end in reverse order, or an outer state
// is overwritten by an inner one.
FScopedPathOverrides::FScopedPathOverrides()
{
	std::lock_guard<std::mutex> Lock(PathsMutex());
	const FDirectoryOverrides& Current = Overrides();
	Saved[0] = Current.Root;
	Saved[1] = Current.Engine;
	Saved[2] = Current.Project;
	Saved[3] = Current.ProjectContent;
	Saved[4] = Current.ProjectSaved;
	Saved[5] = Current.ProjectFile;
}

FScopedPathOverrides::~FScopedPathOverrides()
{
	std::lock_guard<std::mutex> Lock(PathsMutex());
	// Positions must match both the constructor above and the field order of FDirectoryOverrides.
	Overrides() = FDirectoryOverrides{Saved[0], Saved[1], Saved[2], Saved[3], Saved[4], Saved[5]};
}

void FPaths::NormalizeFilename(FString& InPath)
{
	InPath.ReplaceCharInline(TEXT('\\'), TEXT('/'), ESearchCase::CaseSensitive);
}

// Removes one trailing "/" unless it belongs to the root: "C:/Maps/" becomes "C:/Maps", while
// "C:/" and "/" stay as they are.
void FPaths::NormalizeDirectoryName(FString& InPath)
{
	NormalizeFilename(InPath);
	const int32 Len = InPath.Len();
	if (Len > 1 && InPath[Len - 1] == TEXT('/') && RootLength(InPath) < Len)
	{
		InPath.LeftChopInline(1, false);
	}
}

// Resolves "." and ".." by text alone, without looking at the disk: "/a/b/../c" becomes "/a/c". A
// path that climbs above its start, such as "/../a" or "../a", returns false and leaves InPath
// unchanged, not even normalised.
bool FPaths::CollapseRelativeDirectories(FString& InPath)
{
	FString Path = InPath;
	NormalizeFilename(Path);
	const int32 Root = RootLength(Path);
	// Splitting at every "/" and joining again gives the same text, so a path without a "." or
	// ".." part is already collapsed.
	if (!HasDotPart(Path, Root))
	{
		InPath = MoveTemp(Path);
		return true;
	}

	TArray<FString> Parts;
	// Empty parts are kept here so that a trailing "/" survives the join: "a/./b/" becomes "a/b/".
	Path.Mid(Root).ParseIntoArray(Parts, TEXT("/"), false);

	TArray<FString> Kept;
	for (const FString& Part : Parts)
	{
		if (Part.Equals(TEXT(".")))
		{
			continue;
		}
		if (Part.Equals(TEXT("..")))
		{
			// Empty parts come from doubled slashes and are no folders, so they go before ".."
			// removes a real one: "a//../b" gives "b".
			while (Kept.Num() > 0 && Kept.Last().IsEmpty())
			{
				Kept.Pop();
			}
			if (Kept.Num() == 0)
			{
				return false;
			}
			Kept.Pop();
			continue;
		}
		Kept.Add(Part);
	}

	InPath = Path.Left(Root) + FString::Join(Kept, TEXT("/"));
	return true;
}

// A drive counts as full even without a slash after it, as in "C:a".
bool FPaths::IsRelative(const FString& InPath)
{
	if (InPath.Len() >= 1 && IsSeparator(InPath[0]))
	{
		return false;
	}
	if (InPath.Len() >= 2 && FChar::IsAlpha(InPath[0]) && InPath[1] == TEXT(':'))
	{
		return false;
	}
	return true;
}

FString FPaths::ConvertRelativePathToFull(const FString& InPath)
{
	// A full path needs no base folder, which the process would otherwise copy for every call.
	return ConvertRelativePathToFull(IsRelative(InPath) ? FString(FPlatformProcess::BaseDir()) : FString(), InPath);
}

FString FPaths::ConvertRelativePathToFull(const FString& BasePath, const FString& InPath)
{
	FString Full = InPath;
	NormalizeFilename(Full);
	if (IsRelative(Full))
	{
		FString Base = BasePath;
		NormalizeFilename(Base);
		Full = Combine(Base, Full);
	}
	// The result is not needed: a path that climbs above its root simply stays normalised with its
	// ".." parts.
	CollapseRelativeDirectories(Full);
	if (Full.IsEmpty())
	{
		Full = TEXT("/");
	}
	return Full;
}

// Rewrites InPath as seen from the folder of InRelativeTo. "/P/Content/Maps/A.umap" relative to
// "/P/Content/UI/" shares two parts, leaves one to climb and gives "../Maps/A.umap". Returns false
// with InPath unchanged when the roots differ, for instance two drives, or when either path climbs
// above its root.
bool FPaths::MakePathRelativeTo(FString& InPath, const TCHAR* InRelativeTo)
{
	FString Target;
	FString Source;
	if (!ToCollapsedFull(InPath, Target) || !ToCollapsedFull(FString(InRelativeTo), Source))
	{
		return false;
	}

	const int32 TargetRoot = RootLength(Target);
	const int32 SourceRoot = RootLength(Source);
	if (!Target.Left(TargetRoot).Equals(Source.Left(SourceRoot), ESearchCase::IgnoreCase))
	{
		return false;
	}

	// The folder of the source: a trailing "/" names a folder, otherwise the last part is a file.
	int32 LastSlash = INDEX_NONE;
	Source.FindLastChar(TEXT('/'), LastSlash);
	// In "/File" the last slash is part of the root, so the folder is the root itself.
	const FString SourceDir = LastSlash >= SourceRoot ? Source.Left(LastSlash) : Source.Left(SourceRoot);

	TArray<FString> TargetParts;
	TArray<FString> SourceParts;
	SplitComponents(Target, TargetRoot, TargetParts);
	SplitComponents(SourceDir, SourceRoot, SourceParts);

	// Below a share the server and share names are part of the root.
	if (TargetRoot == 2)
	{
		// No number of "../" steps leads from "//srv/a" to "//srv/b", so both names must match.
		for (int32 Index = 0; Index < 2; ++Index)
		{
			if (!TargetParts.IsValidIndex(Index) || !SourceParts.IsValidIndex(Index)
				|| !TargetParts[Index].Equals(SourceParts[Index], ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
	}

	int32 Common = 0;
	while (Common < TargetParts.Num() && Common < SourceParts.Num()
		&& TargetParts[Common].Equals(SourceParts[Common], ESearchCase::IgnoreCase))
	{
		++Common;
	}

	FString Result;
	for (int32 Index = Common; Index < SourceParts.Num(); ++Index)
	{
		Result += TEXT("../");
	}
	for (int32 Index = Common; Index < TargetParts.Num(); ++Index)
	{
		Result += TargetParts[Index];
		if (Index + 1 < TargetParts.Num())
		{
			Result += TEXT('/');
		}
	}
	// Splitting lost the trailing "/" of a folder target. It is restored only when a target part
	// was appended; otherwise the result is empty or already ends in "../".
	if (Common < TargetParts.Num() && Target.EndsWith(TEXT("/")))
	{
		Result += TEXT('/');
	}
	InPath = Result;
	return true;
}

// Compares full, collapsed paths without regard to case, and a directory counts as being under
// itself. False also when either path climbs above its root.
bool FPaths::IsUnderDirectory(const FString& InPath, const FString& InDirectory)
{
	FString Path;
	FString Directory;
	if (!ToCollapsedFull(InPath, Path) || !ToCollapsedFull(InDirectory, Directory))
	{
		return false;
	}
	NormalizeDirectoryName(Path);
	NormalizeDirectoryName(Directory);
	if (!Path.StartsWith(Directory, ESearchCase::IgnoreCase))
	{
		return false;
	}
	// Keeps "/P/Content" from lying under "/P/Con". The EndsWith test covers roots such as "/" or
	// "C:/", which keep their slash.
	return Path.Len() == Directory.Len() || Directory.EndsWith(TEXT("/")) || Path[Directory.Len()] == TEXT('/');
}

FString FPaths::GetCleanFilename(const FString& InPath)
{
	const int32 Separator = InPath.FindLastCharByPredicate(IsSeparator);
	// A path ending in a separator has no file name and gives empty text.
	return Separator == INDEX_NONE ? InPath : InPath.Mid(Separator + 1);
}

FString FPaths::GetBaseFilename(const FString& InPath, bool bRemovePath)
{
	FString Work = bRemovePath ? GetCleanFilename(InPath) : InPath;
	const int32 Separator = Work.FindLastCharByPredicate(IsSeparator);
	int32 Dot = INDEX_NONE;
	// A dot in a folder name starts no extension: with the path kept, "/v1.2/Readme" stays whole.
	// Only the last extension goes, so "a.tar.gz" gives "a.tar".
	if (Work.FindLastChar(TEXT('.'), Dot) && Dot > Separator)
	{
		Work.LeftInline(Dot, false);
	}
	return Work;
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	const FString Clean = GetCleanFilename(InPath);
	int32 Dot = INDEX_NONE;
	if (!Clean.FindLastChar(TEXT('.'), Dot))
	{
		return FString();
	}
	return Clean.Mid(bIncludeDot ? Dot : Dot + 1);
}

// The separator itself is dropped: "/a/b.txt" gives "/a", and "/a/b/" gives "/a/b".
FString FPaths::GetPath(const FString& InPath)
{
	const int32 Separator = InPath.FindLastCharByPredicate(IsSeparator);
	return Separator == INDEX_NONE ? FString() : InPath.Left(Separator);
}

// Adds or drops a separator at each seam, so "a" and "b", "a/" and "b", "a" and "/b", and "a/" and
// "/b" all give "a/b". Null and empty parts are skipped, and the first part used keeps its leading
// slash.
FString FPaths::CombineInternal(const TCHAR* const* Parts, int32 NumParts)
{
	FString Result;
	for (int32 Index = 0; Index < NumParts; ++Index)
	{
		const TCHAR* Part = Parts[Index];
		if (Part == nullptr || *Part == 0)
		{
			continue;
		}
		if (Result.IsEmpty())
		{
			Result = Part;
			continue;
		}
		const bool bEndsWithSeparator = IsSeparator(Result[Result.Len() - 1]);
		if (bEndsWithSeparator && IsSeparator(*Part))
		{
			++Part;
		}
		else if (!bEndsWithSeparator && !IsSeparator(*Part))
		{
			Result += TEXT('/');
		}
		Result += Part;
	}
	return Result;
}

bool FPaths::FileExists(const FString& InPath)
{
	return IFileManager::Get().FileExists(*InPath);
}

bool FPaths::DirectoryExists(const FString& InPath)
{
	return IFileManager::Get().DirectoryExists(*InPath);
}
