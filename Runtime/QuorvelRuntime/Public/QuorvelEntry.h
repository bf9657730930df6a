#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/WeakObjectPtr.h"
#include "QuorvelEntry.generated.h"

class UQuorvelSubsystem;
class UWorld;

// Base for Blueprint entry assets. Lifecycle calls always occur on the game thread.
UCLASS(Blueprintable, BlueprintType)
class QUORVELRUNTIME_API UQuorvelEntry : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadOnly, Category = "Quorvel")
	FString ModId;

	// Actor classes the default start spawns, in order.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Quorvel")
	TArray<TSoftClassPtr<AActor>> StartupActors;

	// The owning Mod subsystem.
	UPROPERTY()
	TObjectPtr<UObject> Host;

	// Actors the default start spawned, in spawn order.
	UPROPERTY()
	TArray<TObjectPtr<AActor>> SpawnedActors;

	TWeakObjectPtr<UWorld> EntryWorld;

	void InitializeEntry(UQuorvelSubsystem* Subsystem, const FString& InModId);

	// The world the entry runs in, so that world-context nodes work inside it.
	UWorld* GetWorld() const override;

	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel")
	void OnModStart();

	UFUNCTION(BlueprintNativeEvent, Category = "Quorvel")
	void OnModStop();
};
