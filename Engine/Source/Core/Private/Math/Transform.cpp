/*
 * Applies, combines and parses transforms that scale first, then rotate, then translate. Vectors
 * skip the translation; positions include it.
 */
#include "Math/Transform.h"

#include "Containers/Array.h"

const FTransform FTransform::Identity;

bool FTransform::Equals(const FTransform& Other, double Tolerance) const
{
	return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance)
		&& Scale3D.Equals(Other.Scale3D, Tolerance);
}

FVector FTransform::TransformVector(const FVector& V) const
{
	return Rotation.RotateVector(V * Scale3D);
}

FVector FTransform::TransformPosition(const FVector& V) const
{
	return TransformVector(V) + Translation;
}

FTransform FTransform::operator*(const FTransform& Other) const
{
	FTransform Result;
	// A * B applies A first, then B, so the quaternions are multiplied in reverse. Scales multiply
	// per axis, which matches applying both in turn when Other's scale is uniform.
	Result.Rotation = Other.Rotation * Rotation;
	Result.Scale3D = Scale3D * Other.Scale3D;
	Result.Translation = Other.Rotation.RotateVector(Other.Scale3D * Translation) + Other.Translation;
	return Result;
}

FString FTransform::ToString() const
{
	const FRotator R = Rotator();
	return FString::Printf(TEXT("%f,%f,%f|%f,%f,%f|%f,%f,%f"), Translation.X, Translation.Y, Translation.Z, R.Pitch,
		R.Yaw, R.Roll, Scale3D.X, Scale3D.Y, Scale3D.Z);
}

bool FTransform::InitFromString(const FString& InSourceString)
{
	TArray<FString> Parts;
	// Passing false keeps empty parts, so "1,,3" still splits into three and is rejected below for
	// its empty component.
	InSourceString.ParseIntoArray(Parts, TEXT("|"), false);
	if (Parts.Num() != 3)
	{
		return false;
	}
	double Values[9];
	for (int32 Part = 0; Part < 3; ++Part)
	{
		TArray<FString> Components;
		Parts[Part].ParseIntoArray(Components, TEXT(","), false);
		if (Components.Num() != 3)
		{
			return false;
		}
		for (int32 Component = 0; Component < 3; ++Component)
		{
			const FString Text = Components[Component].TrimStartAndEnd();
			if (Text.IsEmpty() || !Text.IsNumeric())
			{
				return false;
			}
			// Values 0 to 2 are translation, 3 to 5 pitch, yaw and roll, 6 to 8 scale. The members
			// are set only after all nine parse, so failure changes nothing.
			Values[Part * 3 + Component] = FCString::Atod(*Text);
		}
	}
	Translation = FVector(Values[0], Values[1], Values[2]);
	Rotation = FQuat(FRotator(Values[3], Values[4], Values[5]));
	Scale3D = FVector(Values[6], Values[7], Values[8]);
	return true;
}
