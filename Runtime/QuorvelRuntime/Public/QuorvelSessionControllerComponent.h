#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "QuorvelSessionControllerComponent.generated.h"

// The Mod session component of a player controller. The game mode adds one to every player
// controller that logs in; Mod session sync gives it its client call.
UCLASS()
class QUORVELRUNTIME_API UQuorvelSessionControllerComponent : public UActorComponent
{
	GENERATED_BODY()
};
