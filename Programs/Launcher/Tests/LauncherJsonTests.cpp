/*
 * Holds the JSON reader and writer, the UTF conversions and the file helpers to exact results.
 * ParseOutcome turns a thrown error into its text, so good and bad input fit in one table. The
 * helpers are built to be chained: a file that cannot be read or is over the cap yields empty
 * bytes, and those parse as "empty JSON". The file tests work inside a TempTree.
 */
#include "LauncherJson.h"

#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The error text of a failed parse, or "ok".
std::string ParseOutcome(const std::string& bytes)
{
    // Only std::runtime_error is turned into text; an exception of another type leaves the
    // function and fails the test. The parsed value is dropped, since just success matters here.
    try
    {
        ParseJsonDocument(bytes);
        return "ok";
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
}

// Nested(2, "1") gives "[[1]]". The depth must not be negative, because the cast would make it a
// huge length.
std::string Nested(int depth, const std::string& inner)
{
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}
} // namespace

// Many cases settle which error wins. After "[" a value is expected and its absence is "empty
// JSON", while after "{" a key is expected and the text counts as truncated.
TEST(LauncherJson, ReportsEachReaderErrorWithItsText)
{
    const struct
    {
        const char* name;
        // The root is level 0 and level 64 is the deepest allowed. 65 empty arrays end at level 64
        // and pass; the same 65 around a number put the number at level 65 and fail.
        std::string input;
        // "[1;2]" is fine because "1;2" is read as one bare token. A string ends at its quote, so
        // whatever follows it is checked as a separator.
        const char* expected;
    } cases[] = {
        {"empty object and array with white space", " { } ", "ok"},
        {"empty array with white space inside", "[ \t\r\n ]", "ok"},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF{\"a\":1}", "ok"},
        {"second byte-order mark starts a token", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "trailing JSON"},
        {"empty file", "", "empty JSON"},
        {"only white space", " \r\n\t ", "empty JSON"},
        {"invalid utf-8", "{\"a\":\"\xC3\x28\"}", "empty JSON"},
        {"array without closing bracket", "[1,2", "truncated JSON"},
        {"opening square bracket alone", "[", "empty JSON"},
        {"opening brace alone", "{", "truncated JSON"},
        {"value missing after colon", "{\"a\":", "empty JSON"},
        {"value missing after comma", "[1,", "empty JSON"},
        {"comma before closing bracket", "[1,]", "invalid JSON token"},
        {"comma before closing brace", "{\"a\":1,}", "invalid JSON"},
        {"value starting at a brace", "{\"a\":}", "invalid JSON token"},
        {"semicolon instead of comma", "[1;2]", "ok"},
        {"separator other than comma", "[\"a\" \"b\"]", "invalid JSON separator"},
        {"missing colon", "{\"a\" 1}", "invalid JSON"},
        {"unquoted key", "{a:1}", "invalid JSON"},
        {"key ends the text", "{\"a\"", "truncated JSON"},
        {"duplicate key", "{\"a\":1,\"a\":2}", "duplicate JSON key"},
        {"duplicate key through escapes", "{\"ab\":1,\"\\u0061\\u0062\":2}", "duplicate JSON key"},
        {"keys differing in case", "{\"a\":1,\"A\":2}", "ok"},
        {"error inside the repeated member wins", "{\"a\":1,\"a\":[}", "invalid JSON token"},
        {"trailing letter", "{} x", "trailing JSON"},
        {"trailing no-break space, next line and vertical tab", "{}\xC2\xA0\xC2\x85\x0B", "ok"},
        {"raw tab in string", "[\"a\tb\"]", "invalid JSON string"},
        {"raw line feed in string", "[\"a\nb\"]", "invalid JSON string"},
        {"unknown escape", "[\"\\q\"]", "invalid JSON escape"},
        {"non-hexadecimal unicode digit", "[\"\\u12g4\"]", "invalid Unicode"},
        {"two unicode digits then the quote", "[\"\\u12\"]", "invalid Unicode"},
        {"two unicode digits at the end", "[\"\\u12", "truncated JSON"},
        {"backslash at the end", "[\"\\", "truncated JSON"},
        {"string without closing quote", "[\"abc", "truncated JSON"},
        {"quote at the end", "\"", "truncated JSON"},
        {"64 levels below the root", Nested(64, "1"), "ok"},
        {"65 nested empty arrays", Nested(65, ""), "ok"},
        {"66 nested empty arrays", Nested(66, ""), "JSON nesting"},
        {"65 nested arrays around a number", Nested(65, "1"), "JSON nesting"},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(ParseOutcome(testCase.input), testCase.expected) << testCase.name;
    }
}

