/*
 * Lets a test drive time and queued work by hand: each pump advances the platform clock, then runs
 * a list of steps sorted by order. The built-in steps for tickers, game thread tasks and
 * background tasks are created on first use, and AddStep places further ones among them. One mutex
 * guards the list but is not held while steps run.
 */
#include "Misc/TestPump.h"

#include "Async/Async.h"
#include "Async/AsyncPumpPolicy.h"
#include "Async/TaskGraphInterfaces.h"
#include "Containers/Array.h"
#include "Containers/Ticker.h"
#include "Containers/UnrealString.h"
#include "HAL/PlatformTime.h"
#include "Misc/AssertionMacros.h"
#include "Misc/CoreMisc.h"

#include <memory>
#include <mutex>

namespace
{
	struct FStep
	{
		FString Name;
		int32 Order = 0;
		TFunction<void(float)> Run;
		FDelegateHandle Handle;
		// Tells a pump that still holds this step in its snapshot to skip it.
		bool bRemoved = false;
	};

	struct FSteps
	{
		std::mutex Mutex;
		TArray<std::shared_ptr<FStep>> List;

		FDelegateHandle Add(const TCHAR* Name, int32 Order, TFunction<void(float)> Run)
		{
			std::shared_ptr<FStep> Step = std::make_shared<FStep>();
			Step->Name = Name;
			Step->Order = Order;
			Step->Run = MoveTemp(Run);
			Step->Handle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
			std::lock_guard<std::mutex> Lock(Mutex);
			int32 Index = 0;
			// Using <= places a new step behind those of equal order, so equal steps run in the
			// order they were added.
			while (Index < List.Num() && List[Index]->Order <= Order)
			{
				++Index;
			}
			List.Insert(Step, Index);
			return Step->Handle;
		}
	};

	FSteps& GetSteps()
	{
		// Allocated once and not deleted, so the list stays usable while static objects are
		// destroyed.
		static FSteps* Steps = []
		{
			FSteps* Result = new FSteps();
			Result->Add(TEXT("Tickers"), FTestPump::TickersOrder, [](float Delta) { FTSTicker::GetCoreTicker().Tick(Delta); });
			Result->Add(TEXT("GameThreadTasks"), FTestPump::GameThreadTasksOrder, [](float) { FGameThreadTaskQueue::RunPending(); });
			Result->Add(TEXT("BackgroundTasks"), FTestPump::BackgroundTasksOrder, [](float)
				{
					if (FAsyncTaskRunner::GetMode() == EAsyncTaskMode::Step)
					{
						FAsyncTaskRunner::RunPendingStepTasks();
					}
					else if (FAsyncPumpPolicy::WaitsForIdle())
					{
						FAsyncTaskRunner::WaitForIdle();
					}
				});
			// Runs the game thread queue a second time, so that, ordered behind the background
			// tasks, it picks up what they queued within the same pump.
			Result->Add(TEXT("GameThreadCompletions"), FTestPump::GameThreadCompletionsOrder, [](float) { FGameThreadTaskQueue::RunPending(); });
			return Result;
		}();
		return *Steps;
	}
}

void FTestPump::Pump(float DeltaSeconds)
{
	checkf(IsInGameThread(), TEXT("FTestPump::Pump may only be called on the game thread"));
	checkf(DeltaSeconds >= 0.0f, TEXT("FTestPump::Pump may only be called with a non-negative step"));
	FPlatformTime::AdvanceClock(DeltaSeconds);
	TArray<std::shared_ptr<FStep>> Snapshot;
	{
		FSteps& Steps = GetSteps();
		std::lock_guard<std::mutex> Lock(Steps.Mutex);
		// Steps run from a copy so that they can call AddStep or RemoveStep without locking the
		// mutex twice. The shared pointers keep a removed step alive while it runs; an added one
		// first runs in the next pump.
		Snapshot = Steps.List;
	}
	for (const std::shared_ptr<FStep>& Step : Snapshot)
	{
		if (!Step->bRemoved)
		{
			Step->Run(DeltaSeconds);
		}
	}
}

void FTestPump::PumpTimes(int32 Count, float DeltaSeconds)
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Pump(DeltaSeconds);
	}
}

// Tests the condition before each pump and once after the last: MaxPumps of 3 allows four tests,
// and 0 tests without pumping.
bool FTestPump::PumpUntil(const TFunction<bool()>& Condition, int32 MaxPumps, float DeltaSeconds)
{
	for (int32 Index = 0; Index < MaxPumps; ++Index)
	{
		if (Condition())
		{
			return true;
		}
		Pump(DeltaSeconds);
	}
	return Condition();
}

FDelegateHandle FTestPump::AddStep(const TCHAR* Name, int32 Order, TFunction<void(float DeltaSeconds)> Step)
{
	checkf(Step.IsSet(), TEXT("FTestPump::AddStep may only be called with a step function"));
	return GetSteps().Add(Name, Order, MoveTemp(Step));
}

bool FTestPump::RemoveStep(FDelegateHandle Handle)
{
	FSteps& Steps = GetSteps();
	std::lock_guard<std::mutex> Lock(Steps.Mutex);
	for (int32 Index = 0; Index < Steps.List.Num(); ++Index)
	{
		if (Steps.List[Index]->Handle == Handle)
		{
			Steps.List[Index]->bRemoved = true;
			Steps.List.RemoveAt(Index);
			return true;
		}
	}
	return false;
}
