/*
 * Ranks path view folders by their place in the special sort list, then by path, and holds the
 * single module object that owns the subsystem.
 */
#include "ContentBrowserDataSubsystem.h"

#include "Modules/ModuleManager.h"

const TArray<FName>& UContentBrowserDataSubsystem::GetDefaultPathViewSpecialSortFolders() const
{
	static const TArray<FName> Defaults = {FName(TEXT("/Game")), FName(TEXT("/Engine"))};
	return Defaults;
}

void UContentBrowserDataSubsystem::SortPathViewFolders(TArray<FString>& InOutFolderPaths) const
{
	const auto Rank = [this](const FString& Path)
	{
		const int32 Index = SpecialSortFolders.IndexOfByKey(FName(*Path));
		// An unlisted folder gets the list's length, one past the last index, and so follows the
		// special ones: with the defaults "/Game" is 0, "/Engine" 1 and "/SDK" 2.
		return Index == INDEX_NONE ? SpecialSortFolders.Num() : Index;
	};
	InOutFolderPaths.StableSort([&Rank](const FString& A, const FString& B)
		{
			const int32 RankA = Rank(A);
			const int32 RankB = Rank(B);
			return RankA != RankB ? RankA < RankB : A.Compare(B, ESearchCase::IgnoreCase) < 0;
		});
}

IContentBrowserDataModule& IContentBrowserDataModule::Get()
{
	static IContentBrowserDataModule Module;
	return Module;
}

// Loaded by name; the content browser's data sources live with the content browser.
IMPLEMENT_MODULE(FDefaultModuleImpl, ContentBrowserData)
