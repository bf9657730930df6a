/*
 * Turns counted save requests into tool runs, one at a time. Pump collects a finished run, starts
 * the next and then answers the waiters, in that order, so a refused start is answered in the same
 * call. Flush drives the same start and completion steps in a blocking loop. A result takes effect
 * only when one of the two looks at the future.
 */
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Workspace/QuorvelToolTasks.h"

#include "Async/Async.h"
#include "HAL/PlatformTime.h"

void FQuorvelSourceSaveQueue::Request()
{
	++RequestedCount;
	LastRequestSeconds = FPlatformTime::Seconds();
}

void FQuorvelSourceSaveQueue::Pump(bool bAllowDebouncedStart)
{
	if (InFlight.IsValid() && InFlight.IsReady())
	{
		CompleteInFlight();
	}
	if (InFlight.IsValid())
	{
		return;
	}
	if (IsOwed() && (Waiters.Num() > 0 || (bAllowDebouncedStart && FPlatformTime::Seconds() - LastRequestSeconds >= DebounceSeconds)))
	{
		StartNext();
	}
	if (!InFlight.IsValid() && !IsOwed() && Waiters.Num() > 0)
	{
		// A waiter may request or wait again; it sees an empty list.
		TArray<TFunction<void(bool)>> Taken = MoveTemp(Waiters);
		Waiters.Reset();
		// Copied first, since a waiter that pumps or flushes can change bLastSucceeded before the
		// rest are called.
		const bool bSucceeded = bLastSucceeded;
		for (TFunction<void(bool)>& Waiter : Taken)
		{
			Waiter(bSucceeded);
		}
	}
}

bool FQuorvelSourceSaveQueue::AwaitIdle(TFunction<void(bool)> Then)
{
	if (!HasWork())
	{
		return false;
	}
	Waiters.Add(MoveTemp(Then));
	Pump(true);
	return true;
}

void FQuorvelSourceSaveQueue::StartNext()
{
	// Requests made during the run stay owed: with 3 at the start and a fourth later, completion
	// sets CompletedCount to 3, and 4 > 3 still holds.
	InFlightRequestCount = RequestedCount;
	FQuorvelToolCommand Command;
	FString Error;
	if (PrepareCommand && PrepareCommand(Command, Error))
	{
		InFlightTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::SourceSave);
		InFlight = Async(EAsyncExecution::ThreadPool, [Command, Run = Runner]() { return FQuorvelToolTasks::Execute(Command, Run); });
		return;
	}
	// A refusal counts as completed; left owed, it would keep Flush looping.
	CompletedCount = InFlightRequestCount;
	bLastSucceeded = false;
	FQuorvelToolRunResult Refused;
	Refused.StdErr = Error;
	if (OnCompleted)
	{
		OnCompleted(Refused);
	}
}

void FQuorvelSourceSaveQueue::CompleteInFlight()
{
	// Consume also invalidates the future, so IsSaving is already false when OnCompleted runs.
	const FQuorvelToolRunResult Result = InFlight.Consume();
	InFlightTask.Reset();
	CompletedCount = InFlightRequestCount;
	bLastSucceeded = Result.bLaunched && Result.ExitCode == 0;
	if (OnCompleted)
	{
		OnCompleted(Result);
	}
}

bool FQuorvelSourceSaveQueue::Flush()
{
	Waiters.Reset();
	while (HasWork())
	{
		if (!InFlight.IsValid())
		{
			StartNext();
			if (!InFlight.IsValid())
			{
				if (!IsOwed())
				{
					break;
				}
				continue;
			}
		}
		InFlight.Wait();
		CompleteInFlight();
	}
	return bLastSucceeded;
}
