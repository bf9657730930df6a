#include "Math/Transform.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(MathTransform, TextFormWithRotationFromTheQuaternion)
{
	// The roll of the identity comes back as -0 (atan2 of -0), and prints with its sign.
	EXPECT_EQ(Utf8(FTransform::Identity.ToString()),
		"0.000000,0.000000,0.000000|0.000000,0.000000,-0.000000|1.000000,1.000000,1.000000");

	// Yaw 270 is stored as a quaternion and printed back in (-180, 180] with the single-precision
	// conversion factors.
	const FTransform Turned(FRotator(0.0, 270.0, 0.0), FVector(1.0, -2.5, 3.0), FVector(1.0, 2.0, 0.5));
	EXPECT_EQ(Utf8(Turned.ToString()), "1.000000,-2.500000,3.000000|0.000000,-89.999997,-0.000000|1.000000,2.000000,0.500000");

	FTransform Parsed;
	ASSERT_TRUE(Parsed.InitFromString(Turned.ToString()));
	EXPECT_TRUE(Parsed.Equals(Turned, 1.e-5));

	const char16_t* Bad[] = {u"", u"1,2,3|0,0,0", u"1,2,3|0,0,0|1,1", u"1,2,x|0,0,0|1,1,1"};
	for (const char16_t* Text : Bad)
	{
		FTransform Unchanged(FVector(9.0, 9.0, 9.0));
		EXPECT_FALSE(Unchanged.InitFromString(FString(Text))) << Utf8(FString(Text));
		EXPECT_EQ(Unchanged.GetTranslation(), FVector(9.0, 9.0, 9.0)) << Utf8(FString(Text));
	}
}

TEST(MathTransform, ComposesScaleRotationTranslation)
{
	const FTransform A(FRotator(0.0, 90.0, 0.0), FVector(10.0, 0.0, 0.0), FVector(2.0, 2.0, 2.0));
	EXPECT_TRUE(A.TransformPosition(FVector(1.0, 0.0, 0.0)).Equals(FVector(10.0, 2.0, 0.0)));
	const FTransform B(FRotator(0.0, 0.0, 0.0), FVector(0.0, 0.0, 5.0));
	// A then B.
	EXPECT_TRUE((A * B).TransformPosition(FVector(1.0, 0.0, 0.0)).Equals(FVector(10.0, 2.0, 5.0)));
	EXPECT_TRUE(FTransform().IsIdentity());
	EXPECT_EQ(FTransform().GetScale3D(), FVector::OneVector);
}
