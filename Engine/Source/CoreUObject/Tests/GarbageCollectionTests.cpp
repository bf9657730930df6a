/*
 * Checks which objects a collection keeps, which it destroys and what becomes of references to the
 * destroyed ones. Most tests build a small graph in a package of their own, root a few objects,
 * call CollectGarbage, and read the result through weak pointers or look-ups by name, since a raw
 * pointer to a collected object must not be followed. They then drop the roots and collect again,
 * to show that the same references were what kept the objects. Because the tests share one object
 * system, the roots they add have to be removed at the end.
 */
#include "ReflectionTestTypes.h"

#include "UObject/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <cstdlib>

// An object that holds a referencer of its own, as objects with strong pointers do.
class UReferencerHolder : public UObject
{
	DECLARE_CLASS(UReferencerHolder, UObject, CLASS_Native, "/Script/CoreUObjectTests")
public:
	TStrongObjectPtr<UObject> Held;
};
IMPLEMENT_CLASS(UReferencerHolder, nullptr)

// The objects left at process end are destroyed after other statics; their referencers must
// still unregister safely.
TEST(GarbageCollectionDeathTest, ObjectsHoldingReferencersEndTheProcessCleanly)
{
	// The child process runs the test binary afresh instead of continuing from a fork of this one.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The body runs in the child. std::exit runs the destructors of static objects, which is the
	// phase under test, and a crash there would change the exit code from 0.
	EXPECT_EXIT(
		{
			UReferencerHolder* Holder = NewObject<UReferencerHolder>(GetTransientPackage(), TEXT("HolderAtExit"));
			Holder->AddToRoot();
			Holder->Held.Reset(NewObject<UTestObject>(GetTransientPackage(), TEXT("HeldAtExit")));
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(GarbageCollection, UnreferencedObjectsDieAndWeakPointersGoStale)
{
	UPackage* Package = CreatePackage(TEXT("/Game/GcTest"));
	// Rooting a package keeps the package, not what is inside it: Orphan below is in the same
	// package and still dies.
	Package->AddToRoot();
	UTestObject* Holder = NewObject<UTestObject>(Package, TEXT("Holder"));
	Holder->AddToRoot();
	UTestObject* Referenced = NewObject<UTestObject>(Package, TEXT("Referenced"));
	UTestObject* InArray = NewObject<UTestObject>(Package, TEXT("InArray"));
	UTestObject* Orphan = NewObject<UTestObject>(Package, TEXT("Orphan"));
	// RF_Standalone is all that keeps this object; nothing refers to it.
	UTestObject* Kept = NewObject<UTestObject>(Package, TEXT("Kept"), RF_Standalone);
	UTestObject* HeldOutside = NewObject<UTestObject>(Package, TEXT("HeldOutside"));
	UTestObject* Strong = NewObject<UTestObject>(Package, TEXT("Strong"));
	UTestObject* Garbage = NewObject<UTestObject>(Package, TEXT("Garbage"));
	Holder->ObjectRef = Referenced;
	Holder->NamedObjects.Add(TEXT("in map"), InArray);
	Holder->StructArray.AddDefaulted();
	Holder->WeakRef = Orphan;
	Holder->SoftRef = Garbage;
	// A strong reference from a surviving object to one marked as garbage. It does not save the
	// target and is set to null by the collection.
	Referenced->ObjectRef = Garbage;
	Garbage->MarkAsGarbage();
	// Reports the objects in its Held array to the collector, so an object can be kept from
	// outside the object graph.
	FTestReferencer Referencer;
	Referencer.Held.Add(HeldOutside);
	TStrongObjectPtr<UTestObject> StrongPtr(Strong);

	// Taken before the collection, because afterwards Orphan and Garbage are dangling raw pointers
	// that may not be used.
	TWeakObjectPtr<UTestObject> WeakOrphan(Orphan);
	TWeakObjectPtr<UTestObject> WeakGarbage(Garbage);
	TWeakObjectPtr<UTestObject> WeakReferenced(Referenced);
	const int32 Before = GetNumGarbageCollections();
	int32 PreCount = 0;
	FDelegateHandle Handle = FCoreUObjectDelegates::GetPreGarbageCollectDelegate().AddLambda([&PreCount]() { ++PreCount; });
	CollectGarbage();
	// The lambda refers to a local counter, so it is removed before the later collections run.
	FCoreUObjectDelegates::GetPreGarbageCollectDelegate().Remove(Handle);

	EXPECT_EQ(GetNumGarbageCollections(), Before + 1);
	EXPECT_EQ(PreCount, 1);
	EXPECT_TRUE(WeakOrphan.IsStale());
	EXPECT_EQ(WeakOrphan.Get(), nullptr);
	EXPECT_EQ(Holder->WeakRef.Get(), nullptr);
	EXPECT_TRUE(WeakGarbage.IsStale());
	// Referenced survives through Holder, which is rooted.
	EXPECT_EQ(WeakReferenced.Get(), Referenced);
	EXPECT_EQ(Referenced->ObjectRef, nullptr) << "references to garbage are cleared";
	// Found by name, which shows that the object is still registered under the package. This one
	// is held only through a map value.
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("InArray")), InArray);
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("Kept")), Kept);
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("HeldOutside")), HeldOutside);
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("Strong")), Strong);
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("Orphan")), nullptr);

	// Releasing the outside holders lets the next collection take them.
	TWeakObjectPtr<UTestObject> WeakHeld(HeldOutside);
	TWeakObjectPtr<UTestObject> WeakStrong(Strong);
	Referencer.Held.Empty();
	StrongPtr.Reset();
	// With the flag gone nothing holds Kept, so it goes in the same collection as the two released
	// objects.
	Kept->ClearFlags(RF_Standalone);
	CollectGarbage();
	EXPECT_TRUE(WeakHeld.IsStale());
	EXPECT_TRUE(WeakStrong.IsStale());
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("Kept")), nullptr);
	// Holder is still rooted, so its map entry goes on keeping this object.
	EXPECT_EQ(Holder->NamedObjects.FindRef(TEXT("in map")), InArray);

	// Holder was the last thing keeping Referenced, so dropping both roots empties the package and
	// lets it go as well.
	Holder->RemoveFromRoot();
	Package->RemoveFromRoot();
	CollectGarbage();
	EXPECT_TRUE(WeakReferenced.IsStale());
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/GcTest")), nullptr);
}

