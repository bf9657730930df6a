/*
 * Checks the conversion of rotators to quaternions and back, the direction in which each rotator
 * axis turns a vector, and the identity quaternion. Rotated vectors are compared through Equals,
 * which allows a small tolerance for rounding in the trigonometry.
 */
#include "Math/Quat.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(MathQuat, RotatorRoundTrip)
{
	struct FCase
	{
		FRotator In;
		FRotator Expected;
	};
	const FCase Cases[] = {
		{FRotator(0.0, 0.0, 0.0), FRotator(0.0, 0.0, 0.0)},
		{FRotator(0.0, 90.0, 0.0), FRotator(0.0, 90.0, 0.0)},
		{FRotator(0.0, 270.0, 0.0), FRotator(0.0, -90.0, 0.0)},
		{FRotator(30.0, 45.0, 60.0), FRotator(30.0, 45.0, 60.0)},
		{FRotator(-45.0, 200.0, -120.0), FRotator(-45.0, -160.0, -120.0)},
		{FRotator(90.0, 30.0, 0.0), FRotator(90.0, 30.0, 0.0)},
		{FRotator(-90.0, 0.0, 10.0), FRotator(-90.0, 0.0, 10.0)},
	};
	for (const FCase& Case : Cases)
	{
		const FRotator Back = FQuat(Case.In).Rotator();
		EXPECT_TRUE(Back.Equals(Case.Expected, 1.e-3)) << Utf8(Case.In.ToString()) << " -> " << Utf8(Back.ToString());
		// Equals on rotators wraps whole turns, so it would accept 270 where -90 is expected; the
		// plain difference does not. Rows with a pitch of 90 or -90 are exempt, because there yaw
		// and roll turn about the same line.
		EXPECT_TRUE(FMath::Abs(Back.Yaw - Case.Expected.Yaw) < 1.e-3 || FMath::Abs(Case.Expected.Pitch) == 90.0)
			<< "yaw is not normalised for " << Utf8(Case.In.ToString());
	}
}

TEST(MathQuat, RotatesLikeTheRotatorAxes)
{
	// Yaw turns forward (X) towards right (Y); pitch turns forward up (Z); roll turns right (Y)
	// down, as the rotation matrix of a rotator does.
	EXPECT_TRUE(FRotator(0.0, 90.0, 0.0).RotateVector(FVector(1.0, 0.0, 0.0)).Equals(FVector(0.0, 1.0, 0.0)));
	EXPECT_TRUE(FRotator(90.0, 0.0, 0.0).RotateVector(FVector(1.0, 0.0, 0.0)).Equals(FVector(0.0, 0.0, 1.0)));
	EXPECT_TRUE(FRotator(0.0, 0.0, 90.0).RotateVector(FVector(0.0, 1.0, 0.0)).Equals(FVector(0.0, 0.0, -1.0)));
	const FQuat Q(FRotator(20.0, 30.0, 40.0));
	EXPECT_TRUE(Q.UnrotateVector(Q.RotateVector(FVector(1.0, 2.0, 3.0))).Equals(FVector(1.0, 2.0, 3.0)));
	EXPECT_TRUE(FQuat::Identity.IsIdentity());
	// A quaternion and its negation describe the same rotation, so W=-1 is an identity too.
	EXPECT_TRUE(FQuat(0.0, 0.0, 0.0, -1.0).IsIdentity());
	EXPECT_EQ(Utf8(FQuat::Identity.ToString()), "X=0.000000000 Y=0.000000000 Z=0.000000000 W=1.000000000");
}
