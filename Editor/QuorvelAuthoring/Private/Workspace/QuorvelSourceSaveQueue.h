#pragma once

#include "CoreMinimal.h"
#include "Async/Future.h"
#include "Templates/Function.h"
#include "Workspace/QuorvelModTool.h"

class FQuorvelToolTask;

// The one coalescing queue of background source saves ("save-source"). A request only raises a
// counter; one tool run at a time runs on the thread pool and covers every request made before it
// started; a burst of requests while the editor is idle starts one run 0.15 s after the last one;
// Mod tasks that must not overlap a save wait in Waiters until every requested save has finished.
//
// Game thread only, except the tool run itself, which works on its own copies and hands its result
// back through the future that Pump polls.
class FQuorvelSourceSaveQueue
{
public:
	static constexpr double DebounceSeconds = 0.15;

	// Builds the command of the next save, or refuses with a text.
	TFunction<bool(FQuorvelToolCommand&, FString&)> PrepareCommand;
	// Called once per finished or refused save.
	TFunction<void(const FQuorvelToolRunResult&)> OnCompleted;
	// When bound, replaces the real process run.
	FQuorvelToolRunner Runner;

	uint64 RequestedCount = 0;
	uint64 CompletedCount = 0;
	uint64 InFlightRequestCount = 0;
	double LastRequestSeconds = 0.0;
	bool bLastSucceeded = true;
	TFuture<FQuorvelToolRunResult> InFlight;
	// The tool-task service's record of the save in flight.
	TSharedPtr<FQuorvelToolTask> InFlightTask;
	TArray<TFunction<void(bool)>> Waiters;

	// One more save is owed (no save starts here).
	void Request();
	// Completes a finished save, starts the next one (at once for a waiter, after the debounce when
	// allowed) and answers the waiters once nothing runs and nothing is owed.
	void Pump(bool bAllowDebouncedStart);
	// When a save is owed or running, keeps Then until every requested save has finished (an owed
	// save starts at once) and answers true; Then hears whether the last save succeeded and may run
	// before this returns. Otherwise answers false and keeps nothing.
	bool AwaitIdle(TFunction<void(bool)> Then);
	// Runs every owed save to its end, blocking; waiters are dropped uncalled. Returns the outcome
	// of the last save.
	bool Flush();

	bool IsOwed() const { return RequestedCount > CompletedCount; }
	bool IsSaving() const { return InFlight.IsValid(); }
	bool HasWork() const { return IsSaving() || IsOwed(); }

private:
	void StartNext();
	void CompleteInFlight();
};
