/*
 * Drives the save queue through virtual time and checks when it starts a save, how many requests
 * one save serves and who hears the outcome. The fixture replaces the tool with callbacks that
 * accept or refuse the command, answer with scripted exit codes and collect the results. Step mode
 * holds background work back until a pump, so a test can look at the queue while a save is in
 * flight. Starts are noticed from changes in the queue's saving state.
 */
#include "Workspace/QuorvelSourceSaveQueue.h"

#include "Async/Async.h"
#include "HAL/PlatformTime.h"
#include "Misc/TestPump.h"

#include <gtest/gtest.h>

namespace
{
	// The queue with a scripted tool: each run records the virtual time it started at and answers
	// with the next scripted exit code (0 when none is left). Background work runs when pumped.
	class QuorvelSourceSaveQueueTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The mode is static and outlives the test, so it is read before the change and put
			// back in TearDown.
			PreviousMode = FAsyncTaskRunner::GetMode();
			FAsyncTaskRunner::SetMode(EAsyncTaskMode::Step);
			Queue.PrepareCommand = [this](FQuorvelToolCommand& Command, FString& Error) {
				Command.Executable = TEXT("tool");
				Command.Arguments = TEXT("save-source");
				// Refusal is read when the queue asks, so a test may set it after SetUp; a filled
				// text both refuses the command and becomes its error.
				Error = Refusal;
				return Refusal.IsEmpty();
			};
			Queue.OnCompleted = [this](const FQuorvelToolRunResult& Result) { Completed.Add(Result); };
			Queue.Runner = [this](const FQuorvelToolCommand&) {
				FQuorvelToolRunResult Result;
				Result.bLaunched = true;
				Result.ExitCode = ExitCodes.Num() > 0 ? ExitCodes[0] : 0;
				if (ExitCodes.Num() > 0)
				{
					ExitCodes.RemoveAt(0);
				}
				Result.StdErr = Result.ExitCode == 0 ? FString() : FString(TEXT("QV3647: failed"));
				return Result;
			};
		}
		void TearDown() override
		{
			FAsyncTaskRunner::SetMode(PreviousMode);
		}

		// One frame of the editor: the queue's ticker with the editor idle or busy, then the pool.
		void Frame(float Seconds, bool bIdle = true)
		{
			// The pool step comes before the queue's, so a save started in this frame is still in
			// flight when the starts are counted and ends in a later pump.
			FTestPump::Pump(Seconds);
			Queue.Pump(bIdle);
			Starts.Append(StartedThisFrame());
		}
		TArray<double> StartedThisFrame()
		{
			TArray<double> Started;
			// Counts the change from idle to saving, so a save that spans several frames adds one
			// start.
			if (Queue.IsSaving() && !bSawInFlight)
			{
				Started.Add(FPlatformTime::Seconds());
			}
			bSawInFlight = Queue.IsSaving();
			return Started;
		}

		FQuorvelSourceSaveQueue Queue;
		TArray<FQuorvelToolRunResult> Completed;
		TArray<int32> ExitCodes;
		TArray<double> Starts;
		FString Refusal;
		bool bSawInFlight = false;
		EAsyncTaskMode PreviousMode = EAsyncTaskMode::Threads;
	};
}

TEST_F(QuorvelSourceSaveQueueTest, ABurstOfRequestsIsOneSaveAfterTheQuietPeriodAndLaterRequestsOneMore)
{
	Queue.Request();
	Frame(0.05f);
	Queue.Request();
	Frame(0.05f);
	Queue.Request();
	const double LastRequest = FPlatformTime::Seconds();
	for (int32 Index = 0; Index < 10; ++Index)
	{
		Frame(0.02f);
	}
	ASSERT_EQ(Starts.Num(), 1) << "three requests within 0.1 s are one save";
	// 1e-9 absorbs rounding in the summed frame times; 0.03 leaves room for the start to fall on
	// the next 0.02 s frame.
	EXPECT_GE(Starts[0] - LastRequest, FQuorvelSourceSaveQueue::DebounceSeconds - 1e-9);
	EXPECT_LT(Starts[0] - LastRequest, FQuorvelSourceSaveQueue::DebounceSeconds + 0.03);
	EXPECT_EQ(Completed.Num(), 1);

	// Requests while a save runs lead to exactly one further save.
	Queue.Request();
	Frame(0.2f);
	ASSERT_TRUE(Queue.IsSaving());
	Queue.Request();
	Queue.Request();
	for (int32 Index = 0; Index < 30; ++Index)
	{
		Frame(0.02f);
	}
	EXPECT_EQ(Starts.Num(), 3);
	EXPECT_EQ(Completed.Num(), 3);
	EXPECT_FALSE(Queue.HasWork());
}

