#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "CancellableAsyncAction.generated.h"

// An async action that can be cancelled. Active while it is registered with a live game instance:
// from RegisterWithGameInstance until Cancel or SetReadyToDestroy.
UCLASS(Abstract)
class ENGINE_API UCancellableAsyncAction : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Async")
	virtual void Cancel();

	UFUNCTION(BlueprintCallable, Category = "Async")
	virtual bool IsActive() const;

	// Delegates of a cancelled or finished action stay silent.
	virtual bool ShouldBroadcastDelegates() const { return IsRegisteredWithGameInstance(); }

	// The timer manager of the registered game instance's world; null when none.
	class FTimerManager* GetTimerManager() const;
};
