/*
 * Checks the reflection data of native classes and of classes assembled at run time: inheritance,
 * default objects, properties, functions and enums. Look-ups start at a class and fall back to its
 * supers, so a derived class returns the same property or function object as its base. Function
 * tests go on to call what they found through ProcessEvent, with a parameter block laid out as the
 * reflected offsets say. The cache test changes a super's functions after its subclasses have
 * looked them up, so its order of steps is essential.
 */
#include "ReflectionTestTypes.h"

#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UnrealType.h"

#include "CoreTestStrings.h"
#include "TestScope.h"

#include <gtest/gtest.h>

TEST(Class, SuperChainAndDerivedClasses)
{
	UClass* Derived = UTestDerived::StaticClass();
	EXPECT_EQ(Derived->GetSuperClass(), UTestObject::StaticClass());
	EXPECT_TRUE(Derived->IsChildOf(UObject::StaticClass()));
	EXPECT_FALSE(UTestObject::StaticClass()->IsChildOf(Derived));
	EXPECT_TRUE(Derived->HasAnyClassFlags(CLASS_Native));
	EXPECT_TRUE(UTestAbstract::StaticClass()->HasAnyClassFlags(CLASS_Abstract));
	// The class that describes classes is an instance of itself, so following GetClass upwards
	// ends here.
	EXPECT_EQ(UClass::StaticClass()->GetClass(), UClass::StaticClass());
	EXPECT_EQ(Derived->GetClass(), UClass::StaticClass());

	TArray<UClass*> Direct;
	GetDerivedClasses(UTestObject::StaticClass(), Direct, false);
	EXPECT_TRUE(Direct.Contains(Derived));
	TArray<UClass*> All;
	// With true the search goes below the direct children. The class asked about is not part of
	// its own result.
	GetDerivedClasses(UObject::StaticClass(), All, true);
	EXPECT_TRUE(All.Contains(Derived));
	EXPECT_TRUE(All.Contains(UClass::StaticClass()));
	EXPECT_FALSE(All.Contains(UObject::StaticClass()));
}

TEST(Class, AbstractClassesHaveDefaultsButNoInstances)
{
	// Even an abstract class has a default object, named Default__ plus the class name and placed
	// in the class's package.
	UObject* Default = UTestAbstract::StaticClass()->GetDefaultObject();
	ASSERT_NE(Default, nullptr);
	EXPECT_EQ(Utf8(Default->GetPathName()), "/Script/CoreUObjectTests.Default__TestAbstract");
	// The refusal is a failed check, which ends the process.
	EXPECT_DEATH(NewObject<UTestAbstract>(), "");
}

