/*
 * Checks vector arithmetic per component, exact and tolerant comparison, and the text form. The
 * operands are chosen so that the results are exact in binary, which lets the arithmetic use
 * EXPECT_EQ.
 */
#include "Math/Vector.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(MathVector, ArithmeticAndSize)
{
	const FVector A(1.0, 2.0, 3.0);
	const FVector B(4.0, -6.0, 0.5);
	EXPECT_EQ(A + B, FVector(5.0, -4.0, 3.5));
	EXPECT_EQ(A - B, FVector(-3.0, 8.0, 2.5));
	EXPECT_EQ(A * B, FVector(4.0, -12.0, 1.5));
	EXPECT_EQ(A / FVector(2.0, 4.0, 6.0), FVector(0.5, 0.5, 0.5));
	EXPECT_EQ(A * 2.0, FVector(2.0, 4.0, 6.0));
	EXPECT_EQ(A / 2.0, FVector(0.5, 1.0, 1.5));
	EXPECT_EQ(FVector(3.0, 4.0, 12.0).Size(), 13.0);
	EXPECT_EQ(FVector::ZeroVector, FVector());
	EXPECT_EQ(FVector::OneVector, FVector(1.0));
	// The default tolerance lies between the two differences tried here: 0.00005 passes and 0.001
	// fails.
	EXPECT_TRUE(A.Equals(FVector(1.00005, 1.99995, 3.0)));
	EXPECT_FALSE(A.Equals(FVector(1.001, 2.0, 3.0)));
	EXPECT_TRUE(A.Equals(FVector(1.001, 2.0, 3.0), 0.01));
	EXPECT_NE(A, FVector(1.0, 2.0, 3.0000001));
}

TEST(MathVector, TextRoundTrip)
{
	const FVector Value(1.5, -2.25, 1000.0);
	EXPECT_EQ(Utf8(Value.ToString()), "X=1.500 Y=-2.250 Z=1000.000");

	FVector Parsed(7.0);
	ASSERT_TRUE(Parsed.InitFromString(Value.ToString()));
	EXPECT_EQ(Parsed, Value);

	struct FCase
	{
		const char16_t* Text;
		bool bExpected;
	};
	const FCase Cases[] = {
		{u"X=1 Y=2 Z=3", true},
		{u"Z=3 Y=2 X=1", true},
		{u"X=1 Y=2", false},
		{u"", false},
	};
	for (const FCase& Case : Cases)
	{
		// The start value 7 occurs in no text, so a component written before a failed parse would
		// show. The keys may come in a different order, but X, Y and Z must all be there.
		FVector Target(7.0);
		EXPECT_EQ(Target.InitFromString(FString(Case.Text)), Case.bExpected) << Utf8(FString(Case.Text));
		EXPECT_EQ(Target, Case.bExpected ? FVector(1.0, 2.0, 3.0) : FVector(7.0)) << Utf8(FString(Case.Text));
	}
}
