/*
 * Defines shared constant vectors, length and normalisation, and a text form whose X=, Y= and Z=
 * labels InitFromString looks up again.
 */
#include "Math/Vector.h"

#include "Misc/Parse.h"

#include <cmath>

const FVector FVector::ZeroVector(0.0, 0.0, 0.0);
const FVector FVector::OneVector(1.0, 1.0, 1.0);
const FVector FVector::UpVector(0.0, 0.0, 1.0);
const FVector FVector::ForwardVector(1.0, 0.0, 0.0);
const FVector FVector::RightVector(0.0, 1.0, 0.0);

double FVector::Size() const
{
	return std::sqrt(SizeSquared());
}

FVector FVector::GetSafeNormal(double Tolerance) const
{
	// Tolerance is compared with the squared length, so 0.01 turns vectors up to 0.1 long into
	// zero.
	const double Squared = SizeSquared();
	if (Squared <= Tolerance)
	{
		return ZeroVector;
	}
	return *this / std::sqrt(Squared);
}

FString FVector::ToString() const
{
	return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), X, Y, Z);
}

bool FVector::InitFromString(const FString& InSourceString)
{
	// Parsed into locals first, so a missing component leaves the vector unchanged.
	double NewX = 0.0;
	double NewY = 0.0;
	double NewZ = 0.0;
	if (!FParse::Value(*InSourceString, TEXT("X="), NewX) || !FParse::Value(*InSourceString, TEXT("Y="), NewY)
		|| !FParse::Value(*InSourceString, TEXT("Z="), NewZ))
	{
		return false;
	}
	X = NewX;
	Y = NewY;
	Z = NewZ;
	return true;
}