// While the collector destroys what it found unreachable, each dying object looks at its
// siblings: look-ups by name and by outer already leave the dying ones out.
class UDyingWatcher : public UObject
{
	DECLARE_CLASS(UDyingWatcher, UObject, CLASS_Native, "/Script/CoreUObjectTests")
public:
	// Runs in the middle of a collection, when the dying objects are already marked unreachable
	// but not yet gone. It records what it sees in statics and leaves the checks to the test.
	void BeginDestroy() override
	{
		Super::BeginDestroy();
		bSawSelfUnreachable = IsUnreachable();
		// Tries both routes to the sibling: by outer and name, and by full path.
		bFoundDyingSibling = FindObjectFast<UObject>(GetOuter(), TEXT("DyingOther")) != nullptr
			|| StaticFindObject(nullptr, nullptr, TEXT("/Game/GcDyingTest.DyingOther")) != nullptr;
		TArray<UObject*> Children;
		GetObjectsWithOuter(GetOuter(), Children, false);
		ChildrenSeen = Children.Num();
		// The result is dereferenced without a check, so an object named Survivor has to exist
		// under the same outer.
		bSawSurvivorReachable = !FindObjectFast<UObject>(GetOuter(), TEXT("Survivor"))->IsUnreachable();
	}
	// Static, because the watcher itself is gone when the test reads them. Each starts at the
	// opposite of the expected result, or at -1 for the count, so a BeginDestroy that never ran
	// fails the test.
	static inline bool bSawSelfUnreachable = false;
	static inline bool bFoundDyingSibling = true;
	static inline bool bSawSurvivorReachable = false;
	static inline int32 ChildrenSeen = -1;
};
IMPLEMENT_CLASS(UDyingWatcher, nullptr)

