/*
 * Checks the path view's folder order with the default special list, with a list the caller
 * changed, and with names in another case. The subsystem is shared by the process, so teardown
 * restores the default list.
 */
#include "ContentBrowserDataSubsystem.h"
#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	class ContentBrowserData : public ::testing::Test
	{
	protected:
		void TearDown() override { Subsystem()->ResetForTests(); }
		static UContentBrowserDataSubsystem* Subsystem() { return IContentBrowserDataModule::Get().GetSubsystem(); }
	};

	std::string Joined(const TArray<FString>& Paths) { return std::string(TCHAR_TO_UTF8(*FString::Join(Paths, TEXT(",")))); }
}

TEST_F(ContentBrowserData, SpecialSortFoldersLeadInListOrderAndTheRestSortIgnoringCase)
{
	ASSERT_NE(Subsystem(), nullptr);
	TArray<FString> Folders = {TEXT("/zeta"), TEXT("/Engine"), TEXT("/SDK"), TEXT("/Alpha"), TEXT("/Game")};
	Subsystem()->SortPathViewFolders(Folders);
	// "/Game" and "/Engine" rank 0 and 1; the other three share rank 2 and are ordered by path.
	EXPECT_EQ((Joined(Folders)), "/Game,/Engine,/Alpha,/SDK,/zeta");

	// A caller moves "/SDK" to the front of the list it read; the view follows the list it set.
	TArray<FName> Special = Subsystem()->GetPathViewSpecialSortFolders();
	// Removing before inserting keeps the name from being listed twice; with the default list
	// there is nothing to remove.
	Special.Remove(FName(TEXT("/SDK")));
	Special.Insert(FName(TEXT("/SDK")), 0);
	Subsystem()->SetPathViewSpecialSortFolders(Special);
	EXPECT_EQ(Subsystem()->GetPathViewSpecialSortFolders(), (TArray<FName>{FName(TEXT("/SDK")), FName(TEXT("/Game")), FName(TEXT("/Engine"))}));
	Subsystem()->SortPathViewFolders(Folders);
	EXPECT_EQ((Joined(Folders)), "/SDK,/Game,/Engine,/Alpha,/zeta");
	// Special folders match as names do, without case.
	TArray<FString> Lower = {TEXT("/game"), TEXT("/sdk")};
	Subsystem()->SortPathViewFolders(Lower);
	// "/sdk" finds index 0 and "/game" index 1 in the new list, and the paths keep their own case.
	EXPECT_EQ((Joined(Lower)), "/sdk,/game");
}
