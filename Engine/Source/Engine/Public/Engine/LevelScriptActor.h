#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "LevelScriptActor.generated.h"

// The actor that runs a level's script: one instance of the Level Blueprint's generated class,
// saved in the level's own package.
UCLASS()
class ENGINE_API ALevelScriptActor : public AActor
{
	GENERATED_BODY()

public:
#if WITH_EDITOR
	bool SupportsExternalPackaging() const override { return false; }
#endif
};
