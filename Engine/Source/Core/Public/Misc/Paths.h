#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Path text and the well-known folders.
//
// Windows paths on Linux:
// - A POSIX full path stays as it is; a leading "/" (or "\") counts as absolute, and so does a drive
//   ("C:", "C:/..."). Drive and UNC forms are plain text here: the path operations handle them, the
//   file system never sees them.
// - Extended-length and device prefixes ("\\?\", "\\?\UNC\", "\\.\", "//./") are text as well;
//   the platform file strips "\\?\" and "\\?\UNC\" and maps "\" to "/" before any system call.
// - File names are case-sensitive on disk; package code finds the real spelling of a path with
//   IPlatformFile::GetFilenameOnDisk, which ignores ASCII case.
//
// Every folder accessor returns a full path ending in "/". Launch code and tests point them at a
// tree of their own with the setters; ResetDirectories restores the defaults derived from
// FPlatformProcess::BaseDir().
class CORE_API FPaths
{
public:
	// ---- Folders ----
	static FString RootDir();
	static FString EngineDir();
	static FString EngineContentDir();
	static FString EnginePluginsDir();
	static FString EngineConfigDir();
	static FString ProjectDir();
	static FString ProjectContentDir();
	static FString ProjectSavedDir();
	static FString ProjectConfigDir();
	static FString ProjectPluginsDir();
	static FString GetProjectFilePath();
	static bool IsProjectFilePathSet();

	static void SetRootDir(const FString& Directory);
	static void SetEngineDir(const FString& Directory);
	static void SetProjectDir(const FString& Directory);
	static void SetProjectContentDir(const FString& Directory);
	static void SetProjectSavedDir(const FString& Directory);
	// Also points ProjectDir at the file's folder unless a project folder was set explicitly.
	static void SetProjectFilePath(const FString& NewGameProjectFilePath);
	static void ResetDirectories();

	// ---- Path text ----

	// "\" becomes "/".
	static void NormalizeFilename(FString& InPath);
	// Also drops one trailing "/" unless the path is a root ("/", "C:/").
	static void NormalizeDirectoryName(FString& InPath);
	// Removes "." components and folds "name/.." pairs. False, with the path left as it was, when a
	// ".." would climb above the start (or the root) of the path.
	static bool CollapseRelativeDirectories(FString& InPath);

	// Windows rules plus POSIX: "/x", "\x", "C:" and "C:/x" are absolute, anything else is relative.
	static bool IsRelative(const FString& InPath);

	// Full path against FPlatformProcess::BaseDir() (or BasePath), normalised and collapsed. A path
	// that cannot be collapsed is returned normalised but uncollapsed.
	static FString ConvertRelativePathToFull(const FString& InPath);
	static FString ConvertRelativePathToFull(const FString& BasePath, const FString& InPath);

	// InPath made relative to the folder of InRelativeTo (a file, or a folder ending in "/").
	// False when the two have different roots (drives, shares) or cannot be collapsed.
	static bool MakePathRelativeTo(FString& InPath, const TCHAR* InRelativeTo);

	// True when InPath is InDirectory or lies below it; full paths, ignoring ASCII case.
	static bool IsUnderDirectory(const FString& InPath, const FString& InDirectory);

	// "a/b/c.txt": clean "c.txt", base "c" (or "a/b/c" with bRemovePath false), extension "txt"
	// (".txt" with the dot), path "a/b". Both "/" and "\" separate.
	static FString GetCleanFilename(const FString& InPath);
	static FString GetBaseFilename(const FString& InPath, bool bRemovePath = true);
	static FString GetExtension(const FString& InPath, bool bIncludeDot = false);
	static FString GetPath(const FString& InPath);

	// Joins the parts with single "/" separators, skipping empty parts.
	template <typename... PathTypes>
	static FString Combine(PathTypes&&... InPaths)
	{
		const TCHAR* Parts[] = {GetPathPart(InPaths)...};
		return CombineInternal(Parts, static_cast<int32>(sizeof...(InPaths)));
	}

	// Existence through the file manager (and so through every platform file layer).
	static bool FileExists(const FString& InPath);
	static bool DirectoryExists(const FString& InPath);

private:
	static const TCHAR* GetPathPart(const FString& Part) { return *Part; }
	static const TCHAR* GetPathPart(const TCHAR* Part) { return Part; }
	static FString CombineInternal(const TCHAR* const* Parts, int32 NumParts);
};
