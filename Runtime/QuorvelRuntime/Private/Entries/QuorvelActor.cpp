/*
 * An actor with a plain scene root and no ticking, whose BeginPlay calls OnQuorvelBegin after the
 * base class; by default that only logs.
 */
#include "QuorvelActor.h"

#include "QuorvelLog.h"

#include "Components/SceneComponent.h"

AQuorvelActor::AQuorvelActor()
{
	SetRootComponent(CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
	PrimaryActorTick.bCanEverTick = false;
}

void AQuorvelActor::BeginPlay()
{
	Super::BeginPlay();
	OnQuorvelBegin();
}

void AQuorvelActor::OnQuorvelBegin_Implementation()
{
	UE_LOG(LogQuorvel, Display, TEXT("Quorvel Actor began: %s (%s)"), *DisplayName, *GetClass()->GetPathName());
}
