/*
 * Binds the session listener's handlers to the subsystem's events, after which each broadcast
 * lands in the listener's arrays.
 */
#include "QuorvelSessionTestTypes.h"

#include "QuorvelSessionSubsystem.h"

void UQuorvelSessionTestListener::Listen(UQuorvelSessionSubsystem& Sessions)
{
	// Dynamic delegates hold their target weakly, so the test must keep the listener referenced
	// for events to keep arriving.
	Sessions.OnProgress.AddDynamic(this, &UQuorvelSessionTestListener::OnProgress);
	Sessions.OnCompleted.AddDynamic(this, &UQuorvelSessionTestListener::OnCompleted);
	Sessions.OnFailed.AddDynamic(this, &UQuorvelSessionTestListener::OnFailed);
	Sessions.OnCancelled.AddDynamic(this, &UQuorvelSessionTestListener::OnCancelled);
	Sessions.OnRestartRequired.AddDynamic(this, &UQuorvelSessionTestListener::OnRestartRequired);
	Sessions.OnServerPeersReleased.AddDynamic(this, &UQuorvelSessionTestListener::OnPeersReleased);
	Sessions.OnBeforeSessionRecovery.AddDynamic(this, &UQuorvelSessionTestListener::OnRecovery);
}
