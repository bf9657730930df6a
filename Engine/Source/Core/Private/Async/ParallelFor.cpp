#include "Async/ParallelFor.h"

#include "Async/Async.h"
#include "Math/UnrealMathUtility.h"
#include "Misc/AssertionMacros.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
	// One thread per logical processor, the caller's included, and at least the pool's worth of
	// helpers. Read once per process.
	int32 NumHelperThreads()
	{
		static const int32 Count = FMath::Max(FAsyncTaskRunner::NumWorkerThreads(), static_cast<int32>(std::thread::hardware_concurrency()) - 1);
		return Count;
	}

	void RunBatches(int32 Num, int32 BatchSize, TFunctionRef<void(int32)> Body, bool bForceSingleThread)
	{
		checkf(Num >= 0 && BatchSize >= 1, TEXT("ParallelFor may only be called with a count of 0 or more and a batch size of 1 or more"));
		const int32 NumBatches = Num / BatchSize + (Num % BatchSize != 0 ? 1 : 0);
		if (bForceSingleThread || NumBatches <= 1 || FAsyncTaskRunner::GetMode() != EAsyncTaskMode::Threads)
		{
			for (int32 Index = 0; Index < Num; ++Index)
			{
				Body(Index);
			}
			return;
		}
		// Each thread takes the next batch until none is left; the caller works too, so the call
		// finishes even when no helper gets to run.
		std::atomic<int32> NextBatch{0};
		const auto Work = [&NextBatch, NumBatches, BatchSize, Num, Body] {
			for (int32 Batch = NextBatch.fetch_add(1); Batch < NumBatches; Batch = NextBatch.fetch_add(1))
			{
				const int32 End = Batch == NumBatches - 1 ? Num : (Batch + 1) * BatchSize;
				for (int32 Index = Batch * BatchSize; Index < End; ++Index)
				{
					Body(Index);
				}
			}
		};
		const int32 NumHelpers = FMath::Min(NumHelperThreads(), NumBatches - 1);
		std::vector<std::thread> Helpers;
		Helpers.reserve(static_cast<size_t>(NumHelpers));
		for (int32 Helper = 0; Helper < NumHelpers; ++Helper)
		{
			Helpers.emplace_back(Work);
		}
		Work();
		for (std::thread& Helper : Helpers)
		{
			Helper.join();
		}
	}
}

void ParallelFor(int32 Num, TFunctionRef<void(int32)> Body, bool bForceSingleThread)
{
	RunBatches(Num, 1, Body, bForceSingleThread);
}

void ParallelFor(const TCHAR* /*DebugName*/, int32 Num, int32 MinBatchSize, TFunctionRef<void(int32)> Body)
{
	RunBatches(Num, MinBatchSize, Body, false);
}
