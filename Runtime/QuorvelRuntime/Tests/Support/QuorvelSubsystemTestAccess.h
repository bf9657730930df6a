#pragma once

#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemStatus.h"

#include "Lifecycle/QuorvelStartupDriverState.h"
#include "Patches/QuorvelContentPatchOwner.h"

// Seeds and reads the state of a whole Mod subsystem that no public function reaches, for tests
// that drive the subsystem through its public functions. A test of one collaborator makes that
// collaborator itself through its constructor (FQuorvelCollaborators builds them over a
// subsystem's state); nothing here hands out a collaborator.
struct FQuorvelSubsystemTestAccess
{
	using S = UQuorvelSubsystem;

	// The Contract, the last error and the teardown and request flags: another Contract, an
	// earlier error or a teardown begun otherwise take a whole start-up or teardown to reach.
	static FQuorvelSubsystemStatus& Status(S& Sub) { return *Sub.Status; }
	// The Mod records and the player's choices: discovery fills them only from real packages.
	static FQuorvelModRegistry& Registry(S& Sub) { return Sub.Registry; }
	// The start-up in flight (preparation, ticker, progress, held world), which tests set to a
	// phase and read back where the published progress does not tell.
	static FQuorvelStartupDriverState& Startup(S& Sub) { return *Sub.Startup; }
	// The mounted Mods, their published types and map families: a real mount needs packages.
	static FQuorvelMountedMods& Mounted(S& Sub) { return Sub.Mounted; }
	// The entries and execution scopes by world.
	static FQuorvelWorldScopes& WorldScopes(S& Sub) { return Sub.WorldScopes; }
	// The player's profile put aside while a server's session profile is in effect.
	static FQuorvelSessionProfileState& SessionProfile(S& Sub) { return Sub.SessionProfile; }
	// The named contributions (sockets, slots, name maps) the subsystem's socket and slot passes
	// made, which a play-in-editor clean-up snapshot takes.
	static FQuorvelNamedContributions& NamedContributions(S& Sub) { return Sub.ContentPatches->Named; }
	// The shared slot names of the last slot pass, which GetModConflicts lists after the override rows.
	static TArray<FQuorvelConflictInfo>& SlotConflicts(S& Sub) { return Sub.ContentPatches->Conflicts; }

	// What the subsystem does for a Mod that failed after its patches were applied: takes back
	// what the passes installed for it and cancels its execution scopes.
	static void RollbackFailedContributions(S& Sub, const FString& ModId) { Sub.RollbackFailedContributions(ModId); }
};
