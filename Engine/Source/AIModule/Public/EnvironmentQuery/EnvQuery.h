#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "EnvQuery.generated.h"

// An environment query asset.
UCLASS(BlueprintType)
class AIMODULE_API UEnvQuery : public UDataAsset
{
	GENERATED_BODY()
};
