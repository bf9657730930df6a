/*
 * Keeps the bookkeeping of one start-up, where a set Preparation pointer doubles as the running
 * flag: Begin sets it, End or a releasing Cancel clears it.
 */
#include "Lifecycle/QuorvelStartupDriverState.h"

#include "Engine/World.h"

TSharedRef<FQuorvelPreparationState, ESPMode::ThreadSafe> FQuorvelStartupDriverState::Begin(int32 TotalMods, const FTickerDelegate& Tick, float Seconds)
{
	TSharedRef<FQuorvelPreparationState, ESPMode::ThreadSafe> State = MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>();
	Preparation = State;
	Progress.TotalMods = TotalMods;
	Progress.State = EQuorvelReadiness::Preparing;
	TickerHandle = FTSTicker::GetCoreTicker().AddTicker(Tick, Seconds);
	return State;
}

void FQuorvelStartupDriverState::Cancel(EQuorvelStartupCancel How)
{
	if (Preparation)
	{
		Preparation->bCancelled.exchange(true);
	}
	// With WhenTaskStops the state and ticker stay, so IsRunning remains true until a later End.
	if (How == EQuorvelStartupCancel::Release)
	{
		if (TickerHandle.IsValid())
		{
			FTSTicker::RemoveTicker(TickerHandle);
		}
		TickerHandle.Reset();
		// The task holds its own reference and finishes on its own.
		Preparation.Reset();
	}
}

void FQuorvelStartupDriverState::End()
{
	Preparation.Reset();
	TickerHandle.Reset();
}

bool FQuorvelStartupDriverState::TakeCompletedCount()
{
	// Without a preparation the count is compared with itself, so the result is false. With 2
	// published and 3 completed, 3 is stored and true returned; an immediate repeat gives false
	// unless the task advanced.
	const int32 Completed = Preparation ? Preparation->Completed.load() : Progress.CompletedMods;
	if (Completed == Progress.CompletedMods)
	{
		return false;
	}
	Progress.CompletedMods = Completed;
	return true;
}

void FQuorvelStartupDriverState::Hold(UWorld* World)
{
	PendingWorld = World;
}

UWorld* FQuorvelStartupDriverState::ReleaseHeldWorld()
{
	UWorld* Held = PendingWorld.Get();
	PendingWorld.Reset();
	return Held;
}