TEST(GarbageCollection, DyingObjectsAreLeftOutOfLookUpsOnlyWhileTheyDie)
{
	UPackage* Package = CreatePackage(TEXT("/Game/GcDyingTest"));
	Package->AddToRoot();
	UTestObject* Survivor = NewObject<UTestObject>(Package, TEXT("Survivor"), RF_Standalone);
	// Neither this object nor the next is referenced or flagged, so both die in the same
	// collection.
	NewObject<UDyingWatcher>(Package, TEXT("Watcher"));
	NewObject<UTestObject>(Package, TEXT("DyingOther"));
	CollectGarbage();
	EXPECT_TRUE(UDyingWatcher::bSawSelfUnreachable);
	EXPECT_FALSE(UDyingWatcher::bFoundDyingSibling);
	EXPECT_TRUE(UDyingWatcher::bSawSurvivorReachable);
	EXPECT_EQ(UDyingWatcher::ChildrenSeen, 1) << "only the survivor is listed under the outer";

	// After the sweep an object made under a dying one's name is found and reachable.
	UTestObject* Again = NewObject<UTestObject>(Package, TEXT("DyingOther"));
	// The name is free again once the old object is gone, and both kinds of look-up must return
	// the new one.
	EXPECT_EQ(FindObjectFast<UTestObject>(Package, TEXT("DyingOther")), Again);
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/GcDyingTest.DyingOther")), Again);
	EXPECT_FALSE(Again->IsUnreachable());
	TArray<UObject*> Children;
	GetObjectsWithOuter(Package, Children, false);
	// Survivor and Again.
	EXPECT_EQ(Children.Num(), 2);
	Survivor->ClearFlags(RF_Standalone);
	Package->RemoveFromRoot();
	CollectGarbage();
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/GcDyingTest")), nullptr);
}

TEST(GarbageCollection, TypesKeepTheirFunctionsAndWhatTheirBytecodeReferences)
{
	UPackage* Package = CreatePackage(TEXT("/Game/GcScript"));
	UClass* Class = FScriptAssembler::CreateClass(Package, TEXT("Scripted_C"), UTestObject::StaticClass());
	Class->AddToRoot();
	UTestObject* Target = NewObject<UTestObject>(Package, TEXT("Target"));
	UTestObject* Doomed = NewObject<UTestObject>(Package, TEXT("Doomed"));
	// Builds a function whose bytecode returns the given object as a constant. That constant is
	// its only reference to the object: no property stores it.
	auto MakePicker = [Class](const TCHAR* Name, UObject* Picked)
	{
		UFunction* Function = FScriptAssembler::CreateFunction(Class, Name);
		FScriptAssembler::AddProperty<UObject*>(Function, TEXT("ReturnValue"), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
		FScriptAssembler::LinkFunction(Function);
		FScriptAssembler A(Function);
		A.Return().ObjectConst(Picked).EndOfScript();
		A.Finish();
		return Function;
	};
	UFunction* PickTarget = MakePicker(TEXT("PickTarget"), Target);
	UFunction* PickDoomed = MakePicker(TEXT("PickDoomed"), Doomed);
	// Marked after the bytecode was built, so the bytecode still names Doomed when the collector
	// reaches it.
	Doomed->MarkAsGarbage();
	TWeakObjectPtr<UFunction> WeakFunction(PickTarget);
	TWeakObjectPtr<UTestObject> WeakTarget(Target);
	TWeakObjectPtr<UTestObject> WeakDoomed(Doomed);

	CollectGarbage();
	EXPECT_TRUE(WeakFunction.IsValid()) << "a class keeps its functions";
	EXPECT_TRUE(WeakTarget.IsValid()) << "bytecode keeps what it references";
	EXPECT_TRUE(WeakDoomed.IsStale());
	UObject* Instance = NewObject<UObject>(Package, Class);
	// Starts as Target, so the call has to write null for the check to pass. The second call then
	// has to replace that null with Target.
	UObject* Picked = Target;
	Instance->ProcessEvent(PickDoomed, &Picked);
	EXPECT_EQ(Picked, nullptr) << "a reference of bytecode to a collected object is cleared";
	Instance->ProcessEvent(PickTarget, &Picked);
	EXPECT_EQ(Picked, Target);

	// The chain was class, function, bytecode, Target. With the class unrooted, the whole chain
	// goes at once.
	Class->RemoveFromRoot();
	CollectGarbage();
	EXPECT_TRUE(WeakFunction.IsStale());
	EXPECT_TRUE(WeakTarget.IsStale());
}

TEST(GarbageCollection, GeneratedClassesKeepWhatGeneratedThem)
{
	UPackage* Package = CreatePackage(TEXT("/Game/GcGeneratedBy"));
	Package->AddToRoot();
	UClass* Class = FScriptAssembler::CreateClass(Package, TEXT("Generated_C"), UTestObject::StaticClass());
	FScriptAssembler::LinkClass(Class);
	Class->AddToRoot();
	UTestObject* Generator = NewObject<UTestObject>(Package, TEXT("Generator"));
	// The only reference to Generator, so the class has to report this field to the collector for
	// it to survive.
	Class->ClassGeneratedBy = Generator;

	CollectGarbage();
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("Generator")), Generator);
	EXPECT_EQ(Class->ClassGeneratedBy, Generator);

	// A generator marked as garbage goes, and the class forgets it.
	TWeakObjectPtr<UTestObject> WeakGenerator(Generator);
	// The mark wins over the reference: the object goes and the field is cleared, as with
	// references held in properties.
	Generator->MarkAsGarbage();
	CollectGarbage();
	EXPECT_TRUE(WeakGenerator.IsStale());
	EXPECT_EQ(Class->ClassGeneratedBy, nullptr);

	Class->RemoveFromRoot();
	Package->RemoveFromRoot();
	CollectGarbage();
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/GcGeneratedBy")), nullptr);
}

