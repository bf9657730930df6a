#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"
#include "Misc/CoreMiscDefines.h"

// Rotation, translation and non-uniform 3D scale, applied to a point as scale, then rotation,
// then translation.
struct CORE_API FTransform
{
	static const FTransform Identity;

	FTransform() = default;
	explicit FTransform(EForceInit) {}
	explicit FTransform(const FVector& InTranslation) : Translation(InTranslation) {}
	explicit FTransform(const FQuat& InRotation) : Rotation(InRotation) {}
	explicit FTransform(const FRotator& InRotation) : Rotation(InRotation) {}
	FTransform(const FQuat& InRotation, const FVector& InTranslation, const FVector& InScale3D = FVector::OneVector)
		: Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D)
	{
	}
	FTransform(const FRotator& InRotation, const FVector& InTranslation, const FVector& InScale3D = FVector::OneVector)
		: Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D)
	{
	}

	const FQuat& GetRotation() const { return Rotation; }
	FRotator Rotator() const { return Rotation.Rotator(); }
	const FVector& GetTranslation() const { return Translation; }
	FVector GetLocation() const { return Translation; }
	const FVector& GetScale3D() const { return Scale3D; }
	void SetRotation(const FQuat& InRotation) { Rotation = InRotation; }
	void SetTranslation(const FVector& InTranslation) { Translation = InTranslation; }
	void SetLocation(const FVector& InTranslation) { Translation = InTranslation; }
	void SetScale3D(const FVector& InScale3D) { Scale3D = InScale3D; }
	void SetIdentity() { *this = FTransform(); }

	bool Equals(const FTransform& Other, double Tolerance = 1.e-4) const;
	bool IsIdentity(double Tolerance = 1.e-4) const { return Equals(Identity, Tolerance); }
	bool ContainsNaN() const { return Rotation.ContainsNaN() || Translation.ContainsNaN() || Scale3D.ContainsNaN(); }

	FVector TransformPosition(const FVector& V) const;
	FVector TransformVector(const FVector& V) const;
	// This transform applied after Other: (this * Other) maps a point through this, then Other.
	FTransform operator*(const FTransform& Other) const;

	// "%f,%f,%f|%f,%f,%f|%f,%f,%f": translation, rotation as pitch, yaw, roll, then scale. The
	// rotation is read back from the quaternion, so the single-precision conversion and signed
	// zeros show: the identity prints a roll of "-0.000000" and yaw 270 prints "-89.999997". The
	// form is fixed because digests are taken of it.
	FString ToString() const;
	// Reads the form ToString writes. On failure the transform is left unchanged.
	bool InitFromString(const FString& InSourceString);

	// Public so that reflection can address the members as properties.
	FQuat Rotation;
	FVector Translation;
	FVector Scale3D = FVector(1.0, 1.0, 1.0);
};
