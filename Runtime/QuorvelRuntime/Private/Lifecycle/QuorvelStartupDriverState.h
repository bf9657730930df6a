#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "QuorvelSubsystem.h"
#include "UObject/WeakObjectPtr.h"

#include <atomic>

class UWorld;

// The start-up in flight, shared between the preparation task and the game thread. The task writes
// Results and counts Completed, then sets bFinished; the game thread reads Results only after it
// has seen bFinished, and sets bCancelled.
struct FQuorvelPreparationState
{
	std::atomic<bool> bCancelled{false};
	std::atomic<bool> bFinished{false};
	std::atomic<int32> Completed{0};
	TMap<FString, FQuorvelPreparedPackage> Results;
	// Game thread only: Results were merged into the registry.
	bool bConsumed = false;
};

// What cancelling a start-up does with its ticker and the preparation task's state.
enum class EQuorvelStartupCancel : uint8
{
	// The tick ends the start-up once the task has stopped.
	WhenTaskStops,
	// The owner is going away: the ticker is removed and the state let go at once.
	Release,
};

// The start-up driver, owned by the subsystem: the preparation task's shared state, the ticker
// that mounts one Mod per tick, the published progress and the world held until Ready. What each
// tick does is the module-private FQuorvelStartupDriver's. Game thread only.
struct FQuorvelStartupDriverState
{
	FQuorvelStartupProgress Progress;
	TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> Preparation;
	FTSTicker::FDelegateHandle TickerHandle;
	// The Game or PIE world held back by the world gate.
	TWeakObjectPtr<UWorld> PendingWorld;
	// Verified runtime folder of each prepared Mod, taken when its content mounts.
	TMap<FString, FString> PreparedRuntimeDirs;
	// Ids of Mods that failed while mounting in this start-up, or because a dependency did.
	TSet<FString> MountFailedModIds;
	bool bLoadingStarted = false;

	// Begins a start-up over TotalMods packages to prepare: the progress reads Preparing and Tick
	// runs on the core ticker every Seconds until it returns false. Returns the state the
	// preparation task writes.
	TSharedRef<FQuorvelPreparationState, ESPMode::ThreadSafe> Begin(int32 TotalMods, const FTickerDelegate& Tick, float Seconds);
	// True from Begin until End or a releasing Cancel.
	bool IsRunning() const { return Preparation.IsValid(); }
	// Asks the preparation task to stop; How says what becomes of the ticker and the state.
	void Cancel(EQuorvelStartupCancel How);
	// The start-up is over; the tick that calls this returns false, which removes the ticker.
	void End();
	// Takes the preparation task's count of prepared packages into the progress; true when it changed.
	bool TakeCompletedCount();
	// The world gate: World waits for Ready. Only the latest held world is remembered.
	void Hold(UWorld* World);
	// The held world, no longer held; null when none was held or it is gone.
	UWorld* ReleaseHeldWorld();
};
