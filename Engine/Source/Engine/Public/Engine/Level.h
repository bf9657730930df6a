#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Level.generated.h"

class AActor;
class ALevelScriptActor;
class AWorldSettings;
class UWorld;

// A level: the actors of one map in a world, in spawn order. Destroyed actors leave the list.
UCLASS()
class ENGINE_API ULevel : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<AActor*> Actors;
	UPROPERTY()
	ALevelScriptActor* LevelScriptActor = nullptr;
	UPROPERTY()
	UWorld* OwningWorld = nullptr;

	AWorldSettings* GetWorldSettings(bool bChecked = true) const;
	void SetWorldSettings(AWorldSettings* NewWorldSettings) { WorldSettings = NewWorldSettings; }
	ALevelScriptActor* GetLevelScriptActor() const { return LevelScriptActor; }
	bool IsPersistentLevel() const;
	UWorld* GetWorld() const override { return OwningWorld; }

private:
	UPROPERTY()
	AWorldSettings* WorldSettings = nullptr;
};

// Complete types for the reflected references above.
#include "GameFramework/Actor.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
