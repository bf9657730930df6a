#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "CurveBase.generated.h"

// The base of curve assets.
UCLASS(Abstract, BlueprintType)
class ENGINE_API UCurveBase : public UObject
{
	GENERATED_BODY()
};
