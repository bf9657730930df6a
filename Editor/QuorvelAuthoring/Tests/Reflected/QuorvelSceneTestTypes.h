#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameModeBase.h"
#include "QuorvelSceneTestTypes.generated.h"

// The game mode a published map names in its World Settings: the publisher's own class, so that a
// play world shows whether the map's choice or a profile's default decided.
UCLASS()
class AQuorvelSceneTestGameMode : public AGameModeBase
{
	GENERATED_BODY()
};
