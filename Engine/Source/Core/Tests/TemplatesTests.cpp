/*
 * Exercises the small building blocks of Core: optional values, tuples, owning pointers, scoped
 * guards and enum flags. Each test walks one object through its states in order, so later
 * expectations depend on the statements before them. The pointer test counts destructor calls in a
 * static counter to see exactly when ownership ends.
 */
#include "Containers/UnrealString.h"
#include "Misc/EnumClassFlags.h"
#include "Misc/Optional.h"
#include "Templates/Tuple.h"
#include "Templates/UniquePtr.h"
#include "Templates/UnrealTemplate.h"

#include <gtest/gtest.h>

namespace
{
	// Each named value has a bit of its own, so sets can be combined and tested bit by bit.
	enum class EFlags : uint8
	{
		None = 0,
		A = 1,
		B = 2,
		C = 4
	};
	// Supplies the bitwise operators that a scoped enum lacks; the flag expressions below would
	// not compile without it.
	ENUM_CLASS_FLAGS(EFlags)

	struct FCountsDeletes
	{
		// Shared by all instances and kept between tests, so a test sets it to zero before it
		// counts.
		static int32 Deleted;
		~FCountsDeletes() { ++Deleted; }
	};
	int32 FCountsDeletes::Deleted = 0;
}

TEST(Optional, SetResetAndDefaults)
{
	TOptional<FString> Value;
	EXPECT_FALSE(Value.IsSet());
	EXPECT_TRUE(Value.Get(TEXT("fallback")).Equals(TEXT("fallback")));
	EXPECT_EQ(Value.GetPtrOrNull(), nullptr);
	Value = FString(TEXT("set"));
	EXPECT_TRUE(Value.IsSet());
	EXPECT_TRUE(Value->Equals(TEXT("set")));
	EXPECT_TRUE(Value.GetValue().Equals(TEXT("set")));
	TOptional<FString> Copy = Value;
	EXPECT_TRUE(Copy == Value);
	Value.Reset();
	EXPECT_FALSE(Value.IsSet());
	EXPECT_TRUE(Copy != Value);
	// The arguments go to FString's constructor, which takes a length and a pointer, so the string
	// is built in place.
	Value.Emplace(3, TEXT("abc"));
	EXPECT_TRUE(Value->Equals(TEXT("abc")));
	Value = NullOpt;
	EXPECT_FALSE(Value);
	EXPECT_EQ(MakeOptional(5).GetValue(), 5);
	TOptional<int32> Number(7);
	EXPECT_EQ(*Number, 7);
}

TEST(OptionalDeathTest, ReadingUnsetIsAFailedCheck)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	TOptional<int32> Unset;
	// The parentheses are escaped because the expected message is a regular expression.
	EXPECT_DEATH((void)Unset.GetValue(), "It is an error to call GetValue\\(\\) on an unset TOptional");
}

TEST(Tuple, PairsAndTuples)
{
	TPair<FString, int32> Pair(TEXT("k"), 1);
	EXPECT_TRUE(Pair.Key.Equals(TEXT("k")));
	EXPECT_EQ(Pair.Value, 1);
	EXPECT_EQ(Pair.Get<1>(), 1);
	auto [Key, Value] = Pair;
	EXPECT_TRUE(Key.Equals(TEXT("k")));
	EXPECT_EQ(Value, 1);

	TTuple<int32, FString, double> Triple = MakeTuple(1, FString(TEXT("two")), 3.0);
	EXPECT_EQ(Triple.Get<0>(), 1);
	EXPECT_TRUE(Triple.Get<1>().Equals(TEXT("two")));
	EXPECT_EQ(Triple.Get<2>(), 3.0);
	// The members arrive as separate arguments: 1 + 3 (the length of "two") + 3 = 7.
	EXPECT_EQ(Triple.ApplyAfter([](int32 A, const FString& B, double C) { return A + B.Len() + static_cast<int32>(C); }), 7);
	EXPECT_TRUE(MakeTuple(1, 2) == MakeTuple(1, 2));
	// Tuples compare member by member, so the equal first members leave the decision to 2 < 3.
	EXPECT_TRUE(MakeTuple(1, 2) < MakeTuple(1, 3));
	int32 A = 0;
	int32 B = 0;
	// Tie makes a tuple of references, so the assignment writes through to A and B.
	Tie(A, B) = MakeTuple(4, 5);
	EXPECT_EQ(A + B, 9);
	static_assert(decltype(Triple)::Num() == 3);
}

TEST(UniquePtr, OwnsAndReleases)
{
	FCountsDeletes::Deleted = 0;
	{
		TUniquePtr<FCountsDeletes> Ptr = MakeUnique<FCountsDeletes>();
		EXPECT_TRUE(Ptr.IsValid());
		TUniquePtr<FCountsDeletes> Moved = MoveTemp(Ptr);
		// Moving empties the source, which is why only one of the two pointers deletes the object.
		EXPECT_FALSE(Ptr.IsValid());
		EXPECT_TRUE(Ptr == nullptr);
		Moved.Reset();
		EXPECT_EQ(FCountsDeletes::Deleted, 1);
		Moved = MakeUnique<FCountsDeletes>();
		FCountsDeletes* Raw = Moved.Release();
		// Release gives up ownership without deleting, so the count reaches 2 only through this
		// delete.
		delete Raw;
		EXPECT_EQ(FCountsDeletes::Deleted, 2);
		// Left in the pointer on purpose: the end of the scope must delete it and bring the count
		// to 3.
		Moved = MakeUnique<FCountsDeletes>();
	}
	EXPECT_EQ(FCountsDeletes::Deleted, 3);
	TUniquePtr<int32[]> Array = MakeUnique<int32[]>(4);
	// The array form value-initializes its elements, so reading one before any write gives zero.
	EXPECT_EQ(Array[3], 0);
}

TEST(UnrealTemplate, GuardValueSwapAndFlags)
{
	int32 Value = 1;
	{
		TGuardValue<int32> Guard(Value, 2);
		EXPECT_EQ(Value, 2);
	}
	// The guard put the old value back when its scope ended.
	EXPECT_EQ(Value, 1);
	int32 Other = 9;
	Swap(Value, Other);
	EXPECT_EQ(Value, 9);
	// Exchange stores 3 and returns the value it replaced.
	EXPECT_EQ(Exchange(Value, 3), 9);

	EFlags Flags = EFlags::A | EFlags::C;
	EXPECT_TRUE(EnumHasAnyFlags(Flags, EFlags::C));
	// B | C asks for both bits; A | C holds only C, so "all" fails where "any" would pass.
	EXPECT_FALSE(EnumHasAllFlags(Flags, EFlags::B | EFlags::C));
	EnumAddFlags(Flags, EFlags::B);
	EnumRemoveFlags(Flags, EFlags::A);
	// In numbers: A | C is 5, adding B gives 7, and removing A leaves 6.
	EXPECT_EQ(Flags, EFlags::B | EFlags::C);
	EXPECT_TRUE(!(Flags & EFlags::A));
}
