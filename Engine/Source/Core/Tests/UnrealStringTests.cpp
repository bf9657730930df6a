/*
 * Pins down the behaviour of FString and the helpers around it, mostly by running tables of inputs
 * and expected results through one loop per test. Text is measured in UTF-16 units, and case
 * folding touches ASCII letters only. Since == ignores case, expected spellings are mostly checked
 * with Equals, which is exact by default; a plain == would let a wrong letter case pass. Each test
 * builds its own strings, so the tests share no state and may run in any order.
 */
#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(UnrealString, LengthCountsUtf16Units)
{
	struct FCase
	{
		const TCHAR* Text;
		int32 ExpectedLen;
	};
	// The expected length is the number of 16-bit units, not of visible characters: "a", an emoji
	// and "b" are three characters but 1 + 2 + 1 = 4 units.
	const FCase Cases[] = {
		{TEXT(""), 0},
		{TEXT("a"), 1},
		{TEXT("\u00e9"), 1},          // é, one BMP unit
		{TEXT("\u4e2d\u6587"), 2},    // 中文
		{TEXT("\U0001F600"), 2},      // 😀, a surrogate pair
		{TEXT("a\U0001F600b"), 4},
		{TEXT("\U0001F600\U0001F600"), 4},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text(Case.Text);
		EXPECT_EQ(Text.Len(), Case.ExpectedLen) << Utf8(Text);
		EXPECT_EQ(Text.IsEmpty(), Case.ExpectedLen == 0) << Utf8(Text);
	}
	// Limits count units: a 3-unit limit holds "ab" plus one BMP character but not a pair.
	EXPECT_EQ(FString(TEXT("ab\U0001F600")).Left(3).Len(), 3);
	// The cut falls inside the surrogate pair, so the result ends in the lone high half D83D. Left
	// does not round to whole characters, and a caller that needs valid text must look at the cut
	// itself.
	EXPECT_EQ(FString(TEXT("ab\U0001F600")).Left(3), FString(3, TEXT("ab\xD83D")));
}

// An empty string has no terminator in its array, so Num is 0 and not 1, while "x" has 2 elements.
// Dereferencing must therefore supply a readable zero unit from elsewhere, and code that computes
// a length as Num - 1 has to treat the empty case apart.
TEST(UnrealString, EmptyStringAllocatesNothingAndDereferencesToEmptyText)
{
	const FString Empty;
	EXPECT_EQ(Empty.GetCharArray().Num(), 0);
	EXPECT_EQ((*Empty)[0], TEXT('\0'));
	const FString One(TEXT("x"));
	EXPECT_EQ(One.GetCharArray().Num(), 2);
	EXPECT_EQ(One.GetCharArray()[1], TEXT('\0'));
}

TEST(UnrealString, EqualityAndHashIgnoreAsciiCaseOnly)
{
	struct FCase
	{
		const TCHAR* A;
		const TCHAR* B;
		bool bEqualIgnoringCase;
	};
	// The last three pairs differ only in bit 0x20, just as the two cases of a letter do: 0x5F and
	// 0x7F, 0x40 and 0x60, 0x5B and 0x7B. Folding by setting that bit without first checking for a
	// letter would make them equal.
	const FCase Cases[] = {
		{TEXT("A"), TEXT("a"), true},
		{TEXT("Speed"), TEXT("sPEED"), true},
		{TEXT("\u00c4"), TEXT("\u00e4"), false},  // Ä / ä: not ASCII, never folded
		{TEXT("\u0130"), TEXT("i"), false},       // İ
		{TEXT("a"), TEXT("a "), false},
		{TEXT(""), TEXT(""), true},
		{TEXT("_"), TEXT("\x7f"), false},
		{TEXT("@"), TEXT("`"), false},            // neighbours of A-Z / a-z
		{TEXT("["), TEXT("{"), false},
	};
	for (const FCase& Case : Cases)
	{
		const FString A(Case.A);
		const FString B(Case.B);
		EXPECT_EQ(A == B, Case.bEqualIgnoringCase) << Utf8(A) << " vs " << Utf8(B);
		EXPECT_EQ(A != B, !Case.bEqualIgnoringCase) << Utf8(A) << " vs " << Utf8(B);
		EXPECT_EQ(A.Equals(B, ESearchCase::IgnoreCase), Case.bEqualIgnoringCase) << Utf8(A);
		// Without a case argument Equals is exact, so it is held against Strcmp and not against
		// the table's flag: "A" and "a" are == but not Equals.
		EXPECT_EQ(A.Equals(B), FCString::Strcmp(Case.A, Case.B) == 0) << Utf8(A);
		// Equal strings must hash alike or map lookups would miss them. Unequal strings may
		// collide, so nothing is asked of their hashes here.
		if (Case.bEqualIgnoringCase)
		{
			EXPECT_EQ(GetTypeHash(A), GetTypeHash(B)) << Utf8(A);
		}
	}
	EXPECT_TRUE(FString(TEXT("abc")) == TEXT("ABC"));
	EXPECT_TRUE(TEXT("ABC") == FString(TEXT("abc")));
}

