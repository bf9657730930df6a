/*
 * Pins down the parsing, comparison, search and character-class rules of FCString and FChar,
 * mostly through tables of inputs and expected values. The rules resemble the C library's but
 * differ in places: out-of-range integers saturate, a null string has length zero, and case and
 * class tests know ASCII letters, digits and blanks only. Each table row is independent, and a
 * failure prints the text or character code of its row.
 */
#include "Misc/CString.h"
#include "Misc/Char.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CString, IntegerParsingTable)
{
	struct FCase
	{
		const TCHAR* Text;
		int32 Atoi;
		int64 Atoi64;
		uint64 Strtoui64;
	};
	// Leading blanks and one sign are accepted, and parsing stops at the first character that is
	// not a digit, so in base 10 "0x10" gives 0. Values out of range clamp to the nearest limit:
	// 2147483648 becomes MAX_int32 in Atoi but fits Atoi64. The unsigned parser wraps a negative
	// number instead, so -17 becomes 2^64 - 17.
	const FCase Cases[] = {
		{TEXT("42"), 42, 42, 42},
		{TEXT("  -17abc"), -17, -17, static_cast<uint64>(-17)},
		{TEXT("+5"), 5, 5, 5},
		{TEXT("\t\n 7"), 7, 7, 7},
		{TEXT("abc"), 0, 0, 0},
		{TEXT(""), 0, 0, 0},
		{TEXT("-"), 0, 0, 0},
		{TEXT("2147483647"), MAX_int32, 2147483647, 2147483647},
		{TEXT("2147483648"), MAX_int32, 2147483648LL, 2147483648ULL},
		{TEXT("-2147483649"), MIN_int32, -2147483649LL, static_cast<uint64>(-2147483649LL)},
		{TEXT("9223372036854775807"), MAX_int32, MAX_int64, 9223372036854775807ULL},
		{TEXT("9223372036854775808"), MAX_int32, MAX_int64, 9223372036854775808ULL},
		{TEXT("-9223372036854775808"), MIN_int32, MIN_int64, 9223372036854775808ULL},
		{TEXT("18446744073709551615"), MAX_int32, MAX_int64, MAX_uint64},
		{TEXT("18446744073709551616"), MAX_int32, MAX_int64, MAX_uint64},
		{TEXT("0x10"), 0, 0, 0},
		{TEXT("1.9"), 1, 1, 1},
		{TEXT("007"), 7, 7, 7},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FCString::Atoi(Case.Text), Case.Atoi) << testing::PrintToString(std::u16string(Case.Text));
		EXPECT_EQ(FCString::Atoi64(Case.Text), Case.Atoi64) << testing::PrintToString(std::u16string(Case.Text));
		EXPECT_EQ(FCString::Strtoui64(Case.Text, nullptr, 10), Case.Strtoui64) << testing::PrintToString(std::u16string(Case.Text));
	}
	TCHAR* End = nullptr;
	const TCHAR* Hex = TEXT("0x1fz");
	// Base 16 accepts the 0x prefix: 1 * 16 + 15 = 31, and End stops at the 'z', four characters
	// in.
	EXPECT_EQ(FCString::Strtoi64(Hex, &End, 16), 31);
	EXPECT_EQ(End, Hex + 4);
	// 7 * 64 + 7 * 8 + 7 = 511.
	EXPECT_EQ(FCString::Strtoi(TEXT("777"), nullptr, 8), 511);
	const TCHAR* NoDigits = TEXT("  x");
	EXPECT_EQ(FCString::Strtoui64(NoDigits, &End, 10), 0u);
	// With no digits End goes back to the very start, before the skipped blanks, which lets a
	// caller tell "no number" from a parsed 0.
	EXPECT_EQ(End, NoDigits);
}

TEST(CString, FloatParsingTable)
{
	struct FCase
	{
		const TCHAR* Text;
		double Expected;
	};
	// Results are compared exactly, so the parser must round to the nearest double. 1e-400 is too
	// small for a double and becomes 0, while the last row is the largest finite double.
	const FCase Cases[] = {
		{TEXT("1.5"), 1.5}, {TEXT("  -2.25xyz"), -2.25}, {TEXT("1e3"), 1000.0}, {TEXT(".5"), 0.5},
		{TEXT("5."), 5.0}, {TEXT("abc"), 0.0}, {TEXT(""), 0.0}, {TEXT("0.1"), 0.1},
		{TEXT("1e-400"), 0.0}, {TEXT("1.7976931348623157e308"), 1.7976931348623157e308},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FCString::Atod(Case.Text), Case.Expected) << testing::PrintToString(std::u16string(Case.Text));
	}
	// Too large a value becomes positive infinity and does not clamp as the integer parsers do.
	EXPECT_TRUE(std::isinf(FCString::Atod(TEXT("1e400"))));
	EXPECT_GT(FCString::Atod(TEXT("1e400")), 0.0);
	EXPECT_EQ(FCString::Atof(TEXT("0.25")), 0.25f);
}

