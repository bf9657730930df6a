/*
 * Builds quaternions from rotators or from an axis and angle, combines them, applies them to
 * vectors and converts them back to pitch, yaw and roll. Rotator angles are in degrees, the axis
 * form takes radians, and rotating and converting back expect unit length.
 */
#include "Math/Quat.h"

#include <cmath>

namespace
{
	constexpr double Pi = 3.1415926535897932;
	// The engine converts with single-precision factors; angles that come back from a quaternion
	// carry that rounding (yaw 270 gives -90.0000025), and text built from them depends on it.
	constexpr double DegToRad = static_cast<double>(static_cast<float>(Pi) / 180.f);
	constexpr double RadToDeg = static_cast<double>(180.f / static_cast<float>(Pi));
	// Beyond this the pitch is taken as exactly +-90 degrees (gimbal lock).
	constexpr double SingularityThreshold = 0.4999995;
}

const FQuat FQuat::Identity(0.0, 0.0, 0.0, 1.0);

FQuat::FQuat(const FRotator& R)
{
	// Whole turns are dropped first. Dropping an odd number of them negates the quaternion, which
	// is still the same rotation.
	const double HalfPitch = std::fmod(R.Pitch, 360.0) * DegToRad * 0.5;
	const double HalfYaw = std::fmod(R.Yaw, 360.0) * DegToRad * 0.5;
	const double HalfRoll = std::fmod(R.Roll, 360.0) * DegToRad * 0.5;
	const double SP = std::sin(HalfPitch);
	const double CP = std::cos(HalfPitch);
	const double SY = std::sin(HalfYaw);
	const double CY = std::cos(HalfYaw);
	const double SR = std::sin(HalfRoll);
	const double CR = std::cos(HalfRoll);

	X = CR * SP * SY - SR * CP * CY;
	Y = -CR * SP * CY - SR * CP * SY;
	Z = CR * CP * SY - SR * SP * CY;
	W = CR * CP * CY + SR * SP * SY;
}

FQuat::FQuat(const FVector& Axis, double AngleRad)
{
	// Axis must have unit length, or the result will not. A quarter turn about Z gives Z = W =
	// 0.7071.
	const double S = std::sin(AngleRad * 0.5);
	X = Axis.X * S;
	Y = Axis.Y * S;
	Z = Axis.Z * S;
	W = std::cos(AngleRad * 0.5);
}

// The right operand acts first: (A * B) rotates a vector by B, then by A.
FQuat FQuat::operator*(const FQuat& Q) const
{
	return FQuat(W * Q.X + X * Q.W + Y * Q.Z - Z * Q.Y, W * Q.Y - X * Q.Z + Y * Q.W + Z * Q.X,
		W * Q.Z + X * Q.Y - Y * Q.X + Z * Q.W, W * Q.W - X * Q.X - Y * Q.Y - Z * Q.Z);
}

bool FQuat::Equals(const FQuat& Q, double Tolerance) const
{
	const bool bSame = FMath::Abs(X - Q.X) <= Tolerance && FMath::Abs(Y - Q.Y) <= Tolerance
		&& FMath::Abs(Z - Q.Z) <= Tolerance && FMath::Abs(W - Q.W) <= Tolerance;
	// Q and -Q describe the same rotation, so a match with either sign counts.
	const bool bNegated = FMath::Abs(X + Q.X) <= Tolerance && FMath::Abs(Y + Q.Y) <= Tolerance
		&& FMath::Abs(Z + Q.Z) <= Tolerance && FMath::Abs(W + Q.W) <= Tolerance;
	return bSame || bNegated;
}

bool FQuat::ContainsNaN() const
{
	// Infinite components count too, not just NaN.
	return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z) || !FMath::IsFinite(W);
}

void FQuat::Normalize(double Tolerance)
{
	// Tolerance is compared with the squared length; anything shorter becomes Identity instead of
	// being divided by nearly zero.
	const double Squared = SizeSquared();
	if (Squared < Tolerance)
	{
		*this = Identity;
		return;
	}
	const double Scale = 1.0 / std::sqrt(Squared);
	X *= Scale;
	Y *= Scale;
	Z *= Scale;
	W *= Scale;
}

FQuat FQuat::GetNormalized(double Tolerance) const
{
	FQuat Result = *this;
	Result.Normalize(Tolerance);
	return Result;
}

FRotator FQuat::Rotator() const
{
	// For a unit quaternion this is half the sine of the pitch, so it runs from -0.5 to 0.5, and
	// the threshold is reached at about 89.92 degrees.
	const double SingularityTest = Z * X - W * Y;
	const double YawY = 2.0 * (W * Z + X * Y);
	const double YawX = 1.0 - 2.0 * (Y * Y + Z * Z);

	FRotator Result;
	Result.Yaw = std::atan2(YawY, YawX) * RadToDeg;
	if (SingularityTest < -SingularityThreshold)
	{
		// Here yaw and roll turn about the same line, so only their combination is defined: yaw
		// keeps its value and roll takes the rest.
		Result.Pitch = -90.0;
		Result.Roll = FRotator::NormalizeAxis(-Result.Yaw - 2.0 * std::atan2(X, W) * RadToDeg);
	}
	else if (SingularityTest > SingularityThreshold)
	{
		Result.Pitch = 90.0;
		Result.Roll = FRotator::NormalizeAxis(Result.Yaw - 2.0 * std::atan2(X, W) * RadToDeg);
	}
	else
	{
		// The branches above keep the argument within +-0.999999, inside the domain of asin.
		Result.Pitch = std::asin(2.0 * SingularityTest) * RadToDeg;
		Result.Roll = std::atan2(-2.0 * (W * X + Y * Z), 1.0 - 2.0 * (X * X + Y * Y)) * RadToDeg;
	}
	return Result;
}

FVector FQuat::RotateVector(const FVector& V) const
{
	// v' = v + 2w(q x v) + 2 q x (q x v)
	const FVector Q(X, Y, Z);
	// T holds 2(q x v) for use in both terms. With Z = W = 0.7071 and V = (1,0,0), T is
	// (0,1.4142,0), and the sum (1,0,0) + (0,1,0) + (-1,0,0) gives (0,1,0).
	const FVector T = (Q ^ V) * 2.0;
	return V + T * W + (Q ^ T);
}

FVector FQuat::UnrotateVector(const FVector& V) const
{
	return Inverse().RotateVector(V);
}

FString FQuat::ToString() const
{
	return FString::Printf(TEXT("X=%.9f Y=%.9f Z=%.9f W=%.9f"), X, Y, Z, W);
}
