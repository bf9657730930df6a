#pragma once

#include "CoreMinimal.h"
#include "UObject/NameTypes.h"

// The content browser's data layer, as far as its path view's ordering goes: the folders the path
// view sorts before all others, in this order. One per process.
class CONTENTBROWSERDATA_API UContentBrowserDataSubsystem
{
public:
	const TArray<FName>& GetPathViewSpecialSortFolders() const { return SpecialSortFolders; }
	void SetPathViewSpecialSortFolders(const TArray<FName>& Folders) { SpecialSortFolders = Folders; }

	// Empties the list (tests).
	void ResetForTests() { SpecialSortFolders.Reset(); }

private:
	TArray<FName> SpecialSortFolders;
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
