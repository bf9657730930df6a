/*
 * Checks how a compiled FRegexPattern is searched by an FRegexMatcher, where each FindNext moves
 * to the next match and the getters then describe that match. Positions count text units from the
 * start of the input, with the end exclusive, and become INDEX_NONE once a search fails.
 */
#include "Internationalization/Regex.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(Regex, FindsEveryMatchWithGroupsAndPositions)
{
	const FRegexPattern Pattern(TEXT("\\b(QV[0-9]{4}):\\s*(.+)"));
	ASSERT_TRUE(Pattern.IsValid());
	FRegexMatcher Matcher(Pattern, TEXT("error QV1003: invalid JSON syntax"));
	ASSERT_TRUE(Matcher.FindNext());
	// "error " fills units 0 to 5, so the match starts at 6. "QV1003: " takes 8 more, which puts
	// group 2 at 14, and its 19 units end at 33.
	EXPECT_EQ(Matcher.GetMatchBeginning(), 6);
	EXPECT_EQ(Matcher.GetMatchEnding(), 33);
	EXPECT_EQ(Utf8(Matcher.GetCaptureGroup(1)), "QV1003");
	EXPECT_EQ(Utf8(Matcher.GetCaptureGroup(2)), "invalid JSON syntax");
	EXPECT_EQ(Matcher.GetCaptureGroupBeginning(2), 14);
	// The pattern has two groups; asking for a third gives empty text and no position.
	EXPECT_EQ(Utf8(Matcher.GetCaptureGroup(3)), "");
	EXPECT_EQ(Matcher.GetCaptureGroupBeginning(3), INDEX_NONE);
	EXPECT_FALSE(Matcher.FindNext());
	EXPECT_EQ(Matcher.GetMatchBeginning(), INDEX_NONE);

	FRegexMatcher WordBoundary(Pattern, TEXT("XQV1003: no"));
	EXPECT_FALSE(WordBoundary.FindNext()) << "\\b needs a word start";
}

TEST(Regex, WalksMatchesInOrderWithUnitPositions)
{
	const FRegexPattern Pattern(TEXT("[0-9]+"));
	FRegexMatcher Matcher(Pattern, TEXT("\U0001F600 12 a 345"));
	std::string Found;
	while (Matcher.FindNext())
	{
		Found += Utf8(Matcher.GetCaptureGroup(0)) + "@" + std::to_string(Matcher.GetMatchBeginning()) + " ";
	}
	EXPECT_EQ(Found, "12@3 345@8 ") << "a character outside the BMP counts two units";

	// An empty match is found before "a", before "b" and at the end, so three in all. The cap of
	// 10 stops the loop if the search failed to advance.
	FRegexMatcher Empty(FRegexPattern(TEXT("x*")), TEXT("ab"));
	int32 Count = 0;
	while (Empty.FindNext() && Count < 10)
	{
		++Count;
	}
	EXPECT_EQ(Count, 3) << "empty matches advance";
}

TEST(Regex, CaseFlagAndInvalidPattern)
{
	FRegexMatcher Insensitive(FRegexPattern(TEXT("qv"), ERegexPatternFlags::CaseInsensitive), TEXT("QV"));
	EXPECT_TRUE(Insensitive.FindNext());
	FRegexMatcher Sensitive(FRegexPattern(TEXT("qv")), TEXT("QV"));
	EXPECT_FALSE(Sensitive.FindNext());

	const FRegexPattern Broken(TEXT("(unclosed"));
	EXPECT_FALSE(Broken.IsValid());
	// An invalid pattern matches nothing, not even text identical to it.
	FRegexMatcher Matcher(Broken, TEXT("(unclosed"));
	EXPECT_FALSE(Matcher.FindNext());
}

TEST(Regex, SetLimitsRestrictsTheSearch)
{
	FRegexMatcher Matcher(FRegexPattern(TEXT("[a-z]+")), TEXT("abc def ghi"));
	// The start is inclusive and the end exclusive: units 4 to 6 hold "def".
	Matcher.SetLimits(4, 7);
	ASSERT_TRUE(Matcher.FindNext());
	EXPECT_EQ(Utf8(Matcher.GetCaptureGroup(0)), "def");
	EXPECT_FALSE(Matcher.FindNext());
}