TEST(CString, ComparisonAndSearch)
{
	EXPECT_EQ(FCString::Strlen(TEXT("abc")), 3);
	EXPECT_EQ(FCString::Strlen(nullptr), 0);
	EXPECT_LT(FCString::Strcmp(TEXT("a"), TEXT("b")), 0);
	EXPECT_LT(FCString::Strcmp(TEXT("ab"), TEXT("abc")), 0);
	// Case-sensitive order follows character codes: 'B' is 66 and 'a' is 97.
	EXPECT_LT(FCString::Strcmp(TEXT("B"), TEXT("a")), 0);
	EXPECT_EQ(FCString::Stricmp(TEXT("Hello"), TEXT("hELLO")), 0);
	EXPECT_LT(FCString::Stricmp(TEXT("ab"), TEXT("ABC")), 0);
	// Case is ignored for ASCII letters only, so these two forms of one accented letter stay
	// different.
	EXPECT_NE(FCString::Stricmp(TEXT("\u00c4"), TEXT("\u00e4")), 0);
	EXPECT_EQ(FCString::Strncmp(TEXT("abcX"), TEXT("abcY"), 3), 0);
	EXPECT_NE(FCString::Strncmp(TEXT("abcX"), TEXT("abcY"), 4), 0);
	EXPECT_EQ(FCString::Strnicmp(TEXT("ABCx"), TEXT("abcy"), 3), 0);

	const TCHAR* Text = TEXT("find the Needle here");
	EXPECT_EQ(FCString::Strstr(Text, TEXT("Needle")), Text + 9);
	EXPECT_EQ(FCString::Strstr(Text, TEXT("needle")), nullptr);
	EXPECT_EQ(FCString::Stristr(Text, TEXT("NEEDLE")), Text + 9);
	// An empty search string matches at the start of the text, as with strstr.
	EXPECT_EQ(FCString::Strstr(Text, TEXT("")), Text);
	EXPECT_EQ(FCString::Strstr(TEXT("ab"), TEXT("abc")), nullptr);
	EXPECT_EQ(FCString::Strchr(Text, TEXT('t')), Text + 5);
	EXPECT_EQ(FCString::Strrchr(Text, TEXT('e')), Text + 19);
	EXPECT_EQ(FCStringAnsi::Strcmp("abc", "abd") < 0, true);

	TCHAR Buffer[4];
	// The size counts the terminator, so four slots hold "abc" and a zero; C's strncpy would leave
	// this buffer unterminated.
	FCString::Strncpy(Buffer, TEXT("abcdef"), 4);
	EXPECT_EQ(FCString::Strcmp(Buffer, TEXT("abc")), 0);
	EXPECT_EQ(FCString::Strlen(FCString::Spc(3)), 3);
}

TEST(CString, ToBoolAndIsNumeric)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bExpected;
	};
	// Words match in any case and non-zero numbers such as "12" are true; unknown words and the
	// empty string are false.
	const FCase Cases[] = {
		{TEXT("True"), true}, {TEXT("yes"), true}, {TEXT("ON"), true}, {TEXT("1"), true}, {TEXT("12"), true},
		{TEXT("false"), false}, {TEXT("No"), false}, {TEXT("off"), false}, {TEXT("0"), false}, {TEXT("junk"), false}, {TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FCString::ToBool(Case.Text), Case.bExpected) << testing::PrintToString(std::u16string(Case.Text));
	}
	EXPECT_TRUE(FCString::IsNumeric(TEXT("-1.5")));
	// Narrower than Atod, which does parse an exponent: "1e3" gives 1000 above.
	EXPECT_FALSE(FCString::IsNumeric(TEXT("1e5")));
}

TEST(Char, AsciiClasses)
{
	struct FCase
	{
		TCHAR Char;
		bool bDigit;
		bool bAlpha;
		bool bWhitespace;
		bool bHex;
	};
	const FCase Cases[] = {
		{TEXT('0'), true, false, false, true},
		{TEXT('9'), true, false, false, true},
		{TEXT('a'), false, true, false, true},
		{TEXT('F'), false, true, false, true},
		{TEXT('g'), false, true, false, false},
		{TEXT('Z'), false, true, false, false},
		{TEXT(' '), false, false, true, false},
		{TEXT('\t'), false, false, true, false},
		{TEXT('\r'), false, false, true, false},
		{TEXT('\v'), false, false, true, false},
		{TEXT('_'), false, false, false, false},
		{0x00E9, false, false, false, false},  // é is not ASCII
		{0x0661, false, false, false, false},  // Arabic-Indic one
		{0x00A0, false, false, false, false},  // no-break space
		{0x3000, false, false, false, false},  // ideographic space
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FChar::IsDigit(Case.Char), Case.bDigit) << static_cast<int>(Case.Char);
		EXPECT_EQ(FChar::IsAlpha(Case.Char), Case.bAlpha) << static_cast<int>(Case.Char);
		// Has no column of its own, since the expected value follows from the letter and digit
		// columns.
		EXPECT_EQ(FChar::IsAlnum(Case.Char), Case.bAlpha || Case.bDigit) << static_cast<int>(Case.Char);
		EXPECT_EQ(FChar::IsWhitespace(Case.Char), Case.bWhitespace) << static_cast<int>(Case.Char);
		EXPECT_EQ(FChar::IsHexDigit(Case.Char), Case.bHex) << static_cast<int>(Case.Char);
	}
	EXPECT_EQ(FChar::ToUpper(TEXT('a')), TEXT('A'));
	// '{' directly follows 'z' and '@' directly precedes 'A', so these two lines catch a range
	// check that is off by one.
	EXPECT_EQ(FChar::ToUpper(TEXT('{')), TEXT('{'));
	EXPECT_EQ(FChar::ToLower(TEXT('Z')), TEXT('z'));
	EXPECT_EQ(FChar::ToLower(TEXT('@')), TEXT('@'));
	EXPECT_EQ(FChar::ToLower(0x00C4), 0x00C4);
	EXPECT_EQ(FCharAnsi::ToUpper('q'), 'Q');
}
