#pragma once

#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelDiscovery.h"
#include "Lifecycle/QuorvelStartupDriver.h"
#include "Lifecycle/QuorvelStopping.h"
#include "Lifecycle/QuorvelUserSettings.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "Requests/QuorvelModChoices.h"

// Hands tests the collaborators a Mod subsystem owns, and puts the subsystem in a state it
// otherwise reaches only through a whole start-up or teardown.
struct FQuorvelSubsystemTestAccess
{
	using S = UQuorvelSubsystem;

	// Collaborators.
	static FQuorvelModRegistry& Registry(S& Sub) { return Sub.Registry; }
	static FQuorvelUserSettings& UserSettings(S& Sub) { return *Sub.UserSettings; }
	static FQuorvelDiscovery& Discovery(S& Sub) { return *Sub.Discovery; }
	static FQuorvelStartupDriverState& Startup(S& Sub) { return Sub.Startup; }
	static FQuorvelStartupDriver& StartupDriver(S& Sub) { return *Sub.StartupDriver; }
	static FQuorvelMountedMods& Mounted(S& Sub) { return Sub.Mounted; }
	static FQuorvelContentPatches& ContentPatches(S& Sub) { return *Sub.ContentPatches; }
	static FQuorvelStopping& Stopping(S& Sub) { return *Sub.Stopping; }
	static FQuorvelModChoices& ModChoices(S& Sub) { return *Sub.ModChoices; }
	static FQuorvelWorldScopes& WorldScopes(S& Sub) { return Sub.WorldScopes; }
	static FQuorvelSessionProfileState& SessionProfile(S& Sub) { return Sub.SessionProfile; }

	// The Contract the subsystem checks Mods against; tests may edit it or put another in place.
	static UQuorvelContract* Contract(const S& Sub) { return Sub.Contract; }
	static void SetContract(S& Sub, UQuorvelContract* Contract) { Sub.Contract = Contract; }
	// The last error as an earlier operation left it.
	static void SetLastError(S& Sub, const FString& Text) { Sub.LastError = Text; }
	// Teardown began: nothing is broadcast or published any more.
	static void SetDeinitializing(S& Sub, bool bDeinitializing) { Sub.bDeinitializing = bDeinitializing; }
	static bool IsDeinitializing(const S& Sub) { return Sub.bDeinitializing; }
};
