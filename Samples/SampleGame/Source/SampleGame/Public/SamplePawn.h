#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "SamplePawn.generated.h"

// The game's pawn class, which the host pawn Blueprint derives from. The engine's actor has no
// Blueprint events of its own for the start of play and for each frame, so the pawn carries them:
// "BeginPlay" once play begins and "Tick" every frame with the frame's seconds.
UCLASS(Blueprintable, BlueprintType)
class SAMPLEGAME_API ASamplePawn : public AActor
{
	GENERATED_BODY()

public:
	ASamplePawn();

	void BeginPlay() override;
	void Tick(float DeltaSeconds) override;

	UFUNCTION(BlueprintImplementableEvent, Category = "Pawn", meta = (DisplayName = "BeginPlay"))
	void ReceiveBeginPlay();

	UFUNCTION(BlueprintImplementableEvent, Category = "Pawn", meta = (DisplayName = "Tick"))
	void ReceiveTick(float DeltaSeconds);
};
