/*
 * Runs callables on pool threads, on dedicated threads, at once in the caller, or later from a
 * queue drained by hand. A process-wide mode, read at each launch, picks between these. Work for
 * the game thread bypasses the mode: it waits in its own queue until RunPending is called there.
 * Pooled and dedicated-thread work share one in-flight count, on which WaitForIdle and IsBusy
 * depend; the two hand-drained queues are not part of it.
 */
#include "Async/Async.h"
#include "Async/AsyncPumpPolicy.h"

#include "Async/TaskGraphInterfaces.h"
#include "HAL/PlatformTLS.h"
#include "HAL/RunnableThread.h"
#include "Misc/AssertionMacros.h"
#include "Misc/CoreMisc.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
	constexpr int32 NumPoolWorkers = 4;

	// The lock covers only moving a task in or out. Tasks run after Pop has returned, so a running
	// task may push to the queue it came from.
	struct FTaskQueue
	{
		std::mutex Mutex;
		std::deque<TUniqueFunction<void()>> Tasks;

		void Push(TUniqueFunction<void()> Task)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Tasks.push_back(MoveTemp(Task));
		}

		bool Pop(TUniqueFunction<void()>& OutTask)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			if (Tasks.empty())
			{
				return false;
			}
			OutTask = MoveTemp(Tasks.front());
			Tasks.pop_front();
			return true;
		}

		int32 Num()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return static_cast<int32>(Tasks.size());
		}
	};

	FTaskQueue& GetGameThreadQueue()
	{
		// Allocated once and never deleted, so threads still running during static destruction can
		// push to it.
		static FTaskQueue* Queue = new FTaskQueue();
		return *Queue;
	}

	FTaskQueue& GetStepQueue()
	{
		static FTaskQueue* Queue = new FTaskQueue();
		return *Queue;
	}

	// Worker threads that run pool tasks; also counts Async threads so WaitForIdle covers them.
	class FThreadPool
	{
	public:
		void Add(TUniqueFunction<void()> Task)
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				StartWorkersLocked();
				// Counted under the same lock that queues the task, before a worker can take it,
				// so InFlight cannot reach zero while work is still queued.
				++InFlight;
				Queue.push_back(MoveTemp(Task));
			}
			WorkAvailable.notify_one();
		}

		void StartThread(TUniqueFunction<void()> Task)
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				// Counted here and not in the new thread: otherwise a WaitForIdle right after this
				// call could return before the thread had started.
				++InFlight;
			}
			std::thread([this, Work = MoveTemp(Task)]() mutable
				{
					FThreadManager::Get().AddThread(FPlatformTLS::GetCurrentThreadId(), TEXT("AsyncThread"));
					Work();
					FThreadManager::Get().RemoveThread(FPlatformTLS::GetCurrentThreadId());
					Finished();
				})
				.detach();
		}

		// Must not be called from a pool or dedicated-thread task: that task is itself counted, so
		// the wait would never end.
		void WaitForIdle()
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			Idle.wait(Lock, [this] { return InFlight == 0; });
		}

		bool IsBusy()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return InFlight > 0;
		}

	private:
		// The caller holds Mutex, which guards bStarted. Workers start with the first pooled task
		// and block on Mutex until Add releases it.
		void StartWorkersLocked()
		{
			if (bStarted)
			{
				return;
			}
			bStarted = true;
			for (int32 Index = 0; Index < NumPoolWorkers; ++Index)
			{
				std::thread([this, Index] { WorkerLoop(Index); }).detach();
			}
		}

		void WorkerLoop(int32 Index)
		{
			FThreadManager::Get().AddThread(FPlatformTLS::GetCurrentThreadId(), FString::Printf(TEXT("PoolThread %d"), Index));
			for (;;)
			{
				TUniqueFunction<void()> Task;
				{
					std::unique_lock<std::mutex> Lock(Mutex);
					WorkAvailable.wait(Lock, [this] { return !Queue.empty(); });
					Task = MoveTemp(Queue.front());
					Queue.pop_front();
				}
				Task();
				// Destroys the callable and its captures before the task counts as finished, so a
				// thread woken by WaitForIdle does not overlap with their destructors.
				Task.Reset();
				Finished();
			}
		}

		void Finished()
		{
			bool bIdle = false;
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				bIdle = --InFlight == 0;
			}
			if (bIdle)
			{
				Idle.notify_all();
			}
		}

		std::mutex Mutex;
		std::condition_variable WorkAvailable;
		std::condition_variable Idle;
		std::deque<TUniqueFunction<void()>> Queue;
		int32 InFlight = 0;
		bool bStarted = false;
	};

	FThreadPool& GetPool()
	{
		// Never destroyed: detached workers outlive static destruction.
		static FThreadPool* Pool = new FThreadPool();
		return *Pool;
	}

	std::atomic<EAsyncTaskMode> GMode{EAsyncTaskMode::Threads};
	std::atomic<bool> GPumpWaitsForIdle{true};
}

