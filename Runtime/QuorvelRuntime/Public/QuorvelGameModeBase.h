#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameModeBase.h"
#include "QuorvelGameModeBase.generated.h"

// The game mode base of games that host Mod sessions: the runtime module admits joining players
// only to game modes derived from it while Mod session sync is on.
UCLASS()
class QUORVELRUNTIME_API AQuorvelGameModeBase : public AGameModeBase
{
	GENERATED_BODY()
};
