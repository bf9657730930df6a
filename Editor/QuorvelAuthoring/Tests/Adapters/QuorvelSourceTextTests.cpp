#include "Adapters/QuorvelSourceText.h"

#include <gtest/gtest.h>

TEST(QuorvelSourceText, LengthPrefixCountsUtf16CodeUnits)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{TEXT(""), TEXT("0:")},
		{TEXT("abc"), TEXT("3:abc")},
		{TEXT("0123456789"), TEXT("10:0123456789")},
		{TEXT("\U0001F600"), TEXT("2:\U0001F600")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAssetAdapters::LengthPrefixed(Case.Text), FString(Case.Expected)) << TCHAR_TO_UTF8(Case.Text);
	}
}

TEST(QuorvelSourceText, OrderFoldsAsciiCaseAndBreaksTiesByCodeUnits)
{
	// Expected order: "10:" before "4:" (digit 1 before 4), "_" before letters in either case, a
	// prefix first, and texts equal but for case ordered by code unit (upper case first).
	// The same rules past long common starts, at and after a word's worth of equal units.
	const TArray<FString> Expected = {TEXT("10:x"), TEXT("4:x"), TEXT("_"), TEXT("AB"), TEXT("Ab"), TEXT("aB"), TEXT("ab"), TEXT("abc"),
		TEXT("abcdefgh_"), TEXT("ABCDEFGHij"), TEXT("abcdefghIJ"), TEXT("abcdefghij"), TEXT("abcdefghijK"), TEXT("abcdefghijk"), TEXT("abcdefghijkl"),
		TEXT("abcdefghijklmnopqrst_"), TEXT("ABCDEFGHIJKLMNOPQRSTU"), TEXT("abcdefghijklmnopqrstu"), TEXT("abcdefghijm"), TEXT("b"), TEXT("\u00C9"), TEXT("\u00E9")};
	TArray<FString> Forward = Expected;
	TArray<FString> Backward;
	for (int32 Index = Expected.Num() - 1; Index >= 0; --Index)
	{
		Backward.Add(Expected[Index]);
	}
	QuorvelAssetAdapters::SortCanonical(Forward);
	QuorvelAssetAdapters::SortCanonical(Backward);
	EXPECT_EQ(Forward, Expected);
	EXPECT_EQ(Backward, Expected);
	EXPECT_FALSE(QuorvelAssetAdapters::CanonicalLess(TEXT("same"), TEXT("same")));
}

