#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Misc/CoreMiscDefines.h"

struct FQuat;

// Rotation as pitch (about Y), yaw (about Z) and roll (about X) in degrees, in doubles.
// Angles are not normalised on their own; ClampAxis maps into [0, 360) and NormalizeAxis into
// (-180, 180].
struct CORE_API FRotator
{
	double Pitch = 0.0;
	double Yaw = 0.0;
	double Roll = 0.0;

	static const FRotator ZeroRotator;

	constexpr FRotator() = default;
	constexpr explicit FRotator(EForceInit) {}
	constexpr explicit FRotator(double InF) : Pitch(InF), Yaw(InF), Roll(InF) {}
	constexpr FRotator(double InPitch, double InYaw, double InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
	explicit FRotator(const FQuat& Quat);

	constexpr FRotator operator+(const FRotator& R) const { return FRotator(Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll); }
	constexpr FRotator operator-(const FRotator& R) const { return FRotator(Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll); }
	constexpr FRotator operator*(double Scale) const { return FRotator(Pitch * Scale, Yaw * Scale, Roll * Scale); }
	FRotator& operator+=(const FRotator& R) { Pitch += R.Pitch; Yaw += R.Yaw; Roll += R.Roll; return *this; }
	FRotator& operator-=(const FRotator& R) { Pitch -= R.Pitch; Yaw -= R.Yaw; Roll -= R.Roll; return *this; }
	constexpr bool operator==(const FRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
	constexpr bool operator!=(const FRotator& R) const { return !(*this == R); }

	// Same orientation per axis: each difference, normalised, lies within the tolerance.
	bool Equals(const FRotator& R, double Tolerance = 1.e-4) const;
	bool IsZero() const;
	bool IsNearlyZero(double Tolerance = 1.e-4) const;
	bool ContainsNaN() const { return !FMath::IsFinite(Pitch) || !FMath::IsFinite(Yaw) || !FMath::IsFinite(Roll); }

	static double ClampAxis(double Angle);
	static double NormalizeAxis(double Angle);

	FRotator Clamp() const { return FRotator(ClampAxis(Pitch), ClampAxis(Yaw), ClampAxis(Roll)); }
	FRotator GetNormalized() const { return FRotator(NormalizeAxis(Pitch), NormalizeAxis(Yaw), NormalizeAxis(Roll)); }
	FRotator GetDenormalized() const { return Clamp(); }
	void Normalize() { *this = GetNormalized(); }

	FQuat Quaternion() const;
	FVector Vector() const;
	FVector RotateVector(const FVector& V) const;

	// "P=0.000000 Y=90.000000 R=0.000000"
	FString ToString() const;
	// Reads the form ToString writes; all three angles must be present. On failure the rotator
	// is left unchanged.
	bool InitFromString(const FString& InSourceString);
};