namespace
{
	// A struct made at run time whose one member is an object reference.
	UScriptStruct* MakeReferenceStruct(UObject* Outer, const TCHAR* Name)
	{
		UScriptStruct* Struct = NewObject<UScriptStruct>(Outer, Name, RF_Public);
		FScriptAssembler::AddObjectProperty(Struct, TEXT("Target"), UObject::StaticClass());
		// Linking lays out the struct, which has to happen before the property's offset is used.
		Struct->StaticLink(true);
		return Struct;
	}

	FProperty* AddStructProperty(UStruct* Owner, const TCHAR* Name, UScriptStruct* Struct)
	{
		FProperty* Property = new FStructProperty(Owner, FName(Name), RF_Public, 0, CPF_None, Struct);
		// Attaches the property to its owner but does not lay it out. The callers link the owner
		// once its properties are in place.
		Owner->AddCppProperty(Property);
		return Property;
	}
}

// The collector walks a list of each type's reference properties: a class that gains properties
// and is linked again after its list was made must have them walked, whether the reference sits
// in the property itself, in a struct member, in an array of structs or in a map.
TEST(GarbageCollection, ReferencesAddedToAClassAfterACollectionKeepTheirObjects)
{
	UPackage* Package = CreatePackage(TEXT("/Game/GcRelinked"));
	Package->AddToRoot();
	UScriptStruct* Member = MakeReferenceStruct(Package, TEXT("GcMember"));
	Member->AddToRoot();
	UClass* Class = FScriptAssembler::CreateClass(Package, TEXT("Relinked_C"), UTestObject::StaticClass());
	FScriptAssembler::LinkClass(Class);
	Class->AddToRoot();
	// The class's list as it first was (an instance made now would not fit the class later).
	const int32 Inherited = UTestObject::StaticClass()->GetReferenceProperties().Num();
	// Asking for the list here also makes sure it exists before the class changes; otherwise the
	// test would not meet an outdated one.
	ASSERT_EQ(Class->GetReferenceProperties().Num(), Inherited);

	FProperty* Direct = FScriptAssembler::AddObjectProperty(Class, TEXT("Direct"), UObject::StaticClass());
	FProperty* InStruct = AddStructProperty(Class, TEXT("InStruct"), Member);
	FArrayProperty* InArray = new FArrayProperty(Class, FName(TEXT("InArray")), RF_Public, 0, CPF_None);
	// An array property needs an inner property describing its elements. That one belongs to the
	// array property, not to the class.
	InArray->AddCppProperty(new FStructProperty(InArray, FName(TEXT("InArray")), RF_Public, 0, CPF_None, Member));
	Class->AddCppProperty(InArray);
	FProperty* InMap = FScriptAssembler::AddProperty<TMap<FString, UObject*>>(Class, TEXT("InMap"));
	// The second link gives the new properties their place in the layout. Holder is created only
	// after it.
	FScriptAssembler::LinkClass(Class);
	// Its offset is relative to the struct, so below it is applied to the address of a struct,
	// inside Holder or inside an array element, and not to Holder itself.
	const FProperty* Target = Member->FindPropertyByName(TEXT("Target"));

	UObject* Holder = NewObject<UObject>(Package, Class, TEXT("Holder"));
	Holder->AddToRoot();
	const TCHAR* const Names[] = {TEXT("ByDirect"), TEXT("ByStruct"), TEXT("ByArray"), TEXT("ByMap")};
	// Weak, so that this list does not keep the very objects whose survival is tested. Its order
	// matches Names.
	TArray<TWeakObjectPtr<UTestObject>> Held;
	for (const TCHAR* Name : Names)
	{
		Held.Add(NewObject<UTestObject>(Package, Name));
	}
	*Direct->ContainerPtrToValuePtr<UObject*>(Holder) = Held[0].Get();
	*Target->ContainerPtrToValuePtr<UObject*>(InStruct->ContainerPtrToValuePtr<void>(Holder)) = Held[1].Get();
	FScriptArrayHelper Array(InArray, InArray->ContainerPtrToValuePtr<void>(Holder));
	// Only the second of the two elements gets a reference; the first stays null. The collector
	// therefore has to step through the elements to find it.
	Array.AddValues(2);
	*Target->ContainerPtrToValuePtr<UObject*>(Array.GetRawPtr(1)) = Held[2].Get();
	InMap->ContainerPtrToValuePtr<TMap<FString, UObject*>>(Holder)->Add(TEXT("held"), Held[3].Get());

	CollectGarbage();
	// One entry each for Direct, InStruct, InArray and InMap. References nested in a struct, array
	// or map are reached through the property that contains them.
	EXPECT_EQ(Class->GetReferenceProperties().Num(), Inherited + 4);
	for (int32 Index = 0; Index < Held.Num(); ++Index)
	{
		EXPECT_TRUE(Held[Index].IsValid()) << "kept " << TCHAR_TO_UTF8(Names[Index]);
	}

	// Holder's four properties were the only strong references, so the objects must all go with
	// it.
	Holder->RemoveFromRoot();
	CollectGarbage();
	for (int32 Index = 0; Index < Held.Num(); ++Index)
	{
		EXPECT_TRUE(Held[Index].IsStale()) << "freed with the holder " << TCHAR_TO_UTF8(Names[Index]);
	}
	Class->RemoveFromRoot();
	Member->RemoveFromRoot();
	Package->RemoveFromRoot();
	CollectGarbage();
}

