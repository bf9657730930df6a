/*
 * Drives the test pump, which moves a simulated clock and runs tickers, registered steps and
 * queued game-thread tasks in a fixed order. Callbacks append entries to a log in the fixture, and
 * each test compares that log or a counter with the order it expects. The background mode and the
 * core ticker are global, so the fixture puts them back around each test. The background test
 * relies on one pump draining the game-thread queue twice.
 */
#include "Misc/TestPump.h"

#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "Containers/UnrealString.h"
#include "HAL/PlatformTime.h"
#include "Misc/CoreMisc.h"
#include "Misc/DateTime.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
	class TestPumpTest : public testing::Test
	{
	protected:
		void SetUp() override { FTSTicker::GetCoreTicker().Reset(); }
		void TearDown() override
		{
			// Ticker callbacks capture the fixture or a test's locals, so they have to be dropped
			// before a later pump could call them.
			FTSTicker::GetCoreTicker().Reset();
			FAsyncTaskRunner::SetMode(EAsyncTaskMode::Threads);
		}

		void Record(const TCHAR* Entry)
		{
			// The lock covers adding only. The tests read and reset Log without it, after the pump
			// has returned.
			std::lock_guard<std::mutex> Lock(Mutex);
			Log.Add(Entry);
		}

		std::mutex Mutex;
		TArray<FString> Log;
	};
}

TEST_F(TestPumpTest, AdvancesTheOneClock)
{
	const double Seconds = FPlatformTime::Seconds();
	const uint64 Cycles = FPlatformTime::Cycles64();
	const FDateTime Utc = FDateTime::UtcNow();
	FTestPump::Pump(10.0f);
	// Seconds are ticks divided into a double, so the difference of two readings far from the
	// clock's start is exact only to a tick; the cycles are the ticks themselves.
	EXPECT_NEAR(FPlatformTime::Seconds() - Seconds, 10.0, FPlatformTime::GetSecondsPerCycle64());
	// 10 seconds are 100,000,000 cycles, so one cycle is 100 ns; that is also the tolerance
	// allowed for the seconds above.
	EXPECT_EQ(FPlatformTime::Cycles64() - Cycles, 100000000u);
	EXPECT_EQ(FDateTime::UtcNow() - Utc, FTimespan::FromSeconds(10.0));
	// Nothing moves the clock between pumps.
	EXPECT_EQ(FPlatformTime::Seconds(), FPlatformTime::Seconds());
}

TEST_F(TestPumpTest, StepsRunInOrderAroundCoreSteps)
{
	// Returning true keeps the ticker registered, so it also runs in the second pump.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("ticker"), 0.0f, [this](float) { Record(TEXT("ticker")); return true; });
	// The number sets the place in the pump: 50 runs ahead of the core ticker, while 150 runs
	// after it but before the game-thread tasks.
	const FDelegateHandle Early = FTestPump::AddStep(TEXT("early"), 50, [this](float) { Record(TEXT("early")); });
	const FDelegateHandle World = FTestPump::AddStep(TEXT("world"), 150, [this](float Delta) { Record(*FString::Printf(TEXT("world %.2f"), Delta)); });
	AsyncTask(ENamedThreads::GameThread, [this] { Record(TEXT("game thread")); });

	FTestPump::Pump(0.25f);
	// Steps are not part of the ticker that the fixture resets, and they capture this test object,
	// so the test must remove them itself.
	EXPECT_TRUE(FTestPump::RemoveStep(Early));
	EXPECT_TRUE(FTestPump::RemoveStep(World));
	EXPECT_FALSE(FTestPump::RemoveStep(World));
	// A pump of zero seconds still runs the ticker, which gives the log its last entry; the
	// removed steps add nothing.
	FTestPump::Pump(0.0f);

	EXPECT_EQ(Log, TArray<FString>({TEXT("early"), TEXT("ticker"), TEXT("world 0.25"), TEXT("game thread"), TEXT("ticker")}));
}

TEST_F(TestPumpTest, GameThreadTasksAndBackgroundCompletions)
{
	struct FCase
	{
		const char* Name;
		EAsyncTaskMode Mode;
	};
	const FCase Cases[] = {{"threads", EAsyncTaskMode::Threads}, {"step", EAsyncTaskMode::Step}, {"inline", EAsyncTaskMode::Inline}};
	for (const FCase& Case : Cases)
	{
		Log.Reset();
		// Has to come before the work is started, because the mode decides where that work runs
		// and when.
		FAsyncTaskRunner::SetMode(Case.Mode);
		AsyncTask(ENamedThreads::GameThread, [this]
			{
				Record(TEXT("first"));
				// Posted while draining: waits for the next drain.
				AsyncTask(ENamedThreads::GameThread, [this] { Record(TEXT("reposted")); });
			});
		TFuture<void> Work = Async(EAsyncExecution::ThreadPool, [this]
			{
				// Sampled where the work itself runs. Inside the posted completion the answer
				// would describe the thread draining the queue instead.
				const bool bOnGameThread = IsInGameThread();
				AsyncTask(ENamedThreads::GameThread, [this, bOnGameThread] { Record(bOnGameThread ? TEXT("completion on game thread") : TEXT("completion")); });
			});
		if (Case.Mode != EAsyncTaskMode::Threads)
		{
			// Inline work has finished by the time Async returns; Step work waits for the pump.
			EXPECT_EQ(Work.IsReady(), Case.Mode == EAsyncTaskMode::Inline) << Case.Name;
		}
		else
		{
			// Let the worker post its completion first, so the queue order is known.
			Work.Wait();
		}
		// A single pump must suffice for all three entries, including the task posted during the
		// first drain.
		FTestPump::Pump();
		EXPECT_TRUE(Work.IsReady()) << Case.Name;
		const TCHAR* Completion = Case.Mode == EAsyncTaskMode::Threads ? TEXT("completion") : TEXT("completion on game thread");
		if (Case.Mode == EAsyncTaskMode::Step)
		{
			// Step work runs after the first drain; its completion runs in the second one.
			EXPECT_EQ(Log, TArray<FString>({TEXT("first"), TEXT("reposted"), Completion})) << Case.Name;
		}
		else
		{
			// The completion was queued before the pump, behind the first task, so the first drain
			// runs both and the reposted task is left for the second.
			EXPECT_EQ(Log, TArray<FString>({TEXT("first"), Completion, TEXT("reposted")})) << Case.Name;
		}
		EXPECT_EQ(FGameThreadTaskQueue::NumPending(), 0) << Case.Name;
	}
}

TEST_F(TestPumpTest, PumpUntilStopsWhenTheConditionHolds)
{
	int32 Fired = 0;
	// The interval equals the time step of the pumps below, so the ticker fires once per pump and
	// the third pump meets the condition, well under the limit of 10.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("count"), 0.05f, [&Fired](float) { ++Fired; return true; });
	EXPECT_TRUE(FTestPump::PumpUntil([&Fired] { return Fired == 3; }, 10, 0.05f));
	EXPECT_EQ(Fired, 3);
	// A condition that stays false uses up the limit of 2 pumps and is reported as false.
	EXPECT_FALSE(FTestPump::PumpUntil([] { return false; }, 2, 0.0f));
}
