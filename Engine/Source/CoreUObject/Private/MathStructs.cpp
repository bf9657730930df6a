#include "UObject/MathStructs.h"

#include "UObject/UnrealType.h"

using namespace UE::CoreUObject::Private;

namespace
{
	// A double that exports with six decimals. It keeps the double property's field class, so it
	// is a double property to every cast, comparison and converter.
	class FSixDecimalDoubleProperty final : public FDoubleProperty
	{
	public:
		using FDoubleProperty::FDoubleProperty;

		void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const override
		{
			ValueStr += FString::Printf(TEXT("%f"), GetPropertyValue(PropertyValue));
		}
	};

	void AddComponent(UScriptStruct* Owner, const TCHAR* Name, int32 Offset)
	{
		Owner->AddCppProperty(new FSixDecimalDoubleProperty(Owner, FName(Name), RF_Public, Offset, CPF_Edit));
	}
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
				AddProperty<FQuat>(Owner, TEXT("Rotation"), STRUCT_OFFSET(FTransform, Rotation), CPF_Edit);
				AddProperty<FVector>(Owner, TEXT("Translation"), STRUCT_OFFSET(FTransform, Translation), CPF_Edit);
				AddProperty<FVector>(Owner, TEXT("Scale3D"), STRUCT_OFFSET(FTransform, Scale3D), CPF_Edit);
			});
	}
	return Struct;
}
