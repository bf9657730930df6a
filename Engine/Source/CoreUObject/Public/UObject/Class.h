#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class FField;
class FProperty;
class FFrame;
class UEnum;

namespace EIncludeSuperFlag
{
	enum Type
	{
		ExcludeSuper,
		IncludeSuper
	};
}

// Metadata of a type or field: key and value strings, present in every build.
class COREUOBJECT_API FMetaDataMap
{
public:
	bool HasMetaData(const FName& Key) const { return Values.Contains(Key); }
	const FString& GetMetaData(const FName& Key) const;
	void SetMetaData(const FName& Key, const FString& Value) { Values.Add(Key, Value); }
	void RemoveMetaData(const FName& Key) { Values.Remove(Key); }
	// True when the key is present with "true" (any case) or an empty value.
	bool GetBoolMetaData(const FName& Key) const;
	const TMap<FName, FString>& GetAll() const { return Values; }

private:
	TMap<FName, FString> Values;
};

class COREUOBJECT_API UField : public UObject
{
	DECLARE_CLASS(UField, UObject, CLASS_Native | CLASS_Abstract, "/Script/CoreUObject")
public:
	UField* Next = nullptr;

	bool HasMetaData(const TCHAR* Key) const { return MetaData.HasMetaData(FName(Key)); }
	bool HasMetaData(const FName& Key) const { return MetaData.HasMetaData(Key); }
	const FString& GetMetaData(const TCHAR* Key) const { return MetaData.GetMetaData(FName(Key)); }
	const FString& GetMetaData(const FName& Key) const { return MetaData.GetMetaData(Key); }
	void SetMetaData(const TCHAR* Key, const FString& Value) { MetaData.SetMetaData(FName(Key), Value); }
	void SetMetaData(const FName& Key, const FString& Value) { MetaData.SetMetaData(Key, Value); }
	void RemoveMetaData(const TCHAR* Key) { MetaData.RemoveMetaData(FName(Key)); }
	bool GetBoolMetaData(const TCHAR* Key) const { return MetaData.GetBoolMetaData(FName(Key)); }
	UClass* GetOwnerClass() const;

	FMetaDataMap MetaData;
};

// A type with properties: a struct, a class or a function's parameter block.
class COREUOBJECT_API UStruct : public UField
{
	DECLARE_CLASS(UStruct, UField, CLASS_Native, "/Script/CoreUObject")
public:
	UStruct* GetSuperStruct() const { return SuperStruct; }
	// The object table keeps the types below each type: the super changes only here.
	void SetSuperStruct(UStruct* NewSuper);
	bool IsChildOf(const UStruct* SomeBase) const;
	template <typename T>
	bool IsChildOf() const
	{
		return IsChildOf(T::StaticClass());
	}
	int32 GetPropertiesSize() const { return PropertiesSize; }
	int32 GetMinAlignment() const { return MinAlignment; }
	int32 GetStructureSize() const { return (PropertiesSize + MinAlignment - 1) / MinAlignment * MinAlignment; }
	void SetPropertiesSize(int32 Size) { PropertiesSize = Size; }

	// Own properties first, then those of the supers.
	FProperty* FindPropertyByName(FName InName) const;

	// Appends a property in declaration order; the struct owns it from now on.
	void AddCppProperty(FProperty* Property);
	// Appends a function (classes) in declaration order.
	void AddChildField(UField* Field);

	// Refreshes the size and alignment from the properties. With bRelinkExistingProperties the own
	// properties are laid out anew in declaration order after the super's storage (types made at
	// run time).
	virtual void StaticLink(bool bRelinkExistingProperties = false);

	// The properties of this type and of its supers that can hold an object reference
	// (ContainsObjectReference), in TFieldIterator order: what a reference walk must visit. Made on
	// first use and made again once any type has gained a property or a super or been linked since.
	const TArray<FProperty*>& GetReferenceProperties() const;
	// Makes every type's list above again on its next use.
	static void ForgetReferenceProperties();

	// Constructs, destroys and copies the reflected properties of values of this type (the
	// properties of the supers included).
	virtual void InitializeStruct(void* Dest, int32 ArrayDim = 1) const;
	virtual void DestroyStruct(void* Dest, int32 ArrayDim = 1) const;

