#pragma once

#include "CoreMinimal.h"
#include "Math/VectorVariants.h"
#include "UObject/MathStructs.h"

// Reflection of the further math value types in /Script/CoreUObject: "Vector2D" (X, Y) and
// "Vector4" (X, Y, Z, W), and the variant structures "Vector3f", "Vector3d", "Vector2f",
// "Vector4f", "Vector4d", "Quat4f" and "Quat4d", distinct structures of their own reached through
// TVariantStructure as in the engine. "Vector2d" is "Vector2D", since names compare without case.
// Components are named X, Y, Z, W and export with "%f" like those of "Vector"; every structure
// carries the plain-old-data flag.
template <>
struct COREUOBJECT_API TBaseStructure<FVector2D>
{
	static UScriptStruct* Get();
};

template <>
struct COREUOBJECT_API TBaseStructure<FVector4>
{
	static UScriptStruct* Get();
};

// The variant structure of a math type: "Vector3d" for FVector, "Vector3f" for FVector3f, ...
template <typename T>
struct TVariantStructure;

#define DECLARE_MATH_VARIANT_STRUCTURE(Type) \
	template <> \
	struct COREUOBJECT_API TVariantStructure<Type> \
	{ \
		static UScriptStruct* Get(); \
	};
DECLARE_MATH_VARIANT_STRUCTURE(FVector2f)
DECLARE_MATH_VARIANT_STRUCTURE(FVector2D)
DECLARE_MATH_VARIANT_STRUCTURE(FVector3f)
DECLARE_MATH_VARIANT_STRUCTURE(FVector)
DECLARE_MATH_VARIANT_STRUCTURE(FVector4f)
DECLARE_MATH_VARIANT_STRUCTURE(FVector4)
DECLARE_MATH_VARIANT_STRUCTURE(FQuat4f)
DECLARE_MATH_VARIANT_STRUCTURE(FQuat)
#undef DECLARE_MATH_VARIANT_STRUCTURE

namespace UE::CoreUObject::Private
{
	template <typename T>
	struct TVariantStructPropertyFactory
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FStructProperty(Owner, Name, RF_Public, Offset, Flags, TVariantStructure<T>::Get());
		}
	};
	template <>
	struct TPropertyFactory<FVector2D> : TMathStructPropertyFactory<FVector2D>
	{
	};
	template <>
	struct TPropertyFactory<FVector4> : TMathStructPropertyFactory<FVector4>
	{
	};
	template <>
	struct TPropertyFactory<FVector2f> : TVariantStructPropertyFactory<FVector2f>
	{
	};
	template <>
	struct TPropertyFactory<FVector3f> : TVariantStructPropertyFactory<FVector3f>
	{
	};
	template <>
	struct TPropertyFactory<FVector4f> : TVariantStructPropertyFactory<FVector4f>
	{
	};
	template <>
	struct TPropertyFactory<FQuat4f> : TVariantStructPropertyFactory<FQuat4f>
	{
	};
}