// The hash reads four units per step and the last one to three apart: a letter's case changed at
// any place of texts of every length around those groups hashes alike and finds the map's entry,
// while a unit changed at any place (or a unit more) gives another hash, so no place is skipped.
TEST(UnrealString, HashFoldsCaseAndReadsEveryUnitAtEveryAlignment)
{
	// Lengths 1 to 13 run from a lone remainder to three full groups of four plus one unit, with
	// each remainder of zero to three occurring several times.
	for (int32 Len = 1; Len <= 13; ++Len)
	{
		FString Text;
		for (int32 Place = 0; Place < Len; ++Place)
		{
			// 7 and 26 share no factor, so the up to 13 letters are all different: a, h, o, v, c
			// and so on. A hash that mixed up two places could not hide behind repeated letters.
			Text.AppendChar(static_cast<TCHAR>(TEXT('a') + (Place * 7) % 26));
		}
		TMap<FString, int32> Map;
		Map.Add(Text, Len);
		const uint32 Hash = GetTypeHash(Text);
		for (int32 Place = 0; Place < Len; ++Place)
		{
			FString Upper = Text;
			Upper[Place] = FChar::ToUpper(Upper[Place]);
			// Every unit starts as a lower-case letter, so ToUpper changes the text at each place
			// and the comparison is never between identical spellings.
			EXPECT_EQ(GetTypeHash(Upper), Hash) << Utf8(Upper);
			const int32* Found = Map.Find(Upper);
			EXPECT_TRUE(Found && *Found == Len) << Utf8(Upper);

			FString Other = Text;
			Other[Place] = TEXT('0');
			// No hash can promise this for all texts, but these inputs are fixed. A changed hash
			// function that happens to collide on one of them fails here even if it is otherwise
			// sound.
			EXPECT_NE(GetTypeHash(Other), Hash) << Utf8(Other);
			EXPECT_EQ(Map.Find(Other), nullptr) << Utf8(Other);
		}
		EXPECT_NE(GetTypeHash(Text + TEXT("a")), Hash) << Utf8(Text);
		// At length 1 this compares against the hash of the empty string, which must differ as
		// well.
		EXPECT_NE(GetTypeHash(Text.Left(Len - 1)), Hash) << Utf8(Text);
	}
}

// Adding a key that differs only in case finds the existing entry. The set then keeps its first
// spelling; the map keeps its first key too but takes the new value, so "Key" ends up holding 2.
TEST(UnrealString, CaseOnlyDuplicatesKeepTheFirstSpellingInSetsAndMaps)
{
	TSet<FString> Set;
	Set.Add(TEXT("Alpha"));
	Set.Add(TEXT("ALPHA"));
	Set.Add(TEXT("alpha"));
	Set.Add(TEXT("Beta"));
	ASSERT_EQ(Set.Num(), 2);
	EXPECT_TRUE(Set.Array()[0].Equals(TEXT("Alpha")));

	TMap<FString, int32> Map;
	Map.Add(TEXT("Key"), 1);
	Map.Add(TEXT("KEY"), 2);
	ASSERT_EQ(Map.Num(), 1);
	for (const TPair<FString, int32>& Pair : Map)
	{
		EXPECT_TRUE(Pair.Key.Equals(TEXT("Key")));
		EXPECT_EQ(Pair.Value, 2);
	}
}

// The letters ä and Ä pass through both directions unchanged, so upper-casing is no full Unicode
// conversion and must not be relied on for text in other alphabets.
TEST(UnrealString, ToUpperAndToLowerFoldAsciiOnly)
{
	EXPECT_TRUE(FString(TEXT("aZ\u00e4\u00c4_1")).ToUpper().Equals(TEXT("AZ\u00e4\u00c4_1")));
	EXPECT_TRUE(FString(TEXT("aZ\u00e4\u00c4_1")).ToLower().Equals(TEXT("az\u00e4\u00c4_1")));
	FString Inline(TEXT("MiXeD"));
	Inline.ToLowerInline();
	EXPECT_TRUE(Inline.Equals(TEXT("mixed")));
	Inline.ToUpperInline();
	EXPECT_TRUE(Inline.Equals(TEXT("MIXED")));
}

// The engine's case-insensitive order: per unit, ASCII pairs compare lower-cased, anything else
// raw; a prefix sorts first. Every sorted list of the system uses it.
TEST(UnrealString, CaseInsensitiveOrderGolden)
{
	TArray<FString> Items = {
		TEXT("b"), TEXT("4:"), TEXT("_x"), TEXT("10:"), TEXT("B2"), TEXT("a"), TEXT("\u00e9"),
		TEXT("Z"), TEXT("ab"), TEXT("A"), TEXT("[x"), TEXT("\U0001F600"), TEXT("\uff21"), TEXT(""),
	};
	// "a" and "A" compare equal, so their order in the result is settled only by their order in
	// the input. An unstable sort could swap them and fail the golden list.
	Items.StableSort();
	const TCHAR* Expected[] = {
		TEXT(""),
		TEXT("10:"),   // '1' < '4'
		TEXT("4:"),
		TEXT("[x"),    // '[' (0x5B) < '_' (0x5F) < 'a' (0x61)
		TEXT("_x"),    // '_' sorts before letters: letters compare lower-cased
		TEXT("a"),     // "a" and "A" are equal; the stable sort keeps their order
		TEXT("A"),
		TEXT("ab"),    // a prefix first
		TEXT("b"),
		TEXT("B2"),
		TEXT("Z"),
		TEXT("\u00e9"),       // non-ASCII: raw value
		TEXT("\U0001F600"),   // D83D... below FF21 in UTF-16 units
		TEXT("\uff21"),
	};
	// Stops the test on a wrong count, because the loop below uses the same index for both lists.
	ASSERT_EQ(Items.Num(), static_cast<int32>(UE_ARRAY_COUNT(Expected)));
	for (int32 Index = 0; Index < Items.Num(); ++Index)
	{
		// Equals is needed to tell "a" from "A" here; == would accept them in either order.
		EXPECT_TRUE(Items[Index].Equals(Expected[Index])) << Index << ": " << Utf8(Items[Index]);
	}
	EXPECT_LT(FString(TEXT("10:")).Compare(TEXT("4:"), ESearchCase::IgnoreCase), 0);
	// Long common starts, with the one difference at every position of every length: a case
	// difference is no difference, "_" sorts before letters of either case, a prefix sorts first.
	for (int32 Length = 1; Length <= 11; ++Length)
	{
		const FString Base = FString::ChrN(Length, TEXT('m'));
		// At length 1 the chopped text is empty, which also sorts before everything longer.
		EXPECT_LT(Base.LeftChop(1).Compare(Base, ESearchCase::IgnoreCase), 0) << Length;
		for (int32 At = 0; At < Length; ++At)
		{
			FString Upper = Base;
			Upper[At] = TEXT('M');
			FString Under = Base;
			Under[At] = TEXT('_');
			EXPECT_EQ(Upper.Compare(Base, ESearchCase::IgnoreCase), 0) << Length << " at " << At;
			// Raw values would give the opposite answer: 'M' is 0x4D, below '_' at 0x5F, while its
			// folded form 'm' is 0x6D, above it. The reversed comparison on the next line catches
			// a fold applied to one side only.
			EXPECT_LT(Under.Compare(Upper, ESearchCase::IgnoreCase), 0) << Length << " at " << At;
			EXPECT_GT(Upper.Compare(Under, ESearchCase::IgnoreCase), 0) << Length << " at " << At;
		}
	}
	EXPECT_LT(FCString::Stricmp(TEXT("_"), TEXT("a")), 0);
	EXPECT_LT(FCString::Stricmp(TEXT("_"), TEXT("A")), 0);
	EXPECT_EQ(FCString::Stricmp(TEXT("AbC"), TEXT("aBc")), 0);
}

