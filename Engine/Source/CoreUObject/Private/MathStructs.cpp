/*
 * Builds the reflected structures for the core math types and hands them out through the Get of
 * TBaseStructure or TVariantStructure. A Get keeps its structure in a static pointer: while that
 * is null it passes it to GetStaticStruct, along with a callback that adds the properties, and
 * later calls return the stored pointer. Floating-point components become property subclasses that
 * print six decimals, whereas the members of FTransform and FIntPoint go through AddProperty.
 * Types made of equal components in X, Y, Z, W order share one template; the others list their
 * members by hand.
 */
#include "UObject/MathStructs.h"
#include "UObject/MathVariantStructs.h"

#include "UObject/UnrealType.h"

#include <type_traits>

using namespace UE::CoreUObject::Private;

namespace
{
	// A double that exports with six decimals. It keeps the double property's field class, so it
	// is a double property to every cast, comparison and converter. The saved form
	// (PPF_SerializedAsImportText) is the plain double's, which reads back exactly.
	class FSixDecimalDoubleProperty final : public FDoubleProperty
	{
	public:
		using FDoubleProperty::FDoubleProperty;

		// Splits on PortFlags: text meant to be read back goes to the base class, other text gets
		// the fixed form, which ignores DefaultValue, Parent and ExportRootScope.
		void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
			UObject* ExportRootScope) const override
		{
			if (PortFlags & PPF_SerializedAsImportText)
			{
				FDoubleProperty::ExportTextItem(ValueStr, PropertyValue, DefaultValue, Parent, PortFlags, ExportRootScope);
				return;
			}
			// Appends, so text already in ValueStr stays in front. 1.5 adds 1.500000, while
			// 0.0000001 adds 0.000000, which is why the saved form can't use this path.
			ValueStr += FString::Printf(TEXT("%f"), GetPropertyValue(PropertyValue));
		}
	};

	// The float counterpart, with the same split between saved and displayed text. It derives from
	// FFloatProperty because the property must read four bytes, not eight.
	class FSixDecimalFloatProperty final : public FFloatProperty
	{
	public:
		using FFloatProperty::FFloatProperty;

		void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
			UObject* ExportRootScope) const override
		{
			if (PortFlags & PPF_SerializedAsImportText)
			{
				FFloatProperty::ExportTextItem(ValueStr, PropertyValue, DefaultValue, Parent, PortFlags, ExportRootScope);
				return;
			}
			ValueStr += FString::Printf(TEXT("%f"), static_cast<double>(GetPropertyValue(PropertyValue)));
		}
	};

	// Offset counts bytes from the start of the structure and must be the place of a double, since
	// the property reads and writes a whole double there.
	void AddComponent(UScriptStruct* Owner, const TCHAR* Name, int32 Offset)
	{
		Owner->AddCppProperty(new FSixDecimalDoubleProperty(Owner, FName(Name), RF_Public, Offset, CPF_Edit));
	}

	// Float members need this one: a double property at offset 0 of a float vector would cover
	// both X and Y.
	void AddFloatComponent(UScriptStruct* Owner, const TCHAR* Name, int32 Offset)
	{
		Owner->AddCppProperty(new FSixDecimalFloatProperty(Owner, FName(Name), RF_Public, Offset, CPF_Edit));
	}

	// A structure of the named components of T, all double or all float, in declaration order.
	template <typename T, typename ComponentType>
	UScriptStruct* ComponentStruct(UScriptStruct*& Struct, const TCHAR* Name)
	{
		// The pointer belongs to the calling Get, not to this template. FVector4 is registered as
		// both Vector4 and Vector4d through the same instantiation, so a static in here would give
		// both names one structure.
		if (!Struct)
		{
			GetStaticStruct(TEXT("/Script/CoreUObject"), Name, Struct, GetCppStructOps<T>(), nullptr, [](UScriptStruct* Owner)
				{
					static const TCHAR* const Components[] = {TEXT("X"), TEXT("Y"), TEXT("Z"), TEXT("W")};
					// FVector3f is 12 bytes of 4-byte floats, which gives 3 and adds X, Y and Z;
					// FVector4 is 32 / 8 = 4. T must hold its components and nothing else, or the
					// count would be too high.
					constexpr int32 Count = static_cast<int32>(sizeof(T) / sizeof(ComponentType));
					static_assert(Count >= 2 && Count <= 4, "a math structure has two to four components");
					for (int32 Index = 0; Index < Count; ++Index)
					{
						// Works because the components are packed in the order of the names: Y and
						// Z lie at 8 and 16 for doubles, at 4 and 8 for floats.
						const int32 Offset = Index * static_cast<int32>(sizeof(ComponentType));
						if constexpr (std::is_same_v<ComponentType, float>)
						{
							AddFloatComponent(Owner, Components[Index], Offset);
						}
						else
						{
							AddComponent(Owner, Components[Index], Offset);
						}
					}
				});
		}
		return Struct;
	}
}

