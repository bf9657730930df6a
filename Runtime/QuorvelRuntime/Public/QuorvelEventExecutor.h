#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "QuorvelCancellableOperation.h"
#include "UObject/WeakObjectPtr.h"
#include "QuorvelEventExecutor.generated.h"

class UQuorvelExecutionScope;

// Persistent event state lives here; authored Self/member accesses are redirected to the real host.
// One executor runs a Mod's patched functions for one host object; it lives only as long as its
// host, its execution scope and its world, and its Blueprint events never run once one is gone.
UCLASS(Blueprintable)
class QUORVELRUNTIME_API AQuorvelEventExecutor : public AActor, public IQuorvelCancellableOperation
{
	GENERATED_BODY()

public:
	AQuorvelEventExecutor();

	// Binds the executor to its host and the Mod's scope in the executor's world; false, changing
	// nothing, when either cannot take part.
	bool InitializeExecution(UObject* Host, UQuorvelExecutionScope* Scope);

	UFUNCTION(BlueprintPure, Category = "Quorvel", meta = (BlueprintInternalUseOnly = "true"))
	bool IsExecutionActive() const;

	UFUNCTION(BlueprintPure, Category = "Quorvel", meta = (BlueprintInternalUseOnly = "true"))
	UObject* GetExecutionHost() const;

	// Ties an asynchronous operation that the executor's code started to the Mod's scope.
	UFUNCTION(BlueprintCallable, Category = "Quorvel", meta = (BlueprintInternalUseOnly = "true"))
	bool RegisterAsyncOperation(UObject* Operation);

	void ProcessEvent(UFunction* Function, void* Parameters) override;
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	void Tick(float DeltaSeconds) override;
	void CancelModOperation_Implementation() override;

	int32 NumAsyncOperations() const { return AsyncOperations.Num(); }

private:
	UFUNCTION()
	void HostEnded(AActor* Actor, EEndPlayReason::Type Reason);

	TWeakObjectPtr<UObject> ExecutionHost;
	TWeakObjectPtr<UQuorvelExecutionScope> ExecutionScope;
	bool bExecutionInitialized = false;
	TArray<TWeakObjectPtr<UObject>> AsyncOperations;
};
