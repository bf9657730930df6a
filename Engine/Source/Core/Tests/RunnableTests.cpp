/*
 * Exercises worker threads and the primitives they share: events, locks, counters and atomics.
 * FRunnableThread::Create runs a runnable's Init, Run and Exit on a new thread, while Stop is
 * called from outside to end the loop. Runnables and the data they point to live on the test's
 * stack, so each thread is ended before they go out of scope.
 */
#include "HAL/RunnableThread.h"

#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "HAL/PlatformAtomics.h"
#include "HAL/ThreadSafeBool.h"
#include "HAL/ThreadSafeCounter.h"
#include "Logging/LogCapture.h"
#include "Misc/CoreMisc.h"
#include "Misc/ScopeLock.h"
#include "Misc/ScopeRWLock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
	// Serves in steps of 100 ms until stopped, as a pipe or socket accept loop does.
	class FSteppingRunnable : public FRunnable
	{
	public:
		explicit FSteppingRunnable(bool bInInitResult = true) : bInitResult(bInInitResult) {}

		bool Init() override
		{
			Calls.Add(TEXT("Init"));
			// Recorded here and checked by the test later; the member starts as true, so a false
			// value shows that Init ran on the worker.
			bInitOnGameThread = IsInGameThread();
			return bInitResult;
		}
		// Signals that it has started before entering the loop, then sleeps up to 100 ms a round
		// unless Stop wakes it sooner.
		uint32 Run() override
		{
			Calls.Add(TEXT("Run"));
			Started->Trigger();
			while (!bStop)
			{
				Wake->Wait(100);
			}
			return 0;
		}
		void Stop() override
		{
			// The flag is set before the wake-up, so the woken loop finds it and leaves without
			// another round.
			bStop = true;
			Wake->Trigger();
		}
		void Exit() override { Calls.Add(TEXT("Exit")); }

		// Run uses both events, so the thread must have ended before this object is destroyed.
		~FSteppingRunnable() override
		{
			FEventPool::ReturnSynchEventToPool(Started);
			FEventPool::ReturnSynchEventToPool(Wake);
		}

		FEvent* Started = FEventPool::GetSynchEventFromPool(true);
		FEvent* Wake = FEventPool::GetSynchEventFromPool(true);
		// Has no lock: the worker appends to it, and the tests read it only while no worker is
		// running.
		TArray<FString> Calls;
		FThreadSafeBool bStop;
		bool bInitResult;
		bool bInitOnGameThread = true;
	};
}

TEST(Runnable, RunsInitRunExitAndStopsOnKill)
{
	FSteppingRunnable Runnable;
	FRunnableThread* Thread = FRunnableThread::Create(&Runnable, TEXT("WorkerBridge"), 0, TPri_Normal, FPlatformAffinity::GetNoAffinityMask());
	ASSERT_NE(Thread, nullptr);
	EXPECT_EQ(Thread->GetThreadName(), FString(TEXT("WorkerBridge")));
	// Read without any wait, which relies on Create returning only after Init has finished.
	EXPECT_FALSE(Runnable.bInitOnGameThread);
	// Makes sure Run has been entered before the kill, as the expected call list includes it.
	EXPECT_TRUE(Runnable.Started->Wait(10000));
	EXPECT_EQ(FThreadManager::Get().GetThreadName(Thread->GetThreadID()), FString(TEXT("WorkerBridge")));
	// Passing true waits for the thread to end, so Exit is already recorded when the list is
	// compared.
	EXPECT_TRUE(Thread->Kill(true));
	EXPECT_EQ(Runnable.Calls, TArray<FString>({TEXT("Init"), TEXT("Run"), TEXT("Exit")}));
	delete Thread;
}

