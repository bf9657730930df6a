#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "PhysicsAsset.generated.h"

// The physics bodies of a skeletal mesh. Physics is not modelled: the class exists so that
// assets of it can be named, loaded and checked.
UCLASS(BlueprintType)
class ENGINE_API UPhysicsAsset : public UObject
{
	GENERATED_BODY()
};
