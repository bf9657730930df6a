#pragma once

#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelStartupDriver.h"
#include "Lifecycle/QuorvelStopping.h"
#include "Lifecycle/QuorvelUserSettings.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "Requests/QuorvelModChoices.h"

// The collaborators of one Mod subsystem made again over its state (status, registry, start-up
// state, mounted Mods, execution scopes, session profile) and wired as the subsystem wires its own,
// for the tests of one collaborator. The exposed objects and content patches are the fixture's
// own; the content patches are keyed by the subsystem like its own, so what the subsystem takes
// back at its end includes theirs. The calls that would reach the subsystem's private side are
// answered here: published progress is kept, notifications are counted, the safe-menu question
// is the test's to answer, and a failed Mod is rolled back and its scopes cancelled as the
// subsystem does. Game thread only.
class FQuorvelCollaborators
{
public:
	explicit FQuorvelCollaborators(UQuorvelSubsystem& InOwner);
	FQuorvelCollaborators(const FQuorvelCollaborators&) = delete;
	FQuorvelCollaborators& operator=(const FQuorvelCollaborators&) = delete;

	UQuorvelSubsystem& Owner;
	FQuorvelExposedObjects ExposedObjects;
	FQuorvelContentPatches ContentPatches;
	FQuorvelUserSettings UserSettings;
	FQuorvelStopping Stopping;
	// Every progress the start-up driver published, in order.
	TArray<FQuorvelStartupProgress> Published;
	FQuorvelStartupDriver StartupDriver;
	// What the player's requests hear when they ask whether the current world is the safe menu.
	bool bSafeMenu = true;
	// How often the player's requests told the listeners that the Mods changed.
	int32 Notified = 0;
	FQuorvelModChoices ModChoices;
};