TEST_F(QuorvelSourceSaveQueueTest, ABusyEditorStartsNoSaveButAWaitingTaskStartsItAndHearsTheOutcome)
{
	Queue.Request();
	for (int32 Index = 0; Index < 20; ++Index)
	{
		Frame(0.1f, false);
	}
	EXPECT_EQ(Starts.Num(), 0) << "no save starts on its own while the editor is busy";

	TArray<bool> Heard;
	ExitCodes = {1};
	Queue.Waiters.Add([&Heard](bool bSaved) { Heard.Add(bSaved); });
	// No time passes and no background work runs here, so it is the waiter that makes the save
	// start.
	Queue.Pump(false);
	Starts.Append(StartedThisFrame());
	EXPECT_EQ(Starts.Num(), 1) << "a waiting task starts the owed save at once";
	EXPECT_EQ(Heard.Num(), 0);
	Frame(0.0f, false);
	ASSERT_EQ(Heard.Num(), 1);
	EXPECT_FALSE(Heard[0]) << "the last save failed";
	EXPECT_EQ(Queue.Waiters.Num(), 0);

	// With nothing owed a waiter is answered at once with the last outcome.
	Queue.Request();
	Queue.Waiters.Add([&Heard](bool bSaved) { Heard.Add(bSaved); });
	// The first frame starts the save and the second finishes it; the script is empty by now, so
	// the exit code is 0 and the waiter hears true.
	Frame(0.0f, false);
	Frame(0.0f, false);
	ASSERT_EQ(Heard.Num(), 2);
	EXPECT_TRUE(Heard[1]);
}

TEST_F(QuorvelSourceSaveQueueTest, ARefusedSaveServesItsRequestsAndReportsTheRefusal)
{
	Refusal = TEXT("QV3647: no active .umod author project");
	TArray<bool> Heard;
	Queue.Request();
	Queue.Request();
	Queue.Waiters.Add([&Heard](bool bSaved) { Heard.Add(bSaved); });
	// One pump without background work is enough: the refusal completes at once, and its one
	// result serves both requests.
	Queue.Pump(false);
	ASSERT_EQ(Completed.Num(), 1);
	EXPECT_FALSE(Completed[0].bLaunched);
	EXPECT_EQ(Completed[0].ExitCode, 1);
	EXPECT_EQ(Completed[0].StdErr, Refusal);
	ASSERT_EQ(Heard.Num(), 1);
	EXPECT_FALSE(Heard[0]);
	EXPECT_FALSE(Queue.HasWork()) << "a new request is needed for another attempt";
}

TEST_F(QuorvelSourceSaveQueueTest, FlushRunsWhatIsOwedAndDropsTheWaiters)
{
	// Inline work finishes inside the call, so Flush can return the outcome with no pump.
	FAsyncTaskRunner::SetMode(EAsyncTaskMode::Inline);
	bool bCalled = false;
	Queue.Request();
	Queue.Waiters.Add([&bCalled](bool) { bCalled = true; });
	ExitCodes = {2};
	EXPECT_FALSE(Queue.Flush());
	EXPECT_EQ(Completed.Num(), 1);
	EXPECT_FALSE(bCalled);
	EXPECT_FALSE(Queue.HasWork());
	Queue.Request();
	EXPECT_TRUE(Queue.Flush());
}
