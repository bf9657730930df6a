#include "Editor/QuorvelPackageFlagIndex.h"
#include "QuorvelTestSupport.h"

#include "gtest/gtest.h"

// One name per package whatever its case or the cursor given; the cursor lands just past the
// name found, so a list in the order of addition is met in place.
TEST(QuorvelPackageFlagIndex, FindsEachNameOnceWhateverTheCursor)
{
	FQuorvelPackageFlagIndex Index;
	struct FStep
	{
		const TCHAR* Name;
		int32 Cursor;
		uint8 Bits;
		int32 CursorAfter;
		int32 Count;
	};
	const FStep Steps[] = {
		{TEXT("/Game/A"), 0, 1, 1, 1},
		{TEXT("/Game/B"), 1, 2, 2, 2},
		{TEXT("/game/a"), 0, 4, 1, 2},     // in place at the cursor, other case
		{TEXT("/Game/B"), 0, 8, 2, 2},     // not at the cursor: found by its hash
		{TEXT("/Game/C"), 7, 16, 3, 3},    // a cursor past the end adds
		{TEXT("/GAME/C"), -1, 32, 3, 3},   // a negative cursor finds it too
	};
	for (const FStep& Step : Steps)
	{
		int32 Cursor = Step.Cursor;
		Index.FindOrAdd(Step.Name, Cursor) |= Step.Bits;
		EXPECT_EQ(Cursor, Step.CursorAfter) << ToDisplay(Step.Name);
		EXPECT_EQ(Index.Num(), Step.Count) << ToDisplay(Step.Name);
	}
	for (const auto& [Name, Bits] : {std::pair{TEXT("/GAME/A"), 5}, std::pair{TEXT("/game/b"), 10}, std::pair{TEXT("/Game/c"), 48}})
	{
		const uint8* Found = Index.Find(Name);
		ASSERT_NE(Found, nullptr) << ToDisplay(Name);
		EXPECT_EQ(*Found, Bits) << ToDisplay(Name);
	}
	EXPECT_EQ(Index.Find(TEXT("/Game/D")), nullptr);
}

// Clearing keeps every name without bits; dropping those keeps the order of the rest, and every
// name stays findable across growth and removal.
TEST(QuorvelPackageFlagIndex, DropsNamesWithoutBitsAndKeepsTheRestInOrder)
{
	FQuorvelPackageFlagIndex Index;
	constexpr int32 Count = 5000;
	const auto Name = [](int32 Number) { return FString::Printf(TEXT("/Game/P%d"), Number); };
	int32 Cursor = 0;
	for (int32 Number = 0; Number < Count; ++Number)
	{
		Index.FindOrAdd(Name(Number), Cursor) = 1;
	}
	Index.ClearFlags();
	EXPECT_EQ(Index.Num(), Count);
	ASSERT_NE(Index.Find(Name(17)), nullptr);
	EXPECT_EQ(*Index.Find(Name(17)), 0);
	// Every third keeps a bit; found from a cursor that walks them in order.
	Cursor = 0;
	for (int32 Number = 0; Number < Count; Number += 3)
	{
		Index.FindOrAdd(Name(Number), Cursor) = 2;
	}
	EXPECT_EQ(Index.Num(), Count) << "nothing added for names already held";
	Index.RemoveWithoutFlags();
	EXPECT_EQ(Index.Num(), (Count + 2) / 3);
	Cursor = 0;
	for (int32 Number = 0; Number < Count; ++Number)
	{
		const uint8* Found = Index.Find(Name(Number));
		if (Number % 3 != 0)
		{
			EXPECT_EQ(Found, nullptr) << Number;
			continue;
		}
		ASSERT_NE(Found, nullptr) << Number;
		EXPECT_EQ(*Found, 2) << Number;
		// The kept names are in their order: each is at the cursor.
		const int32 Expected = Cursor;
		Index.FindOrAdd(Name(Number), Cursor);
		EXPECT_EQ(Cursor, Expected + 1) << Number;
	}
	EXPECT_EQ(Index.Num(), (Count + 2) / 3);
}