	// Tagged form: properties by name and type; unknown ones are skipped on load.
	void SerializeTaggedProperties(FArchive& Ar, uint8* Data, const UStruct* DefaultsStruct, const uint8* Defaults) const;

	~UStruct() override;

	FField* ChildProperties = nullptr;
	UField* Children = nullptr;
	TArray<uint8> Script;
	int32 PropertiesSize = 0;
	int32 MinAlignment = 1;

protected:
	UStruct* SuperStruct = nullptr;
	FField** LastChildProperty = &ChildProperties;

private:
	mutable TArray<FProperty*> ReferenceProperties;
	// The types' layout generation the list was made at; never made while 0.
	mutable uint32 ReferencePropertiesGeneration = 0;
};

enum EStructFlags : uint32
{
	STRUCT_NoFlags = 0x00000000,
	STRUCT_Native = 0x00000001,
	STRUCT_IdenticalNative = 0x00000002,
	STRUCT_HasInstancedReference = 0x00000004,
	STRUCT_NoExport = 0x00000008,
	STRUCT_Atomic = 0x00000010,
	STRUCT_Immutable = 0x00000020,
	STRUCT_AddStructReferencedObjects = 0x00000040,
	STRUCT_RequiredAPI = 0x00000200,
	STRUCT_NetSerializeNative = 0x00000400,
	STRUCT_SerializeNative = 0x00000800,
	STRUCT_CopyNative = 0x00001000,
	STRUCT_IsPlainOldData = 0x00002000,
	STRUCT_NoDestructor = 0x00004000,
	STRUCT_ZeroConstructor = 0x00008000,
};
ENUM_CLASS_FLAGS(EStructFlags)

class COREUOBJECT_API UScriptStruct : public UStruct
{
	DECLARE_CLASS(UScriptStruct, UStruct, CLASS_Native, "/Script/CoreUObject")
public:
	// How a native struct is constructed, destroyed, copied and compared.
	struct ICppStructOps
	{
		int32 Size;
		int32 Alignment;
		bool bIsPlainOldData;
		void (*Construct)(void* Dest);
		void (*Destruct)(void* Dest);
		void (*Copy)(void* Dest, const void* Src);
		// Null when the type has no operator==; properties are compared then.
		bool (*Identical)(const void* A, const void* B);
		// Null when the type has no GetTypeHash; the fields' hashes are combined then.
		uint32 (*GetTypeHash)(const void* Value);
		// Optional own text form (e.g. a GUID as 32 hex digits) replacing "(Field=value,...)".
		void (*ExportText)(FString& Out, const void* Value) = nullptr;
		// Reads the own text form; returns the position after it, or null.
		const TCHAR* (*ImportText)(const TCHAR* Buffer, void* Value) = nullptr;
	};

	EStructFlags StructFlags = STRUCT_NoFlags;
	const ICppStructOps* CppStructOps = nullptr;

	void InitializeStruct(void* Dest, int32 ArrayDim = 1) const override;
	void DestroyStruct(void* Dest, int32 ArrayDim = 1) const override;
	void CopyScriptStruct(void* Dest, const void* Src, int32 ArrayDim = 1) const;
	bool CompareScriptStruct(const void* A, const void* B, uint32 PortFlags) const;
	void ClearScriptStruct(void* Dest, int32 ArrayDim = 1) const;
	// The C++ name: "F" + the struct name.
	FString GetStructCPPName() const { return TEXT("F") + GetName(); }
	bool IsNative() const { return CppStructOps != nullptr; }
	void StaticLink(bool bRelinkExistingProperties = false) override;
};

enum class EFunctionCallKind
{
	Native,
	Script
};

// Calls a native function with its parameter block (parameters at their property offsets, the
// return value at ReturnValueOffset).
using FNativeParmsInvoker = void (*)(UObject* Context, void* Parms);
// The script VM's entry of a native function.
using FNativeFuncPtr = void (*)(UObject* Context, FFrame& Stack, void* Result);

