/*
 * Exercises TArray and its views: element order, search, sizing, sorting, object lifetimes and
 * bounds checks. Most tests run a chain of edits on one array, so each expected value depends on
 * the steps before it, and inserting or moving a step changes the later ones. Join turns numeric
 * contents into text for compact comparison, and FTracked counts live objects to expose missed or
 * doubled destruction.
 */
#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "Containers/UnrealString.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Works for types std::to_string accepts. An empty array gives an empty string.
	template <typename T>
	std::string Join(const TArray<T>& Array)
	{
		std::string Result;
		for (const T& Element : Array)
		{
			if (!Result.empty())
			{
				Result += ',';
			}
			Result += std::to_string(Element);
		}
		return Result;
	}

	// Live rises in every constructor and falls in the destructor. Assignment leaves it alone,
	// because it creates no object.
	struct FTracked
	{
		static int32 Live;
		int32 Value;
		explicit FTracked(int32 InValue = 0) : Value(InValue) { ++Live; }
		FTracked(const FTracked& Other) : Value(Other.Value) { ++Live; }
		FTracked(FTracked&& Other) : Value(Other.Value) { ++Live; }
		FTracked& operator=(const FTracked&) = default;
		FTracked& operator=(FTracked&&) = default;
		~FTracked() { --Live; }
		bool operator==(const FTracked& Other) const { return Value == Other.Value; }
	};
	int32 FTracked::Live = 0;
}

TEST(Array, AddInsertRemoveKeepOrder)
{
	TArray<int32> Array;
	EXPECT_EQ(Array.Add(1), 0);
	EXPECT_EQ(Array.Emplace(2), 1);
	Array.Append({3, 4, 5});
	// 3 is already at index 2, so that index comes back and nothing is added; 6 is new and lands
	// at index 5.
	EXPECT_EQ(Array.AddUnique(3), 2);
	EXPECT_EQ(Array.AddUnique(6), 5);
	EXPECT_EQ(Join(Array), "1,2,3,4,5,6");
	// The element comes first and the index second, which the call with two zeros does not show.
	Array.Insert(0, 0);
	Array.Insert({9, 9}, 3);
	EXPECT_EQ(Join(Array), "0,1,2,9,9,3,4,5,6");
	Array.RemoveAt(3, 2);
	EXPECT_EQ(Join(Array), "0,1,2,3,4,5,6");
	// The last element, 6, fills the hole at index 1, so order is not kept.
	Array.RemoveAtSwap(1);
	EXPECT_EQ(Join(Array), "0,6,2,3,4,5");
	// Puts a second 2 at the end, so Remove has two matches to delete and count.
	Array.Add(2);
	EXPECT_EQ(Array.Remove(2), 2);
	EXPECT_EQ(Join(Array), "0,6,3,4,5");
	// The array is now 0,6,3,4,5,3; RemoveSingle takes the 3 at index 2 and leaves the last one.
	Array.Add(3);
	EXPECT_EQ(Array.RemoveSingle(3), 1);
	EXPECT_EQ(Join(Array), "0,6,4,5,3");
	EXPECT_EQ(Array.RemoveAll([](int32 Value) { return Value % 2 == 0; }), 3);
	EXPECT_EQ(Join(Array), "5,3");
	EXPECT_EQ(Array.Pop(), 3);
	EXPECT_EQ(Array.Last(), 5);
	EXPECT_EQ(Array.Top(), 5);
	Array.Push(7);
	// Counts back from the end: in 5,7 the offset 1 reaches 5.
	EXPECT_EQ(Array.Last(1), 5);
}

