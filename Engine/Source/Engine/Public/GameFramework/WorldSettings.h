#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeBase.h"
#include "WorldPartition/WorldPartition.h"
#include "WorldSettings.generated.h"

// The settings actor of a world's persistent level.
UCLASS()
class ENGINE_API AWorldSettings : public AActor
{
	GENERATED_BODY()

public:
	// The game mode the world uses; AGameModeBase when none.
	UPROPERTY(EditAnywhere, Category = "GameMode")
	TSubclassOf<AGameModeBase> DefaultGameMode;

	UPROPERTY(EditAnywhere, Category = "World")
	bool bGlobalGravitySet = false;

	// Begins play of the world's actors (the game mode's StartPlay calls it).
	virtual void NotifyBeginPlay();

	UWorldPartition* GetWorldPartition() const { return WorldPartition; }
	void SetWorldPartition(UWorldPartition* InWorldPartition) { WorldPartition = InWorldPartition; }

private:
	// A World Partition map's partition. Choice of the stand-in: not an edited property, so maps
	// without one capture and save as before.
	UPROPERTY()
	UWorldPartition* WorldPartition = nullptr;
};
