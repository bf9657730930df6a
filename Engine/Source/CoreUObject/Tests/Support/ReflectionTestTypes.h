/*
 * Declares the enums, struct and classes that the reflection tests work on. UTestObject holds the
 * wide range of member kinds and two functions that meet in IntValue: Receive overwrites it and
 * AddNumbers adds it to its sum. The derived classes vary one thing each, such as an extra string
 * or the editor-only answer. Adding a member here does not reflect it; it also needs a line in the
 * registration callback.
 */
#pragma once

#include "CoreMinimal.h"
#include "Templates/SubclassOf.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/FieldPath.h"
#include "UObject/UObjectGlobals.h"

// Types registered by hand through the reflection builder, one member per property kind.

enum class ETestColor : uint8
{
	Red,
	Green,
	// The gap after Green makes an entry's position (2) differ from its value (5).
	Blue = 5,
};

enum ETestLegacy
{
	Legacy_A,
	Legacy_B,
};

struct FTestInner
{
	DECLARE_REFLECTED_STRUCT(FTestInner)
	int32 Count = 0;
	FString Label;
	// Labels are compared with case, unlike plain FString equality, so "a" and "A" make different
	// structs. Equal structs still hash equally, since the hash uses the same two fields.
	bool operator==(const FTestInner& Other) const { return Count == Other.Count && Label.Equals(Other.Label, ESearchCase::CaseSensitive); }
	friend uint32 GetTypeHash(const FTestInner& Inner) { return HashCombine(GetTypeHash(Inner.Count), GetTypeHash(Inner.Label)); }
};

class UTestObject : public UObject
{
	DECLARE_CLASS(UTestObject, UObject, CLASS_Native, "/Script/CoreUObjectTests")
public:
	bool bFlag = false;
	int8 Int8Value = 0;
	int16 Int16Value = 0;
	int32 IntValue = 0;
	int64 Int64Value = 0;
	uint8 ByteValue = 0;
	uint16 UInt16Value = 0;
	uint32 UInt32Value = 0;
	uint64 UInt64Value = 0;
	float FloatValue = 0.0f;
	double DoubleValue = 0.0;
	TEnumAsByte<ETestLegacy> LegacyEnum;
	ETestColor Color = ETestColor::Red;
	FName NameValue;
	FString StringValue;
	FText TextValue;
	FTestInner Inner;
	TObjectPtr<UObject> ObjectRef = nullptr;
	TSubclassOf<UObject> ClassRef;
	// The weak, lazy and soft kinds refer to an object without keeping it alive, unlike ObjectRef.
	TWeakObjectPtr<UObject> WeakRef;
	TLazyObjectPtr<UObject> LazyRef;
	TSoftObjectPtr<UObject> SoftRef;
	TSoftClassPtr<UObject> SoftClassRef;
	TArray<int32> IntArray;
	TArray<FTestInner> StructArray;
	TSet<FString> StringSet;
	TMap<FName, int32> NameToInt;
	TMap<FString, TObjectPtr<UObject>> NamedObjects;
	int32 StaticArray[3] = {0, 0, 0};
	TFieldPath<FProperty> FieldRef;
	FMulticastScriptDelegate OnChanged;
	FScriptDelegate OnSingle;

	// Native function reachable by name.
	int32 AddNumbers(int32 A, int32 B) { return A + B + IntValue; }
	// Leaves a trace a test can read: after Receive(10), AddNumbers(1, 2) returns 13.
	void Receive(int32 Value) { IntValue = Value; }
};

class UTestDerived : public UTestObject
{
	DECLARE_CLASS(UTestDerived, UTestObject, CLASS_Native, "/Script/CoreUObjectTests")
public:
	// A non-empty default, so an untouched value can be told from a cleared one.
	FString Extra = TEXT("Default");
};

// Data that only the editor uses: references from it are editor-only dependencies.
class UTestEditorOnly : public UTestObject
{
	DECLARE_CLASS(UTestEditorOnly, UTestObject, CLASS_Native, "/Script/CoreUObjectTests")
public:
	bool IsEditorOnly() const override { return true; }
};

class UTestAbstract : public UObject
{
	DECLARE_CLASS(UTestAbstract, UObject, CLASS_Native | CLASS_Abstract, "/Script/CoreUObjectTests")
};

// Counts its destructions; keeps whatever is put in Held alive.
class FTestReferencer : public FGCObject
{
public:
	// Objects stay reachable for as long as they are in the array and this referencer exists.
	void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObjects(Held); }
	FString GetReferencerName() const override { return TEXT("FTestReferencer"); }
	TArray<UObject*> Held;
};
