/*
 * Builds the reflection data of the test types by hand. The macros at the end tie each struct or
 * class to an optional callback, which adds properties by name and member offset. A native
 * function is assembled from a UFunction, a parameter struct and a lambda that casts the raw
 * parameter block to that struct. Its properties are added between CreateFunction and
 * FinishFunction.
 */
#include "ReflectionTestTypes.h"

using namespace UE::CoreUObject::Private;

// This list repeats the enumerators by hand and must follow the C++ enum: Blue is the third entry,
// yet its value is 5.
IMPLEMENT_REFLECTED_ENUM(ETestColor, "/Script/CoreUObjectTests", UEnum::ECppForm::EnumClass, {{TEXT("Red"), 0}, {TEXT("Green"), 1}, {TEXT("Blue"), 5}})
IMPLEMENT_REFLECTED_ENUM(ETestLegacy, "/Script/CoreUObjectTests", UEnum::ECppForm::Regular, {{TEXT("Legacy_A"), 0}, {TEXT("Legacy_B"), 1}})

namespace
{
	void RegisterInner(UScriptStruct* Struct)
	{
		AddProperty<int32>(Struct, TEXT("Count"), STRUCT_OFFSET(FTestInner, Count), CPF_Edit);
		AddProperty<FString>(Struct, TEXT("Label"), STRUCT_OFFSET(FTestInner, Label), CPF_Edit);
	}

	// Layout of the block the AddNumbers lambda reads and writes. The function's parameter
	// properties use these offsets, so a field and its property must change together.
	struct FAddNumbersParms
	{
		int32 A;
		int32 B;
		int32 ReturnValue;
	};

	// Shared by Receive and the delegate signature, so both describe the same single int32.
	struct FReceiveParms
	{
		int32 Value;
	};

	void RegisterTestObject(UClass* Class)
	{
// The member supplies the property's type, name and offset at once, so renaming a member also
// renames its property. The expression yields the new property, which lets IntValue take a further
// flag below.
#define ADD(Member) AddProperty<decltype(UTestObject::Member)>(Class, TEXT(#Member), STRUCT_OFFSET(UTestObject, Member), CPF_Edit)
		ADD(bFlag);
		ADD(Int8Value);
		ADD(Int16Value);
		ADD(IntValue)->SetPropertyFlags(CPF_SaveGame);
		ADD(Int64Value);
		ADD(ByteValue);
		ADD(UInt16Value);
		ADD(UInt32Value);
		ADD(UInt64Value);
		ADD(FloatValue);
		ADD(DoubleValue);
		ADD(LegacyEnum);
		ADD(Color);
		ADD(NameValue);
		ADD(StringValue);
		ADD(TextValue);
		ADD(Inner);
		ADD(ObjectRef);
		ADD(ClassRef);
		ADD(WeakRef);
		ADD(LazyRef);
		ADD(SoftRef);
		ADD(SoftClassRef);
		ADD(IntArray);
		ADD(StructArray);
		ADD(StringSet);
		ADD(NameToInt);
		ADD(NamedObjects);
		ADD(StaticArray);
		ADD(FieldRef);
#undef ADD
		// Has to follow ADD(IntValue), since the lookup's result is used at once.
		Class->FindPropertyByName(TEXT("IntValue"))->SetMetaData(TEXT("Category"), TEXT("Numbers"));

		UFunction* Add = CreateFunction(Class, TEXT("AddNumbers"), EFunctionFlags(FUNC_Native | FUNC_Public | FUNC_BlueprintCallable),
			[](UObject* Context, void* Parms)
			{
				FAddNumbersParms* P = static_cast<FAddNumbersParms*>(Parms);
				// The result travels back to the caller inside the same parameter block.
				P->ReturnValue = static_cast<UTestObject*>(Context)->AddNumbers(P->A, P->B);
			},
			sizeof(FAddNumbersParms), alignof(FAddNumbersParms));
		AddProperty<int32>(Add, TEXT("A"), STRUCT_OFFSET(FAddNumbersParms, A), CPF_Parm);
		AddProperty<int32>(Add, TEXT("B"), STRUCT_OFFSET(FAddNumbersParms, B), CPF_Parm);
		// The return value is a parameter like the others, told apart by its flags.
		AddProperty<int32>(Add, TEXT("ReturnValue"), STRUCT_OFFSET(FAddNumbersParms, ReturnValue), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
		FinishFunction(Add);

		UFunction* Receive = CreateFunction(Class, TEXT("Receive"), EFunctionFlags(FUNC_Native | FUNC_Public),
			[](UObject* Context, void* Parms) { static_cast<UTestObject*>(Context)->Receive(static_cast<FReceiveParms*>(Parms)->Value); },
			sizeof(FReceiveParms), alignof(FReceiveParms));
		AddProperty<int32>(Receive, TEXT("Value"), STRUCT_OFFSET(FReceiveParms, Value), CPF_Parm);
		FinishFunction(Receive);

		// Made before the two delegate properties because both are constructed with this one
		// signature.
		UFunction* Signature = CreateDelegateSignature(TEXT("/Script/CoreUObjectTests"), TEXT("TestChanged__DelegateSignature"),
			EFunctionFlags(FUNC_MulticastDelegate | FUNC_Public), sizeof(FReceiveParms), alignof(FReceiveParms));
		AddProperty<int32>(Signature, TEXT("Value"), STRUCT_OFFSET(FReceiveParms, Value), CPF_Parm);
		FinishFunction(Signature);
		Class->AddCppProperty(new FMulticastDelegateProperty(Class, TEXT("OnChanged"), RF_Public, STRUCT_OFFSET(UTestObject, OnChanged),
			EPropertyFlags(CPF_BlueprintAssignable), Signature));
		Class->AddCppProperty(new FDelegateProperty(Class, TEXT("OnSingle"), RF_Public, STRUCT_OFFSET(UTestObject, OnSingle), CPF_None, Signature));
	}

	void RegisterDerived(UClass* Class)
	{
		AddProperty<FString>(Class, TEXT("Extra"), STRUCT_OFFSET(UTestDerived, Extra), CPF_Edit);
	}
}

// The two classes registered with nullptr declare no members to reflect.
IMPLEMENT_REFLECTED_STRUCT(FTestInner, "/Script/CoreUObjectTests", nullptr, &RegisterInner)
IMPLEMENT_CLASS(UTestObject, &RegisterTestObject)
IMPLEMENT_CLASS(UTestDerived, &RegisterDerived)
IMPLEMENT_CLASS(UTestAbstract, nullptr)
IMPLEMENT_CLASS(UTestEditorOnly, nullptr)
