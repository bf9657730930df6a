#pragma once

#include "CoreMinimal.h"
#include "Engine/CancellableAsyncAction.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "QuorvelCancellableOperation.h"
#include "QuorvelActor.h"
#include "QuorvelEntry.h"
#include "QuorvelRuntimeTestTypes.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FQuorvelTestOutput, int32, Value);

// An engine action that can be cancelled; counts its cancels.
UCLASS()
class UQuorvelTestCancellableAction : public UCancellableAsyncAction
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable)
	FQuorvelTestOutput Done;

	void Cancel() override
	{
		++CancelCount;
		Super::Cancel();
	}

	int32 CancelCount = 0;
};

// An action that takes part in scope cancellation through the Mod interface.
UCLASS()
class UQuorvelTestModOperation : public UBlueprintAsyncActionBase, public IQuorvelCancellableOperation
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable)
	FQuorvelTestOutput Done;

	void CancelModOperation_Implementation() override { ++CancelCount; }

	int32 CancelCount = 0;
};

// A plain object that is cancellable but no asynchronous action.
UCLASS()
class UQuorvelTestCancellableObject : public UObject, public IQuorvelCancellableOperation
{
	GENERATED_BODY()

public:
	void CancelModOperation_Implementation() override { ++CancelCount; }

	int32 CancelCount = 0;
};

// An action of a kind no built-in adapter knows.
UCLASS()
class UQuorvelTestPlainAction : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()
};

// Records what the dynamic events it is bound to report.
UCLASS()
class UQuorvelTestListener : public UObject
{
	GENERATED_BODY()

public:
	UFUNCTION()
	void OnOutput(int32 Value) { Reports.Add(FString::Printf(TEXT("output %d"), Value)); }

	UFUNCTION()
	void OnResolved(UClass* Class, FString Error) { Reports.Add(Class ? Class->GetPathName() : Error); }

	UFUNCTION()
	void OnEvent() { Reports.Add(TEXT("event")); }

	TArray<FString> Reports;
};

// An entry that writes its events to Log and, when asked, rebuilds the registry from its events.
UCLASS()
class UQuorvelTestEntry : public UQuorvelEntry
{
	GENERATED_BODY()

public:
	void OnModStart_Implementation() override;
	void OnModStop_Implementation() override;

	static TArray<FString> Log;
	static bool bDiscoverInEvents;
	// Destroys the world's game mode from OnModStart.
	static bool bDestroyGameModeInStart;
};

UCLASS(Abstract)
class UQuorvelTestAbstractEntry : public UQuorvelEntry
{
	GENERATED_BODY()
};

// Actor classes a Mod's catalog publishes, deriving from the game's public actor base.
UCLASS()
class AQuorvelTestModActor : public AQuorvelActor
{
	GENERATED_BODY()
};

UCLASS()
class AQuorvelTestOtherModActor : public AQuorvelActor
{
	GENERATED_BODY()
};