TEST(Class, PropertiesComeOwnFirstThenSuperInDeclarationOrder)
{
	TArray<FString> Names;
	for (TFieldIterator<FProperty> It(UTestDerived::StaticClass()); It; ++It)
	{
		Names.Add(It->GetName());
	}
	// Guards the three indexed reads that follow.
	ASSERT_GE(Names.Num(), 3);
	EXPECT_EQ(Utf8(Names[0]), "Extra");
	EXPECT_EQ(Utf8(Names[1]), "bFlag");
	EXPECT_EQ(Utf8(Names[2]), "Int8Value");

	int32 Own = 0;
	// Without supers only Extra is left, the one property the derived class declares itself.
	for (TFieldIterator<FProperty> It(UTestDerived::StaticClass(), EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		++Own;
	}
	EXPECT_EQ(Own, 1);
	// The inherited property is the same object whichever class it is looked up through, not a
	// copy per class.
	EXPECT_EQ(UTestDerived::StaticClass()->FindPropertyByName(TEXT("IntValue")), FindFProperty<FIntProperty>(UTestObject::StaticClass(), TEXT("IntValue")));
	EXPECT_EQ(FindFProperty<FStrProperty>(UTestObject::StaticClass(), TEXT("IntValue")), nullptr) << "kind must match";

	FProperty* IntValue = UTestObject::StaticClass()->FindPropertyByName(TEXT("IntValue"));
	EXPECT_EQ(Utf8(IntValue->GetPathName()), "/Script/CoreUObjectTests.TestObject:IntValue");
	EXPECT_EQ(Utf8(IntValue->GetMetaData(TEXT("Category"))), "Numbers");
	EXPECT_EQ(IntValue->GetOwnerClass(), UTestObject::StaticClass());
	// The reflected offset has to equal the C++ one, because property access reads and writes at
	// that offset in the native object.
	EXPECT_EQ(IntValue->GetOffset_ForInternal(), STRUCT_OFFSET(UTestObject, IntValue));
	EXPECT_EQ(Utf8(IntValue->GetClass()->GetName()), "IntProperty");
	// A fixed-size array is one property with a dimension, not three properties.
	EXPECT_EQ(UTestObject::StaticClass()->FindPropertyByName(TEXT("StaticArray"))->ArrayDim, 3);
	EXPECT_EQ(UTestObject::StaticClass()->GetPropertiesSize(), static_cast<int32>(sizeof(UTestObject)));
}

TEST(Class, FunctionsAreFoundWithSupersAndCalledByName)
{
	UFunction* Add = UTestDerived::StaticClass()->FindFunctionByName(TEXT("AddNumbers"));
	ASSERT_NE(Add, nullptr);
	EXPECT_EQ(UTestDerived::StaticClass()->FindFunctionByName(TEXT("AddNumbers"), EIncludeSuperFlag::ExcludeSuper), nullptr);
	EXPECT_EQ(Add->NumParms, 3);
	// Three int32 values: A at 0, B at 4 and the return value at 8, 12 bytes in total.
	EXPECT_EQ(Add->ParmsSize, 12);
	EXPECT_EQ(Add->ReturnValueOffset, 8);
	EXPECT_EQ(Utf8(Add->GetReturnProperty()->GetName()), "ReturnValue");
	EXPECT_EQ(Add->GetOwnerClass(), UTestObject::StaticClass());
	EXPECT_TRUE(Add->HasAllFunctionFlags(EFunctionFlags(FUNC_Native | FUNC_BlueprintCallable)));
	EXPECT_FALSE(Add->IsSignatureCompatibleWith(UTestObject::StaticClass()->FindFunctionByName(TEXT("Receive"))));
	EXPECT_TRUE(Add->IsSignatureCompatibleWith(Add));

	UTestDerived* Object = NewObject<UTestDerived>();
	Object->IntValue = 100;
	// Mirrors the function's parameter layout field by field. ProcessEvent takes the arguments
	// from this block and writes the result back into it.
	struct
	{
		int32 A = 2;
		int32 B = 3;
		int32 ReturnValue = 0;
	} Parms;
	Object->ProcessEvent(Add, &Parms);
	// 100 from the object plus 2 and 3, which also shows that the call ran on this instance.
	EXPECT_EQ(Parms.ReturnValue, 105);
}

// A subclass that found an inherited function finds its replacement once the caches below the
// super are cleared; the cache of a class collected in between is neither read nor kept.
TEST(Class, ClearedCachesFindReplacedSuperFunctions)
{
	// The classes are made in a package of a fixed name: it goes whole at the end, so the test can
	// run again in the same process.
	FTestScope Scope(ETestScope::Packages, TEXT("/ClassTest/"));
	UPackage* Package = CreatePackage(TEXT("/ClassTest/Caches"));
	UClass* Base = FScriptAssembler::CreateClass(Package, TEXT("CacheBase_C"), UTestObject::StaticClass());
	FScriptAssembler::LinkClass(Base);
	UClass* Derived = FScriptAssembler::CreateClass(Package, TEXT("CacheDerived_C"), Base);
	FScriptAssembler::LinkClass(Derived);
	UClass* Unrelated = FScriptAssembler::CreateClass(Package, TEXT("CacheUnrelated_C"), UTestObject::StaticClass());
	FScriptAssembler::LinkClass(Unrelated);
	for (UClass* Class : {Base, Derived, Unrelated})
	{
		// These three must outlive the explicit collection below. Gone is left unrooted so that it
		// does not.
		Class->AddToRoot();
	}
	UFunction* First = FScriptAssembler::CreateFunction(Base, TEXT("Step"));
	FScriptAssembler::LinkFunction(First);
	// A short-lived subclass that caches the same look-up, collected before the caches are cleared.
	UClass* Gone = FScriptAssembler::CreateClass(Package, TEXT("CacheGone_C"), Base);
	FScriptAssembler::LinkClass(Gone);
	EXPECT_EQ(Gone->FindFunctionByName(TEXT("Step")), First);
	// These look-ups fill the caches before anything changes. Without them the test would not
	// exercise a stale entry.
	EXPECT_EQ(Derived->FindFunctionByName(TEXT("Step")), First);
	EXPECT_EQ(Unrelated->FindFunctionByName(TEXT("AddNumbers")), UTestObject::StaticClass()->FindFunctionByName(TEXT("AddNumbers")));
	CollectGarbage();

	Base->RemoveFunctionFromFunctionMap(First);
	UFunction* Second = FScriptAssembler::CreateFunction(Base, TEXT("Step2"));
	// Second is registered under the name "Step" although its own name is Step2, so the map key
	// alone decides what the look-up finds.
	Base->AddFunctionToFunctionMap(Second, TEXT("Step"));
	// The two calls above changed only Base's map, while Derived has already looked up First, so
	// the caches below Base have to be dropped.
	Base->ClearFunctionMapsCaches();
	EXPECT_EQ(Derived->FindFunctionByName(TEXT("Step")), Second);
	EXPECT_EQ(Base->FindFunctionByName(TEXT("Step")), Second);
	EXPECT_EQ(Unrelated->FindFunctionByName(TEXT("Step")), nullptr);

	// Functions appended later keep declaration order after the ones made before.
	TArray<FName> Order;
	// The Children chain is separate from the function map: First is still linked here after its
	// removal from the map.
	for (UField* Field = Base->Children; Field; Field = Field->Next)
	{
		Order.Add(Field->GetFName());
	}
	EXPECT_EQ(Order, (TArray<FName>{TEXT("Step"), TEXT("Step2")}));
	for (UClass* Class : {Base, Derived, Unrelated})
	{
		Class->RemoveFromRoot();
	}
}

TEST(Class, EnumsListNamesValuesAndMax)
{
	UEnum* Enum = StaticEnum<ETestColor>();
	// Three declared values plus the MAX entry that follows them.
	ASSERT_EQ(Enum->NumEnums(), 4);
	EXPECT_EQ(Utf8(Enum->GetNameByIndex(0).ToString()), "ETestColor::Red");
	EXPECT_EQ(Utf8(Enum->GetNameStringByIndex(2)), "Blue");
	// Index and value differ: Blue is at index 2 with value 5, and MAX is one above the highest
	// value, 6.
	EXPECT_EQ(Enum->GetValueByIndex(2), 5);
	EXPECT_EQ(Utf8(Enum->GetNameByIndex(3).ToString()), "ETestColor::ETestColor_MAX");
	EXPECT_EQ(Enum->GetValueByIndex(3), 6);
	// The look-up ignores case and accepts the name without its enum prefix.
	EXPECT_EQ(Enum->GetValueByNameString(TEXT("green")), 1);
	EXPECT_EQ(Enum->GetValueByNameString(TEXT("Purple")), INDEX_NONE);
	EXPECT_EQ(Utf8(Enum->GetNameStringByValue(5)), "Blue");
	// The entries of this enum carry no "Type::" prefix, unlike those of ETestColor.
	EXPECT_EQ(Utf8(StaticEnum<ETestLegacy>()->GetNameByIndex(2).ToString()), "ETestLegacy_MAX");
}
