/*
 * Tests version ranges with two tables: one matches versions against ranges, the other decides
 * whether a range is well formed. Together they pin the grammar: alternatives separated by ||,
 * comparators within one separated by spaces and all required, and versions of three numeric
 * parts. Malformed input yields false rather than an error.
 */
#include "QuorvelVersionRange.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

TEST(QuorvelVersions, MatchesByComparator)
{
	struct FCase
	{
		const TCHAR* Range;
		const TCHAR* Version;
		bool bExpected;
	};
	// For ~ and ^ the lower bound is included and the upper is not: ^0.2.1 covers 0.2.1 up to but
	// not 0.3.0. 1.10.0 fails <=1.2.0 because 10 is greater than 2, though it sorts first as text.
	// The caret on 999999999 reaches up to 1000000000, a part too large to be written in a range
	// itself.
	const FCase Cases[] = {
		{TEXT(">=1.2.0 <2.0.0"), TEXT("1.4.9"), true},
		{TEXT(">=1.2.0 <2.0.0"), TEXT("2.0.0"), false},
		{TEXT(">=1.2.0 <2.0.0"), TEXT("1.1.9"), false},
		{TEXT(">1.2.0"), TEXT("1.2.0"), false},
		{TEXT(">1.2.0"), TEXT("1.2.1"), true},
		{TEXT("<=1.2.0"), TEXT("1.2.0"), true},
		{TEXT("<=1.2.0"), TEXT("1.10.0"), false},
		{TEXT("<1.2.0"), TEXT("1.1.999999999"), true},
		{TEXT("=1.2.0"), TEXT("1.2.0"), true},
		{TEXT("1.2.0"), TEXT("1.2.0"), true},
		{TEXT("1.2.0"), TEXT("1.2.1"), false},
		// Parts compare as numbers, major first.
		{TEXT(">=9.0.0"), TEXT("10.0.0"), true},
		{TEXT(">=1.10.0"), TEXT("1.9.0"), false},
		// Tilde: same major and minor.
		{TEXT("~1.2.0"), TEXT("1.2.7"), true},
		{TEXT("~1.2.3"), TEXT("1.2.2"), false},
		{TEXT("~1.2.0"), TEXT("1.3.0"), false},
		// Caret: up to the next change of the first non-zero part.
		{TEXT("^0.2.1"), TEXT("0.2.9"), true},
		{TEXT("^0.2.1"), TEXT("0.3.0"), false},
		{TEXT("^0.2.1"), TEXT("0.2.0"), false},
		{TEXT("^0.0.3"), TEXT("0.0.3"), true},
		{TEXT("^0.0.3"), TEXT("0.0.4"), false},
		{TEXT("^0.0.3"), TEXT("0.0.2"), false},
		{TEXT("^1.2.3"), TEXT("1.9.0"), true},
		{TEXT("^1.2.3"), TEXT("2.0.0"), false},
		{TEXT("^999999999.0.0"), TEXT("999999999.5.0"), true},
		// Alternatives: any one is enough.
		{TEXT("~1.2.0 || 3.0.0"), TEXT("3.0.0"), true},
		{TEXT("~1.2.0 || 3.0.0"), TEXT("1.2.7"), true},
		{TEXT("~1.2.0 || 3.0.0"), TEXT("1.3.0"), false},
		{TEXT("1.0.0||2.0.0"), TEXT("2.0.0"), true},
		{TEXT("  1.0.0   >=1.0.0  "), TEXT("1.0.0"), true},
		// The wildcard matches every exact version, alone or beside comparators.
		{TEXT("*"), TEXT("0.0.0"), true},
		{TEXT("*"), TEXT("999999999.999999999.999999999"), true},
		{TEXT("* <2.0.0"), TEXT("2.0.0"), false},
		// Not an exact version: nothing matches.
		{TEXT("*"), TEXT("1.0"), false},
		{TEXT("*"), TEXT("01.0.0"), false},
		{TEXT("*"), TEXT(""), false},
		// An invalid alternative spoils a match found before it.
		{TEXT("1.0.0 || 1.*"), TEXT("1.0.0"), false},
	};
	for (const FCase& Case : Cases)
	{
		// The version comes first in the call, the reverse of the table's order.
		EXPECT_EQ(QuorvelVersions::Matches(Case.Version, Case.Range), Case.bExpected)
			<< ToDisplay(Case.Range) << " against " << ToDisplay(Case.Version);
	}
}

TEST(QuorvelVersions, ValidatesGrammar)
{
	// The limit is 256 characters with spaces counted: 251 + 5 is accepted, and one more space
	// below makes 257 and is refused.
	const FString LongestValid = FString::ChrN(251, TEXT(' ')) + TEXT("1.0.0");
	const FString TooLong = FString::ChrN(252, TEXT(' ')) + TEXT("1.0.0");
	// Eight alternatives, or eight comparators in one alternative, are the most allowed. A ninth
	// gives only 61 or 17 characters, so the count and not the length causes the refusal.
	const FString EightAlternatives = TEXT("1.0.0||1.0.0||1.0.0||1.0.0||1.0.0||1.0.0||1.0.0||1.0.0");
	const FString EightComparators = TEXT("* * * * * * * *");
	struct FCase
	{
		FString Range;
		bool bExpected;
	};
	// An operator must touch its version, and a tab or newline is refused even at the end. An
	// empty alternative on either side of || makes the whole range invalid.
	const FCase Cases[] = {
		{TEXT("1.0.0"), true},
		{TEXT("*"), true},
		{TEXT(">=1.0.0 <=2.0.0 >0.1.0 <3.0.0 =1.5.0 ^1.0.0 ~1.5.0"), true},
		{TEXT("0.0.0"), true},
		{LongestValid, true},
		{TooLong, false},
		{EightAlternatives, true},
		{EightAlternatives + TEXT("||1.0.0"), false},
		{EightComparators, true},
		{EightComparators + TEXT(" *"), false},
		{TEXT(""), false},
		{TEXT(" "), false},
		{TEXT("1.0"), false},
		{TEXT("01.0.0"), false},
		{TEXT("1.0.0 ||"), false},
		{TEXT("|| 1.0.0"), false},
		{TEXT("1.0.0 |||| 2.0.0"), false},
		{TEXT("1.0.0|2.0.0"), false},
		{TEXT("1.0.0|||2.0.0"), false},
		{TEXT(">= 1.0.0"), false},
		{TEXT("=>1.0.0"), false},
		{TEXT(">>1.0.0"), false},
		{TEXT("1.0.0-beta"), false},
		{TEXT("1.0.0\n"), false},
		{TEXT("1.0.0\t"), false},
		{TEXT("1.*"), false},
		{TEXT("1.*.0"), false},
		{TEXT(">=*"), false},
		{TEXT("**"), false},
		{TEXT("1000000000.0.0"), false},
		{TEXT("1.0.0 \uFF11"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelVersions::IsValidRange(Case.Range), Case.bExpected) << ToDisplay(Case.Range);
	}
}