TEST(UnrealString, CodeUnitOrderIsRawAndCaseSensitive)
{
	struct FCase
	{
		const TCHAR* A;
		const TCHAR* B;
		int32 ExpectedSign;
	};
	// "_" against "A" is the telling row: it is positive here, but negative in the
	// case-insensitive order, where the letter is folded first. Lists sorted one way must not be
	// searched with the other comparison.
	const FCase Cases[] = {
		{TEXT("A"), TEXT("a"), -1},
		{TEXT("Z"), TEXT("a"), -1},
		{TEXT("_"), TEXT("a"), -1},
		{TEXT("_"), TEXT("A"), 1},
		{TEXT("ab"), TEXT("abc"), -1},
		{TEXT("abc"), TEXT("abc"), 0},
		// U+FF21 is above the surrogates in UTF-16 order, though below U+1F600 in UTF-8 byte order.
		{TEXT("\U0001F600"), TEXT("\uff21"), -1},
	};
	for (const FCase& Case : Cases)
	{
		const int32 Result = FString(Case.A).Compare(FString(Case.B), ESearchCase::CaseSensitive);
		// Only the sign of a comparison matters, so it is reduced to -1, 0 or 1: a result of 32
		// gives 1 - 0 = 1, and -32 gives 0 - 1 = -1.
		EXPECT_EQ((Result > 0) - (Result < 0), Case.ExpectedSign) << Utf8(Case.A) << " vs " << Utf8(Case.B);
		const int32 CResult = FCString::Strcmp(Case.A, Case.B);
		EXPECT_EQ((CResult > 0) - (CResult < 0), Case.ExpectedSign) << Utf8(Case.A);
	}
}

