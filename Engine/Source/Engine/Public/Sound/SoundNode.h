#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundWave.h"
#include "UObject/Object.h"
#include "SoundNode.generated.h"

// A node of a sound cue's graph of sound operations.
UCLASS(Abstract)
class ENGINE_API USoundNode : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<TObjectPtr<USoundNode>> ChildNodes;
};

// Plays one sound wave.
UCLASS()
class ENGINE_API USoundNodeWavePlayer : public USoundNode
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "WavePlayer")
	TObjectPtr<USoundWave> SoundWave = nullptr;

	UPROPERTY(EditAnywhere, Category = "WavePlayer")
	bool bLooping = false;
};

// Scales the volume of its child.
UCLASS()
class ENGINE_API USoundNodeAttenuation : public USoundNode
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Attenuation")
	float Scale = 1.0f;
};
