#pragma once

#include "CoreMinimal.h"
#include "Curves/CurveBase.h"
#include "Curves/RichCurve.h"
#include "UObject/ObjectMacros.h"
#include "CurveLinearColor.generated.h"

// A colour curve asset: one rich curve each for red, green, blue and alpha.
UCLASS(BlueprintType)
class ENGINE_API UCurveLinearColor : public UCurveBase
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FRichCurve FloatCurves[4];
};
