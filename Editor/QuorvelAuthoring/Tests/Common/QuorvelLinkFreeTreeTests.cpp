#include "Common/QuorvelLinkFreeTree.h"
#include "Common/QuorvelEditorPaths.h"
#include "QuorvelTestSupport.h"

#include "QuorvelFiles.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace
{
	std::filesystem::path Native(const FString& Path)
	{
		return std::filesystem::path(TCHAR_TO_UTF8(*Path));
	}

	void WriteFile(const FString& Path)
	{
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("bytes"), *Path));
	}
}

// One tree answers, for every path below its root, what QuorvelFiles::IsRegularPath and a file
// existence check answer, whichever folder it walked before; paths it cannot walk by their text
// get the plain checks.
TEST(QuorvelLinkFreeTree, AnswersAsTheFullWalkForEveryPathItIsAsked)
{
	FScopedTempDir Temp;
	const FString Outside = QuorvelEditorPaths::NormalizeDirectory(Temp.Path() / TEXT("Outside"));
	const FString Root = QuorvelEditorPaths::NormalizeDirectory(Temp.Path() / TEXT("Sdk"));
	WriteFile(Root / TEXT("Content/A.uasset"));
	WriteFile(Root / TEXT("Content/Deep/B.uasset"));
	WriteFile(Outside / TEXT("C.uasset"));
	WriteFile(Outside / TEXT("Folder/D.uasset"));
	IFileManager::Get().MakeDirectory(*(Root / TEXT("Content/Folder.uasset")), true);
	std::filesystem::create_symlink(Native(Outside / TEXT("C.uasset")), Native(Root / TEXT("Content/Linked.uasset")));
	std::filesystem::create_directory_symlink(Native(Outside / TEXT("Folder")), Native(Root / TEXT("Content/LinkedFolder")));
	std::filesystem::create_directory_symlink(Native(Root), Native(Temp.Path() / TEXT("SdkLink")));
	// Where the file system tells case, a link "DEEP" lies beside the folder "Deep"; elsewhere
	// "DEEP" is that folder.
	std::error_code CaseError;
	std::filesystem::create_directory_symlink(Native(Outside / TEXT("Folder")), Native(Root / TEXT("Content/DEEP")), CaseError);
	const bool bTellsCase = !CaseError;

	struct FCase
	{
		const char* Name;
		FString Path;
		bool bLinkFree;
		bool bFile;
	};
	const FCase Cases[] = {
		{"a file", Root / TEXT("Content/A.uasset"), true, true},
		{"a file in a folder walked before", Root / TEXT("Content/Deep/B.uasset"), true, true},
		{"a missing file", Root / TEXT("Content/Missing.uasset"), true, false},
		{"a missing folder", Root / TEXT("Content/Gone/E.uasset"), true, false},
		{"another file of the missing folder", Root / TEXT("Content/Gone/F.uasset"), true, false},
		{"a folder below the missing folder", Root / TEXT("Content/Gone/Deeper/G.uasset"), true, false},
		{"a folder", Root / TEXT("Content/Folder.uasset"), true, false},
		{"a link to a file", Root / TEXT("Content/Linked.uasset"), false, false},
		// Names in the folder walked last: one that is no plain name gets the whole walk.
		{"a backslash through a linked folder", Root / TEXT("Content/LinkedFolder\\D.uasset"), false, false},
		{"a parent step out of the folder walked last", Root / TEXT("Content/../Content/A.uasset"), true, true},
		{"a file behind a linked folder", Root / TEXT("Content/LinkedFolder/D.uasset"), false, false},
		{"a file behind a linked folder named as a walked one in other case", Root / TEXT("Content/DEEP/D.uasset"), !bTellsCase, false},
		{"a file of the same folder again", Root / TEXT("Content/A.uasset"), true, true},
		{"a path with a parent step", Root / TEXT("Content/Deep/../A.uasset"), true, true},
		{"a path outside the root", Outside / TEXT("C.uasset"), true, true},
		{"a path through a link to the root", Temp.Path() / TEXT("SdkLink/Content/A.uasset"), false, false},
	};
	FQuorvelLinkFreeTree Tree(Root);
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelFiles::IsRegularPath(Case.Path), Case.bLinkFree) << Case.Name;
		EXPECT_EQ(Tree.IsLinkFree(Case.Path), Case.bLinkFree) << Case.Name;
		int64 Size = 0;
		EXPECT_EQ(Tree.IsLinkFreeFile(Case.Path, &Size), Case.bFile) << Case.Name;
		EXPECT_EQ(Size, Case.bFile ? 5 : -1) << Case.Name;
	}

	// A root that is itself reached through a link refuses every path below it.
	FQuorvelLinkFreeTree Linked(QuorvelEditorPaths::NormalizeDirectory(Temp.Path() / TEXT("SdkLink")));
	EXPECT_FALSE(Linked.IsLinkFree(Temp.Path() / TEXT("SdkLink/Content/A.uasset")));
	EXPECT_FALSE(Linked.IsLinkFreeFile(Temp.Path() / TEXT("SdkLink/Content/Deep/B.uasset")));
}
