/*
 * Ties three core value types to their script structs and lets reflected properties be made from
 * them. Each TPropertyFactory specialization asks the matching TBaseStructure for its
 * UScriptStruct and wraps it in a new FStructProperty, passing on the caller's owner, name, offset
 * and flags. The primary TBaseStructure is declared but has no body, so calling Get() for a type
 * without a specialization fails to compile.
 */
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/Class.h"
#include "UObject/ReflectionBuilder.h"

// Reflection of Core value types: "/Script/CoreUObject.Guid" (export text: 32 upper-case hex
// digits), "/Script/CoreUObject.SoftObjectPath" and "/Script/CoreUObject.SoftClassPath" (export
// text: the path, "None" when null).
template <typename T>
struct TBaseStructure;

template <>
struct COREUOBJECT_API TBaseStructure<FGuid>
{
	static UScriptStruct* Get();
};

template <>
struct COREUOBJECT_API TBaseStructure<FSoftObjectPath>
{
	static UScriptStruct* Get();
};

template <>
struct COREUOBJECT_API TBaseStructure<FSoftClassPath>
{
	static UScriptStruct* Get();
};

namespace UE::CoreUObject::Private
{
	// C++ requires this specialization to be declared before any use that would instantiate the
	// factory for FGuid.
	template <>
	struct TPropertyFactory<FGuid>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FStructProperty(Owner, Name, RF_Public, Offset, Flags, TBaseStructure<FGuid>::Get());
		}
	};
	template <>
	struct TPropertyFactory<FSoftObjectPath>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FStructProperty(Owner, Name, RF_Public, Offset, Flags, TBaseStructure<FSoftObjectPath>::Get());
		}
	};
	template <>
	struct TPropertyFactory<FSoftClassPath>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FStructProperty(Owner, Name, RF_Public, Offset, Flags, TBaseStructure<FSoftClassPath>::Get());
		}
	};
}