// The multikey sort gives the comparison sort's order up to letter case, on texts that share long
// starts, differ in case or only beyond a word, run past one another or repeat, on inputs that
// defeat its pivots and on inputs in order already, but for a tie or for their last text; and it
// tells whether any two texts tie ignoring case.
TEST(QuorvelSourceText, ViewSortIgnoringCaseFollowsTheCanonicalOrder)
{
	const TCHAR Alphabet[] = {TEXT('a'), TEXT('A'), TEXT('b'), TEXT('_'), TEXT('1'), TEXT(':'), TEXT('\u00E9'), TEXT('\u00C9'), TEXT('z')};
	uint32 Seed = 7;
	auto Next = [&Seed](uint32 Bound) { Seed = Seed * 1103515245u + 12345u; return (Seed >> 8) % Bound; };
	TArray<TArray<FString>> Inputs;
	// Room for every input, so the references to them stay valid while more are added.
	Inputs.Reserve(8);
	TArray<FString>& Random = Inputs.AddDefaulted_GetRef();
	for (int32 Index = 0; Index < 3000; ++Index)
	{
		FString Text = Next(2) ? FString(TEXT("31:MaterialExpressionConstant_")) : FString();
		for (uint32 Length = Next(12); Length > 0; --Length)
		{
			Text.AppendChar(Alphabet[Next(UE_ARRAY_COUNT(Alphabet))]);
		}
		Random.Add(Text);
	}
	TArray<FString>& Same = Inputs.AddDefaulted_GetRef();
	TArray<FString>& Nested = Inputs.AddDefaulted_GetRef();
	TArray<FString>& Descending = Inputs.AddDefaulted_GetRef();
	for (int32 Index = 0; Index < 600; ++Index)
	{
		Same.Add(Index % 2 ? TEXT("Same") : TEXT("sAME"));
		Nested.Add(FString::ChrN(Index % 300, Index % 3 ? TEXT('a') : TEXT('A')));
		Descending.Add(FString::Printf(TEXT("%d:Node_%d"), 600 - Index, 600 - Index));
	}
	TArray<FString>& Ascending = Inputs.AddDefaulted_GetRef();
	for (int32 Index = 0; Index < 600; ++Index)
	{
		Ascending.Add(FString::Printf(TEXT("%d:Node_%d"), 7 + Index / 10, 1000 + Index));
	}
	TArray<FString>& AscendingTie = Inputs.Add_GetRef(Ascending);
	AscendingTie.Insert(AscendingTie[300].ToLower(), 301);
	TArray<FString>& AscendingButLast = Inputs.Add_GetRef(Ascending);
	AscendingButLast.Add(TEXT("0:"));
	TArray<FString>& AscendingTieButLast = Inputs.Add_GetRef(AscendingTie);
	AscendingTieButLast.Add(TEXT("0:"));
	for (const TArray<FString>& Texts : Inputs)
	{
		TArray<FStringView> Views;
		for (const FString& Text : Texts)
		{
			Views.Add(FStringView(*Text, Text.Len()));
		}
		TArray<int32> Order;
		const bool bDistinct = QuorvelAssetAdapters::SortViewsIgnoringCase(Views, Order);
		TArray<FString> Expected = Texts;
		QuorvelAssetAdapters::SortCanonical(Expected);
		ASSERT_EQ(Order.Num(), Expected.Num());
		bool bExpectedDistinct = true;
		for (int32 Index = 1; Index < Expected.Num(); ++Index)
		{
			bExpectedDistinct = bExpectedDistinct && !Expected[Index - 1].Equals(Expected[Index], ESearchCase::IgnoreCase);
		}
		EXPECT_EQ(bDistinct, bExpectedDistinct) << Texts.Num() << " texts from " << TCHAR_TO_UTF8(*Texts[0]);
		for (int32 Index = 0; Index < Order.Num(); ++Index)
		{
			ASSERT_EQ(Texts[Order[Index]].Compare(Expected[Index], ESearchCase::IgnoreCase), 0) << Index << " " << TCHAR_TO_UTF8(*Expected[Index]);
		}
	}
	TArray<int32> None;
	QuorvelAssetAdapters::SortViewsIgnoringCase(TArrayView<const FStringView>(), None);
	EXPECT_EQ(None.Num(), 0);
}

