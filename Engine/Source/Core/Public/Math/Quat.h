#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"
#include "Misc/CoreMiscDefines.h"

// Unit quaternion in doubles. Conversions to and from FRotator follow the engine's axis
// conventions, so that yaw 270 comes back as -90.
struct CORE_API FQuat
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;
	double W = 1.0;

	static const FQuat Identity;

	constexpr FQuat() = default;
	constexpr explicit FQuat(EForceInit) {}
	constexpr FQuat(double InX, double InY, double InZ, double InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
	explicit FQuat(const FRotator& R);
	// Rotation of AngleRad radians about the (unit) axis.
	FQuat(const FVector& Axis, double AngleRad);

	// Hamilton product: the result applies Q first, then this.
	FQuat operator*(const FQuat& Q) const;
	constexpr bool operator==(const FQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }
	constexpr bool operator!=(const FQuat& Q) const { return !(*this == Q); }

	// Same rotation: q and -q are treated as equal.
	bool Equals(const FQuat& Q, double Tolerance = 1.e-4) const;
	bool IsIdentity(double Tolerance = 1.e-4) const { return Equals(Identity, Tolerance); }
	bool ContainsNaN() const;

	double SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }
	void Normalize(double Tolerance = 1.e-8);
	FQuat GetNormalized(double Tolerance = 1.e-8) const;
	FQuat Inverse() const { return FQuat(-X, -Y, -Z, W); }

	FRotator Rotator() const;
	FVector RotateVector(const FVector& V) const;
	FVector UnrotateVector(const FVector& V) const;

	// "X=0.000000000 Y=0.000000000 Z=0.000000000 W=1.000000000"
	FString ToString() const;
};
