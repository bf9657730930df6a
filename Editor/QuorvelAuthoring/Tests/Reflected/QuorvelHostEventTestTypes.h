#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "QuorvelHostEventTestTypes.generated.h"

// A game's pawn class with the native events its Blueprints implement: begin-play and tick.
UCLASS(Blueprintable)
class AQuorvelHostEventPawn : public AActor
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintImplementableEvent, Category = "Game", meta = (DisplayName = "BeginPlay"))
	void ReceiveBeginPlay();

	UFUNCTION(BlueprintImplementableEvent, Category = "Game", meta = (DisplayName = "Tick"))
	void ReceiveTick(float DeltaSeconds);
};
