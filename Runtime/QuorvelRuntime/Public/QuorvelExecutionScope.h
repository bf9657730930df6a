#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/Function.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"
#include "QuorvelExecutionScope.generated.h"

class UWorld;

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FQuorvelScopeCancelled);

// The lifetime of one Mod's objects and registrations in one world. What the Mod creates there is
// registered here; cancelling the scope raises OnCancelled, runs the clean-ups, cancels the owned
// asynchronous operations and destroys the owned actors and components, last registered first.
// Cancellation is final. Game thread only.
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelExecutionScope : public UObject
{
	GENERATED_BODY()

public:
	~UQuorvelExecutionScope() override;

	UPROPERTY(BlueprintAssignable, Category = "Quorvel|Lifetime")
	FQuorvelScopeCancelled OnCancelled;

	void Initialize(UWorld* InWorld, const FString& InModId);

	UWorld* GetWorld() const override;
	const FString& GetModId() const { return ModId; }
	const TArray<TObjectPtr<UObject>>& GetOwnedObjects() const { return OwnedObjects; }

	UFUNCTION(BlueprintPure, Category = "Quorvel|Lifetime")
	bool IsCancelled() const { return bCancelled; }

	// Runs Function when the scope is cancelled; on a cancelled scope it runs at once and the
	// handle is invalid.
	FDelegateHandle AddCleanup(TFunction<void()> Function);
	void RemoveCleanup(FDelegateHandle Handle);

	// Register only objects created for this scope. Host objects remain owned by the host.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Lifetime")
	bool RegisterOwnedObject(UObject* Object);

	UFUNCTION(BlueprintCallable, Category = "Quorvel|Lifetime")
	void ReleaseOwnedObject(UObject* Object);

	void Cancel();

	// The live scope that owns Object, if any.
	static UQuorvelExecutionScope* FindOwner(const UObject* Object);

private:
	UPROPERTY()
	TArray<TObjectPtr<UObject>> OwnedObjects;

	// The former OwnedObjects while a cancellation runs.
	UPROPERTY()
	TArray<TObjectPtr<UObject>> CancellingObjects;

	TWeakObjectPtr<UWorld> World;
	FString ModId;
	TMap<FDelegateHandle, TFunction<void()>> Cleanups;
	bool bCancelled = false;
};
