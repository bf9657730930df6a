/*
 * Checks how rotator angles are wrapped, compared, printed and parsed. ClampAxis brings an angle
 * into [0, 360) and NormalizeAxis into (-180, 180], while Equals looks past whole turns and the
 * comparison operators do not.
 */
#include "Math/Rotator.h"

#include "Containers/StringConv.h"
#include "Math/Quat.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(MathRotator, AxisNormalisation)
{
	struct FCase
	{
		double Angle;
		double Clamped;
		double Normalized;
	};
	// For example, -725 is two full turns and -5, so it clamps to 355 and normalises to -5. The
	// last row guards the open upper end: -1.e-20 + 360 rounds to exactly 360 in a double, yet 0
	// is expected.
	const FCase Cases[] = {
		{0.0, 0.0, 0.0},
		{180.0, 180.0, 180.0},
		{-180.0, 180.0, 180.0},
		{180.5, 180.5, -179.5},
		{270.0, 270.0, -90.0},
		{360.0, 0.0, 0.0},
		{-90.0, 270.0, -90.0},
		{725.0, 5.0, 5.0},
		{-725.0, 355.0, -5.0},
		{-1.e-20, 0.0, 0.0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FRotator::ClampAxis(Case.Angle), Case.Clamped) << "angle " << Case.Angle;
		EXPECT_EQ(FRotator::NormalizeAxis(Case.Angle), Case.Normalized) << "angle " << Case.Angle;
	}

	EXPECT_EQ(FRotator(270.0, -270.0, 540.0).GetNormalized(), FRotator(-90.0, 90.0, 180.0));
	EXPECT_EQ(FRotator(-90.0, 450.0, 0.0).Clamp(), FRotator(270.0, 90.0, 0.0));
}

TEST(MathRotator, EqualsComparesOrientationPerAxis)
{
	EXPECT_TRUE(FRotator(0.0, 270.0, 0.0).Equals(FRotator(0.0, -90.0, 0.0)));
	EXPECT_TRUE(FRotator(359.99999, 0.0, 0.0).Equals(FRotator(0.0, 0.0, 0.0)));
	EXPECT_FALSE(FRotator(0.0, 90.0, 0.0).Equals(FRotator(0.0, 91.0, 0.0)));
	EXPECT_TRUE(FRotator(0.0, 90.0, 0.0).Equals(FRotator(0.0, 91.0, 0.0), 1.5));
	EXPECT_NE(FRotator(0.0, 270.0, 0.0), FRotator(0.0, -90.0, 0.0));
}

TEST(MathRotator, TextRoundTrip)
{
	const FRotator Value(10.5, -90.0, 180.0);
	EXPECT_EQ(Utf8(Value.ToString()), "P=10.500000 Y=-90.000000 R=180.000000");
	FRotator Parsed;
	ASSERT_TRUE(Parsed.InitFromString(Value.ToString()));
	EXPECT_EQ(Parsed, Value);

	// Without R the parse fails, and P and Y must not be written either.
	FRotator Unchanged(1.0, 2.0, 3.0);
	EXPECT_FALSE(Unchanged.InitFromString(FString(u"P=4 Y=5")));
	EXPECT_EQ(Unchanged, FRotator(1.0, 2.0, 3.0));
}
