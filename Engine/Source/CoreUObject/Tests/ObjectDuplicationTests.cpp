/*
 * Checks what duplicating a UObject does to everything attached to it: inner objects, references,
 * flags, class and, for functions, parameters and bytecode. The tests build a small object graph
 * in named or transient packages, copy it with DuplicateObject, StaticDuplicateObject or
 * StaticDuplicateObjectResolving, and compare the copy with its source. The resolving form also
 * takes a callback that may replace references leading out of the copied graph. The first test
 * covers default sub-objects and archetypes on plain NewObject, which the copying tests build on.
 * The last one runs the copied functions as well as comparing their layout.
 */
#include "NewPackagesTest.h"
#include "ReflectionTestTypes.h"
#include "Reflected/ReflectedTypes.h"

#include "Templates/Casts.h"
#include "UObject/ObjectDuplicationResolving.h"
#include "UObject/ScriptAssembler.h"

#include <gtest/gtest.h>

namespace
{
	// Adds nothing to its base; it gives these tests a suite name of their own.
	class ObjectDuplication : public FNewPackagesTest
	{
	};
}

TEST_F(ObjectDuplication, NewObjectsGetTheirOwnDefaultSubobjects)
{
	UReflectedHolder* Holder = NewObject<UReflectedHolder>(CreatePackage(TEXT("/Game/Subobjects")), TEXT("Holder"));
	const UReflectedHolder* Defaults = GetDefault<UReflectedHolder>();
	ASSERT_NE(Holder->Part, nullptr);
	// A holder that merely took over the pointer held by its class default object would share one
	// part with the defaults, and an edit to it would change the template.
	EXPECT_NE(Holder->Part, Defaults->Part);
	EXPECT_EQ(Holder->Part->GetOuter(), Holder);
	EXPECT_EQ(Holder->GetDefaultSubobjectByName(TEXT("Part")), Holder->Part);
	EXPECT_TRUE(Holder->Part->HasAnyFlags(RF_DefaultSubObject));
	EXPECT_TRUE(Defaults->Part->HasAnyFlags(RF_ArchetypeObject));

	// A default sub-object's template is the one its class default object made; an inner object
	// its outer's template lacks, and an object directly in a package, have the class default.
	EXPECT_EQ(Holder->Part->GetArchetype(), Defaults->Part);
	EXPECT_EQ(Defaults->Part->GetArchetype(), GetDefault<UReflectedThing>());
	EXPECT_EQ(Holder->GetArchetype(), Defaults);
	UReflectedThing* Added = NewObject<UReflectedThing>(Holder, TEXT("Added"));
	EXPECT_EQ(Added->GetArchetype(), GetDefault<UReflectedThing>());
}

