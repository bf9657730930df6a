#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "AudioComponent.generated.h"

class USoundBase;

// A sound placed in the scene. Nothing is heard: the component records the sound it plays and
// where it is attached.
UCLASS(BlueprintType)
class ENGINE_API UAudioComponent : public USceneComponent
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TObjectPtr<USoundBase> Sound = nullptr;
};

#include "Sound/SoundBase.h"
