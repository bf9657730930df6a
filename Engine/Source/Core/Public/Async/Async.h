#pragma once

#include "CoreTypes.h"
#include "Async/Future.h"
#include "Async/TaskGraphInterfaces.h"
#include "Templates/Function.h"

#include <type_traits>

enum class EAsyncExecution
{
	TaskGraph,
	TaskGraphMainThread,
	Thread,
	ThreadIfForkSafe,
	ThreadPool,
	LargeThreadPool
};

// How background work runs. Threads (the default): on pool workers or a new thread; the test pump
// waits until the pool is idle. Inline: at once, on the calling thread, before Async returns. Step:
// queued until the test pump (or RunPendingStepTasks) runs it on the pumping thread.
enum class EAsyncTaskMode
{
	Threads,
	Inline,
	Step
};

struct CORE_API FAsyncTaskRunner
{
	static void SetMode(EAsyncTaskMode Mode);
	static EAsyncTaskMode GetMode();

	// Background work (pool or own thread) under the current mode.
	static void Launch(EAsyncExecution Execution, TUniqueFunction<void()> Work);

	// Step mode: runs the queued tasks, including those they queue, until none is left; returns how many ran.
	static int32 RunPendingStepTasks();
	// Threads mode: waits until every pool task and Async thread has finished.
	static void WaitForIdle();
	static int32 NumWorkerThreads();
};

// Runs Function as Execution says and returns its future. Completion, when given, runs after the
// result is set, on the same thread.
template <typename CallableType>
auto Async(EAsyncExecution Execution, CallableType&& Function, TUniqueFunction<void()> CompletionCallback = nullptr)
	-> TFuture<std::invoke_result_t<std::decay_t<CallableType>>>
{
	using ResultType = std::invoke_result_t<std::decay_t<CallableType>>;
	auto State = std::make_shared<UE::Core::Private::TFutureState<ResultType>>();
	TUniqueFunction<void()> Work = [State, Func = std::forward<CallableType>(Function), Completion = MoveTemp(CompletionCallback)]() mutable
	{
		if constexpr (std::is_void_v<ResultType>)
		{
			Func();
			State->EmplaceResult();
		}
		else
		{
			State->EmplaceResult(Func());
		}
		if (Completion)
		{
			Completion();
		}
	};
	if (Execution == EAsyncExecution::TaskGraphMainThread)
	{
		FGameThreadTaskQueue::Enqueue(MoveTemp(Work));
	}
	else
	{
		FAsyncTaskRunner::Launch(Execution, MoveTemp(Work));
	}
	return TFuture<ResultType>(State);
}

// Posts Function to a named thread: the game thread's queue, or background work for any other.
CORE_API void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function);