TEST(Runnable, FailedInitSkipsRun)
{
	FSteppingRunnable Runnable(false);
	FRunnableThread* Thread = FRunnableThread::Create(&Runnable, TEXT("Refuses"));
	ASSERT_NE(Thread, nullptr);
	Thread->WaitForCompletion();
	// A refused Init skips Exit as well as Run, although Create still returned a thread.
	EXPECT_EQ(Runnable.Calls, TArray<FString>({TEXT("Init")}));
	delete Thread;
}

TEST(Runnable, CreationFailureCanBeForced)
{
	FScopedLogCapture Capture;
	// Refuses by name, so the same runnable can be started under another name while the hook is
	// set.
	FRunnableThread::SetCreateFailureHook([](const FString& Name) { return Name == TEXT("WorkerBridge"); });
	FSteppingRunnable Runnable;
	EXPECT_EQ(FRunnableThread::Create(&Runnable, TEXT("WorkerBridge")), nullptr);
	EXPECT_TRUE(Runnable.Calls.IsEmpty());
	FRunnableThread* Other = FRunnableThread::Create(&Runnable, TEXT("Other"));
	FRunnableThread::SetCreateFailureHook(nullptr);
	ASSERT_NE(Other, nullptr);
	// Deleting the thread also stops it, which ends a loop that would otherwise run on using the
	// runnable.
	delete Other;
	EXPECT_TRUE(Capture.ContainsMessage(TEXT("Thread WorkerBridge could not be created (forced failure)")));
	EXPECT_EQ(FRunnableThread::Create(nullptr, TEXT("NoRunnable")), nullptr);
}

TEST(RunnableDeathTest, GameThreadCheckOnAWorkerIsFatal)
{
	// This style runs the death test in a freshly started copy of the program, because forking a
	// process that has had several threads is unreliable.
	testing::GTEST_FLAG(death_test_style) = "threadsafe";
	class FChecksGameThread : public FRunnable
	{
	public:
		uint32 Run() override
		{
			check(IsInGameThread());
			return 0;
		}
	};
	EXPECT_EXIT(
		{
			FChecksGameThread Runnable;
			delete FRunnableThread::Create(&Runnable, TEXT("Checker"));
		},
		testing::ExitedWithCode(1), "");
	EXPECT_TRUE(IsInGameThread());
}

TEST(Event, PooledManualResetEvents)
{
	FEvent* Event = FEventPool::GetSynchEventFromPool(true);
	EXPECT_TRUE(Event->IsManualReset());
	EXPECT_FALSE(Event->Wait(0));
	Event->Trigger();
	EXPECT_TRUE(Event->Wait(0));
	// A manual-reset event stays signalled after a successful wait, until Reset is called.
	EXPECT_TRUE(Event->Wait(FTimespan::FromMilliseconds(1)));
	Event->Reset();
	EXPECT_FALSE(Event->Wait(1));
	// Handed back while signalled, so the reuse below shows that the pool clears it.
	Event->Trigger();
	// Compared as a difference, since earlier tests may have left events in the pool.
	const int32 PooledBefore = FEventPool::GetNumPooled(true);
	FEventPool::ReturnSynchEventToPool(Event);
	EXPECT_EQ(FEventPool::GetNumPooled(true), PooledBefore + 1);
	// A reused event comes back not signalled.
	FEvent* Again = FEventPool::GetSynchEventFromPool(true);
	EXPECT_EQ(Again, Event);
	EXPECT_FALSE(Again->Wait(0));
	FEventPool::ReturnSynchEventToPool(Again);

	FEvent* AutoReset = FEventPool::GetSynchEventFromPool(false);
	AutoReset->Trigger();
	EXPECT_TRUE(AutoReset->Wait(0));
	// The first wait used up the signal, which is how auto-reset differs from manual reset.
	EXPECT_FALSE(AutoReset->Wait(0));
	FEventPool::ReturnSynchEventToPool(AutoReset);
}

