/*
 * Creates a second set of collaborators over the state of an existing subsystem, which it reaches
 * through FAccess. They hold references to that state and to each other, so a change made through
 * one shows in the subsystem too, and the subsystem must outlive the fixture.
 */
#include "QuorvelCollaboratorFixture.h"

#include "Lifecycle/QuorvelProcessProfile.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"
#include "QuorvelSubsystemTestAccess.h"

namespace
{
	using FAccess = FQuorvelSubsystemTestAccess;
}

// Members are built in the header's order, which puts ContentPatches, UserSettings, Stopping and
// StartupDriver before the members that take them by reference. The callbacks capture this, which
// is why the fixture cannot be copied.
FQuorvelCollaborators::FQuorvelCollaborators(UQuorvelSubsystem& InOwner)
	: Owner(InOwner)
	, ContentPatches(InOwner, FAccess::Registry(InOwner), FAccess::Mounted(InOwner))
	, UserSettings(FAccess::Registry(InOwner), FAccess::SessionProfile(InOwner), FAccess::Status(InOwner).LastError)
	, Stopping(FAccess::Registry(InOwner), FAccess::WorldScopes(InOwner), FAccess::Mounted(InOwner), ExposedObjects, ContentPatches,
		  [this]() { return Owner.GetWorld(); }, [this](const FString& ModId) { FAccess::WorldScopes(Owner).Cancel(nullptr, ModId); })
	, StartupDriver(InOwner, FAccess::Startup(InOwner), FAccess::Status(InOwner), FAccess::Registry(InOwner), FAccess::Mounted(InOwner), ContentPatches,
		  FQuorvelStartupCalls{
			  [this]() { Published.Add(FAccess::Startup(Owner).Progress); },
			  [this](const FString& ModId)
			  {
				  ContentPatches.RollBack(ModId);
				  FAccess::WorldScopes(Owner).Cancel(nullptr, ModId);
			  },
			  [this](const TArray<FString>& LoadOrder, FString& OutError)
			  { return QuorvelProcessProfiles::Claim(&Owner, Owner.GetContract(), FAccess::Registry(Owner).Records, LoadOrder, OutError); },
		  })
	, ModChoices(InOwner, FAccess::Status(InOwner), FAccess::Registry(InOwner), FAccess::Startup(InOwner), FAccess::Mounted(InOwner), UserSettings, Stopping,
		  StartupDriver, FQuorvelModChoiceCalls{[this]() { ++Notified; }, [this]() { return bSafeMenu; }})
{
}
