#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "BlueprintAsyncActionBase.generated.h"

class UGameInstance;

// Base of Blueprint nodes that start an operation and answer later through their delegates.
// Registering with a game instance keeps the action alive (the strong-reference flag) until it
// is ready to be destroyed.
UCLASS(Abstract)
class ENGINE_API UBlueprintAsyncActionBase : public UObject
{
	GENERATED_BODY()

public:
	// Starts the operation; the Blueprint node calls it after the factory returned the action.
	UFUNCTION(BlueprintCallable, Category = "Async")
	virtual void Activate() {}

	// Keeps the action alive while the game instance (of the world context) lives.
	virtual void RegisterWithGameInstance(const UObject* WorldContextObject);
	virtual void RegisterWithGameInstance(UGameInstance* GameInstance);
	// Releases the keep-alive; the action may be collected afterwards.
	UFUNCTION(BlueprintCallable, Category = "Async")
	virtual void SetReadyToDestroy();

	bool IsRegisteredWithGameInstance() const { return RegisteredWithGameInstance.IsValid(); }

protected:
	TWeakObjectPtr<UGameInstance> RegisteredWithGameInstance;
};
