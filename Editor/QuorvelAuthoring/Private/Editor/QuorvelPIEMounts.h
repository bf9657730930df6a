#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

class FQuorvelPIECleanupState;

// What a play-in-editor session leaves of its Mods in the editor process: the named contributions
// of each play world's Mod subsystem, taken back once nothing uses them, and the Mods the session
// mounted, released once no editor asset, modified package or open map still uses their content.
// Game thread only; handlers of the editor's play-session events and the core ticker.
namespace QuorvelPIEMounts
{
	using FCleanupStates = TArray<TSharedPtr<FQuorvelPIECleanupState, ESPMode::ThreadSafe>>;

	// Binds the capture before a session's worlds go, the deferred release after its end and the
	// release before the next session begins; once.
	void Register();
	// Removes the three bindings and a pending release, and forgets the captured states.
	void Unregister();
	bool IsRegistered();

	// Takes a clean-up state of every Mod subsystem of a play world.
	void CaptureCleanupStates(bool bIsSimulating);
	// Releases on the first core tick at which no play world is left; replaces a pending release.
	void ScheduleRelease(bool bIsSimulating);
	bool IsReleaseScheduled();
	// Undoes the captured states and unmounts every editor Mod mount nothing uses any more.
	void ReleaseMounts();
	bool IsAnyPlayWorldAlive();
	// Undoes the states in order, keeping those that could not finish; how many were removed.
	int32 RunCleanupStates(FCleanupStates& States, TArray<FString>& OutNotUndone);
	// The states captured and not yet undone, oldest first.
	const FCleanupStates& GetCleanupStates();
}