TEST(Array, SearchFunctions)
{
	const TArray<int32> Array = {5, 3, 5, 8};
	EXPECT_EQ(Array.Find(5), 0);
	EXPECT_EQ(Array.FindLast(5), 2);
	EXPECT_EQ(Array.Find(9), INDEX_NONE);
	// A value no search returns, so the check on 3 proves that Find wrote the index.
	int32 Index = -2;
	EXPECT_TRUE(Array.Find(8, Index));
	EXPECT_EQ(Index, 3);
	EXPECT_EQ(Array.IndexOfByKey(3), 1);
	EXPECT_EQ(Array.IndexOfByPredicate([](int32 V) { return V > 6; }), 3);
	EXPECT_EQ(Array.FindLastByPredicate([](int32 V) { return V < 6; }), 2);
	ASSERT_NE(Array.FindByKey(8), nullptr);
	EXPECT_EQ(Array.FindByKey(7), nullptr);
	EXPECT_EQ(*Array.FindByPredicate([](int32 V) { return V == 3; }), 3);
	EXPECT_TRUE(Array.Contains(3));
	EXPECT_FALSE(Array.Contains(4));
	EXPECT_TRUE(Array.ContainsByPredicate([](int32 V) { return V == 8; }));
	EXPECT_EQ(Join(Array.FilterByPredicate([](int32 V) { return V == 5; })), "5,5");
	EXPECT_TRUE(Array.IsValidIndex(3));
	EXPECT_FALSE(Array.IsValidIndex(4));
	EXPECT_FALSE(Array.IsValidIndex(-1));

	TArray<FString> Strings = {TEXT("Alpha"), TEXT("beta")};
	// A plain literal works as the key, and strings match ignoring case.
	EXPECT_EQ(Strings.IndexOfByKey(TEXT("BETA")), 1);
	EXPECT_TRUE(Strings.Contains(FString(TEXT("alpha"))));
}

TEST(Array, SizesZeroedDefaultedAndUninitialized)
{
	TArray<int32> Array;
	Array.SetNum(3);
	EXPECT_EQ(Join(Array), "0,0,0");
	Array[1] = 7;
	// Only the two added elements are zeroed; the 7 already stored stays.
	Array.SetNumZeroed(5);
	EXPECT_EQ(Join(Array), "0,7,0,0,0");
	Array.SetNum(2);
	EXPECT_EQ(Join(Array), "0,7");
	// The add functions return the index of the first new element: 2 here, then 4.
	EXPECT_EQ(Array.AddZeroed(2), 2);
	EXPECT_EQ(Array.AddDefaulted(), 4);
	// Both new elements must be written before Join reads them, because their contents are
	// indeterminate until then.
	const int32 First = Array.AddUninitialized(2);
	Array[First] = 1;
	Array[First + 1] = 2;
	EXPECT_EQ(Join(Array), "0,7,0,0,0,1,2");
	Array.SetNumUninitialized(1);
	EXPECT_EQ(Array.Num(), 1);
	Array.Reserve(100);
	EXPECT_GE(Array.Max(), 100);
	// Reset drops the elements but keeps the capacity, whereas Empty below gives it back.
	Array.Reset();
	EXPECT_EQ(Array.Num(), 0);
	EXPECT_GE(Array.Max(), 100);
	Array.Empty();
	EXPECT_EQ(Array.Max(), 0);
	// The value comes first, then the count: three fours.
	Array.Init(4, 3);
	EXPECT_EQ(Join(Array), "4,4,4");

	TArray<FString> Strings;
	Strings.SetNum(2);
	EXPECT_TRUE(Strings[0].IsEmpty());
	Strings.AddDefaulted_GetRef() = TEXT("x");
	EXPECT_EQ(Strings.Num(), 3);
}

// Adding by reference must return the new element even when the add moves the storage (an empty
// array has none to begin with).
TEST(Array, GetRefAddsSurviveReallocation)
{
	TArray<FString> Strings;
	TArray<int64> Numbers;
	TArray<FString> Added;
	TArray<int64> Emplaced;
	// Nothing is reserved, so the arrays have to grow while references are being returned.
	for (int32 Index = 0; Index < 40; ++Index)
	{
		Strings.AddDefaulted_GetRef() = FString::FromInt(Index);
		Numbers.AddZeroed_GetRef() = Index;
		// The reference must point into the grown storage, not the storage before the add.
		Added.Add_GetRef(FString()) = FString::FromInt(Index);
		// The result is right only if the argument was stored and the addition then reached the
		// same element.
		Emplaced.Emplace_GetRef(Index) += 1000;
	}
	// Asserts, rather than expects, so that the loop below cannot index past a short array.
	ASSERT_EQ(Strings.Num(), 40);
	ASSERT_EQ(Numbers.Num(), 40);
	for (int32 Index = 0; Index < 40; ++Index)
	{
		EXPECT_EQ(Strings[Index], FString::FromInt(Index)) << Index;
		EXPECT_EQ(Numbers[Index], Index) << Index;
		EXPECT_EQ(Added[Index], FString::FromInt(Index)) << Index;
		EXPECT_EQ(Emplaced[Index], Index + 1000) << Index;
	}
}

