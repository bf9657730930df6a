#pragma once

#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemStatus.h"

#include "Lifecycle/QuorvelDiscovery.h"
#include "Lifecycle/QuorvelStartupDriver.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "Lifecycle/QuorvelStopping.h"
#include "Lifecycle/QuorvelUserSettings.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "Requests/QuorvelModChoices.h"

// Hands tests the collaborators a Mod subsystem owns.
struct FQuorvelSubsystemTestAccess
{
	using S = UQuorvelSubsystem;

	// Collaborators. Through Status a test puts the subsystem in a state it otherwise reaches only
	// through a whole start-up or teardown: another Contract, an earlier error, teardown begun.
	static FQuorvelSubsystemStatus& Status(S& Sub) { return *Sub.Status; }
	static FQuorvelModRegistry& Registry(S& Sub) { return Sub.Registry; }
	static FQuorvelUserSettings& UserSettings(S& Sub) { return *Sub.UserSettings; }
	static FQuorvelDiscovery& Discovery(S& Sub) { return *Sub.Discovery; }
	static FQuorvelStartupDriverState& Startup(S& Sub) { return *Sub.Startup; }
	static FQuorvelStartupDriver& StartupDriver(S& Sub) { return *Sub.StartupDriver; }
	static FQuorvelMountedMods& Mounted(S& Sub) { return Sub.Mounted; }
	static FQuorvelContentPatches& ContentPatches(S& Sub) { return *Sub.ContentPatches; }
	static FQuorvelStopping& Stopping(S& Sub) { return *Sub.Stopping; }
	static FQuorvelModChoices& ModChoices(S& Sub) { return *Sub.ModChoices; }
	static FQuorvelWorldScopes& WorldScopes(S& Sub) { return Sub.WorldScopes; }
	static FQuorvelSessionProfileState& SessionProfile(S& Sub) { return Sub.SessionProfile; }
};
