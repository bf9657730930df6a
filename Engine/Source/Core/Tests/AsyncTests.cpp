/*
 * Runs work through Async and reads the results from the TFuture it returns, first over four
 * execution kinds, then under the Inline and Step task modes, and last through a hand-fulfilled
 * TPromise. Except in Inline mode, the tests call FTestPump::Pump before they expect a task to be
 * finished. The task mode is shared by all the tests, so the fixture puts Threads back after each
 * one.
 */
#include "Async/Async.h"

#include "Async/Future.h"
#include "Containers/UnrealString.h"
#include "Logging/LogCapture.h"
#include "Misc/CoreMisc.h"
#include "Misc/TestPump.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
	class AsyncTest : public testing::Test
	{
	protected:
		// Runs after a failed ASSERT too, so a test that chose Inline or Step cannot leave that
		// mode to the next test.
		void TearDown() override { FAsyncTaskRunner::SetMode(EAsyncTaskMode::Threads); }
	};
}

TEST_F(AsyncTest, EveryExecutionKindDeliversItsResult)
{
	struct FCase
	{
		const char* Name;
		EAsyncExecution Execution;
		bool bRunsOnGameThread;
	};
	const FCase Cases[] = {
		{"pool", EAsyncExecution::ThreadPool, false},
		{"own thread", EAsyncExecution::Thread, false},
		{"task graph", EAsyncExecution::TaskGraph, false},
		{"game thread", EAsyncExecution::TaskGraphMainThread, true},
	};
	for (const FCase& Case : Cases)
	{
		std::atomic<bool> bCompleted{false};
		TFuture<FString> Future = Async(Case.Execution, [] { return FString(IsInGameThread() ? TEXT("game") : TEXT("worker")); }, [&bCompleted] { bCompleted = true; });
		ASSERT_TRUE(Future.IsValid()) << Case.Name;
		FTestPump::Pump();
		ASSERT_TRUE(Future.IsReady()) << Case.Name;
		EXPECT_EQ(Future.Get(), FString(Case.bRunsOnGameThread ? TEXT("game") : TEXT("worker"))) << Case.Name;
		EXPECT_TRUE(bCompleted) << Case.Name;
		// Consume has to come after Get: it hands the result out and leaves the future invalid,
		// while Get can be followed by another read.
		EXPECT_EQ(Future.Consume(), FString(Case.bRunsOnGameThread ? TEXT("game") : TEXT("worker"))) << Case.Name;
		EXPECT_FALSE(Future.IsValid()) << Case.Name;
	}
}

TEST_F(AsyncTest, InlineAndStepModes)
{
	FAsyncTaskRunner::SetMode(EAsyncTaskMode::Inline);
	TFuture<int32> Inline = Async(EAsyncExecution::ThreadPool, [] { return 7; });
	EXPECT_TRUE(Inline.IsReady());
	EXPECT_EQ(Inline.Get(), 7);

	FAsyncTaskRunner::SetMode(EAsyncTaskMode::Step);
	int32 Order = 0;
	int32 FirstAt = 0;
	int32 SecondAt = 0;
	TFuture<void> First = Async(EAsyncExecution::ThreadPool, [&] { FirstAt = ++Order; });
	TFuture<void> Second = Async(EAsyncExecution::Thread, [&] { SecondAt = ++Order; });
	EXPECT_FALSE(First.IsReady());
	EXPECT_FALSE(Second.IsReady());
	// In Step mode nothing runs before the pump, so this wait times out and returns false.
	EXPECT_FALSE(First.WaitFor(FTimespan::FromMilliseconds(1)));
	FTestPump::Pump();
	EXPECT_TRUE(First.IsReady());
	EXPECT_TRUE(Second.IsReady());
	EXPECT_EQ(FirstAt, 1);
	EXPECT_EQ(SecondAt, 2);
}

TEST_F(AsyncTest, PromiseFutureAndContinuation)
{
	TPromise<int32> Promise;
	TFuture<int32> Future = Promise.GetFuture();
	TFuture<FString> Next = Future.Next([](int32 Value) { return FString::Printf(TEXT("value %d"), Value); });
	// Next takes over the future's state, so from here the result can be reached through the
	// continuation alone.
	EXPECT_FALSE(Future.IsValid());
	EXPECT_FALSE(Next.IsReady());
	EXPECT_FALSE(Next.WaitFor(FTimespan::FromMilliseconds(1)));
	Promise.SetValue(5);
	EXPECT_TRUE(Next.WaitFor(FTimespan::Zero()));
	EXPECT_EQ(Next.Get(), FString(TEXT("value 5")));

	TPromise<void> Done;
	TFuture<void> DoneFuture = Done.GetFuture();
	Done.SetValue();
	EXPECT_TRUE(DoneFuture.IsReady());
	DoneFuture.Get();

	FFatalErrorInfo Info;
	// Done was fulfilled above, so a second SetValue is a fatal error; Run returns true because it
	// caught one.
	EXPECT_TRUE(FScopedFatalCapture::Run([&Done] { Done.SetValue(); }, Info));
	EXPECT_TRUE(Info.Message.Contains(TEXT("A promise may only be fulfilled once")));
}