TEST(Array, SortUnstableAndStable)
{
	TArray<int32> Numbers;
	for (int32 Index = 0; Index < 500; ++Index)
	{
		// 211 is prime and does not divide 7919, so 500 steps reach every remainder from 0 to 210,
		// with repeats. That is why the descending sort must start with 210.
		Numbers.Add((Index * 7919) % 211);
	}
	Numbers.Sort();
	for (int32 Index = 1; Index < Numbers.Num(); ++Index)
	{
		ASSERT_LE(Numbers[Index - 1], Numbers[Index]);
	}
	Numbers.Sort([](int32 A, int32 B) { return A > B; });
	EXPECT_EQ(Numbers[0], 210);

	// Stable: equal keys keep their order.
	TArray<FString> Words = {TEXT("b1"), TEXT("a1"), TEXT("B2"), TEXT("a2"), TEXT("A3"), TEXT("b3")};
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// Alternates B10, a11, B12 and so on, so within each letter the numbers rise in insertion
		// order.
		Words.Add(FString::Printf(TEXT("%c%d"), Index % 2 ? TEXT('a') : TEXT('B'), Index + 10));
	}
	// Compares the first letter alone, ignoring case, which leaves the digits to reveal any
	// reordering of equal keys.
	Words.StableSort([](const FString& A, const FString& B) { return FChar::ToLower(A[0]) < FChar::ToLower(B[0]); });
	int32 LastNumber = -1;
	for (const FString& Word : Words)
	{
		// The a group sorts first, so the first other letter ends the part being checked.
		if (FChar::ToLower(Word[0]) != TEXT('a'))
		{
			break;
		}
		const int32 Number = FCString::Atoi(*Word + 1);
		EXPECT_GT(Number, LastNumber) << "stable order lost at " << Number;
		LastNumber = Number;
	}

	// Arrays of pointers sort by the pointed-to values, as in the engine.
	int32 Values[] = {3, 1, 2};
	// The addresses already ascend in the order 3, 1, 2, so sorting by address would leave 3 in
	// front and fail the check.
	TArray<int32*> Pointers = {&Values[0], &Values[1], &Values[2]};
	Pointers.Sort();
	EXPECT_EQ(*Pointers[0], 1);
	// The predicate receives the pointed-to values by reference, not the pointers.
	Pointers.Sort([](const int32& A, const int32& B) { return A > B; });
	EXPECT_EQ(*Pointers[0], 3);
}

TEST(Array, ElementsAreConstructedAndDestroyedExactlyOnce)
{
	{
		// The inner block destroys all the arrays before Live is compared with zero.
		TArray<FTracked> Array;
		for (int32 Index = 0; Index < 50; ++Index)
		{
			Array.Emplace(Index);
		}
		Array.Insert(FTracked(100), 10);
		Array.RemoveAt(0, 5);
		Array.RemoveAtSwap(3);
		Array.Add(Array[0]);  // an element of the array itself, while growing
		Array.SetNum(20);
		// The argument refers to an element being removed, so its storage changes during the call.
		// It holds 6, which occurs once, leaving 19 of the 20 elements.
		Array.Remove(Array[1]);
		// Checked before Copy exists, while this array should hold the only live objects.
		EXPECT_EQ(FTracked::Live, Array.Num());
		TArray<FTracked> Copy = Array;
		TArray<FTracked> Moved = MoveTemp(Copy);
		EXPECT_EQ(Copy.Num(), 0);
		EXPECT_TRUE(Moved == Array);
	}
	EXPECT_EQ(FTracked::Live, 0);

	// TUniquePtr cannot be copied, so this compiles only if adding and removing move the elements.
	TArray<TUniquePtr<int32>> MoveOnly;
	MoveOnly.Add(MakeUnique<int32>(1));
	MoveOnly.Emplace(MakeUnique<int32>(2));
	MoveOnly.RemoveAt(0);
	EXPECT_EQ(*MoveOnly[0], 2);
}

