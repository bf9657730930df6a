/*
 * Holds one rich curve in a UObject, so timeline float and event tracks can reference it.
 */
#pragma once

#include "CoreMinimal.h"
#include "Curves/CurveBase.h"
#include "Curves/RichCurve.h"
#include "UObject/ObjectMacros.h"
#include "CurveFloat.generated.h"

// A float curve asset.
UCLASS(BlueprintType)
class ENGINE_API UCurveFloat : public UCurveBase
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FRichCurve FloatCurve;
};