// A function: its parameters (in declaration order, the return value last), then its locals, are
// its properties. Script functions run their Script bytecode; native functions run their native
// entry (Func), which reads its arguments with the P_GET_* macros.
class COREUOBJECT_API UFunction : public UStruct
{
	DECLARE_CLASS(UFunction, UStruct, CLASS_Native, "/Script/CoreUObject")
public:
	EFunctionFlags FunctionFlags = FUNC_None;
	uint8 NumParms = 0;
	uint16 ParmsSize = 0;
	uint16 ReturnValueOffset = MAX_uint16;
	uint16 RPCId = 0;
	uint16 RPCResponseId = 0;
	FNativeFuncPtr Func = nullptr;
	// A native function registered by hand with a parameter-block entry; ProcessEvent calls it
	// directly and calls from bytecode reach it through a generic native entry.
	FNativeParmsInvoker Invoker = nullptr;
	// The event graph that holds this event's body and where the body starts in it. When set,
	// calling the function runs the event graph from that offset; cleared, it runs its own Script.
	UFunction* EventGraphFunction = nullptr;
	int32 EventGraphCallOffset = 0;

	bool HasAnyFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) != 0; }
	bool HasAllFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) == Flags; }
	FProperty* GetReturnProperty() const;
	UClass* GetOwnerClass() const;
	UFunction* GetSuperFunction() const { return static_cast<UFunction*>(GetSuperStruct()); }
	void SetNativeFunc(FNativeFuncPtr InFunc) { Func = InFunc; }
	FNativeFuncPtr GetNativeFunc() const { return Func; }
	// Runs the native entry (or, for script functions, the VM) with Stack.
	void Invoke(UObject* Obj, FFrame& Stack, void* const Result);
	// Same parameter types, names ignored, and the same parameter flags within CPF_ParmFlags.
	bool IsSignatureCompatibleWith(const UFunction* OtherFunction) const;
	// Chooses the entry: a native function takes the one its class registered under its name
	// (keeping its current entry when none is registered); a script function runs the VM.
	void Bind();
	// Counts parameters, sizes the parameter block and finds the return value. With
	// bRelinkExistingProperties the properties are laid out anew from offset 0 in declaration
	// order (functions made at run time).
	void StaticLink(bool bRelinkExistingProperties = false) override;
};

// A dynamic delegate's signature.
class COREUOBJECT_API UDelegateFunction : public UFunction
{
	DECLARE_CLASS(UDelegateFunction, UFunction, CLASS_Native, "/Script/CoreUObject")
};

class COREUOBJECT_API UEnum : public UField
{
	DECLARE_CLASS(UEnum, UField, CLASS_Native, "/Script/CoreUObject")
public:
	enum class ECppForm
	{
		Regular,
		Namespaced,
		EnumClass
	};

	// Names ("EColor::Red" for namespaced and class enums) and values, the generated
	// "<Enum>_MAX" last.
	TArray<TPair<FName, int64>> Names;
	FString CppType;
	ECppForm CppForm = ECppForm::EnumClass;

	// Takes names without the "_MAX" entry, qualifies them by the form and appends "_MAX" with
	// the largest value + 1.
	void SetEnums(const TArray<TPair<FString, int64>>& InNames, ECppForm InCppForm, bool bAddMaxKey = true);

	int32 NumEnums() const { return Names.Num(); }
	FName GetNameByIndex(int32 Index) const;
	int64 GetValueByIndex(int32 Index) const;
	FName GetNameByValue(int64 Value) const;
	int32 GetIndexByValue(int64 Value) const;
	// Accepts the short or the qualified name.
	int32 GetIndexByName(FName InName) const;
	// Accepts the short or the qualified name, ignoring case.
	int32 GetIndexByNameString(const FString& SearchString) const;
	int64 GetValueByName(FName InName) const;
	// The short name ("Red").
	FString GetNameStringByIndex(int32 Index) const;
	FString GetNameStringByValue(int64 Value) const;
	// INDEX_NONE when unknown.
	int64 GetValueByNameString(const FString& SearchString) const;
	int64 GetMaxEnumValue() const;
	bool IsValidEnumValue(int64 Value) const { return GetIndexByValue(Value) != INDEX_NONE; }
	FString GenerateEnumPrefix() const;

	// Metadata of one value is kept in the enum's metadata under "<ShortName>.<Key>"; an index
	// out of range has none.
	using UField::GetMetaData;
	using UField::HasMetaData;
	using UField::SetMetaData;
	bool HasMetaData(const TCHAR* Key, int32 NameIndex) const;
	FString GetMetaData(const TCHAR* Key, int32 NameIndex) const;
	void SetMetaData(const TCHAR* Key, const FString& Value, int32 NameIndex);
	// The value's "DisplayName" metadata, or its short name when it has none.
	FText GetDisplayNameTextByIndex(int32 NameIndex) const;
};

