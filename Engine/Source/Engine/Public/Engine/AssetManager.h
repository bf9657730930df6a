#pragma once

#include "CoreMinimal.h"
#include "Engine/StreamableManager.h"
#include "UObject/Object.h"
#include "AssetManager.generated.h"

// The engine's asset manager: owner of the process-wide streamable manager through which
// asynchronous loads are requested.
// Settled: the manager is made on first use and lives until the process ends; there is no
// configurable asset manager class.
UCLASS()
class ENGINE_API UAssetManager : public UObject
{
	GENERATED_BODY()

public:
	static FStreamableManager& GetStreamableManager();
};
