/*
 * Declares plain data assets: three add one editable number each, while the mix and submix types
 * add no state of their own.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "SoundSettingsAssets.generated.h"

// Assets that tune how sounds play: attenuation, concurrency, classes, mixes and submixes.
UCLASS(BlueprintType)
class ENGINE_API USoundAttenuation : public UObject
{
	GENERATED_BODY()
public:
	// Unreal saves properties as differences from class defaults, so changing this initialiser
	// also shifts assets left at 3600.
	UPROPERTY(EditAnywhere, Category = "Attenuation")
	float FalloffDistance = 3600.0f;
};

UCLASS(BlueprintType)
class ENGINE_API USoundConcurrency : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Concurrency")
	int32 MaxCount = 16;
};

UCLASS(BlueprintType)
class ENGINE_API USoundClass : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Properties")
	float Volume = 1.0f;
};

UCLASS(BlueprintType)
class ENGINE_API USoundMix : public UObject
{
	GENERATED_BODY()
};

// Cannot be instantiated itself; a pointer of this type can hold a USoundSubmix.
UCLASS(Abstract)
class ENGINE_API USoundSubmixBase : public UObject
{
	GENERATED_BODY()
};

UCLASS(BlueprintType)
class ENGINE_API USoundSubmix : public USoundSubmixBase
{
	GENERATED_BODY()
};
