/*
 * Keeps asynchronous Blueprint actions alive by registering them with a game instance until
 * SetReadyToDestroy releases them. The action holds only a weak link back to the game instance, so
 * each use checks that it still exists. Cancelling is the same as releasing.
 */
#include "Engine/CancellableAsyncAction.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "TimerManager.h"

void UBlueprintAsyncActionBase::RegisterWithGameInstance(const UObject* WorldContextObject)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	if (World && World->GetGameInstance())
	{
		RegisterWithGameInstance(World->GetGameInstance());
	}
}

void UBlueprintAsyncActionBase::RegisterWithGameInstance(UGameInstance* GameInstance)
{
	if (!GameInstance)
	{
		return;
	}
	// Moving to another game instance first drops the old registration; otherwise the old one
	// would go on holding the action.
	if (UGameInstance* Existing = RegisteredWithGameInstance.Get(); Existing && Existing != GameInstance)
	{
		Existing->UnregisterReferencedObject(this);
	}
	GameInstance->RegisterReferencedObject(this);
	RegisteredWithGameInstance = GameInstance;
	SetFlags(RF_StrongRefOnFrame);
}

void UBlueprintAsyncActionBase::SetReadyToDestroy()
{
	ClearFlags(RF_StrongRefOnFrame);
	if (UGameInstance* GameInstance = RegisteredWithGameInstance.Get())
	{
		GameInstance->UnregisterReferencedObject(this);
	}
	RegisteredWithGameInstance.Reset();
}

void UCancellableAsyncAction::Cancel()
{
	SetReadyToDestroy();
}

bool UCancellableAsyncAction::IsActive() const
{
	return ShouldBroadcastDelegates();
}

// Returns null once the action is released or its game instance has no world, so callers must
// check the result.
FTimerManager* UCancellableAsyncAction::GetTimerManager() const
{
	UGameInstance* GameInstance = RegisteredWithGameInstance.Get();
	UWorld* World = GameInstance ? GameInstance->GetWorld() : nullptr;
	return World ? &World->GetTimerManager() : nullptr;
}