// A struct member counts as a reference property once its struct holds a reference, though the
// type that holds it was listed before and not linked since.
TEST(GarbageCollection, StructMembersAreListedOnceTheirStructGainsAReference)
{
	UPackage* Package = CreatePackage(TEXT("/Game/GcStructGains"));
	UScriptStruct* Member = NewObject<UScriptStruct>(Package, TEXT("GcGrowing"), RF_Public);
	FScriptAssembler::AddProperty<int32>(Member, TEXT("Count"));
	Member->StaticLink(true);
	UScriptStruct* Outer = NewObject<UScriptStruct>(Package, TEXT("GcOuter"), RF_Public);
	FProperty* Nested = AddStructProperty(Outer, TEXT("Nested"), Member);
	Outer->StaticLink(true);
	// This query makes the list for the first time, and it is empty because Member holds nothing
	// but an int32.
	EXPECT_EQ(Outer->GetReferenceProperties(), TArray<FProperty*>()) << "no reference yet";

	// Neither struct is linked again after this, so the next query has to notice the change in
	// Member by itself. Only the lists are examined; no instance is created with the changed
	// layout.
	FScriptAssembler::AddObjectProperty(Member, TEXT("Target"), UObject::StaticClass());
	// Outer lists its own member Nested, while Member lists the reference property itself.
	EXPECT_EQ(Outer->GetReferenceProperties(), TArray<FProperty*>({Nested}));
	EXPECT_EQ(Member->GetReferenceProperties(), TArray<FProperty*>({Member->FindPropertyByName(TEXT("Target"))}));
}

