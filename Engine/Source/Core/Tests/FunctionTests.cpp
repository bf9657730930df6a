/*
 * Tests the three callable wrappers: the copyable TFunction, the move-only TUniqueFunction and the
 * non-owning TFunctionRef. Callables of different kinds and sizes are bound, called, copied, moved
 * and cleared, with arithmetic results that reveal which captures survived. A death test covers
 * calling an empty wrapper.
 */
#include "Containers/UnrealString.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

namespace
{
	int32 Twice(int32 Value)
	{
		return Value * 2;
	}

	struct FCounter
	{
		int32 Count = 0;
		int32 Add(int32 Amount) { return Count += Amount; }
	};

	int32 CallRef(TFunctionRef<int32(int32)> Function, int32 Value)
	{
		return Function(Value);
	}
}

TEST(Function, BindsCallablesOfEverySize)
{
	TFunction<int32(int32)> FromPointer = &Twice;
	EXPECT_EQ(FromPointer(4), 8);

	int32 Captured = 10;
	TFunction<int32(int32)> Small = [Captured](int32 Value) { return Value + Captured; };
	EXPECT_EQ(Small(1), 11);

	const FString Big = TEXT("payload");
	int64 Padding[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	// Captures a string and 64 bytes of integers to exercise a large callable. The result is 1 + 7
	// characters + 8 = 16.
	TFunction<int32(int32)> Large = [Big, Padding](int32 Value) { return Value + Big.Len() + static_cast<int32>(Padding[7]); };
	EXPECT_EQ(Large(1), 16);

	// The copy is taken before the move, so it must hold captures of its own: both survivors
	// return 0 + 7 + 8 = 15 while the source reads as unset.
	TFunction<int32(int32)> Copy = Large;
	TFunction<int32(int32)> Moved = MoveTemp(Large);
	EXPECT_FALSE(Large.IsSet());
	EXPECT_EQ(Copy(0), 15);
	EXPECT_EQ(Moved(0), 15);

	FCounter Counter;
	// A member function pointer takes its object as the first argument.
	TFunction<int32(FCounter&, int32)> Member = &FCounter::Add;
	EXPECT_EQ(Member(Counter, 3), 3);

	TFunction<void()> Empty;
	EXPECT_FALSE(Empty);
	// A null function pointer must leave the wrapper unset, not bound to a null target.
	TFunction<void()> NullPointer = static_cast<void (*)()>(nullptr);
	EXPECT_FALSE(NullPointer.IsSet());
	Small = nullptr;
	EXPECT_FALSE(Small.IsSet());

	TFunction<FString(const FString&)> Strings = [](const FString& In) { return In + TEXT("!"); };
	EXPECT_TRUE(Strings(TEXT("hi")).Equals(TEXT("hi!")));
}

TEST(Function, UniqueFunctionHoldsMoveOnlyCallables)
{
	TUniquePtr<int32> Owned = MakeUnique<int32>(41);
	TUniqueFunction<int32()> Unique = [Owned = MoveTemp(Owned)]() { return *Owned + 1; };
	EXPECT_EQ(Unique(), 42);
	TUniqueFunction<int32()> Moved = MoveTemp(Unique);
	EXPECT_FALSE(Unique.IsSet());
	EXPECT_EQ(Moved(), 42);

	TFunction<int32()> Copyable = []() { return 7; };
	TUniqueFunction<int32()> FromCopyable = MoveTemp(Copyable);
	EXPECT_EQ(FromCopyable(), 7);
}

TEST(Function, FunctionRefCallsWithoutOwning)
{
	int32 Calls = 0;
	EXPECT_EQ(CallRef([&Calls](int32 Value) { ++Calls; return Value * 3; }, 2), 6);
	EXPECT_EQ(CallRef(&Twice, 5), 10);
	TFunction<int32(int32)> Stored = [](int32 Value) { return -Value; };
	EXPECT_EQ(CallRef(Stored, 4), -4);
	// Only the first lambda touches the counter, through its reference capture.
	EXPECT_EQ(Calls, 1);
}

TEST(FunctionDeathTest, CallingUnboundIsAFailedCheck)
{
	// Runs the dying statement in a freshly started copy of the test program instead of a plain
	// fork.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Core's own handler (print to stderr, abort), whatever a logging layer installed.
	const FScopedAssertHandler DefaultHandler(nullptr);
	TFunction<void()> Empty;
	EXPECT_DEATH(Empty(), "Attempting to call an unbound TFunction!");
}
