/*
 * Uses strings, containers, smart pointers, functions, optionals and text conversion together
 * through the one CoreMinimal.h include.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

// A smoke test of the whole header set: one pass through each facility.
TEST(CoreMinimal, EveryFacilityWorksTogether)
{
	FString Text = FString::Printf(TEXT("%s_%d"), TEXT("Slot"), 3);
	// FString equality ignores case, so "Slot_3" matches.
	EXPECT_EQ(Text, TEXT("slot_3"));

	TArray<FString> Parts;
	FString(TEXT("a,b,,c")).ParseIntoArray(Parts, TEXT(","), true);
	// The text has four pieces, and the true argument drops the empty one.
	ASSERT_EQ(Parts.Num(), 3);

	TMap<FString, int32> Counts;
	Counts.Add(TEXT("A"), 1);
	Counts.Add(TEXT("a"), 2);
	// FString keys ignore case as well, so adding "a" replaced the value under "A".
	ASSERT_EQ(Counts.Num(), 1);
	EXPECT_EQ(Counts[TEXT("A")], 2);

	TSet<FName> Names;
	Names.Add(FName(*Text));
	EXPECT_TRUE(Names.Contains(FName(TEXT("SLOT_3"))));

	TSharedRef<TArray<int32>> Shared = MakeShared<TArray<int32>>();
	Shared->Add(5);
	TWeakPtr<TArray<int32>> Weak = Shared;
	EXPECT_EQ(Weak.Pin()->Num(), 1);

	TUniquePtr<int32> Unique = MakeUnique<int32>(7);
	TFunction<int32(int32)> AddSeven = [Value = *Unique](int32 X) { return X + Value; };
	EXPECT_EQ(AddSeven(1), 8);

	TOptional<FString> Maybe;
	EXPECT_FALSE(Maybe.IsSet());

	const FTCHARToUTF8 Utf8(TEXT("\u00e9"));
	// One character, but two bytes in UTF-8.
	EXPECT_EQ(Utf8.Length(), 2);
}
