/*
 * Starts a latent delay for a Blueprint node, and does nothing when no world can be found.
 */
#include "SampleCrowdLibrary.h"

#include "DelayAction.h"
#include "Engine/Engine.h"
#include "Engine/World.h"

void USampleCrowdLibrary::WaitForQuiet(const UObject* WorldContextObject, float Seconds, FLatentActionInfo LatentInfo)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	if (!World)
	{
		return;
	}
	FLatentActionManager& Manager = World->GetLatentActionManager();
	// Target and UUID identify the waiting node, so triggering it again while it waits neither
	// restarts nor lengthens the delay.
	if (!Manager.FindExistingAction<FDelayAction>(LatentInfo.CallbackTarget, LatentInfo.UUID))
	{
		Manager.AddNewAction(LatentInfo.CallbackTarget, LatentInfo.UUID, new FDelayAction(Seconds, LatentInfo));
	}
}
