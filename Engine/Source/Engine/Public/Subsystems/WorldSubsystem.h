#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineTypes.h"
#include "Subsystems/Subsystem.h"
#include "WorldSubsystem.generated.h"

class UWorld;

// A subsystem that lives as long as its world: created when the world is initialised, told when
// the world begins play (before the game mode starts play) and deinitialised when the world is
// torn down.
UCLASS(Abstract)
class ENGINE_API UWorldSubsystem : public USubsystem
{
	GENERATED_BODY()

public:
	// Asks DoesSupportWorldType with the world's type; false for an owner that is no world.
	bool ShouldCreateSubsystem(UObject* Outer) const override;
	UWorld* GetWorld() const override;
	UWorld& GetWorldRef() const;

	// Called when the world begins play, after the world-begin gate let it through and before
	// the game mode's StartPlay.
	virtual void OnWorldBeginPlay(UWorld& InWorld) { (void)InWorld; }

protected:
	// Game, editor and play-in-editor worlds by default.
	virtual bool DoesSupportWorldType(const EWorldType::Type WorldType) const;
};
