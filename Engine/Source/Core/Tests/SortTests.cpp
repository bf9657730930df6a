/*
 * Sorts arrays of awkward shapes and sizes and checks the order afterwards. MakeInput builds each
 * array from a shape number and a length with a fixed seed, so a failing pair gives the same input
 * on every run. FKeyed carries the original position, which is what lets the stable sort be
 * checked.
 */
#include "Algo/Sort.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

#include <gtest/gtest.h>

namespace
{
	// Inputs that trip simple quicksorts: sorted, reversed, all equal, organ pipe, few distinct.
	TArray<int32> MakeInput(int32 Kind, int32 Num)
	{
		TArray<int32> Result;
		uint32 Seed = 12345;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Seed = Seed * 1103515245u + 12345u;
			switch (Kind)
			{
			case 0: Result.Add(Index); break;
			case 1: Result.Add(Num - Index); break;
			case 2: Result.Add(7); break;
			// Rises to the middle and falls again: six elements give 0, 1, 2, 3, 2, 1.
			case 3: Result.Add(Index < Num / 2 ? Index : Num - Index); break;
			case 4: Result.Add(static_cast<int32>(Seed >> 16) % 3); break;
			// The shift leaves a value below 2^24, so the cast never gives a negative number.
			default: Result.Add(static_cast<int32>(Seed >> 8)); break;
			}
		}
		return Result;
	}

	struct FKeyed
	{
		int32 Key;
		int32 Order;
	};
}

TEST(Sort, SortsEveryInputShape)
{
	for (int32 Kind = 0; Kind < 6; ++Kind)
	{
		for (int32 Num : {0, 1, 2, 3, 16, 17, 100, 3000})
		{
			TArray<int32> Values = MakeInput(Kind, Num);
			Algo::Sort(Values);
			EXPECT_TRUE(Algo::IsSorted(Values)) << "kind " << Kind << " num " << Num;
			TArray<int32> Descending = MakeInput(Kind, Num);
			Algo::Sort(Descending, TGreater<>());
			EXPECT_TRUE(Algo::IsSorted(Descending, TGreater<>())) << "kind " << Kind << " num " << Num;
		}
	}
}

TEST(Sort, StableSortKeepsEqualElementsInOrder)
{
	for (int32 Num : {5, 16, 17, 33, 1000})
	{
		TArray<FKeyed> Items;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			// Keys run 0, 2, 4, 1, 3 and repeat every five items, so from 16 items on each key has
			// several holders whose Order must still rise.
			Items.Add({(Index * 7) % 5, Index});
		}
		Algo::StableSortBy(Items, [](const FKeyed& Item) { return Item.Key; });
		for (int32 Index = 1; Index < Items.Num(); ++Index)
		{
			ASSERT_LE(Items[Index - 1].Key, Items[Index].Key);
			if (Items[Index - 1].Key == Items[Index].Key)
			{
				ASSERT_LT(Items[Index - 1].Order, Items[Index].Order) << "num " << Num << " at " << Index;
			}
		}
	}
}

TEST(Sort, SortByProjectsAndSortsCArrays)
{
	TArray<FString> Words = {TEXT("ccc"), TEXT("a"), TEXT("bb")};
	Algo::SortBy(Words, [](const FString& Word) { return Word.Len(); });
	EXPECT_TRUE(Words[0].Equals(TEXT("a")));
	EXPECT_TRUE(Words[2].Equals(TEXT("ccc")));
	int32 Raw[] = {3, 1, 2};
	Algo::Sort(Raw);
	EXPECT_EQ(Raw[0], 1);
	EXPECT_EQ(Raw[2], 3);
}
