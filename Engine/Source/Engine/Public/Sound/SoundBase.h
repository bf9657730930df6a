#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "SoundBase.generated.h"

// The base of playable sounds; the figures below are worked out from the sound's content.
UCLASS(Abstract, BlueprintType)
class ENGINE_API USoundBase : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	float Duration = 0.0f;

	UPROPERTY()
	float MaxDistance = 0.0f;

	UPROPERTY()
	float TotalSamples = 0.0f;
};
