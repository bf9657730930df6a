#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "LevelScriptBlueprint.generated.h"

// The Blueprint of a level's script; it lives in its level and is named after the map.
UCLASS()
class ENGINE_API ULevelScriptBlueprint : public UBlueprint
{
	GENERATED_BODY()
};
