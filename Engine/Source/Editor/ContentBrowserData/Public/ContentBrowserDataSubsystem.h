#pragma once

#include "CoreMinimal.h"
#include "UObject/NameTypes.h"

// The content browser's data layer, as far as its path view's ordering goes. Folders named in the
// special sort list come first, in the list's order; every other folder follows, sorted by path
// ignoring case. The list starts as the default one ("/Game", "/Engine"; the stand-in knows no
// plugin or class folders) and callers may replace it. One per process.
class CONTENTBROWSERDATA_API UContentBrowserDataSubsystem
{
public:
	const TArray<FName>& GetDefaultPathViewSpecialSortFolders() const;
	const TArray<FName>& GetPathViewSpecialSortFolders() const { return SpecialSortFolders; }
	void SetPathViewSpecialSortFolders(const TArray<FName>& Folders) { SpecialSortFolders = Folders; }

	// Sorts folder paths in the order the path view shows them (special folders match as names
	// do, without case).
	void SortPathViewFolders(TArray<FString>& InOutFolderPaths) const;

	// Back to the default list (tests).
	void ResetForTests() { SpecialSortFolders = GetDefaultPathViewSpecialSortFolders(); }

private:
	TArray<FName> SpecialSortFolders = GetDefaultPathViewSpecialSortFolders();
};

// The module "ContentBrowserData".
class CONTENTBROWSERDATA_API IContentBrowserDataModule
{
public:
	static IContentBrowserDataModule& Get();
	UContentBrowserDataSubsystem* GetSubsystem() { return &Subsystem; }

private:
	UContentBrowserDataSubsystem Subsystem;
};
