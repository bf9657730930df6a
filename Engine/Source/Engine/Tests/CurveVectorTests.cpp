/*
 * Checks the float curves behind vector curves, first as a new UCurveVector holds them and then on
 * a bare FRichCurve. The first test compares a new object with its class defaults and edits one
 * axis; the second evaluates between keys, outside them and with none at all.
 */
#include "Curves/CurveVector.h"

#include "Engine/CurveTable.h"
#include "PhysicsEngine/PhysicsAsset.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

TEST(CurveVector, StartsWithTheLinearRampOnEachAxis)
{
	UCurveVector* Curve = NewObject<UCurveVector>();
	// Serves twice: a new curve must equal the defaults, and editing it later must not change them
	// too.
	const UCurveVector* Defaults = GetDefault<UCurveVector>();
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		ASSERT_EQ(Curve->FloatCurves[Axis].GetNumKeys(), 2) << Axis;
		EXPECT_EQ(Curve->FloatCurves[Axis].Keys[0], FRichCurveKey(0.f, 0.f)) << Axis;
		EXPECT_EQ(Curve->FloatCurves[Axis].Keys[1], FRichCurveKey(1.f, 1.f)) << Axis;
		EXPECT_EQ(Curve->FloatCurves[Axis].Keys[0].InterpMode, RCIM_Linear);
		EXPECT_EQ(Curve->FloatCurves[Axis], Defaults->FloatCurves[Axis]) << Axis;
	}
	EXPECT_EQ(Curve->GetVectorValue(0.25f), FVector(0.25, 0.25, 0.25));

	// Keys stay sorted by time, so 0.5 lands between 0 and 1, at index 1.
	const FKeyHandle Middle = Curve->FloatCurves[1].AddKey(0.5f, 0.5f);
	Curve->FloatCurves[1].SetKeyInterpMode(Middle, RCIM_Constant);
	EXPECT_EQ(Curve->FloatCurves[1].GetNumKeys(), 3);
	EXPECT_EQ(Curve->FloatCurves[1].Keys[1].Time, 0.5f);
	EXPECT_NE(Curve->FloatCurves[1], Defaults->FloatCurves[1]);
	EXPECT_TRUE(UCurveTable::StaticClass() && UPhysicsAsset::StaticClass());
}

TEST(RichCurve, EvaluatesKeysAndExtrapolation)
{
	FRichCurve Curve;
	EXPECT_EQ(Curve.Eval(3.f, 9.f), 9.f) << "no keys and no default value";
	Curve.SetDefaultValue(4.f);
	EXPECT_EQ(Curve.Eval(3.f, 9.f), 4.f);

	Curve.AddKey(2.f, 20.f);
	Curve.AddKey(0.f, 0.f);
	Curve.AddKey(4.f, 0.f);
	// The keys were added out of order; handle 1 is the one at time 2, as FindKey confirms below.
	Curve.SetKeyInterpMode(FKeyHandle{1}, RCIM_Constant);
	struct FCase
	{
		float Time;
		ERichCurveExtrapolation Extrapolation;
		float Expected;
	};
	// Time 1 is halfway up the linear ramp from 0 to 20, so 10; time 3 holds the constant key's
	// 20. Linear extrapolation continues the slope between the two outer keys: 10 per unit before
	// the start, and (0 - 20) / 2 = -10 per unit after the end, even though that last segment is
	// constant.
	const FCase Cases[] = {
		{1.f, RCCE_Constant, 10.f},
		{3.f, RCCE_Constant, 20.f},
		{-1.f, RCCE_Constant, 0.f},
		{-1.f, RCCE_Linear, -10.f},
		{5.f, RCCE_Constant, 0.f},
		{5.f, RCCE_Linear, -10.f},
	};
	for (const FCase& Case : Cases)
	{
		Curve.PreInfinityExtrap = Case.Extrapolation;
		Curve.PostInfinityExtrap = Case.Extrapolation;
		EXPECT_FLOAT_EQ(Curve.Eval(Case.Time), Case.Expected) << "time " << Case.Time << " extrapolation " << static_cast<int>(Case.Extrapolation);
	}
	EXPECT_EQ(Curve.FindKey(2.f).Index, 1);
	EXPECT_FALSE(Curve.FindKey(2.5f).IsValid());
}
