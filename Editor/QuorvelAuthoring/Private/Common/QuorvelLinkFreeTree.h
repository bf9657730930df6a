#pragma once

#include "CoreMinimal.h"

// The link checks of many paths below one folder, as QuorvelFiles::IsRegularPath makes them for
// each path (no existing component of the path is a link), with every folder read once: the root
// and its ancestors and each folder below it the first time a path goes through them, and then
// only the entry itself. The SDK's authentication and the policy index
// verification check thousands of files in a few folders this way.
//
// Paths are normalized full paths; one that does not lie below the root gets the plain checks. A
// folder found link free (or missing) stays so for the tree's life, which is one call of its owner;
// below a missing folder nothing exists, so its paths need no read. Folders are told apart by
// their exact text: on a file system that tells case, "Deps" and "DEPS" are two folders.
class FQuorvelLinkFreeTree
{
public:
	explicit FQuorvelLinkFreeTree(const FString& InRoot);

	// QuorvelFiles::IsRegularPath(Path).
	bool IsLinkFree(const FString& Path);
	// QuorvelFiles::IsRegularPath(Path) and an existing regular file at Path, whose size goes to
	// OutSize when given (-1 otherwise). Below the root the entry's one read answers both.
	bool IsLinkFreeFile(const FString& Path, int64* OutSize = nullptr);

private:
	// The attributes of the entry at Path (INVALID_FILE_ATTRIBUTES when it is missing) and its size
	// as a regular file (-1 otherwise); false when it is a link or cannot be read.
	static bool ReadEntry(const FString& Path, uint32& OutAttributes, int64& OutSize);
	// Folder and every folder above it up to the root are no links; bOutMissing: Folder does not
	// exist.
	bool IsLinkFreeFolder(const FString& Folder, bool& bOutMissing);
	// Path lies below the root in the form the tree walks.
	bool IsBelowRoot(const FString& Path) const;
	// The entry at Path below the root and every folder on its way are no links; OutSize as in
	// ReadEntry.
	bool IsLinkFreeBelowRoot(const FString& Path, int64& OutSize);
	// Path is a plain name directly in the folder of the last path found link free.
	bool IsInLastFolder(const FString& Path) const;

	bool IsRootLinkFree();

	FString Root;
	TOptional<bool> bRootLinkFree;
	// Folder names compared with their case, as the file system may tell case (the hash, which
	// ignores case, is the same for equal texts).
	struct FExactKeyFuncs : TDefaultMapKeyFuncs<FString, bool, false>
	{
		static bool Matches(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::CaseSensitive); }
	};
	// Each link-free folder below the root, and whether it is missing.
	TMap<FString, bool, FDefaultSetAllocator, FExactKeyFuncs> LinkFreeFolders;
	// The folder of the last path found link free: paths come in runs through one folder, and
	// those need no look-up of their folder.
	FString LastFolder;
	bool bLastFolderMissing = false;
};
