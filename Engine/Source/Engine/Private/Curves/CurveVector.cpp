/*
 * Gives each float curve the keys (0, 0) and (1, 1) and evaluates three of them as one vector.
 */
#include "Curves/CurveVector.h"

UCurveVector::UCurveVector()
{
	for (FRichCurve& Curve : FloatCurves)
	{
		Curve.AddKey(0.f, 0.f);
		Curve.AddKey(1.f, 1.f);
	}
}

FVector UCurveVector::GetVectorValue(float InTime) const
{
	return FVector(FloatCurves[0].Eval(InTime), FloatCurves[1].Eval(InTime), FloatCurves[2].Eval(InTime));
}