TEST_F(ObjectDuplication, CopiesInnerObjectsAndRedirectsReferencesToThem)
{
	UPackage* Source = CreatePackage(TEXT("/Game/DupSource"));
	// These three flags are what the mask cases below filter; RF_Transient is deliberately absent
	// from the source.
	UReflectedHolder* Holder = NewObject<UReflectedHolder>(Source, TEXT("Holder"), EObjectFlags(RF_Public | RF_Standalone | RF_Transactional));
	Holder->Part->Health = 7;
	UReflectedThing* Loose = NewObject<UReflectedThing>(Holder, TEXT("Loose"));
	UReflectedThing* Outside = NewObject<UReflectedThing>(Source, TEXT("Outside"));
	// One reference leads inside the copied graph (Loose has Holder as outer) and one outside it
	// (Outside sits beside Holder in the package), so the copy must treat the two entries
	// differently.
	Holder->Others = {Loose, Outside};

	UPackage* Dest = CreatePackage(TEXT("/Game/DupDest"));
	UReflectedHolder* Copy = DuplicateObject(Holder, Dest, TEXT("Copy"));
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Copy->GetOuter(), Dest);
	ASSERT_NE(Copy->Part, Holder->Part);
	EXPECT_EQ(Copy->Part->GetOuter(), Copy);
	EXPECT_EQ(Copy->Part->Health, 7);
	ASSERT_EQ(Copy->Others.Num(), 2);
	EXPECT_EQ(Copy->Others[0]->GetOuter(), Copy) << "references to copied inner objects point to the copies";
	EXPECT_EQ(Copy->Others[1], Outside) << "references to outside objects stay";
	EXPECT_TRUE(Copy->HasAllFlags(EObjectFlags(RF_Public | RF_Standalone | RF_Transactional)));

	struct FCase
	{
		const char* Name;
		EObjectFlags Mask;
		EObjectFlags Expected;
	};
	// The mask lets source flags through but adds none. RF_Transient alone gives nothing, because
	// Holder lacks it; masking out public and standalone leaves only RF_Transactional of Holder's
	// three.
	const FCase Cases[] = {
		{"transient only", RF_Transient, RF_NoFlags},
		{"all but public and standalone", EObjectFlags(RF_AllFlags & ~(RF_Public | RF_Standalone)), RF_Transactional},
	};
	for (const FCase& Case : Cases)
	{
		// NAME_None has a free name generated, so the repeated duplicates in Dest collide neither
		// with "Copy" nor with each other.
		UObject* Masked = StaticDuplicateObject(Holder, Dest, NAME_None, Case.Mask);
		EXPECT_EQ(Masked->GetFlags() & (RF_Public | RF_Standalone | RF_Transactional | RF_Transient), Case.Expected) << Case.Name;
		// A callback that returns its argument keeps every outside reference, so this call differs
		// from the plain one only in its route, and the mask must act the same.
		UObject* Resolved = StaticDuplicateObjectResolving(Holder, Dest, NAME_None, [](UObject* Object) { return Object; }, nullptr, Case.Mask);
		EXPECT_EQ(Resolved->GetFlags() & (RF_Public | RF_Standalone | RF_Transactional | RF_Transient), Case.Expected) << Case.Name << ", resolving";
	}
}

TEST_F(ObjectDuplication, ResolvingReplacesOutsideReferencesOnceEachAndKeepsCopiesAndDestinationObjects)
{
	UPackage* Source = CreatePackage(TEXT("/Game/ResolveSource"));
	UPackage* Dest = CreatePackage(TEXT("/Game/ResolveDest"));
	UReflectedHolder* Holder = NewObject<UReflectedHolder>(Source, TEXT("Holder"));
	UReflectedThing* Loose = NewObject<UReflectedThing>(Holder, TEXT("Loose"));
	UReflectedThing* Swapped = NewObject<UReflectedThing>(Source, TEXT("Swapped"));
	UReflectedThing* Kept = NewObject<UReflectedThing>(Source, TEXT("Kept"));
	UReflectedThing* InDest = NewObject<UReflectedThing>(Dest, TEXT("InDest"));
	UReflectedThing* Replacement = NewObject<UReflectedThing>(CreatePackage(TEXT("/Game/ResolveOther")), TEXT("Replacement"));
	// Covers each kind of target: an inner object, one to replace, one to keep, one already in the
	// destination package, and a repeat that shows whether answers are asked for per reference or
	// per object.
	Holder->Others = {Loose, Swapped, Kept, InDest, Swapped};

	TArray<UObject*> Asked;
	TArray<UObject*> Copies;
	// Whatever the callback returns is stored in the copy's reference, so returning the argument
	// unchanged means "keep it".
	UObject* Copy = StaticDuplicateObjectResolving(Holder, Dest, TEXT("Copy"), [&Asked, Swapped, Replacement](UObject* Outside) -> UObject*
	{
		Asked.Add(Outside);
		return Outside == Swapped ? Replacement : Outside;
	}, &Copies);
	UReflectedHolder* Copied = Cast<UReflectedHolder>(Copy);
	ASSERT_NE(Copied, nullptr);
	ASSERT_EQ(Copied->Others.Num(), 5);
	EXPECT_EQ(Copied->Others[0]->GetOuter(), Copied) << "a copied object's reference goes to its copy, unasked";
	EXPECT_EQ(Copied->Others[1], Replacement);
	EXPECT_EQ(Copied->Others[2], Kept);
	EXPECT_EQ(Copied->Others[3], InDest) << "objects of the destination package are not asked about";
	EXPECT_EQ(Copied->Others[4], Replacement);
	EXPECT_EQ(Copied->Part->GetOuter(), Copied);
	// The three calls come from entries 1, 2 and 4 of Others. The exact count also shows that
	// nothing else the holder refers to, such as its class, reaches the callback.
	EXPECT_EQ(Asked.Num(), 3) << "each outside reference is asked: Swapped twice and Kept once";
	EXPECT_EQ(Asked.FilterByPredicate([Swapped](UObject* Object) { return Object == Swapped; }).Num(), 2);
	EXPECT_FALSE(Asked.Contains(Loose));
	EXPECT_FALSE(Asked.Contains(InDest));
	ASSERT_EQ(Copies.Num(), 3) << "the holder, its default part and the loose inner object";
	// Only the root copy's place is fixed, at the front; the inner copies are checked without
	// regard to order.
	EXPECT_EQ(Copies[0], Copy);
	EXPECT_TRUE(Copies.Contains(Copied->Part));
	EXPECT_TRUE(Copies.Contains(Copied->Others[0]));
	EXPECT_EQ(Holder->Others[1], Swapped) << "the source keeps its references";
}

