#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "MetasoundAssets.generated.h"

// A MetaSound graph that other MetaSounds use.
UCLASS()
class METASOUNDENGINE_API UMetaSoundPatch : public UObject
{
	GENERATED_BODY()
};

UCLASS()
class METASOUNDENGINE_API UMetaSound : public UObject
{
	GENERATED_BODY()
};
