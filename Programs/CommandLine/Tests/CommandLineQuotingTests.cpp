/*
 * Checks QuoteArgument twice for each row of a table: against the exact quoted text, and by
 * letting CommandLineToArgvW split a command line built from the result. The second check does not
 * depend on the quoted texts written in the table.
 */
#include "CommandLineQuoting.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Makes failure messages printable. Every character from 0x80 up becomes '?', so different
// non-ASCII texts can narrow to the same string; the comparison of the wide strings is the one
// that decides.
std::string Narrow(const std::wstring& Text)
{
    std::string Result;
    for (const wchar_t Character : Text)
    {
        Result += Character < 0x80 ? static_cast<char>(Character) : '?';
    }
    return Result;
}
} // namespace

TEST(CommandLineQuoting, QuoteArgumentIsUndoneByTheSystemSplitter)
{
    using QuorvelCommandLine::QuoteArgument;
    const struct
    {
        const char* Name;
        std::wstring Argument;
        std::wstring Quoted;
    } Cases[] = {
        {"empty", L"", L"\"\""},
        {"plain", L"plain", L"\"plain\""},
        {"blank inside", L"a b", L"\"a b\""},
        {"tab", L"a\tb", L"\"a\tb\""},
        {"inner backslashes", L"C:\\a\\b", L"\"C:\\a\\b\""},
        {"trailing backslash", L"C:\\dir\\", L"\"C:\\dir\\\\\""},
        {"folder with a blank and a trailing backslash", L"C:\\Games\\My Game\\", L"\"C:\\Games\\My Game\\\\\""},
        {"only backslashes", L"\\\\", L"\"\\\\\\\\\""},
        {"one quote", L"say\"hi", L"\"say\\\"hi\""},
        {"quoted word", L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {"backslashes before a quote", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {"quote at the end", L"a\"", L"\"a\\\"\""},
        {"non-ASCII", L"M\u00f6d \u6a21\u7ec4", L"\"M\u00f6d \u6a21\u7ec4\""},
    };
    for (const auto& Case : Cases)
    {
        const std::wstring Quoted = QuoteArgument(Case.Argument);
        EXPECT_EQ(Narrow(Quoted), Narrow(Case.Quoted)) << Case.Name;
        EXPECT_EQ(Quoted, Case.Quoted) << Case.Name;

        // Twice on one line, so that a quote that fails to close would swallow the second.
        const std::wstring CommandLine = L"program.exe " + Quoted + L" " + Quoted;
        int Count = 0;
        wchar_t** Split = CommandLineToArgvW(CommandLine.c_str(), &Count);
        ASSERT_NE(Split, nullptr) << Case.Name;
        // The program name and two copies make three; stopping here keeps the reads of Split[1]
        // and Split[2] inside the array.
        ASSERT_EQ(Count, 3) << Case.Name;
        EXPECT_EQ(std::wstring(Split[1]), Case.Argument) << Case.Name;
        EXPECT_EQ(std::wstring(Split[2]), Case.Argument) << Case.Name;
        // The array and its strings are one block, so one call frees both.
        LocalFree(Split);
    }
}