#define DEFINE_MATH_COMPONENT_STRUCTURE(Template, Type, Component, Name) \
	UScriptStruct* Template<Type>::Get() \
	{ \
		static UScriptStruct* Struct = nullptr; \
		return ComponentStruct<Type, Component>(Struct, TEXT(Name)); \
	}
// FVector4 gets two structures in this list, and FVector and FQuat get a second one beside those
// defined below. The two are separate objects, so comparing structure pointers tells Vector from
// Vector3d although the C++ type is the same.
DEFINE_MATH_COMPONENT_STRUCTURE(TBaseStructure, FVector2D, double, "Vector2D")
DEFINE_MATH_COMPONENT_STRUCTURE(TBaseStructure, FVector4, double, "Vector4")
DEFINE_MATH_COMPONENT_STRUCTURE(TVariantStructure, FVector2f, float, "Vector2f")
DEFINE_MATH_COMPONENT_STRUCTURE(TVariantStructure, FVector3f, float, "Vector3f")
DEFINE_MATH_COMPONENT_STRUCTURE(TVariantStructure, FVector, double, "Vector3d")
DEFINE_MATH_COMPONENT_STRUCTURE(TVariantStructure, FVector4f, float, "Vector4f")
DEFINE_MATH_COMPONENT_STRUCTURE(TVariantStructure, FVector4, double, "Vector4d")
DEFINE_MATH_COMPONENT_STRUCTURE(TVariantStructure, FQuat4f, float, "Quat4f")
DEFINE_MATH_COMPONENT_STRUCTURE(TVariantStructure, FQuat, double, "Quat4d")
#undef DEFINE_MATH_COMPONENT_STRUCTURE

// Names compare without case, so "Vector2d" is the structure "Vector2D" itself.
UScriptStruct* TVariantStructure<FVector2D>::Get()
{
	return TBaseStructure<FVector2D>::Get();
}

UScriptStruct* TBaseStructure<FVector>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("Vector"), Struct, GetCppStructOps<FVector>(), nullptr, [](UScriptStruct* Owner)
			{
				AddComponent(Owner, TEXT("X"), STRUCT_OFFSET(FVector, X));
				AddComponent(Owner, TEXT("Y"), STRUCT_OFFSET(FVector, Y));
				AddComponent(Owner, TEXT("Z"), STRUCT_OFFSET(FVector, Z));
			});
	}
	return Struct;
}

UScriptStruct* TBaseStructure<FRotator>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("Rotator"), Struct, GetCppStructOps<FRotator>(), nullptr, [](UScriptStruct* Owner)
			{
				// These names are not the X to W that ComponentStruct hands out, so the members
				// are listed by hand.
				AddComponent(Owner, TEXT("Pitch"), STRUCT_OFFSET(FRotator, Pitch));
				AddComponent(Owner, TEXT("Yaw"), STRUCT_OFFSET(FRotator, Yaw));
				AddComponent(Owner, TEXT("Roll"), STRUCT_OFFSET(FRotator, Roll));
			});
	}
	return Struct;
}

UScriptStruct* TBaseStructure<FQuat>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("Quat"), Struct, GetCppStructOps<FQuat>(), nullptr, [](UScriptStruct* Owner)
			{
				AddComponent(Owner, TEXT("X"), STRUCT_OFFSET(FQuat, X));
				AddComponent(Owner, TEXT("Y"), STRUCT_OFFSET(FQuat, Y));
				AddComponent(Owner, TEXT("Z"), STRUCT_OFFSET(FQuat, Z));
				AddComponent(Owner, TEXT("W"), STRUCT_OFFSET(FQuat, W));
			});
	}
	return Struct;
}

UScriptStruct* TBaseStructure<FTransform>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("Transform"), Struct, GetCppStructOps<FTransform>(), nullptr, [](UScriptStruct* Owner)
			{
				// The members are structures themselves, so their C++ type selects the property;
				// AddComponent could describe nothing but a single double.
				AddProperty<FQuat>(Owner, TEXT("Rotation"), STRUCT_OFFSET(FTransform, Rotation), CPF_Edit);
				AddProperty<FVector>(Owner, TEXT("Translation"), STRUCT_OFFSET(FTransform, Translation), CPF_Edit);
				AddProperty<FVector>(Owner, TEXT("Scale3D"), STRUCT_OFFSET(FTransform, Scale3D), CPF_Edit);
			});
	}
	return Struct;
}

UScriptStruct* TBaseStructure<FIntPoint>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("IntPoint"), Struct, GetCppStructOps<FIntPoint>(), nullptr, [](UScriptStruct* Owner)
			{
				// Integers have no decimals to fix, so the general AddProperty is enough.
				AddProperty<int32>(Owner, TEXT("X"), STRUCT_OFFSET(FIntPoint, X), CPF_Edit);
				AddProperty<int32>(Owner, TEXT("Y"), STRUCT_OFFSET(FIntPoint, Y), CPF_Edit);
			});
	}
	return Struct;
}