TEST(Locks, CriticalSectionIsReentrantAndCountersAreExact)
{
	FCriticalSection Section;
	{
		FScopeLock Outer(&Section);
		// A lock that its own thread could not take twice would hang here.
		FScopeLock Inner(&Section);
	}
	EXPECT_TRUE(Section.TryLock());
	Section.Unlock();

	struct FAdder : public FRunnable
	{
		FCriticalSection* Lock = nullptr;
		FRWLock* RWLock = nullptr;
		int64* Plain = nullptr;
		int32* Guarded = nullptr;
		FThreadSafeCounter* Counter = nullptr;
		volatile int32* Atomic = nullptr;
		// Each of four threads adds 2000 to every total, so each must reach 8000; a single lost
		// update would leave it lower. Every lock has its own block, so no thread holds two at
		// once.
		uint32 Run() override
		{
			for (int32 Index = 0; Index < 2000; ++Index)
			{
				{
					FScopeLock Scope(Lock);
					++*Plain;
				}
				{
					FWriteScopeLock Write(*RWLock);
					++*Guarded;
				}
				{
					FReadScopeLock Read(*RWLock);
					(void)*Guarded;
				}
				Counter->Increment();
				FPlatformAtomics::InterlockedIncrement(Atomic);
			}
			return 0;
		}
	};
	FRWLock RWLock;
	int64 Plain = 0;
	int32 Guarded = 0;
	FThreadSafeCounter Counter;
	volatile int32 Atomic = 0;
	FAdder Adders[4];
	FRunnableThread* Threads[4] = {};
	for (int32 Index = 0; Index < 4; ++Index)
	{
		Adders[Index].Lock = &Section;
		Adders[Index].RWLock = &RWLock;
		Adders[Index].Plain = &Plain;
		Adders[Index].Guarded = &Guarded;
		Adders[Index].Counter = &Counter;
		Adders[Index].Atomic = &Atomic;
		Threads[Index] = FRunnableThread::Create(&Adders[Index], TEXT("Adder"));
	}
	for (FRunnableThread* Thread : Threads)
	{
		// FAdder has no Stop of its own, so the delete waits for all 2000 rounds. Only then can
		// the totals be read without a lock.
		delete Thread;
	}
	EXPECT_EQ(Plain, 8000);
	EXPECT_EQ(Guarded, 8000);
	EXPECT_EQ(Counter.GetValue(), 8000);
	EXPECT_EQ(Atomic, 8000);
}

TEST(Locks, CounterAndBoolReturnValues)
{
	FThreadSafeCounter Counter(5);
	EXPECT_EQ(Counter.Increment(), 6);
	EXPECT_EQ(Counter.Decrement(), 5);
	// Increment and Decrement return the new value, but Add, Subtract, Set and Reset return the
	// old one: Add gives 5 and leaves 8, then Subtract gives 8 and leaves 6.
	EXPECT_EQ(Counter.Add(3), 5);
	EXPECT_EQ(Counter.Subtract(2), 8);
	EXPECT_EQ(Counter.Set(1), 6);
	EXPECT_EQ(Counter.Reset(), 1);
	EXPECT_EQ(Counter.GetValue(), 0);

	volatile int64 Value = 10;
	EXPECT_EQ(FPlatformAtomics::InterlockedAdd(&Value, static_cast<int64>(5)), 10);
	// The new value comes before the expected one. 15 is not 99, so nothing is stored; the next
	// exchange expects 15 and stores 1. Both return the 15 they found.
	EXPECT_EQ(FPlatformAtomics::InterlockedCompareExchange(&Value, static_cast<int64>(1), static_cast<int64>(99)), 15);
	EXPECT_EQ(Value, 15);
	EXPECT_EQ(FPlatformAtomics::InterlockedCompareExchange(&Value, static_cast<int64>(1), static_cast<int64>(15)), 15);
	EXPECT_EQ(Value, 1);

	FThreadSafeBool Flag;
	// Returns the previous value, which also shows that a new flag starts out false.
	EXPECT_FALSE(Flag.AtomicSet(true));
	EXPECT_TRUE(Flag);
}