TEST(GarbageCollection, LazyPointersDoNotKeepTheirObjectAndGoNullWhenItIsCollected)
{
	UPackage* Package = CreatePackage(TEXT("/Game/GcLazy"));
	UTestObject* Holder = NewObject<UTestObject>(Package, TEXT("Holder"));
	Holder->AddToRoot();
	UTestObject* Target = NewObject<UTestObject>(Package, TEXT("Target"));
	Holder->LazyRef = Target;
	TLazyObjectPtr<UTestObject> Typed(Target);
	EXPECT_EQ(Holder->LazyRef.Get(), Target);
	EXPECT_EQ(Typed.Get(), Target);
	// A lazy pointer made from null resolves to null, without a pending object.
	EXPECT_EQ(TLazyObjectPtr<UTestDerived>(nullptr).Get(), nullptr);

	// Only the two lazy pointers refer to Target at this point.
	CollectGarbage();
	EXPECT_EQ(Holder->LazyRef.Get(), nullptr) << "a lazy reference does not keep its object";
	// Pending means that an object is still named but none is found now, which differs from a
	// pointer that was never set.
	EXPECT_TRUE(Holder->LazyRef.IsPending());
	EXPECT_EQ(Typed.Get(), nullptr);

	// An object made again under the same path is the one the id names.
	UTestObject* Again = NewObject<UTestObject>(Package, TEXT("Target"));
	// The same lazy pointer resolves again without being assigned, because it looks the object up
	// by what it names and not by address.
	EXPECT_EQ(Holder->LazyRef.Get(), Again);
	Holder->RemoveFromRoot();
	CollectGarbage();
}

TEST(GarbageCollection, ReferenceFinderVisitsPropertiesAndBytecodeWithAnOuterFilter)
{
	UPackage* Package = CreatePackage(TEXT("/Game/RefFinder"));
	UTestObject* Inside = NewObject<UTestObject>(Package, TEXT("Inside"));
	// Nested lies in the package only through Inside, which separates the direct filter from the
	// one that searches at any depth.
	UTestObject* Nested = NewObject<UTestObject>(Inside, TEXT("Nested"));
	UTestObject* Elsewhere = NewObject<UTestObject>(CreatePackage(TEXT("/Game/RefFinderOther")), TEXT("Elsewhere"));
	UTestObject* Source = NewObject<UTestObject>(Package, TEXT("Source"));
	Source->ObjectRef = Elsewhere;
	Source->NamedObjects.Add(TEXT("nested"), Nested);
	// A second reference to Elsewhere, which the results must list once.
	Source->NamedObjects.Add(TEXT("again"), Elsewhere);
	Source->NamedObjects.Add(TEXT("inside"), Inside);
	Source->WeakRef = Inside;

	struct FCase
	{
		const char* Name;
		UObject* Outer;
		bool bDirect;
		TArray<UObject*> Expected;
	};
	// Results are compared in order: ObjectRef comes first, then the map values in the order they
	// were added. With the package as a direct outer only Inside matches; at any depth Nested does
	// too.
	const FCase Cases[] = {
		{"no filter", nullptr, true, {Elsewhere, Nested, Inside}},
		{"directly in the package", Package, true, {Inside}},
		{"anywhere in the package", Package, false, {Nested, Inside}},
		{"in another package", Elsewhere->GetOutermost(), true, {Elsewhere}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<UObject*> Found;
		FReferenceFinder Finder(Found, Case.Outer, Case.bDirect);
		Finder.FindReferences(Source);
		EXPECT_EQ(Found, Case.Expected) << Case.Name;
	}

	// A function's bytecode operands are references of the function.
	UClass* Class = FScriptAssembler::CreateClass(Package, TEXT("Finder_C"), UTestObject::StaticClass());
	UFunction* Function = FScriptAssembler::CreateFunction(Class, TEXT("Pick"));
	FScriptAssembler::AddProperty<UObject*>(Function, TEXT("ReturnValue"), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
	FScriptAssembler::LinkFunction(Function);
	FScriptAssembler A(Function);
	A.Return().ObjectConst(Nested).EndOfScript();
	A.Finish();
	TArray<UObject*> Found;
	// The filter admits only what lies in Inside, so the package, the class and other objects
	// around the function cannot appear in the result.
	FReferenceFinder Finder(Found, Inside);
	Finder.FindReferences(Function);
	EXPECT_EQ(Found, TArray<UObject*>({Nested}));
}
