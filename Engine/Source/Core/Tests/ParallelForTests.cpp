#include "Async/ParallelFor.h"

#include "Async/Async.h"
#include "Async/AsyncPumpPolicy.h"
#include "Containers/Array.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace
{
	class ParallelForTest : public testing::Test
	{
	protected:
		void TearDown() override { FAsyncTaskRunner::SetMode(EAsyncTaskMode::Threads); }
	};
}

// Every index runs once, whatever the count and the batch size, and the call leaves nothing
// running behind it.
TEST_F(ParallelForTest, RunsEveryIndexOnceAndLeavesNothingRunning)
{
	struct FCase
	{
		int32 Num;
		int32 MinBatchSize;
	};
	const FCase Cases[] = {{0, 1}, {1, 1}, {7, 1}, {1000, 1}, {1000, 64}, {1001, 64}, {63, 64}, {64, 64}, {65, 64}};
	for (const FCase& Case : Cases)
	{
		TArray<std::atomic<int32>> Runs;
		Runs.SetNum(Case.Num);
		ParallelFor(TEXT("Test"), Case.Num, Case.MinBatchSize, [&Runs](int32 Index) { Runs[Index].fetch_add(1); });
		for (int32 Index = 0; Index < Case.Num; ++Index)
		{
			ASSERT_EQ(Runs[Index].load(), 1) << Case.Num << " by " << Case.MinBatchSize << ", index " << Index;
		}
		EXPECT_FALSE(FAsyncPumpPolicy::IsBusy()) << Case.Num << " by " << Case.MinBatchSize;
	}
}

// In the threads mode the batches spread over threads; in the inline and step modes, and when
// forced, the indices run in order on the calling thread.
TEST_F(ParallelForTest, RunsInOrderOnTheCallingThreadUnlessThreadsAreUsed)
{
	const std::thread::id Caller = std::this_thread::get_id();
	struct FCase
	{
		const char* Name;
		EAsyncTaskMode Mode;
		bool bForceSingleThread;
		bool bInOrder;
	};
	const FCase Cases[] = {
		{"threads", EAsyncTaskMode::Threads, false, false},
		{"threads, forced single", EAsyncTaskMode::Threads, true, true},
		{"inline", EAsyncTaskMode::Inline, false, true},
		{"step", EAsyncTaskMode::Step, false, true},
	};
	for (const FCase& Case : Cases)
	{
		FAsyncTaskRunner::SetMode(Case.Mode);
		constexpr int32 Num = 4000;
		std::mutex Mutex;
		TArray<int32> Order;
		std::set<std::thread::id> Threads;
		std::atomic<bool> bLastRan{false};
		ParallelFor(
			Num,
			[&](int32 Index) {
				// With threads, the first index waits for the last: only another thread can run it.
				while (!Case.bInOrder && Index == 0 && !bLastRan)
				{
					std::this_thread::yield();
				}
				std::lock_guard<std::mutex> Lock(Mutex);
				Order.Add(Index);
				Threads.insert(std::this_thread::get_id());
				bLastRan = bLastRan || Index == Num - 1;
			},
			Case.bForceSingleThread);
		ASSERT_EQ(Order.Num(), Num) << Case.Name;
		bool bAscending = true;
		for (int32 Index = 0; Index < Order.Num(); ++Index)
		{
			bAscending = bAscending && Order[Index] == Index;
		}
		EXPECT_EQ(bAscending, Case.bInOrder) << Case.Name;
		EXPECT_EQ(Threads.size() == 1 && *Threads.begin() == Caller, Case.bInOrder) << Case.Name;
	}
}
