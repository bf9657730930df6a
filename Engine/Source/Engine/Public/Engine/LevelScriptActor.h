#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "LevelScriptActor.generated.h"

// The actor that runs a level's script.
UCLASS()
class ENGINE_API ALevelScriptActor : public AActor
{
	GENERATED_BODY()
};