struct FImplementedInterface
{
	UClass* Class = nullptr;
	int32 PointerOffset = 0;
	bool bImplementedByK2 = false;
};

class COREUOBJECT_API UClass : public UStruct
{
	DECLARE_CLASS(UClass, UStruct, CLASS_Native, "/Script/CoreUObject")
public:
	EClassFlags ClassFlags = CLASS_None;
	UClass* ClassWithin = nullptr;
	FName ClassConfigName;
	// What generated the class (a Blueprint asset); the collector keeps it alive with the class.
	UObject* ClassGeneratedBy = nullptr;
	UE::CoreUObject::Private::FClassConstructor ClassConstructor = nullptr;
	TArray<FImplementedInterface> Interfaces;
	// Size of the native C++ part: script-made classes lay out their own properties after it.
	int32 NativeSize = 0;

	UClass* GetSuperClass() const { return static_cast<UClass*>(GetSuperStruct()); }
	bool HasAnyClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) != 0; }
	bool HasAllClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) == Flags; }
	// Created on demand, named "Default__<Class>" in the class's package.
	UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;
	template <typename T>
	T* GetDefaultObject() const
	{
		return static_cast<T*>(GetDefaultObject());
	}
	UObject* ClassDefaultObject = nullptr;

	UFunction* FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper = EIncludeSuperFlag::IncludeSuper) const;
	void AddFunctionToFunctionMap(UFunction* Function, FName FuncName) { FuncMap.Add(FuncName, Function); }
	void RemoveFunctionFromFunctionMap(UFunction* Function);
	// Visits the functions of this class's own function map.
	template <typename FunctorType>
	void ForEachFunctionInMap(FunctorType&& Functor) const
	{
		for (const TPair<FName, UFunction*>& Entry : FuncMap)
		{
			Functor(Entry.Value);
		}
	}
	// Forgets super-class functions found earlier, here and in every subclass.
	void ClearFunctionMapsCaches();
	bool ImplementsInterface(const UClass* SomeInterface) const;
	// The prefix of the class's native type name: "I" for interfaces, "A" for the engine's actor class
	// "/Script/Engine.Actor" and every class below it (this module cannot name the class itself, so it
	// goes by its path), "U" otherwise. Type texts built from it are compared as text.
	FString GetPrefixCPP() const;
	// Registers the native entry of one of this class's functions by name; UFunction::Bind finds
	// it there.
	void AddNativeFunction(const TCHAR* InName, FNativeFuncPtr InPointer);
	FNativeFuncPtr FindNativeFunction(FName InName) const;
	// With bRelinkExistingProperties, a class made at run time lays out its own properties after
	// its parent's storage, and takes its native part (size and constructor) from the parent.
	void StaticLink(bool bRelinkExistingProperties = false) override;
	// The template of an object named ArchetypeName of exactly ArchetypeClass inside an instance of
	// this class, for templates a class keeps apart from its default object's subobjects (a
	// Blueprint class's construction-script templates); null for a class that keeps none.
	virtual UObject* FindArchetype(const UClass* ArchetypeClass, FName ArchetypeName) const;

	~UClass() override;

private:
	TMap<FName, UFunction*> FuncMap;
	mutable TMap<FName, UFunction*> SuperFuncMap;
	TMap<FName, FNativeFuncPtr> NativeFunctionLookupTable;
};

// Every class (in memory) derived from ClassToLookFor, directly or, when recursive, at any depth.
COREUOBJECT_API void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive = true);

// The reflected enum of a C++ enum (the header tool defines it).
template <typename EnumType>
UEnum* StaticEnum();

// The reflected struct of a C++ struct with reflection (T::StaticStruct()).
template <typename T>
UScriptStruct* TBaseStructureOf()
{
	return T::StaticStruct();
}

class COREUOBJECT_API UInterface : public UObject
{
	DECLARE_CLASS(UInterface, UObject, CLASS_Native | CLASS_Interface | CLASS_Abstract, "/Script/CoreUObject")
};
