#pragma once

#include "CoreMinimal.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/Class.h"
#include "UObject/CoreStructs.h"
#include "UObject/ReflectionBuilder.h"

// Reflection of the math value types in /Script/CoreUObject: "Vector" (X, Y, Z), "Rotator"
// (Pitch, Yaw, Roll), "Quat" (X, Y, Z, W) and "Transform" (Rotation, Translation, Scale3D).
// Their components are doubles. Vectors, rotators and quaternions export every component with
// "%f", as "(X=1.000000,Y=2.000000,Z=3.000000)", whatever form plain double properties use; a
// transform exports as a struct of those three. Import takes the same list in any order and
// any number form; components left out keep their value, unknown names are refused.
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
}
