#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "DataAsset.generated.h"

// An asset that only holds data: its properties are its content.
UCLASS(Abstract)
class ENGINE_API UDataAsset : public UObject
{
	GENERATED_BODY()
};

// A data asset that the asset manager can find by its primary asset id.
UCLASS(Abstract)
class ENGINE_API UPrimaryDataAsset : public UDataAsset
{
	GENERATED_BODY()
};