TEST_F(ObjectDuplication, ChangesClassAndKeepsSharedProperties)
{
	UTestObject* Source = NewObject<UTestObject>();
	Source->IntValue = 5;
	Source->StringValue = TEXT("kept");
	// The target class derives from the source's class, so IntValue and StringValue exist in both
	// and are carried over. Extra exists only in UTestDerived and keeps the value its defaults
	// give it.
	UObject* Copy = StaticDuplicateObject(Source, GetTransientPackage(), NAME_None, RF_AllFlags, UTestDerived::StaticClass());
	UTestDerived* Derived = Cast<UTestDerived>(Copy);
	ASSERT_NE(Derived, nullptr);
	EXPECT_EQ(Derived->IntValue, 5);
	EXPECT_TRUE(Derived->StringValue.Equals(TEXT("kept")));
	EXPECT_TRUE(Derived->Extra.Equals(TEXT("Default")));
}

TEST_F(ObjectDuplication, FunctionsCopyTheirParametersBytecodeAndNativeEntry)
{
	// Deriving from UTestObject lets an instance of this class run both Sum and the inherited
	// native AddNumbers.
	UClass* Class = FScriptAssembler::CreateClass(CreatePackage(TEXT("/Game/DupFunctions")), TEXT("Adder_C"), UTestObject::StaticClass());
	UFunction* AddNumbers = UTestObject::StaticClass()->FindFunctionByName(TEXT("AddNumbers"));
	// Sum(A, B) -> int: Numbers = [A]; Tmp = AddNumbers(A, B); return Tmp.
	UFunction* Sum = FScriptAssembler::CreateFunction(Class, TEXT("Sum"));
	FProperty* A = FScriptAssembler::AddProperty<int32>(Sum, TEXT("A"), CPF_Parm);
	FProperty* B = FScriptAssembler::AddProperty<int32>(Sum, TEXT("B"), CPF_Parm);
	FScriptAssembler::AddProperty<int32>(Sum, TEXT("ReturnValue"), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
	FProperty* Tmp = FScriptAssembler::AddProperty<int32>(Sum, TEXT("Tmp"));
	FArrayProperty* Numbers = CastField<FArrayProperty>(FScriptAssembler::AddProperty<TArray<int32>>(Sum, TEXT("Numbers")));
	// Linking waits until all parameters and locals are added, since the offsets and sizes
	// compared below cover all of them.
	FScriptAssembler::LinkFunction(Sum);
	FScriptAssembler Asm(Sum);
	// Numbers has no effect on the result. It puts a local that owns memory in the frame, and a
	// property with an inner property in the function being copied.
	Asm.Let(Numbers).Local(Numbers).ArrayConst(Numbers->Inner, 1).Local(A).EndArrayConst();
	Asm.Let(Tmp).Local(Tmp).CallFinal(AddNumbers).Local(A).Local(B).EndParms();
	Asm.Return().Local(Tmp).EndOfScript();
	Asm.Finish();

	struct FCase
	{
		const char* Name;
		UFunction* Source;
	};
	const FCase Cases[] = {{"script function", Sum}, {"native function", AddNumbers}};
	for (const FCase& Case : Cases)
	{
		UFunction* Copy = Cast<UFunction>(StaticDuplicateObject(Case.Source, Class, FName(*(Case.Source->GetName() + TEXT("_Copy")))));
		ASSERT_NE(Copy, nullptr) << Case.Name;
		EXPECT_EQ(Copy->FunctionFlags, Case.Source->FunctionFlags) << Case.Name;
		EXPECT_EQ(Copy->NumParms, Case.Source->NumParms) << Case.Name;
		EXPECT_EQ(Copy->ParmsSize, Case.Source->ParmsSize) << Case.Name;
		EXPECT_EQ(Copy->ReturnValueOffset, Case.Source->ReturnValueOffset) << Case.Name;
		EXPECT_EQ(Copy->GetPropertiesSize(), Case.Source->GetPropertiesSize()) << Case.Name;
		EXPECT_EQ(Copy->GetNativeFunc(), Case.Source->GetNativeFunc()) << Case.Name;
		// Walks the source's properties in step with the copy's: the assertion inside the loop
		// catches a copy with too many, the check after it a copy with too few.
		TFieldIterator<FProperty> Original(Case.Source, EFieldIteratorFlags::ExcludeSuper);
		for (TFieldIterator<FProperty> It(Copy, EFieldIteratorFlags::ExcludeSuper); It; ++It, ++Original)
		{
			ASSERT_TRUE(Original) << Case.Name;
			EXPECT_NE(*It, *Original) << Case.Name;
			EXPECT_EQ(It->GetFName(), Original->GetFName()) << Case.Name;
			EXPECT_EQ(It->GetOwnerStruct(), Copy) << Case.Name;
			EXPECT_TRUE(It->SameType(*Original)) << Case.Name;
			EXPECT_EQ(It->GetOffset_ForInternal(), Original->GetOffset_ForInternal()) << Case.Name;
			EXPECT_EQ(It->PropertyFlags, Original->PropertyFlags) << Case.Name;
		}
		EXPECT_FALSE(Original) << Case.Name;
		// Only the length is compared here; that the copied bytecode works is shown by the call
		// below.
		EXPECT_EQ(Copy->Script.Num(), Case.Source->Script.Num()) << Case.Name;

		UTestObject* Object = NewObject<UTestObject>(GetTransientPackage(), Class);
		Object->IntValue = 100;
		// ProcessEvent reads and writes this memory by property offset, so the members must keep
		// the order and types of the function's parameters, with the return value last.
		struct
		{
			int32 A = 2;
			int32 B = 3;
			int32 ReturnValue = 0;
		} Parms;
		Object->ProcessEvent(Copy, &Parms);
		// IntValue 100 plus A 2 plus B 3 gives 105, both directly through the native copy and
		// through Sum, which passes its arguments on to AddNumbers.
		EXPECT_EQ(Parms.ReturnValue, 105) << Case.Name << ": the copy runs like the original, with its own locals";
	}
}