TEST(UnrealString, SubStringsClampOutOfRange)
{
	const FString Text(TEXT("abcdef"));
	struct FCase
	{
		const char* Name;
		FString Result;
		const TCHAR* Expected;
	};
	// Counts outside the text are clamped and never fail. A negative start in Mid still uses up
	// part of the count: start -2 with count 4 covers -2 to 2, of which "ab" exists, while start
	// -9 ends at -5 and gives nothing. With start 1 and count MAX_int32, adding the two would
	// overflow, so the end has to be bounded some other way.
	const FCase Cases[] = {
		{"Left 2", Text.Left(2), TEXT("ab")},
		{"Left -1", Text.Left(-1), TEXT("")},
		{"Left 99", Text.Left(99), TEXT("abcdef")},
		{"LeftChop 2", Text.LeftChop(2), TEXT("abcd")},
		{"LeftChop 99", Text.LeftChop(99), TEXT("")},
		{"LeftChop -1", Text.LeftChop(-1), TEXT("abcdef")},
		{"Right 2", Text.Right(2), TEXT("ef")},
		{"Right 99", Text.Right(99), TEXT("abcdef")},
		{"Right -3", Text.Right(-3), TEXT("")},
		{"RightChop 2", Text.RightChop(2), TEXT("cdef")},
		{"RightChop 99", Text.RightChop(99), TEXT("")},
		{"Mid 2", Text.Mid(2), TEXT("cdef")},
		{"Mid 2 3", Text.Mid(2, 3), TEXT("cde")},
		{"Mid 4 99", Text.Mid(4, 99), TEXT("ef")},
		{"Mid -2 4", Text.Mid(-2, 4), TEXT("ab")},
		{"Mid -9 4", Text.Mid(-9, 4), TEXT("")},
		{"Mid 9", Text.Mid(9), TEXT("")},
		{"Mid 2 -1", Text.Mid(2, -1), TEXT("")},
		{"Mid 0 MAX", Text.Mid(1, MAX_int32), TEXT("bcdef")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_TRUE(Case.Result.Equals(Case.Expected)) << Case.Name << " gave " << Utf8(Case.Result);
	}

	FString Inline(TEXT("abcdef"));
	// The inline forms work on the result of the step before: "bcd" loses its last unit, and then
	// chopping 5 from the 2 units left empties the string.
	Inline.MidInline(1, 3);
	EXPECT_TRUE(Inline.Equals(TEXT("bcd")));
	Inline.LeftChopInline(1);
	EXPECT_TRUE(Inline.Equals(TEXT("bc")));
	Inline.RightChopInline(5);
	EXPECT_TRUE(Inline.IsEmpty());
}

TEST(UnrealString, FindAndContainsTakeCaseAndDirection)
{
	const FString Text(TEXT("abcABCabc"));
	struct FCase
	{
		const TCHAR* Sub;
		ESearchCase::Type SearchCase;
		ESearchDir::Type SearchDir;
		int32 Start;
		int32 Expected;
	};
	// INDEX_NONE as start means the whole text in either direction, and another negative start
	// such as -5 behaves like 0. Searching from the end with start 6 does not accept the match
	// that begins at 6, so the answer is 0. A sub-string longer than the text is simply not found,
	// and an empty one is found at 0.
	const FCase Cases[] = {
		{TEXT("ABC"), ESearchCase::IgnoreCase, ESearchDir::FromStart, INDEX_NONE, 0},
		{TEXT("ABC"), ESearchCase::CaseSensitive, ESearchDir::FromStart, INDEX_NONE, 3},
		{TEXT("abc"), ESearchCase::IgnoreCase, ESearchDir::FromEnd, INDEX_NONE, 6},
		{TEXT("ABC"), ESearchCase::CaseSensitive, ESearchDir::FromEnd, INDEX_NONE, 3},
		{TEXT("abc"), ESearchCase::CaseSensitive, ESearchDir::FromStart, 1, 6},
		{TEXT("abc"), ESearchCase::CaseSensitive, ESearchDir::FromEnd, 6, 0},
		{TEXT("abc"), ESearchCase::CaseSensitive, ESearchDir::FromStart, -5, 0},
		{TEXT("x"), ESearchCase::IgnoreCase, ESearchDir::FromStart, INDEX_NONE, INDEX_NONE},
		{TEXT("abcABCabcd"), ESearchCase::IgnoreCase, ESearchDir::FromStart, INDEX_NONE, INDEX_NONE},
		{TEXT(""), ESearchCase::IgnoreCase, ESearchDir::FromStart, INDEX_NONE, 0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Text.Find(Case.Sub, Case.SearchCase, Case.SearchDir, Case.Start), Case.Expected)
			<< Utf8(Case.Sub) << " case " << Case.SearchCase << " dir " << Case.SearchDir << " start " << Case.Start;
	}
	// The text holds "cAB" and "Cab" but never "CAB", so only the default, which ignores case,
	// finds it.
	EXPECT_TRUE(Text.Contains(TEXT("CAB")));
	EXPECT_FALSE(Text.Contains(TEXT("CAB"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Text.StartsWith(TEXT("ABC")));
	EXPECT_FALSE(Text.StartsWith(TEXT("ABC"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Text.EndsWith(TEXT("BC")));
	EXPECT_FALSE(Text.EndsWith(TEXT("BC"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Text.StartsWith(TEXT("")));
	// The suffix is longer than the text, so the length has to be compared before counting back
	// from the end.
	EXPECT_FALSE(FString(TEXT("ab")).EndsWith(TEXT("xab")));

	int32 Index = 0;
	// FindChar respects case, unlike the default of Contains: 'B' is found at 4, not at the 'b' at
	// 1.
	EXPECT_TRUE(Text.FindChar(TEXT('B'), Index));
	EXPECT_EQ(Index, 4);
	EXPECT_TRUE(Text.FindLastChar(TEXT('a'), Index));
	EXPECT_EQ(Index, 6);
	EXPECT_FALSE(Text.FindChar(TEXT('z'), Index));
	// A failed search overwrites the index, so the 6 from the search before does not survive.
	EXPECT_EQ(Index, INDEX_NONE);
}

TEST(UnrealString, SplitTakesCaseAndDirection)
{
	FString Left;
	FString Right;
	EXPECT_TRUE(FString(TEXT("a.B.c")).Split(TEXT("."), &Left, &Right));
	EXPECT_TRUE(Left.Equals(TEXT("a")) && Right.Equals(TEXT("B.c")));
	EXPECT_TRUE(FString(TEXT("a.B.c")).Split(TEXT("."), &Left, &Right, ESearchCase::IgnoreCase, ESearchDir::FromEnd));
	EXPECT_TRUE(Left.Equals(TEXT("a.B")) && Right.Equals(TEXT("c")));
	// By default the split ignores case and takes the first match, so the delimiter "x" already
	// cuts at the "X". Asking for case moves the cut to the second one.
	EXPECT_TRUE(FString(TEXT("aXbxc")).Split(TEXT("x"), &Left, &Right));
	EXPECT_TRUE(Left.Equals(TEXT("a")) && Right.Equals(TEXT("bxc")));
	EXPECT_TRUE(FString(TEXT("aXbxc")).Split(TEXT("x"), &Left, &Right, ESearchCase::CaseSensitive));
	EXPECT_TRUE(Left.Equals(TEXT("aXb")) && Right.Equals(TEXT("c")));
	// Either side may be unwanted: a null output is accepted, and text that ends in the delimiter
	// still counts as split.
	EXPECT_TRUE(FString(TEXT("key=")).Split(TEXT("="), &Left, nullptr));
	EXPECT_TRUE(Left.Equals(TEXT("key")));
	EXPECT_FALSE(FString(TEXT("abc")).Split(TEXT("="), &Left, &Right));

	// Writing into the string being split.
	FString Self(TEXT("head:tail"));
	// The left output is the source itself. If "head" were stored before "tail" had been taken
	// out, the right piece would be lost.
	EXPECT_TRUE(Self.Split(TEXT(":"), &Self, &Right));
	EXPECT_TRUE(Self.Equals(TEXT("head")) && Right.Equals(TEXT("tail")));
}

TEST(UnrealString, ParseIntoArrayCullsEmptyPiecesOnRequest)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Delimiter;
		bool bCullEmpty;
		TArray<FString> Expected;
	};
	// Without culling, n delimiters give n + 1 pieces: "a,,b," has three commas and yields four,
	// two of them empty. Empty text is the exception and yields none. An empty delimiter never
	// cuts, so the text comes back as one piece.
	const FCase Cases[] = {
		{TEXT("a,b,c"), TEXT(","), true, {TEXT("a"), TEXT("b"), TEXT("c")}},
		{TEXT("a,,b,"), TEXT(","), true, {TEXT("a"), TEXT("b")}},
		{TEXT("a,,b,"), TEXT(","), false, {TEXT("a"), TEXT(""), TEXT("b"), TEXT("")}},
		{TEXT(",a"), TEXT(","), false, {TEXT(""), TEXT("a")}},
		{TEXT("1..2"), TEXT("."), false, {TEXT("1"), TEXT(""), TEXT("2")}},
		{TEXT(""), TEXT(","), false, {}},
		{TEXT(","), TEXT(","), true, {}},
		{TEXT(","), TEXT(","), false, {TEXT(""), TEXT("")}},
		{TEXT("aXbxc"), TEXT("x"), true, {TEXT("aXb"), TEXT("c")}},
		{TEXT("a::b:c"), TEXT("::"), true, {TEXT("a"), TEXT("b:c")}},
		{TEXT("abc"), TEXT(""), true, {TEXT("abc")}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Pieces;
		// The leftover entry shows that the call replaces the array's contents; if it appended,
		// every count below would be one too high.
		Pieces.Add(TEXT("stale"));
		const int32 Count = FString(Case.Text).ParseIntoArray(Pieces, Case.Delimiter, Case.bCullEmpty);
		EXPECT_EQ(Count, Pieces.Num());
		ASSERT_EQ(Pieces.Num(), Case.Expected.Num()) << Utf8(Case.Text) << " cull " << Case.bCullEmpty;
		for (int32 Index = 0; Index < Pieces.Num(); ++Index)
		{
			EXPECT_TRUE(Pieces[Index].Equals(Case.Expected[Index])) << Utf8(Case.Text) << " piece " << Index;
		}
	}

	const TCHAR* Delims[] = {TEXT(";"), TEXT(", ")};
	TArray<FString> Pieces;
	FString(TEXT("a;b, c,d")).ParseIntoArray(Pieces, Delims, 2, true);
	ASSERT_EQ(Pieces.Num(), 3);
	// The comma in "c,d" has no space after it, so it does not match the delimiter ", " and stays
	// within the piece.
	EXPECT_TRUE(Pieces[2].Equals(TEXT("c,d")));

	// A run of mixed whitespace counts as one separator, and whitespace at either end adds no
	// empty piece.
	FString(TEXT("  one\ttwo \r\n three ")).ParseIntoArrayWS(Pieces);
	ASSERT_EQ(Pieces.Num(), 3);
	EXPECT_TRUE(Pieces[1].Equals(TEXT("two")));

	FString(TEXT("l1\r\nl2\n\nl3\r")).ParseIntoArrayLines(Pieces, false);
	// The pieces are l1, l2, an empty one, l3 and another empty one. "\r\n" is a single break, a
	// lone "\r" is a break as well, and the one at the end leaves an empty last piece because
	// culling is off.
	ASSERT_EQ(Pieces.Num(), 5);
	EXPECT_TRUE(Pieces[2].IsEmpty());
	EXPECT_TRUE(Pieces[3].Equals(TEXT("l3")));
}

TEST(UnrealString, TrimRemovesAsciiWhitespace)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Start;
		const TCHAR* End;
		const TCHAR* Both;
	};
	// The last row uses a no-break space and an ideographic space. Both are Unicode whitespace but
	// not ASCII, so all the trims leave them in place.
	const FCase Cases[] = {
		{TEXT("  a b \t"), TEXT("a b \t"), TEXT("  a b"), TEXT("a b")},
		{TEXT("\r\n\v\f x"), TEXT("x"), TEXT("\r\n\v\f x"), TEXT("x")},
		{TEXT("   "), TEXT(""), TEXT(""), TEXT("")},
		{TEXT(""), TEXT(""), TEXT(""), TEXT("")},
		{TEXT("\u00a0x\u3000"), TEXT("\u00a0x\u3000"), TEXT("\u00a0x\u3000"), TEXT("\u00a0x\u3000")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text(Case.Text);
		EXPECT_TRUE(Text.TrimStart().Equals(Case.Start)) << Utf8(Text);
		EXPECT_TRUE(Text.TrimEnd().Equals(Case.End)) << Utf8(Text);
		EXPECT_TRUE(Text.TrimStartAndEnd().Equals(Case.Both)) << Utf8(Text);
		FString Inline(Text);
		Inline.TrimStartAndEndInline();
		EXPECT_TRUE(Inline.Equals(Case.Both)) << Utf8(Text);
	}
	bool bRemoved = false;
	EXPECT_TRUE(FString(TEXT("\"q\"")).TrimQuotes(&bRemoved).Equals(TEXT("q")));
	EXPECT_TRUE(bRemoved);
	// The flag is written in both outcomes: it is still true from the call before and has to be
	// set back to false.
	EXPECT_TRUE(FString(TEXT("q")).TrimQuotes(&bRemoved).Equals(TEXT("q")));
	EXPECT_FALSE(bRemoved);
}

TEST(UnrealString, ReplaceTakesSearchCase)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* From;
		const TCHAR* To;
		ESearchCase::Type SearchCase;
		const TCHAR* Expected;
		int32 ExpectedCount;
	};
	// Matches are taken from left to right without overlap, so "aaa" holds "aa" once and becomes
	// "ba". Replacement text is not searched again; otherwise "x" to "xx" would never finish. An
	// empty search text matches nothing and leaves the string alone.
	const FCase Cases[] = {
		{TEXT("aXbxc"), TEXT("x"), TEXT("-"), ESearchCase::IgnoreCase, TEXT("a-b-c"), 2},
		{TEXT("aXbxc"), TEXT("x"), TEXT("-"), ESearchCase::CaseSensitive, TEXT("aXb-c"), 1},
		{TEXT("aaa"), TEXT("aa"), TEXT("b"), ESearchCase::CaseSensitive, TEXT("ba"), 1},
		{TEXT("abc"), TEXT(""), TEXT("x"), ESearchCase::CaseSensitive, TEXT("abc"), 0},
		{TEXT("abc"), TEXT("b"), TEXT(""), ESearchCase::CaseSensitive, TEXT("ac"), 1},
		{TEXT("a\\b\\c"), TEXT("\\"), TEXT("/"), ESearchCase::CaseSensitive, TEXT("a/b/c"), 2},
		{TEXT(""), TEXT("a"), TEXT("b"), ESearchCase::CaseSensitive, TEXT(""), 0},
		{TEXT("xx"), TEXT("x"), TEXT("xx"), ESearchCase::CaseSensitive, TEXT("xxxx"), 2},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text(Case.Text);
		EXPECT_TRUE(Text.Replace(Case.From, Case.To, Case.SearchCase).Equals(Case.Expected)) << Utf8(Text);
		FString Inline(Text);
		// The inline form returns the number of replacements, while the copying form returns the
		// new text; both must produce the same string.
		EXPECT_EQ(Inline.ReplaceInline(Case.From, Case.To, Case.SearchCase), Case.ExpectedCount) << Utf8(Text);
		EXPECT_TRUE(Inline.Equals(Case.Expected)) << Utf8(Text);
	}
	FString Chars(TEXT("aAbB"));
	Chars.ReplaceCharInline(TEXT('a'), TEXT('x'), ESearchCase::CaseSensitive);
	EXPECT_TRUE(Chars.Equals(TEXT("xAbB")));
	// The default ignores case, so 'b' and 'B' are both replaced, whereas the call above left 'A'
	// alone.
	Chars.ReplaceCharInline(TEXT('b'), TEXT('y'));
	EXPECT_TRUE(Chars.Equals(TEXT("xAyy")));
}

TEST(UnrealString, AppendJoinInsertRemove)
{
	FString Text(TEXT("ab"));
	Text.AppendChar(TEXT('c'));
	Text += TEXT("de");
	Text += FString(TEXT("f"));
	// The count limits what is read from the source, so only "gh" of "ghij" is added.
	Text.Append(TEXT("ghij"), 2);
	EXPECT_TRUE(Text.Equals(TEXT("abcdefgh")));
	Text.InsertAt(0, TEXT('_'));
	Text.InsertAt(Text.Len(), FString(TEXT("!!")));
	EXPECT_TRUE(Text.Equals(TEXT("_abcdefgh!!")));
	Text.RemoveAt(1, 3);
	EXPECT_TRUE(Text.Equals(TEXT("_defgh!!")));
	Text.RemoveAt(0, Text.Len());
	EXPECT_TRUE(Text.IsEmpty());
	// Removing the last unit must also drop the terminator, so an emptied string looks just like
	// one that was never filled.
	EXPECT_EQ(Text.GetCharArray().Num(), 0);

	FString Self(TEXT("xy"));
	// The source is the string's own buffer, which may move as the string grows, so appending must
	// not read through a stale pointer. "xy" becomes "xyxy", and the two units from index 1, "yx",
	// then give "xyxyyx".
	Self += Self;
	Self.Append(*Self + 1, 2);
	EXPECT_TRUE(Self.Equals(TEXT("xyxyyx")));

	const TArray<FString> Parts = {TEXT("a"), TEXT("b"), TEXT("c")};
	EXPECT_TRUE(FString::Join(Parts, TEXT(", ")).Equals(TEXT("a, b, c")));
	EXPECT_TRUE(FString::Join(TArray<FString>(), TEXT(",")).IsEmpty());
	const TArray<int32> Numbers = {1, 2};
	EXPECT_TRUE(FString::JoinBy(Numbers, TEXT("+"), [](int32 N) { return FString::FromInt(N); }).Equals(TEXT("1+2")));
	// MIN_int32 is the hard value, since its negation does not fit in an int32; Printf serves as
	// the independent reference.
	for (const int32 Number : {0, 7, -7, 10, 1234567890, MAX_int32, MIN_int32})
	{
		EXPECT_TRUE(FString::FromInt(Number).Equals(FString::Printf(TEXT("%d"), Number))) << Number;
	}

	EXPECT_TRUE((FString(TEXT("a")) + TEXT("b") + TEXT('c')).Equals(TEXT("abc")));
	EXPECT_TRUE((TEXT("a") + FString(TEXT("b"))).Equals(TEXT("ab")));
	EXPECT_TRUE(FString::Chr(TEXT('z')).Equals(TEXT("z")));
	EXPECT_TRUE(FString::ChrN(3, TEXT('-')).Equals(TEXT("---")));
	EXPECT_TRUE(FString::ChrN(0, TEXT('-')).IsEmpty());
	// Reversal works on units, so the pair D83D DE00 comes out as DE00 D83D and is no longer a
	// valid character. The literal is split before "ba" because b and a are hex digits and would
	// be read as part of the escape.
	EXPECT_TRUE(FString(TEXT("ab\U0001F600")).Reverse().Equals(FString(4, TEXT("\xDE00\xD83D" "ba"))));
}

TEST(UnrealStringDeathTest, AppendPastTheLengthLimitFailsACheck)
{
	// In this style the death test's child process runs the test program anew instead of
	// continuing from a bare fork, which matters if other threads exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	// The units are never read: the size check comes first.
	static const TCHAR Unit[] = TEXT("x");
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Start;
		int32 Count;
	};
	// The limit is MAX_int32 - 1 units, since the terminator needs one more array element. Two
	// units plus MAX_int32 - 2 is exactly one too many, and two plus MAX_int32 does not even fit
	// in an int32, so a check that first adds the two in that type could be fooled.
	const FCase Cases[] = {
		{TEXT("empty string, one unit over"), TEXT(""), MAX_int32},
		{TEXT("two units, one unit over"), TEXT("ab"), MAX_int32 - 2},
		{TEXT("two units, far over"), TEXT("ab"), MAX_int32},
	};
	for (const FCase& Case : Cases)
	{
		FString Text(Case.Start);
		EXPECT_DEATH(Text.Append(Unit, Case.Count), "FString::Append may only grow a string to 2147483646 characters")
			<< Utf8(Case.Name);
	}
}

TEST(UnrealString, PathJoinAddsOneSeparator)
{
	struct FCase
	{
		const TCHAR* Left;
		const TCHAR* Right;
		const TCHAR* Expected;
	};
	// A separator is added only if the left side is not empty, does not end in a slash or
	// backslash, and the right side does not start with a slash. Existing ones are never removed,
	// so "a/" and "/b" give "a//b". An empty right side still turns "a" into "a/".
	const FCase Cases[] = {
		{TEXT("a"), TEXT("b"), TEXT("a/b")},
		{TEXT("a/"), TEXT("b"), TEXT("a/b")},
		{TEXT("a\\"), TEXT("b"), TEXT("a\\b")},
		{TEXT("a"), TEXT("/b"), TEXT("a/b")},
		{TEXT("a/"), TEXT("/b"), TEXT("a//b")},
		{TEXT(""), TEXT("b"), TEXT("b")},
		{TEXT("a"), TEXT(""), TEXT("a/")},
		{TEXT("a/"), TEXT(""), TEXT("a/")},
		{TEXT(""), TEXT(""), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_TRUE((FString(Case.Left) / FString(Case.Right)).Equals(Case.Expected)) << Utf8(Case.Left) << " / " << Utf8(Case.Right);
		// The raw pointer operand has to follow the same rules as the FString one.
		EXPECT_TRUE((FString(Case.Left) / Case.Right).Equals(Case.Expected)) << Utf8(Case.Left) << " / " << Utf8(Case.Right);
	}
}

TEST(UnrealString, IsNumericAcceptsSignDigitsAndOnePoint)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bExpected;
	};
	// Exponents, hex prefixes and surrounding spaces are refused, and so is the full-width digit
	// U+FF11: only ASCII digits count.
	const FCase Cases[] = {
		{TEXT("0"), true}, {TEXT("123"), true}, {TEXT("-1"), true}, {TEXT("+1"), true},
		{TEXT("1.5"), true}, {TEXT(".5"), true}, {TEXT("5."), true}, {TEXT("-.5"), true},
		// The engine's rule lets a lone sign or point through; readers that need a digit check it.
		{TEXT("-"), true}, {TEXT("."), true},
		{TEXT(""), false}, {TEXT("1.2.3"), false}, {TEXT("1e5"), false}, {TEXT(" 1"), false},
		{TEXT("1 "), false}, {TEXT("--1"), false}, {TEXT("0x10"), false}, {TEXT("\uff11"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FString(Case.Text).IsNumeric(), Case.bExpected) << Utf8(Case.Text);
	}
}

TEST(UnrealString, NumbersToText)
{
	struct FCase
	{
		double Value;
		int32 MinDigits;
		const TCHAR* Expected;
	};
	// MinDigits is a lower bound for the decimals, not a fixed width: 1.25 keeps both of its
	// digits with a minimum of 1, and 1.0 is padded to "1.000" with 3. Values are rounded to six
	// decimals, so 1e-7 becomes zero and is shown as "0.0". Negative zero loses its sign, and
	// large values are written out without an exponent.
	const FCase Cases[] = {
		{1.0, 1, TEXT("1.0")}, {0.5, 1, TEXT("0.5")}, {1.25, 1, TEXT("1.25")}, {-2.0, 1, TEXT("-2.0")},
		{-0.0, 1, TEXT("0.0")}, {1.0, 0, TEXT("1")}, {1.5, 0, TEXT("1.5")}, {1.0, 3, TEXT("1.000")},
		{0.1234567, 1, TEXT("0.123457")}, {1e20, 1, TEXT("100000000000000000000.0")}, {1e-7, 1, TEXT("0.0")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text = FString::SanitizeFloat(Case.Value, Case.MinDigits);
		EXPECT_TRUE(Text.Equals(Case.Expected)) << Case.Value << " gave " << Utf8(Text);
	}
	EXPECT_TRUE(FString::FromInt(-42).Equals(TEXT("-42")));
	EXPECT_TRUE(FString::FromInt(MIN_int32).Equals(TEXT("-2147483648")));
}

TEST(UnrealString, LexRoundTrips)
{
	EXPECT_TRUE(LexToString(42).Equals(TEXT("42")));
	EXPECT_TRUE(LexToString(static_cast<uint64>(MAX_uint64)).Equals(TEXT("18446744073709551615")));
	EXPECT_TRUE(LexToString(static_cast<int64>(MIN_int64)).Equals(TEXT("-9223372036854775808")));
	EXPECT_TRUE(LexToString(true).Equals(TEXT("true")));
	EXPECT_TRUE(LexToString(false).Equals(TEXT("false")));
	EXPECT_TRUE(LexToString(2.5f).Equals(TEXT("2.5")));
	EXPECT_TRUE(LexToString(3.0).Equals(TEXT("3.0")));
	EXPECT_TRUE(LexToString(FString(TEXT("x"))).Equals(TEXT("x")));

	int32 Int = 0;
	// This reader is lenient: it skips the leading space, takes -17 and ignores the rest. Text
	// without a number gives 0 and replaces the earlier value, so a caller cannot tell "junk" from
	// "0".
	LexFromString(Int, TEXT(" -17xyz"));
	EXPECT_EQ(Int, -17);
	LexFromString(Int, TEXT("junk"));
	EXPECT_EQ(Int, 0);
	uint64 Big = 0;
	LexFromString(Big, TEXT("18446744073709551615"));
	EXPECT_EQ(Big, MAX_uint64);
	double Double = 0;
	LexFromString(Double, TEXT("2.5e3"));
	EXPECT_EQ(Double, 2500.0);
	bool bValue = false;
	// Words are read without regard to case, and a number other than zero, such as 2, is true.
	// Each call flips the value left by the one before, so a call that did nothing would be
	// noticed.
	LexFromString(bValue, TEXT("Yes"));
	EXPECT_TRUE(bValue);
	LexFromString(bValue, TEXT("off"));
	EXPECT_FALSE(bValue);
	LexFromString(bValue, TEXT("2"));
	EXPECT_TRUE(bValue);
	FString Text;
	LexFromString(Text, TEXT("copy"));
	EXPECT_TRUE(Text.Equals(TEXT("copy")));
}

TEST(UnrealString, LexTryParseStringRefusesPartialText)
{
	struct FIntCase
	{
		const TCHAR* Text;
		bool bOk;
		int32 Value;
	};
	// In contrast to LexFromString, the whole text must be a number that fits the type: 2147483647
	// passes and 2147483648 fails, as does a leading space or trailing letter.
	const FIntCase IntCases[] = {
		{TEXT("12"), true, 12}, {TEXT("-12"), true, -12}, {TEXT("+7"), true, 7},
		{TEXT("2147483647"), true, MAX_int32}, {TEXT("-2147483648"), true, MIN_int32},
		{TEXT("2147483648"), false, 0}, {TEXT("1.5"), false, 0}, {TEXT(" 1"), false, 0},
		{TEXT("1x"), false, 0}, {TEXT(""), false, 0}, {TEXT("-"), false, 0},
	};
	for (const FIntCase& Case : IntCases)
	{
		int32 Value = 0;
		EXPECT_EQ(LexTryParseString(Value, Case.Text), Case.bOk) << Utf8(Case.Text);
		// The value is looked at only after success; what a failed call leaves in it is not fixed
		// by this test.
		if (Case.bOk)
		{
			EXPECT_EQ(Value, Case.Value) << Utf8(Case.Text);
		}
	}
	uint8 Byte = 0;
	// The range is that of the target type, so 256 and -1 are refused rather than wrapped to 0 and
	// 255.
	EXPECT_TRUE(LexTryParseString(Byte, TEXT("255")));
	EXPECT_FALSE(LexTryParseString(Byte, TEXT("256")));
	EXPECT_FALSE(LexTryParseString(Byte, TEXT("-1")));

	struct FDoubleCase
	{
		const TCHAR* Text;
		bool bOk;
		double Value;
	};
	// "inf" and "nan" are refused although the C library's strtod would take them, so a successful
	// parse of such words never brings in a non-finite value.
	const FDoubleCase DoubleCases[] = {
		{TEXT("1.5"), true, 1.5}, {TEXT("-2"), true, -2.0}, {TEXT("1e3"), true, 1000.0}, {TEXT(".5"), true, 0.5},
		{TEXT("1.5x"), false, 0}, {TEXT(" 1"), false, 0}, {TEXT("inf"), false, 0}, {TEXT("nan"), false, 0}, {TEXT(""), false, 0},
	};
	for (const FDoubleCase& Case : DoubleCases)
	{
		double Value = 0;
		EXPECT_EQ(LexTryParseString(Value, Case.Text), Case.bOk) << Utf8(Case.Text);
		if (Case.bOk)
		{
			EXPECT_EQ(Value, Case.Value) << Utf8(Case.Text);
		}
	}
	bool bValue = false;
	EXPECT_TRUE(LexTryParseString(bValue, TEXT("TRUE")));
	EXPECT_TRUE(bValue);
	EXPECT_FALSE(LexTryParseString(bValue, TEXT("maybe")));
}

TEST(UnrealString, EmbeddedZeroUnitsAreKeptAndCounted)
{
	const TCHAR Units[] = {TEXT('a'), 0, TEXT('b')};
	// The length is passed explicitly, because a constructor that looked for the terminator would
	// stop after "a".
	const FString Text(3, Units);
	EXPECT_EQ(Text.Len(), 3);
	EXPECT_EQ(Text[1], 0);
	// Comparison and search must go by the stored length. Stopping at the first zero unit would
	// make this text equal to "a" and hide the "b" at 2.
	EXPECT_FALSE(Text.Equals(TEXT("a")));
	EXPECT_EQ(Text.Find(TEXT("b")), 2);
}

TEST(UnrealString, HexBytes)
{
	const uint8 Bytes[] = {0x00, 0x7f, 0xab, 0xff};
	EXPECT_TRUE(BytesToHex(Bytes, 4).Equals(TEXT("007FABFF")));
	EXPECT_TRUE(BytesToHexLower(Bytes, 4).Equals(TEXT("007fabff")));
	uint8 Out[4] = {};
	// Digits of either case are accepted, even mixed within one byte, and the result is the number
	// of bytes written: eight digits make four.
	EXPECT_EQ(HexToBytes(TEXT("007fAbFF"), Out), 4);
	EXPECT_EQ(Out[2], 0xab);
}