TEST(QuorvelSourceText, DigestsMatchKnownVectorsAndHashUtf8)
{
	EXPECT_EQ(QuorvelAssetAdapters::Sha256Text(FString()), TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
	EXPECT_EQ(QuorvelAssetAdapters::Sha256Text(TEXT("abc")), TEXT("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
	EXPECT_EQ(QuorvelAssetAdapters::Sha256BytesText(nullptr, 0), QuorvelAssetAdapters::Sha256Text(FString()));
	const uint8 Utf8[] = {0xC3, 0xA9, 0x00, 0x41};
	// The whole text counts, an embedded zero character included.
	FString Text = TEXT("\u00E9");
	Text.AppendChar(TCHAR(0));
	Text += TEXT("A");
	EXPECT_EQ(QuorvelAssetAdapters::Sha256Text(Text), QuorvelAssetAdapters::Sha256BytesText(Utf8, 4));
	// A long text is digested in pieces; every length around the point where that starts, with
	// two- and three-byte characters and surrogate pairs throughout, digests as its whole UTF-8.
	FString Long;
	for (int32 Index = 0; Long.Len() < 70000; ++Index)
	{
		Long += Index % 7 == 0 ? TEXT("\u00E9") : Index % 11 == 0 ? TEXT("\u20AC") : Index % 13 == 0 ? TEXT("\U0001F600") : TEXT("a");
	}
	for (int32 Length : {65535, 65536, 65537, 65538, 69999})
	{
		const FString Piece = Long.Left(Length);
		const FTCHARToUTF8 Whole(*Piece, Piece.Len());
		EXPECT_EQ(QuorvelAssetAdapters::Sha256Text(Piece), QuorvelAssetAdapters::Sha256BytesText(Whole.Get(), Whole.Length())) << Length;
	}
}

TEST(QuorvelSourceText, InPlacePiecesEqualTheirTextForms)
{
	for (const int32 Number : {0, 7, -5, 1000000, MAX_int32, MIN_int32})
	{
		FString Out = TEXT("x");
		QuorvelAssetAdapters::AppendLengthPrefixedNumber(Out, Number);
		EXPECT_EQ(Out, TEXT("x") + QuorvelAssetAdapters::LengthPrefixed(FString::FromInt(Number))) << Number;
	}
	// The one decimal writer, at the 64-bit extremes too (file sizes in manifests use it).
	for (const int64 Number : {int64(0), int64(-1), int64(MAX_int32) + 1, MAX_int64, MIN_int64})
	{
		TCHAR Digits[20];
		const TCHAR* Start = QuorvelAssetAdapters::WriteDecimalBefore(Digits + 20, Number);
		const FString Text = FString::Printf(TEXT("%lld"), static_cast<long long>(Number));
		EXPECT_EQ(FString(static_cast<int32>(Digits + 20 - Start), Start), Text) << Number;
	}
	// A number written behind its two prefixes in place, at every width of its digits (and sign).
	for (int64 Number = 1; Number != 0; Number = Number <= MAX_int64 / 10 ? Number * 10 : 0)
	{
		for (const int64 Value : {Number - 1, Number, -(Number - 1), -Number})
		{
			FString Out = TEXT("x");
			QuorvelAssetAdapters::AppendDoublyLengthPrefixedNumber(Out, Value);
			const FString Text = FString::Printf(TEXT("%lld"), static_cast<long long>(Value));
			EXPECT_EQ(Out, TEXT("x") + QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::LengthPrefixed(Text))) << Value;
		}
	}
	for (const int64 Value : {MAX_int64, MIN_int64})
	{
		FString Out;
		QuorvelAssetAdapters::AppendDoublyLengthPrefixedNumber(Out, Value);
		EXPECT_EQ(Out, QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::LengthPrefixed(FString::Printf(TEXT("%lld"), static_cast<long long>(Value))))) << Value;
	}
	// Lengths either side of a new digit in the inner and in the outer prefix, and of the longest
	// text copied behind its prefixes in one piece.
	for (const int32 Length : {0, 1, 7, 8, 9, 10, 32, 33, 97, 98, 99, 100})
	{
		const FString Text = FString::ChrN(Length, TEXT('v'));
		FString Out = TEXT("x");
		QuorvelAssetAdapters::AppendDoublyLengthPrefixed(Out, *Text, Text.Len());
		const FString Expected = TEXT("x") + QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::LengthPrefixed(Text));
		EXPECT_EQ(Out, Expected) << Length;
		FString Tail = TEXT("x") + Text;
		QuorvelAssetAdapters::PrefixTailDoubly(Tail, 1);
		EXPECT_EQ(Tail, Expected) << Length;
		FString Whole = Text;
		QuorvelAssetAdapters::PrefixTailDoubly(Whole, 0);
		EXPECT_EQ(Whole, Expected.RightChop(1)) << Length;
		FString Single = TEXT("x") + Text;
		QuorvelAssetAdapters::PrefixTail(Single, 1);
		EXPECT_EQ(Single, TEXT("x") + QuorvelAssetAdapters::LengthPrefixed(Text)) << Length;
	}
	FString Named;
	QuorvelAssetAdapters::AppendLengthPrefixedName(Named, FName(TEXT("Pin_3")));
	QuorvelAssetAdapters::AppendLengthPrefixedName(Named, NAME_None);
	EXPECT_EQ(Named, TEXT("5:Pin_34:None"));

	const TArray<FString> Records = {TEXT("b"), TEXT("A"), TEXT("\u00E9\U0001F600"), TEXT("a"), FString()};
	for (const int32 Count : {0, 1, Records.Num()})
	{
		TArray<FString> Some(Records.GetData(), Count);
		TArray<FString> Joined = Some;
		FString Out = TEXT("p");
		QuorvelAssetAdapters::AppendLengthPrefixedJoin(Out, Some);
		EXPECT_EQ(Out, TEXT("p") + QuorvelAssetAdapters::LengthPrefixed(QuorvelAssetAdapters::JoinCanonical(Joined))) << Count;
	}
}

