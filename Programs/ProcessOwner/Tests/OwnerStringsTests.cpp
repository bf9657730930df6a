#include "OwnerStrings.h"

#include "OwnerTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

using QuorvelOwner::GetFullPath;
using QuorvelOwner::QuoteArgument;

TEST(OwnerStrings, QuoteArgumentIsUndoneByTheSystemSplitter)
{
    struct FCase
    {
        const char* Name;
        std::wstring Argument;
        std::wstring Quoted;
    };
    const FCase Cases[] = {
        {"blank inside", L"a b", L"\"a b\""},
        {"empty", L"", L"\"\""},
        {"trailing backslash", L"C:\\dir\\", L"\"C:\\dir\\\\\""},
        {"inner backslashes", L"C:\\a\\b", L"\"C:\\a\\b\""},
        {"one quote", L"say\"hi", L"\"say\\\"hi\""},
        {"backslashes before a quote", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {"tab", L"a\tb", L"\"a\tb\""},
    };
    for (const FCase& Case : Cases)
    {
        const std::wstring Quoted = QuoteArgument(Case.Argument);
        EXPECT_EQ(Quoted, Case.Quoted) << Case.Name;

        const std::wstring CommandLine = L"program.exe " + Quoted;
        int Count = 0;
        wchar_t** Split = CommandLineToArgvW(CommandLine.c_str(), &Count);
        ASSERT_NE(Split, nullptr) << Case.Name;
        ASSERT_EQ(Count, 2) << Case.Name;
        EXPECT_EQ(std::wstring(Split[1]), Case.Argument) << Case.Name;
        LocalFree(Split);
    }
}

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
    EXPECT_EQ(GetFullPath(L"C:\\" + std::wstring(32765, L'a')), L"");

    SetCurrentDirectoryW(Previous);
}