TEST(Array, IterationAndEquality)
{
	TArray<int32> Array = {1, 2, 3, 4};
	int32 Sum = 0;
	for (int32 Value : Array)
	{
		Sum += Value;
	}
	EXPECT_EQ(Sum, 10);
	// Removal goes through the iterator because changing the size inside a ranged for is a failed
	// check.
	for (auto It = Array.CreateIterator(); It; ++It)
	{
		if (*It % 2 == 0)
		{
			It.RemoveCurrent();
		}
	}
	EXPECT_EQ(Join(Array), "1,3");
	EXPECT_TRUE(Array == TArray<int32>({1, 3}));
	EXPECT_TRUE(Array != TArray<int32>({1, 3, 4}));
	Array.Swap(0, 1);
	EXPECT_EQ(Join(Array), "3,1");
	EXPECT_EQ(Array.Num(), 2);
	// Checked at compile time: the count is a signed int32.
	static_assert(std::is_same_v<decltype(Array.Num()), int32>);

	TArray<uint8> Bytes;
	// The length of 3 leaves out the literal's terminating zero.
	Bytes.Append(reinterpret_cast<const uint8*>("abc"), 3);
	EXPECT_EQ(Bytes.Num(), 3);
	EXPECT_EQ(Bytes[2], 'c');
}

TEST(ArrayView, ViewsArraysAndLiterals)
{
	TArray<int32> Array = {1, 2, 3, 4};
	TArrayView<int32> View(Array);
	// Writes through to the array, which makes the later sum 9 + 2 + 3 + 4 = 18.
	View[0] = 9;
	EXPECT_EQ(Array[0], 9);
	const TConstArrayView<int32> Const = Array;
	EXPECT_EQ(Const.Num(), 4);
	// Slice takes a start and a count: elements 2 and 3, of which index 1 is 3.
	EXPECT_EQ(Const.Slice(1, 2)[1], 3);
	EXPECT_EQ(Const.Left(2).Num(), 2);
	// Drops the first three elements, so 4 is at the front.
	EXPECT_EQ(Const.RightChop(3)[0], 4);
	EXPECT_TRUE(Const.Contains(3));
	EXPECT_EQ(Const.Find(4), 3);
	int32 Raw[] = {5, 6};
	EXPECT_EQ(MakeArrayView(Raw).Num(), 2);
	int32 Sum = 0;
	for (int32 Value : MakeArrayView(Array))
	{
		Sum += Value;
	}
	EXPECT_EQ(Sum, 18);
	auto Takes = [](TConstArrayView<int32> Values) { return Values.Num(); };
	// The braced list lives until the end of the full expression, long enough for the call; a view
	// kept beyond that would dangle.
	EXPECT_EQ(Takes({1, 2, 3}), 3);
	EXPECT_EQ(Takes(Array), 4);
}

TEST(ArrayDeathTest, OutOfBoundsIsAFailedCheck)
{
	// This style runs the test binary again for each death check instead of continuing in a bare
	// fork, which matters when other threads may exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	TArray<int32> Array = {1};
	// The statement runs in a child process, so the parent's array still has one element for the
	// checks that follow.
	EXPECT_DEATH(Array[1] = 0, "Array index out of bounds: 1 from an array of size 1");
	EXPECT_DEATH(Array.RemoveAt(1), "RemoveAt out of bounds");
	EXPECT_DEATH(
		{
			for (int32 Value : Array)
			{
				Array.Add(Value);
			}
		},
		"Array has changed during ranged-for iteration");
}

TEST(ArrayView, ArraysCopyAndAppendViews)
{
	const uint8 Raw[] = {1, 2, 3};
	const TArrayView<const uint8> View(Raw, 3);
	TArray<uint8> Bytes(View);
	// Appends 1 and 2 after 1, 2, 3, so index 4 holds 2.
	Bytes.Append(View.Left(2));
	EXPECT_EQ(Bytes.Num(), 5);
	EXPECT_EQ(Bytes[4], 2);
}
