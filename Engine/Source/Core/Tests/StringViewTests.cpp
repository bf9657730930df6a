/*
 * Checks that a string view reads its owner's characters in place, that slicing clips out-of-range
 * positions instead of failing, and that comparisons follow the requested case rule. It ends by
 * building a new FString from views, the point at which characters are copied.
 */
#include "Containers/StringView.h"
#include "Containers/UnrealString.h"

#include <gtest/gtest.h>

TEST(StringView, ViewsWithoutCopying)
{
	const FString Owner(TEXT("  Hello, World  "));
	const FStringView View(Owner);
	EXPECT_EQ(View.Len(), Owner.Len());
	// Equal pointers, not just equal text, prove that nothing was copied.
	EXPECT_EQ(View.GetData(), *Owner);
	const FStringView Trimmed = View.TrimStartAndEnd();
	EXPECT_TRUE(Trimmed.Equals(TEXT("Hello, World")));
	EXPECT_TRUE(Trimmed.Left(5).Equals(TEXT("Hello")));
	EXPECT_TRUE(Trimmed.RightChop(7).Equals(TEXT("World")));
	// The range is clipped after its end is worked out: -2 to 2 becomes 0 to 2, which leaves two
	// characters and not four.
	EXPECT_TRUE(Trimmed.Mid(-2, 4).Equals(TEXT("He")));
	EXPECT_TRUE(Trimmed.Mid(20).IsEmpty());
	EXPECT_TRUE(Trimmed.LeftChop(99).IsEmpty());
	EXPECT_TRUE(Trimmed == TEXT("hello, world"));
	EXPECT_FALSE(Trimmed.Equals(TEXT("hello, world")));
	EXPECT_TRUE(Trimmed.StartsWith(TEXT("HELLO")));
	EXPECT_FALSE(Trimmed.StartsWith(TEXT("HELLO"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Trimmed.EndsWith(TEXT("world")));
	EXPECT_EQ(Trimmed.Find(TEXT("WORLD")), 7);
	EXPECT_EQ(Trimmed.Find(TEXT("WORLD"), 0, ESearchCase::CaseSensitive), INDEX_NONE);
	int32 Index = 0;
	EXPECT_TRUE(Trimmed.FindChar(TEXT(','), Index));
	EXPECT_EQ(Index, 5);
	// Comparison goes character by character, not by number: '1' sorts before '4', so 10 comes
	// before 4.
	EXPECT_LT(FStringView(TEXT("10:")).Compare(TEXT("4:"), ESearchCase::IgnoreCase), 0);
	// '_' (0x5F) lies between 'A' (0x41) and 'a' (0x61), so this order shows that ignoring case
	// folds to lower case.
	EXPECT_LT(FStringView(TEXT("_")).Compare(TEXT("a"), ESearchCase::IgnoreCase), 0);
	EXPECT_GT(FStringView(TEXT("_")).Compare(TEXT("A"), ESearchCase::CaseSensitive), 0);
	EXPECT_EQ(TEXTVIEW("abc").Len(), 3);

	FString Built(Trimmed.Left(5));
	Built += FStringView(TEXT("!?"), 1);
	Built.Append(TEXTVIEW("x"));
	EXPECT_TRUE(Built.Equals(TEXT("Hello!x")));
	EXPECT_TRUE(FStringView().IsEmpty());
}
