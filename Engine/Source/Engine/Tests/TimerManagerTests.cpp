/*
 * Checks a timer manager that is driven by the seconds passed to Tick, so the tests need no world
 * and can state exact expiry times. Callbacks count into captured locals or an actor's counter,
 * and handles are followed through being set, fired, paused, replaced and cleared. Calls before a
 * Tick decide what that Tick may fire, so their order is part of each test.
 */
#include "Reflected/EngineTestTypes.h"
#include "TimerManager.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

TEST(TimerManager, FiresOnceOrPerMissedPeriodAndClears)
{
	FTimerManager Timers;
	int32 Once = 0;
	int32 Looping = 0;
	FTimerHandle OnceHandle;
	FTimerHandle LoopHandle;
	Timers.SetTimer(OnceHandle, [&Once]() { ++Once; }, 1.0f, false);
	// The period is 0.5 but the first delay is 0.25, so it is due at 0.25, 0.75, 1.25 and so on.
	Timers.SetTimer(LoopHandle, [&Looping]() { ++Looping; }, 0.5f, true, 0.25f);
	EXPECT_TRUE(Timers.IsTimerActive(OnceHandle));

	Timers.Tick(0.875f);
	EXPECT_EQ(Once, 0);
	EXPECT_EQ(Looping, 2) << "0.25 and 0.75";
	Timers.Tick(0.125f);
	EXPECT_EQ(Once, 1);
	EXPECT_FALSE(Timers.IsTimerActive(OnceHandle)) << "a one-shot timer is gone after it fired";
	// The clock goes from 1.0 to 2.5; each period passed gives its own call, so 2 becomes 5.
	Timers.Tick(1.5f);
	EXPECT_EQ(Looping, 5) << "1.25, 1.75 and 2.25 in one tick";

	Timers.PauseTimer(LoopHandle);
	EXPECT_FALSE(Timers.IsTimerActive(LoopHandle));
	EXPECT_TRUE(Timers.TimerExists(LoopHandle));
	Timers.Tick(5.0f);
	EXPECT_EQ(Looping, 5);
	// Unpausing before the clear makes the silence below the result of the clear and not of the
	// pause.
	Timers.UnPauseTimer(LoopHandle);
	Timers.ClearTimer(LoopHandle);
	EXPECT_FALSE(LoopHandle.IsValid());
	Timers.Tick(5.0f);
	EXPECT_EQ(Looping, 5);
}

TEST(TimerManager, RateZeroClearsAndResettingReplaces)
{
	FTimerManager Timers;
	int32 Calls = 0;
	FTimerHandle Handle;
	Timers.SetTimer(Handle, [&Calls]() { Calls += 1; }, 1.0f, false);
	// Setting a handle that still holds a timer replaces it, so the callback that adds 1 never
	// runs and the total is 10, not 11.
	Timers.SetTimer(Handle, [&Calls]() { Calls += 10; }, 2.0f, false);
	EXPECT_EQ(Timers.GetNumTimers(), 1);
	EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(Handle), 2.0f);
	Timers.Tick(2.0f);
	EXPECT_EQ(Calls, 10);
	Timers.SetTimer(Handle, [&Calls]() { Calls += 100; }, 1.0f, false);
	Timers.SetTimer(Handle, [&Calls]() { Calls += 100; }, 0.0f, false);
	EXPECT_FALSE(Handle.IsValid());
	EXPECT_EQ(Timers.GetNumTimers(), 0);
}

TEST(TimerManager, TimerSetInsideACallbackWaitsForTheNextTick)
{
	FTimerManager Timers;
	int32 Inner = 0;
	FTimerHandle Outer;
	FTimerHandle Chained;
	// The chained timer has a first delay of 0.0 and is due at once; only the wait for a later
	// tick keeps Inner at 0. Tick(0.0f) then fires it without moving time.
	Timers.SetTimer(Outer, [&]() { Timers.SetTimer(Chained, [&Inner]() { ++Inner; }, 1.0f, false, 0.0f); }, 1.0f, false);
	Timers.Tick(1.0f);
	EXPECT_EQ(Inner, 0);
	Timers.Tick(0.0f);
	EXPECT_EQ(Inner, 1);
}

TEST(TimerManager, ClearAllTimersForObjectLeavesOthers)
{
	FTimerManager Timers;
	ATestActor* First = NewObject<ATestActor>();
	ATestActor* Second = NewObject<ATestActor>();
	FTimerHandle A;
	FTimerHandle B;
	FTimerHandle C;
	Timers.SetTimer(A, First, &ATestActor::OnTimer, 1.0f, true);
	Timers.SetTimer(B, First, &ATestActor::OnTimer, 2.0f, false);
	Timers.SetTimer(C, Second, &ATestActor::OnTimer, 1.0f, true);
	EXPECT_EQ(Timers.GetNumTimersForObject(First), 2);
	Timers.ClearAllTimersForObject(First);
	EXPECT_FALSE(Timers.TimerExists(A));
	EXPECT_FALSE(Timers.TimerExists(B));
	EXPECT_TRUE(Timers.IsTimerActive(C));
	EXPECT_EQ(Timers.GetNumTimersForObject(First), 0);
	EXPECT_EQ(Timers.GetNumTimersForObject(Second), 1);
	Timers.Tick(3.0f);
	EXPECT_EQ(First->TimerCalls, 0);
	EXPECT_EQ(Second->TimerCalls, 3);

	// A timer of an object that died is still found by the object's address, as the engine does.
	FTimerHandle D;
	Timers.SetTimer(D, First, &ATestActor::OnTimer, 1.0f, true);
	First->MarkAsGarbage();
	Timers.ClearAllTimersForObject(First);
	EXPECT_FALSE(Timers.TimerExists(D));
}

TEST(TimerManager, DueTimersFireByExpiryThenInTheOrderSetAcrossClearsAndPauses)
{
	FTimerManager Timers;
	TArray<int32> Fired;
	TArray<FTimerHandle> Handles;
	Handles.SetNum(200);
	for (int32 Index = 0; Index < Handles.Num(); ++Index)
	{
		// Expiries 2, 1, 2, 1, ...: the odd ones first, each group in the order set.
		Timers.SetTimer(Handles[Index], [&Fired, Index]() { Fired.Add(Index); }, Index % 2 == 0 ? 2.0f : 1.0f, false);
	}
	// Removes indices 0, 4, 8 and so on, so the group that expires at 2.0 keeps 2, 6, 10 and
	// onward.
	for (int32 Index = 0; Index < Handles.Num(); Index += 4)
	{
		Timers.ClearTimer(Handles[Index]);
	}
	Timers.PauseTimer(Handles[1]);
	Timers.Tick(5.0f);
	TArray<int32> Expected;
	for (int32 Index = 3; Index < Handles.Num(); Index += 2)
	{
		Expected.Add(Index);
	}
	for (int32 Index = 2; Index < Handles.Num(); Index += 4)
	{
		Expected.Add(Index);
	}
	EXPECT_EQ(Fired, Expected);
	EXPECT_EQ(Timers.GetNumTimers(), 1) << "the paused timer stays";
	// It was paused at time 0 with its full 1.0 second left, and the five-second tick used none of
	// it.
	Timers.UnPauseTimer(Handles[1]);
	Timers.Tick(1.0f);
	EXPECT_EQ(Fired.Last(), 1);
	EXPECT_EQ(Timers.GetNumTimers(), 0);
}
