#pragma once

#include "CoreMinimal.h"
#include "Math/IntPoint.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/Class.h"
#include "UObject/CoreStructs.h"
#include "UObject/ReflectionBuilder.h"

// Reflection of the math value types in /Script/CoreUObject: "Vector" (X, Y, Z), "Rotator"
// (Pitch, Yaw, Roll), "Quat" (X, Y, Z, W) and "Transform" (Rotation, Translation, Scale3D).
// The components are double properties that export with "%f", so a vector's export text is
// "(X=1.000000,Y=2.000000,Z=3.000000)" whatever form other double properties use; a package saves
// them in the double's own shortest exact form (PPF_SerializedAsImportText), and they import like
// any double. Otherwise these are plain structs: text import takes the generic struct form,
// and JSON gives objects of numbers ({"x": 1, "y": 2, "z": 3}). "IntPoint" (X, Y) has int32
// components and exports as "(X=4,Y=4)".
template <>
struct COREUOBJECT_API TBaseStructure<FVector>
{
	static UScriptStruct* Get();
};

template <>
struct COREUOBJECT_API TBaseStructure<FRotator>
{
	static UScriptStruct* Get();
};

template <>
struct COREUOBJECT_API TBaseStructure<FQuat>
{
	static UScriptStruct* Get();
};

template <>
struct COREUOBJECT_API TBaseStructure<FTransform>
{
	static UScriptStruct* Get();
};

template <>
struct COREUOBJECT_API TBaseStructure<FIntPoint>
{
	static UScriptStruct* Get();
};

namespace UE::CoreUObject::Private
{
	template <typename T>
	struct TMathStructPropertyFactory
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FStructProperty(Owner, Name, RF_Public, Offset, Flags, TBaseStructure<T>::Get());
		}
	};
	template <>
	struct TPropertyFactory<FVector> : TMathStructPropertyFactory<FVector>
	{
	};
	template <>
	struct TPropertyFactory<FRotator> : TMathStructPropertyFactory<FRotator>
	{
	};
	template <>
	struct TPropertyFactory<FQuat> : TMathStructPropertyFactory<FQuat>
	{
	};
	template <>
	struct TPropertyFactory<FTransform> : TMathStructPropertyFactory<FTransform>
	{
	};
	template <>
	struct TPropertyFactory<FIntPoint> : TMathStructPropertyFactory<FIntPoint>
	{
	};
}