TEST(LauncherJson, KeepsTokensAsWrittenAndStringsDecoded)
{
    // Bare tokens are kept as text and not checked for being numbers or literals. Only null in
    // lower case gets a kind of its own.
    const JsonValue root = ParseJsonDocument("[tru, 007, -0xBEEF, null, NULL, 1;2, \"\\ud83d\\ude00\\/\\u0000\"]");
    ASSERT_EQ(root.kind, JsonKind::Array);
    // Has to stop the test on failure, since the items are read by index below, up to number 6.
    ASSERT_EQ(root.items.size(), 7u);
    const struct
    {
        JsonKind kind;
        const wchar_t* text;
    } expected[] = {
        {JsonKind::Token, L"tru"}, {JsonKind::Token, L"007"}, {JsonKind::Token, L"-0xBEEF"}, {JsonKind::Null, L"null"},
        {JsonKind::Token, L"NULL"}, {JsonKind::Token, L"1;2"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(root.items[i].kind, expected[i].kind) << i;
        EXPECT_EQ(root.items[i].text, expected[i].text) << i;
    }
    const std::wstring decoded = root.items[6].text;
    // Four UTF-16 units: two for the surrogate pair, one for the slash and one for the zero
    // character, which is part of the string and does not end it.
    ASSERT_EQ(decoded.size(), 4u);
    EXPECT_EQ(decoded[0], 0xD83D);
    EXPECT_EQ(decoded[1], 0xDE00);
    EXPECT_EQ(decoded[2], L'/');
    EXPECT_EQ(decoded[3], L'\0');
}

// The members come back sorted by key and not as written: b, a, s, arr is read as a, arr, b, s.
TEST(LauncherJson, MembersIterateInKeyOrderAndMissingReadsAsSharedNull)
{
    const JsonValue root = ParseJsonDocument("{\"b\":\"2\",\"a\":1,\"s\":\"text\",\"arr\":[1]}");
    std::wstring order;
    for (const auto& [key, value] : root.members)
    {
        order += key + L",";
    }
    EXPECT_EQ(order, L"a,arr,b,s,");
    EXPECT_EQ(root.Member(L"a").text, L"1");
    EXPECT_EQ(root.Member(L"b").text, L"2");

    // Has to be a reference, because the checks below compare addresses and a copy would have its
    // own.
    const JsonValue& missing = root.Member(L"missing");
    EXPECT_EQ(missing.kind, JsonKind::Null);
    EXPECT_TRUE(missing.text.empty());
    // Every miss, on any kind of value, is the same shared value.
    EXPECT_EQ(&root.Member(L"s").Member(L"x"), &missing);
    EXPECT_EQ(&root.Member(L"arr").Member(L"0"), &missing);
    // Looking up a member of the shared null gives the shared null again, so a chain of lookups
    // can run past a missing member without a check at each step.
    EXPECT_EQ(&missing.Member(L"deeper"), &missing);
}

TEST(LauncherJson, WriteJsonStringEscapesDropsControlsAndKeepsNonAscii)
{
    // Quote, backslash, line feed, tab and carriage return are escaped, the control character 0x01
    // disappears, and the slash and the non-ASCII letter stay as they are.
    EXPECT_EQ(WriteJsonString(L"q\"b\\n\nt\t\x01\u00FC/\r"), L"\"q\\\"b\\\\n\\nt\\t\u00FC/\\r\"");
    EXPECT_EQ(WriteJsonString(L""), L"\"\"");
    EXPECT_EQ(Utf16ToUtf8(WriteJsonString(L"\u00FC")), "\"\xC3\xBC\"");
}

TEST(LauncherJson, ConvertsUtf8StrictlyAndUnpairedSurrogatesToReplacement)
{
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8\xAD"), L"\u4E2D");
    // One invalid byte discards the whole text, including the valid part before it. An empty
    // result can thus mean empty input or invalid input.
    EXPECT_EQ(Utf8ToUtf16("ok\xFF"), L"");
    EXPECT_EQ(Utf8ToUtf16(""), L"");
    EXPECT_EQ(Utf16ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(L""), "");
}

TEST(LauncherJson, ReadFileCappedHonoursTheCapAndSharing)
{
    TempTree tree;
    const std::wstring file = tree.WriteFile(L"cap.json", "12345");
    // The cap is inclusive: 5 bytes pass a cap of 5. With a cap of 4 nothing is returned, rather
    // than the first 4 bytes, so a cut-off document cannot reach the parser.
    EXPECT_EQ(ReadFileCapped(file, 5), "12345");
    EXPECT_EQ(ReadFileCapped(file, 4), "");
    EXPECT_EQ(ReadFileCapped(tree.Path(L"missing.json"), 100), "");
    EXPECT_EQ(ParseOutcome(ReadFileCapped(file, 4)), "empty JSON");

    // Another writer holds the file open (with sharing): the bytes present now are returned.
    const HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Moves to the end so that the two bytes are added to the five already there instead of
    // replacing the first ones.
    SetFilePointer(writer, 0, nullptr, FILE_END);
    ASSERT_TRUE(WriteFile(writer, "67", 2, &written, nullptr));
    EXPECT_EQ(ReadFileCapped(file, 100), "1234567");
    CloseHandle(writer);
}

TEST(LauncherJson, WriteFileBytesTruncatesAndReportsFailure)
{
    TempTree tree;
    // The old content is longer than the new, so bytes left behind would show up after "{}".
    const std::wstring file = tree.WriteFile(L"out.json", "a much longer old content");
    ASSERT_TRUE(WriteFileBytes(file, "{}"));
    EXPECT_EQ(ReadWholeFile(file), "{}");
    // A missing folder is not created, and the failure comes back as false instead of an
    // exception.
    EXPECT_FALSE(WriteFileBytes(tree.Path(L"no-such-folder\\out.json"), "{}"));
}
