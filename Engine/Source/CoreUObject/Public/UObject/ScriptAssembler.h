#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/Script.h"
#include "UObject/UnrealType.h"

// Test and tool support: makes classes and functions at run time and writes their bytecode in
// the VM's layout, so a test can say "call function X with local Y" in a few lines. Public
// because the tests of every module above this one build script functions with it; shipping code
// does not use it.
//
// Expressions are written in prefix order, as the VM reads them:
//
//   FScriptAssembler A(Function);
//   A.Let(Sum).Local(Sum).CallFinal(Add).Local(X).IntConst(2).EndParms();
//   A.Return().Local(Sum).EndOfScript();
//   A.Finish();
class COREUOBJECT_API FScriptAssembler
{
public:
	// Appends to Function's Script.
	explicit FScriptAssembler(UStruct* InFunction);

	// Raw bytes and operands.
	FScriptAssembler& Token(EExprToken InToken);
	FScriptAssembler& Byte(uint8 Value);
	FScriptAssembler& Int(int32 Value);
	FScriptAssembler& SkipCount(CodeSkipSizeType Value);
	FScriptAssembler& Name(FName Value);
	FScriptAssembler& Object(UObject* Value);
	FScriptAssembler& Field(FField* Value);

	// Variables: a parameter or local of the function, an out parameter, a property of self, a
	// property of self's class default object.
	FScriptAssembler& Local(FProperty* Property);
	FScriptAssembler& LocalOut(FProperty* Property);
	FScriptAssembler& Instance(FProperty* Property);
	FScriptAssembler& Default(FProperty* Property);
	FScriptAssembler& Self();

	// Constants.
	FScriptAssembler& IntConst(int32 Value);
	FScriptAssembler& Int64Const(int64 Value);
	FScriptAssembler& FloatConst(float Value);
	FScriptAssembler& DoubleConst(double Value);
	FScriptAssembler& ByteConst(uint8 Value);
	FScriptAssembler& BoolConst(bool bValue);
	// Characters above 0x7F are written as EX_UnicodeStringConst.
	FScriptAssembler& StringConst(const FString& Value);
	FScriptAssembler& NameConst(FName Value);
	FScriptAssembler& ObjectConst(UObject* Value);
	FScriptAssembler& NoObject();
	// Followed by one expression per member, then EndStructConst().
	FScriptAssembler& StructConst(UScriptStruct* Struct);
	FScriptAssembler& EndStructConst();
	// Followed by Count element expressions, then EndArrayConst().
	FScriptAssembler& ArrayConst(FProperty* Inner, int32 Count);
	FScriptAssembler& EndArrayConst();

	// Assignments: followed by the variable expression, then the value expression.
	FScriptAssembler& Let(FProperty* Property);
	FScriptAssembler& LetBool();
	FScriptAssembler& LetObj();

	// Delegates: a delegate of self bound to FunctionName; adding one is followed by the multicast
	// delegate variable expression, then the delegate expression.
	FScriptAssembler& InstanceDelegate(FName FunctionName);
	FScriptAssembler& AddMulticastDelegate();

	// Casts: followed by the expression that is cast.
	FScriptAssembler& DynamicCast(UClass* Class);
	FScriptAssembler& MetaCast(UClass* Class);

	// Calls: followed by one expression per parameter (the return value excluded), then EndParms().
	FScriptAssembler& CallFinal(UFunction* Function);
	FScriptAssembler& CallLocalFinal(UFunction* Function);
	FScriptAssembler& CallVirtual(FName FunctionName);
	FScriptAssembler& CallLocalVirtual(FName FunctionName);
	FScriptAssembler& CallMath(UFunction* Function);
	FScriptAssembler& EndParms();

	// Context: Context(), the object expression, Then(RValueProperty), the expression run on the
	// object, EndContext() (which writes the skip count).
	FScriptAssembler& Context(bool bFailSilent = false);
	FScriptAssembler& Then(FProperty* RValueProperty = nullptr);
	FScriptAssembler& EndContext();

	// Flow. Jumps name labels; Finish() writes their offsets.
	FScriptAssembler& Label(const FString& LabelName);
	FScriptAssembler& Jump(const FString& LabelName);
	// Followed by the condition expression.
	FScriptAssembler& JumpIfNot(const FString& LabelName);
	FScriptAssembler& PushExecutionFlow(const FString& LabelName);
	FScriptAssembler& PopExecutionFlow();
	FScriptAssembler& Return();
	FScriptAssembler& Nothing();
	FScriptAssembler& EndOfScript();

	// Offset of the next byte.
	int32 Offset() const;
	// Resolves the labels; an unknown label is a caller error.
	void Finish();

	// Run-time types.

	// A class derived from Parent, compiled-from-script, with nothing of its own yet.
	static UClass* CreateClass(UObject* Outer, FName Name, UClass* Parent);
	// Appends a property of C++ type T (laid out by LinkClass / LinkFunction).
	template <typename T>
	static FProperty* AddProperty(UStruct* Owner, const TCHAR* Name, EPropertyFlags Flags = CPF_None)
	{
		return UE::CoreUObject::Private::AddProperty<T>(Owner, Name, 0, Flags);
	}
	// Properties whose types are classes made at run time: an object reference to Class, an
	// array of them, and a class reference limited to MetaClass.
	static FProperty* AddObjectProperty(UStruct* Owner, const TCHAR* Name, UClass* Class, EPropertyFlags Flags = CPF_None);
	static FProperty* AddObjectArrayProperty(UStruct* Owner, const TCHAR* Name, UClass* Class, EPropertyFlags Flags = CPF_None);
	static FProperty* AddClassProperty(UStruct* Owner, const TCHAR* Name, UClass* MetaClass, EPropertyFlags Flags = CPF_None);
	// Lays out a run-time class after its parent and links it.
	static void LinkClass(UClass* Class);
	// A script function of Owner (parameters and locals added with AddProperty, then
	// LinkFunction), registered in Owner's function map.
	static UFunction* CreateFunction(UClass* Owner, FName Name, EFunctionFlags Flags = EFunctionFlags(FUNC_Public | FUNC_BlueprintCallable));
	// A script override of a parent's function (a native or implementable event): same name and
	// flags without FUNC_Native, the parent's function as its super; the caller adds the same
	// parameters (and any locals), then links it.
	static UFunction* CreateOverride(UClass* Owner, UFunction* ParentFunction);
	// Lays out the function's properties from offset 0, counts its parameters and binds it.
	static void LinkFunction(UFunction* Function);

private:
	void Append(const void* Data, int32 Size);

	struct FFixup
	{
		int32 Offset;
		FString LabelName;
	};
	UStruct* Function;
	TMap<FString, int32> Labels;
	TArray<FFixup> Fixups;
	TArray<int32> ContextSkips;
};
