#pragma once

#include "CoreMinimal.h"
#include "Engine/CancellableAsyncAction.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "QuorvelCancellableOperation.h"
#include "QuorvelActor.h"
#include "QuorvelEntry.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelSubsystem.h"
#include "QuorvelRuntimeTestTypes.generated.h"

class AQuorvelTestModActor;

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

	UFUNCTION()
	void OnStartupProgress(FQuorvelStartupProgress Progress) { StartupProgress.Add(Progress); }

	TArray<FString> Reports;
	TArray<FQuorvelStartupProgress> StartupProgress;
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
	// OnModStart creates a Mod actor through TrackCreatedModObject and starts a looping timer
	// (0.5 s) and a Delay (2 s) on it; the actors are listed in Workers.
	static bool bStartWork;
	static TArray<TWeakObjectPtr<AQuorvelTestModActor>> Workers;
};

UCLASS(Abstract)
class UQuorvelTestAbstractEntry : public UQuorvelEntry
{
	GENERATED_BODY()
};

// Actor classes a Mod's catalog publishes, deriving from the game's public actor base. The first
// counts its timer calls and finished Delays.
UCLASS()
class AQuorvelTestModActor : public AQuorvelActor
{
	GENERATED_BODY()

public:
	UFUNCTION()
	void OnDelayDone(int32 Linkage)
	{
		(void)Linkage;
		++DelayCalls;
	}
	void OnTimer() { ++TimerCalls; }

	int32 TimerCalls = 0;
	int32 DelayCalls = 0;
};

UCLASS()
class AQuorvelTestOtherModActor : public AQuorvelActor
{
	GENERATED_BODY()
};

// A Mod game mode that carries the listed actors across a seamless travel.
UCLASS()
class AQuorvelTestTravelGameMode : public AQuorvelGameModeBase
{
	GENERATED_BODY()

public:
	void GetSeamlessTravelActorList(bool bToTransition, TArray<AActor*>& ActorList) override
	{
		(void)bToTransition;
		for (const TWeakObjectPtr<AActor>& Actor : TravelActors)
		{
			ActorList.Add(Actor.Get());
		}
	}

	static TArray<TWeakObjectPtr<AActor>> TravelActors;
};
