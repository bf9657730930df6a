/*
 * Handles rotations as pitch, yaw and roll in degrees: wraps and compares angles, and reads and
 * writes them as text. Turning vectors is left to FQuat.
 */
#include "Math/Rotator.h"

#include "Math/Quat.h"
#include "Misc/Parse.h"

#include <cmath>

const FRotator FRotator::ZeroRotator(0.0, 0.0, 0.0);

FRotator::FRotator(const FQuat& Quat)
{
	*this = Quat.Rotator();
}

// The result lies in [0, 360). fmod keeps the sign, so -30 stays -30 and then becomes 330.
double FRotator::ClampAxis(double Angle)
{
	Angle = std::fmod(Angle, 360.0);
	if (Angle < 0.0)
	{
		Angle += 360.0;
		// A tiny negative angle rounds up to exactly 360, which lies outside the range.
		if (Angle >= 360.0)
		{
			Angle = 0.0;
		}
	}
	return Angle;
}

// The result lies in (-180, 180]: 270 becomes -90, and -180 becomes 180.
double FRotator::NormalizeAxis(double Angle)
{
	Angle = ClampAxis(Angle);
	if (Angle > 180.0)
	{
		Angle -= 360.0;
	}
	return Angle;
}

bool FRotator::Equals(const FRotator& R, double Tolerance) const
{
	// Wrapping the difference makes 359.9 and 0.1 only 0.2 apart. Axes are compared one by one, so
	// different triples for the same orientation are unequal.
	return FMath::Abs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance && FMath::Abs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance
		&& FMath::Abs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
}

bool FRotator::IsZero() const
{
	return ClampAxis(Pitch) == 0.0 && ClampAxis(Yaw) == 0.0 && ClampAxis(Roll) == 0.0;
}

bool FRotator::IsNearlyZero(double Tolerance) const
{
	return Equals(ZeroRotator, Tolerance);
}

FQuat FRotator::Quaternion() const
{
	return FQuat(*this);
}

FVector FRotator::Vector() const
{
	return Quaternion().RotateVector(FVector::ForwardVector);
}

FVector FRotator::RotateVector(const FVector& V) const
{
	return Quaternion().RotateVector(V);
}

FString FRotator::ToString() const
{
	return FString::Printf(TEXT("P=%f Y=%f R=%f"), Pitch, Yaw, Roll);
}

bool FRotator::InitFromString(const FString& InSourceString)
{
	// Parsed into locals, so a missing value leaves the rotator unchanged.
	double NewPitch = 0.0;
	double NewYaw = 0.0;
	double NewRoll = 0.0;
	if (!FParse::Value(*InSourceString, TEXT("P="), NewPitch) || !FParse::Value(*InSourceString, TEXT("Y="), NewYaw)
		|| !FParse::Value(*InSourceString, TEXT("R="), NewRoll))
	{
		return false;
	}
	Pitch = NewPitch;
	Yaw = NewYaw;
	Roll = NewRoll;
	return true;
}