TEST(QuorvelSourceText, RecordByRecordDigestEqualsTheJoinedTextsDigest)
{
	// Records as the adapters write them, with text outside ASCII and a pair of surrogates.
	TArray<FString> Records = {TEXT("3:b\u00E9z"), TEXT("2:\U0001F600"), TEXT("0:"), TEXT("1:A"), TEXT("1:a")};
	for (const int32 Count : {0, 1, Records.Num()})
	{
		TArray<FString> Some(Records.GetData(), Count);
		TArray<FString> Joined = Some;
		EXPECT_EQ(QuorvelAssetAdapters::Sha256JoinedCanonical(Some), QuorvelAssetAdapters::Sha256Text(QuorvelAssetAdapters::JoinCanonical(Joined))) << Count;
	}
	TArray<FString> None;
	EXPECT_EQ(QuorvelAssetAdapters::Sha256JoinedCanonical(None), TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// Pieces of every size, a piece many chunks long and surrogate pairs at the places a long piece is
// cut for conversion: the streamed digest is the joined text's.
TEST(QuorvelSourceText, StreamedDigestEqualsTheJoinedTextsDigest)
{
	FString Long;
	for (int32 Index = 0; Index < 40000; ++Index)
	{
		Long += (Index % 5461 == 5460 || Index % 7 == 0) ? TEXT("\U0001F600") : TEXT("x\u00E9");
	}
	const TArray<FString> Pieces = {TEXT("0:"), TEXT("3:b\u00E9z"), TEXT("2:\U0001F600"), Long, FString(), TEXT("1:A"), TEXT("17:abcdefghijklmnopq"),
		TEXT("abc\u00E9defg\u007F\u0080hij\u00FFk\u0100")};
	for (int32 Count = 0; Count <= Pieces.Num(); ++Count)
	{
		QuorvelAssetAdapters::FSha256TextStream Stream;
		FString Joined;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Stream.Append(*Pieces[Index], Pieces[Index].Len());
			Joined += Pieces[Index];
		}
		Stream.AppendLengthPrefixed(Pieces[Count % Pieces.Num()]);
		Joined += QuorvelAssetAdapters::LengthPrefixed(Pieces[Count % Pieces.Num()]);
		FString Digest;
		ASSERT_TRUE(Stream.Finish(Digest));
		EXPECT_EQ(Digest, QuorvelAssetAdapters::Sha256Text(Joined)) << Count;
	}
}

// Texts the UTF-8 packing must give exactly the converter's bytes for: ASCII of lengths around the
// eight-unit blocks, units outside ASCII at every place of a block, lone and reversed surrogates,
// and a pair, a lone surrogate or an ASCII unit at the place a long piece is cut for conversion.
TEST(QuorvelSourceText, StreamedDigestOfTrickyTextsEqualsTheConvertersDigest)
{
	TArray<FString> Texts;
	for (int32 Length = 0; Length <= 33; ++Length)
	{
		Texts.Add(FString::ChrN(Length, TEXT('a') + Length % 26));
	}
	const TCHAR* const Odd[] = {TEXT("\u00E9"), TEXT("\U0001F600"), TEXT("\xD800"), TEXT("\xDC00"), TEXT("\xDC00\xD800"), TEXT("\u007F\u0080"),
		TEXT("\u07FF\u0800\uFFFF"), TEXT("\xDBFF\xDBFF\xDFFF")};
	for (const TCHAR* Unit : Odd)
	{
		for (int32 Place = 0; Place <= 17; ++Place)
		{
			Texts.Add(FString::ChrN(Place, TEXT('x')) + Unit + FString::ChrN(17 - Place, TEXT('y')));
		}
		Texts.Add(Unit);
		Texts.Add(FString(Unit) + Unit + TEXT("z") + Unit);
	}
	// A long piece is converted in runs of 5,461 units.
	for (const TCHAR* Cut : {TEXT("\U0001F600"), TEXT("\xD800q"), TEXT("\xD800"), TEXT("q\xDC00"), TEXT("\u00E9\u00E9")})
	{
		for (const int32 Before : {5459, 5460, 5461})
		{
			Texts.Add(FString::ChrN(Before, TEXT('k')) + Cut + FString::ChrN(20, TEXT('m')));
		}
	}
	QuorvelAssetAdapters::FSha256TextStream All;
	FString Joined;
	for (const FString& Text : Texts)
	{
		QuorvelAssetAdapters::FSha256TextStream Stream;
		Stream.Append(*Text, Text.Len());
		FString Digest;
		ASSERT_TRUE(Stream.Finish(Digest));
		EXPECT_EQ(Digest, QuorvelAssetAdapters::Sha256Text(Text)) << Text.Len() << " " << TCHAR_TO_UTF8(*Text.Left(40));
		// Pieces may not end inside a pair: one ASCII unit keeps a lone surrogate apart from the next.
		All.Append(*Text, Text.Len());
		All.Append(TEXT("|"), 1);
		Joined += Text + TEXT("|");
	}
	FString Digest;
	ASSERT_TRUE(All.Finish(Digest));
	EXPECT_EQ(Digest, QuorvelAssetAdapters::Sha256Text(Joined));
}
