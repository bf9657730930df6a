/*
 * Tests GUID formatting, parsing, comparison, hashing and generation around one fixed sample
 * value. Each text form is written, parsed back with the form detected, and parsed again in lower
 * case with the form named. Malformed text must be refused without touching the output, and
 * generation is checked with both an injected source and the default one.
 */
#include "Misc/Guid.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// The four words differ, so a swapped or misplaced word shows up in the text.
	const FGuid Sample(0x01234567, 0x89ABCDEF, 0x0FEDCBA9, 0x87654321);
}

TEST(Guid, TextFormsRoundTrip)
{
	struct FCase
	{
		EGuidFormats Format;
		const char* Expected;
	};
	// The hyphenated forms cut across the stored words: B, 89ABCDEF, appears as 89AB-CDEF.
	const FCase Cases[] = {
		{EGuidFormats::Digits, "0123456789ABCDEF0FEDCBA987654321"},
		{EGuidFormats::DigitsWithHyphens, "01234567-89AB-CDEF-0FED-CBA987654321"},
		{EGuidFormats::DigitsWithHyphensInBraces, "{01234567-89AB-CDEF-0FED-CBA987654321}"},
		{EGuidFormats::DigitsWithHyphensInParentheses, "(01234567-89AB-CDEF-0FED-CBA987654321)"},
		{EGuidFormats::HexValuesInBraces, "{0x01234567,0x89AB,0xCDEF,{0x0F,0xED,0xCB,0xA9,0x87,0x65,0x43,0x21}}"},
		{EGuidFormats::UniqueObjectGuid, "01234567-89ABCDEF-0FEDCBA9-87654321"},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text = Sample.ToString(Case.Format);
		EXPECT_EQ(Utf8(Text), Case.Expected);

		FGuid Parsed;
		EXPECT_TRUE(FGuid::Parse(Text, Parsed)) << Case.Expected;
		EXPECT_EQ(Parsed, Sample) << Case.Expected;
		FGuid Lower;
		EXPECT_TRUE(FGuid::ParseExact(Text.ToLower(), Case.Format, Lower)) << Case.Expected;
		EXPECT_EQ(Lower, Sample) << Case.Expected;
	}
	EXPECT_EQ(Utf8(Sample.ToString()), "0123456789ABCDEF0FEDCBA987654321");
}

TEST(Guid, ParseRefusesMalformedText)
{
	// These include 31 and 33 digits, a non-hex letter, a space, misplaced hyphens, mismatched
	// brackets, wrong separators, and a plus sign that a lenient number parser would accept.
	const TCHAR* Cases[] = {
		TEXT(""),
		TEXT("0123456789ABCDEF0FEDCBA98765432"),
		TEXT("0123456789ABCDEF0FEDCBA9876543210"),
		TEXT("0123456789ABCDEF0FEDCBA98765432G"),
		TEXT("0123456789ABCDEF 0FEDCBA98765432"),
		TEXT("01234567-89AB-CDEF-0FEDCBA9-87654321"),
		TEXT("{01234567-89AB-CDEF-0FED-CBA987654321)"),
		TEXT("01234567_89AB_CDEF_0FED_CBA987654321"),
		TEXT("+1234567-89ABCDEF-0FEDCBA9-87654321"),
	};
	for (const TCHAR* Text : Cases)
	{
		// A non-zero start value reveals a parser that clears or partly fills its output before
		// failing.
		FGuid Guid(1, 2, 3, 4);
		EXPECT_FALSE(FGuid::Parse(Text, Guid)) << Utf8(Text);
		EXPECT_EQ(Guid, FGuid(1, 2, 3, 4)) << "unchanged on failure: " << Utf8(Text);
	}

	FGuid Guid;
	EXPECT_FALSE(FGuid::ParseExact(TEXT("01234567-89AB-CDEF-0FED-CBA987654321"), EGuidFormats::Digits, Guid)) << "exact form only";
	EXPECT_TRUE(FGuid::ParseExact(TEXT("0123456789abcdef0FEDCBA987654321"), EGuidFormats::Digits, Guid)) << "mixed case";
	EXPECT_EQ(Guid, Sample);
}

TEST(Guid, ValidityEqualityAndHash)
{
	FGuid Guid = Sample;
	EXPECT_TRUE(Guid.IsValid());
	// One non-zero word is enough to be valid.
	EXPECT_TRUE(FGuid(0, 0, 0, 1).IsValid());
	EXPECT_EQ(GetTypeHash(Guid), GetTypeHash(FGuid(Sample.A, Sample.B, Sample.C, Sample.D)));
	// Swapping C and D must change the hash, so a plain XOR or sum of the words would fail.
	EXPECT_NE(GetTypeHash(Guid), GetTypeHash(FGuid(Sample.A, Sample.B, Sample.D, Sample.C)));
	EXPECT_NE(Guid, FGuid(Sample.A, Sample.B, Sample.C, Sample.D + 1));
	EXPECT_EQ(Guid[2], Sample.C);
	Guid.Invalidate();
	EXPECT_FALSE(Guid.IsValid());
	EXPECT_EQ(Guid, FGuid());
}

TEST(Guid, NewGuidUsesTheInjectedSource)
{
	uint32 Next = 0;
	// The source refers to a local variable, so it must be reset before this test returns.
	FGuid::SetNewGuidSource([&Next]() { return FGuid(0, 0, 0, ++Next); });
	EXPECT_EQ(FGuid::NewGuid(), FGuid(0, 0, 0, 1));
	EXPECT_EQ(FGuid::NewGuid(), FGuid(0, 0, 0, 2));
	FGuid::SetNewGuidSource(nullptr);

	const FGuid First = FGuid::NewGuid();
	const FGuid Second = FGuid::NewGuid();
	EXPECT_TRUE(First.IsValid());
	EXPECT_NE(First, Second);
	// This is what the counter would have produced next had the reset not taken effect.
	EXPECT_NE(First, FGuid(0, 0, 0, 3));
}
