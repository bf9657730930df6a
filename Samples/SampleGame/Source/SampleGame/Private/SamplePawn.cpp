/*
 * Enables ticking and calls ReceiveBeginPlay and ReceiveTick after the parent class's own
 * handling.
 */
#include "SamplePawn.h"

ASamplePawn::ASamplePawn()
{
	PrimaryActorTick.bCanEverTick = true;
}

void ASamplePawn::BeginPlay()
{
	Super::BeginPlay();
	ReceiveBeginPlay();
}

void ASamplePawn::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
	ReceiveTick(DeltaSeconds);
}
