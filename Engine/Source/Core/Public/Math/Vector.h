/*
 * Provides the double-precision vector arithmetic that the rotation and transform types build on.
 * Operators return new values and the compound forms change the vector in place. Comparison comes
 * in an exact form and in one with a tolerance per axis, and text conversion goes through ToString
 * and InitFromString.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/UnrealMathUtility.h"
#include "Misc/CoreMiscDefines.h"

// A 3D vector in doubles. Default construction gives the zero vector.
struct CORE_API FVector
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;

	static const FVector ZeroVector;
	static const FVector OneVector;
	static const FVector UpVector;
	static const FVector ForwardVector;
	static const FVector RightVector;

	constexpr FVector() = default;
	// Gives zero as well, since the member initialisers apply; the argument only selects this
	// overload.
	constexpr explicit FVector(EForceInit) {}
	constexpr explicit FVector(double InF) : X(InF), Y(InF), Z(InF) {}
	constexpr FVector(double InX, double InY, double InZ) : X(InX), Y(InY), Z(InZ) {}

	constexpr FVector operator+(const FVector& V) const { return FVector(X + V.X, Y + V.Y, Z + V.Z); }
	constexpr FVector operator-(const FVector& V) const { return FVector(X - V.X, Y - V.Y, Z - V.Z); }
	// Multiplies axis by axis, as for a non-uniform scale; the dot product is operator|.
	constexpr FVector operator*(const FVector& V) const { return FVector(X * V.X, Y * V.Y, Z * V.Z); }
	// A zero component in V yields infinity or NaN on that axis rather than an error; ContainsNaN
	// detects both.
	constexpr FVector operator/(const FVector& V) const { return FVector(X / V.X, Y / V.Y, Z / V.Z); }
	constexpr FVector operator*(double Scale) const { return FVector(X * Scale, Y * Scale, Z * Scale); }
	constexpr FVector operator/(double Scale) const { return FVector(X / Scale, Y / Scale, Z / Scale); }
	constexpr FVector operator-() const { return FVector(-X, -Y, -Z); }
	FVector& operator+=(const FVector& V) { X += V.X; Y += V.Y; Z += V.Z; return *this; }
	FVector& operator-=(const FVector& V) { X -= V.X; Y -= V.Y; Z -= V.Z; return *this; }
	FVector& operator*=(double Scale) { X *= Scale; Y *= Scale; Z *= Scale; return *this; }
	FVector& operator/=(double Scale) { X /= Scale; Y /= Scale; Z /= Scale; return *this; }
	constexpr bool operator==(const FVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	constexpr bool operator!=(const FVector& V) const { return !(*this == V); }

	// Dot product.
	constexpr double operator|(const FVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	// Cross product.
	constexpr FVector operator^(const FVector& V) const
	{
		// Order matters: (1,0,0) ^ (0,1,0) is (0,0,1), and swapping the operands negates it. Both
		// ^ and | bind looser than + and ==, so put them in parentheses inside larger expressions.
		return FVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X);
	}

	bool Equals(const FVector& V, double Tolerance = 1.e-4) const
	{
		// Tests each axis by itself, so the distance between equal vectors can exceed the
		// tolerance. A NaN component makes the result false.
		return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance && FMath::Abs(Z - V.Z) <= Tolerance;
	}
	bool IsZero() const { return X == 0.0 && Y == 0.0 && Z == 0.0; }
	bool IsNearlyZero(double Tolerance = 1.e-4) const { return Equals(ZeroVector, Tolerance); }
	// Infinities count too, not just NaN, which is why IsFinite can be its plain negation.
	bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z); }
	bool IsFinite() const { return !ContainsNaN(); }

	double Size() const;
	// Needs no square root, so it suits comparing lengths: (1,2,2) gives 9 for a length of 3.
	double SizeSquared() const { return X * X + Y * Y + Z * Z; }
	// The unit vector in this direction, or zero when the size is within the tolerance of zero.
	FVector GetSafeNormal(double Tolerance = 1.e-8) const;

	// "X=1.000 Y=2.000 Z=3.000"
	FString ToString() const;
	// Reads the form ToString writes; all three components must be present. On failure the
	// vector is left unchanged.
	bool InitFromString(const FString& InSourceString);
};

inline FVector operator*(double Scale, const FVector& V) { return V * Scale; }
