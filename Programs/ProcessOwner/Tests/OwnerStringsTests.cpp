/*
 * Checks that GetFullPath resolves relative parts against the current directory, turns forward
 * slashes into backslashes and gives an empty string for empty or overlong input.
 */
#include "OwnerStrings.h"

#include "OwnerTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

using QuorvelOwner::GetFullPath;

TEST(OwnerStrings, GetFullPathGivesAbsolutePathOrNothing)
{
    const OwnerTest::FTempFolder Folder;
    wchar_t Previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, Previous);
    ASSERT_TRUE(SetCurrentDirectoryW(Folder.Path().c_str()));

    EXPECT_EQ(GetFullPath(L"sub\\..\\file.json"), Folder / L"file.json");
    EXPECT_EQ(GetFullPath(L"C:/a/b.exe"), L"C:\\a\\b.exe");
    EXPECT_EQ(GetFullPath(L""), L"");
    // 32767 characters is the longest path; the result must leave room for nothing more.
    EXPECT_EQ(GetFullPath(L"C:\\" + std::wstring(32764, L'a')).size(), 32767u);
    // Three characters of drive prefix plus 32765 make 32768, one too many.
    EXPECT_EQ(GetFullPath(L"C:\\" + std::wstring(32765, L'a')), L"");

    // Windows does not remove a current directory, so the old one is restored before Folder is
    // destroyed.
    SetCurrentDirectoryW(Previous);
}
