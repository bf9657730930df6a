#pragma once

#include "CoreMinimal.h"
#include "Curves/CurveBase.h"
#include "Curves/RichCurve.h"
#include "Math/Vector.h"
#include "UObject/ObjectMacros.h"
#include "CurveVector.generated.h"

// A vector curve asset: one rich curve each for X, Y and Z. A new curve (and the class default)
// holds the linear ramp from (0, 0) to (1, 1) on each axis.
UCLASS(BlueprintType)
class ENGINE_API UCurveVector : public UCurveBase
{
	GENERATED_BODY()
public:
	UCurveVector();

	UPROPERTY()
	FRichCurve FloatCurves[3];

	FVector GetVectorValue(float InTime) const;
};