void FGameThreadTaskQueue::Enqueue(TUniqueFunction<void()> Task)
{
	if (Task)
	{
		GetGameThreadQueue().Push(MoveTemp(Task));
	}
}

int32 FGameThreadTaskQueue::RunPending()
{
	checkf(IsInGameThread(), TEXT("The game-thread queue may only be drained on the game thread"));
	FTaskQueue& Queue = GetGameThreadQueue();
	// The count is fixed up front, so tasks enqueued by running tasks wait for the next call. With
	// three pending, the first of which enqueues another, this runs three and leaves one.
	const int32 Count = Queue.Num();
	int32 Ran = 0;
	TUniqueFunction<void()> Task;
	while (Ran < Count && Queue.Pop(Task))
	{
		Task();
		Task.Reset();
		++Ran;
	}
	return Ran;
}

int32 FGameThreadTaskQueue::NumPending()
{
	return GetGameThreadQueue().Num();
}

void FAsyncTaskRunner::SetMode(EAsyncTaskMode Mode)
{
	GMode.store(Mode);
}

EAsyncTaskMode FAsyncTaskRunner::GetMode()
{
	return GMode.load();
}

void FAsyncTaskRunner::Launch(EAsyncExecution Execution, TUniqueFunction<void()> Work)
{
	switch (GMode.load())
	{
	case EAsyncTaskMode::Inline:
		Work();
		return;
	case EAsyncTaskMode::Step:
		GetStepQueue().Push(MoveTemp(Work));
		return;
	case EAsyncTaskMode::Threads:
		break;
	}
	// Execution matters only in Threads mode; the other modes have returned by now.
	if (Execution == EAsyncExecution::Thread || Execution == EAsyncExecution::ThreadIfForkSafe)
	{
		GetPool().StartThread(MoveTemp(Work));
	}
	else
	{
		GetPool().Add(MoveTemp(Work));
	}
}

int32 FAsyncTaskRunner::RunPendingStepTasks()
{
	int32 Ran = 0;
	TUniqueFunction<void()> Task;
	// Unlike RunPending, this takes no count first: tasks launched by the tasks it runs are
	// drained too, so work that keeps relaunching itself keeps this loop going.
	while (GetStepQueue().Pop(Task))
	{
		Task();
		Task.Reset();
		++Ran;
	}
	return Ran;
}

void FAsyncTaskRunner::WaitForIdle()
{
	GetPool().WaitForIdle();
}

int32 FAsyncTaskRunner::NumWorkerThreads()
{
	return NumPoolWorkers;
}

void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function)
{
	if (Thread == ENamedThreads::GameThread || Thread == ENamedThreads::GameThread_Local)
	{
		FGameThreadTaskQueue::Enqueue(MoveTemp(Function));
		return;
	}
	FAsyncTaskRunner::Launch(EAsyncExecution::ThreadPool, MoveTemp(Function));
}

void FAsyncPumpPolicy::SetWaitForIdle(bool bWait)
{
	GPumpWaitsForIdle.store(bWait);
}

bool FAsyncPumpPolicy::WaitsForIdle()
{
	return GPumpWaitsForIdle.load();
}

bool FAsyncPumpPolicy::IsBusy()
{
	return GetPool().IsBusy();
}
