#include "ReflectionTestTypes.h"

#include "ObjectNameTable.h"

#include "Templates/Casts.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectIterator.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

TEST(Object, FlagValuesAreTheEngines)
{
	struct FCase
	{
		const char* Name;
		uint64 Actual;
		uint64 Expected;
	};
	const FCase Cases[] = {
		{"RF_Public", RF_Public, 0x1},
		{"RF_Standalone", RF_Standalone, 0x2},
		{"RF_MarkAsNative", RF_MarkAsNative, 0x4},
		{"RF_Transactional", RF_Transactional, 0x8},
		{"RF_ClassDefaultObject", RF_ClassDefaultObject, 0x10},
		{"RF_ArchetypeObject", RF_ArchetypeObject, 0x20},
		{"RF_Transient", RF_Transient, 0x40},
		{"RF_DefaultSubObject", RF_DefaultSubObject, 0x40000},
		{"RF_StrongRefOnFrame", RF_StrongRefOnFrame, 0x1000000},
		{"CLASS_Deprecated|CLASS_NewerVersionExists", CLASS_Deprecated | CLASS_NewerVersionExists, 0x82000000},
		{"CLASS_Interface", CLASS_Interface, 0x4000},
		{"CLASS_CompiledFromBlueprint", CLASS_CompiledFromBlueprint, 0x40000},
		{"FUNC_Delegate|FUNC_MulticastDelegate", FUNC_Delegate | FUNC_MulticastDelegate, 0x110000},
		{"FUNC_BlueprintPure", FUNC_BlueprintPure, 0x10000000},
		{"FUNC_Const", FUNC_Const, 0x40000000},
		{"CPF_ParmFlags", CPF_ParmFlags, 0x8000582},
		{"CPF_ReplicationFlags", CPF_ReplicationFlags, 0x180000020},
		{"CPF_ContainsInstancedReference", CPF_ContainsInstancedReference, 0x8000000000},
		{"CPF_SkipSerialization", CPF_SkipSerialization, 0x80000000000000},
		{"CPF_NativeAccessSpecifierPrivate", CPF_NativeAccessSpecifierPrivate, 0x40000000000000},
		{"PPF_DeepComparison", PPF_DeepComparison, 0x100},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Actual, Case.Expected) << Case.Name;
	}
}

TEST(Object, PathNamesUseColonBelowTheFirstObject)
{
	UPackage* Package = CreatePackage(TEXT("/Game/PathTest/M"));
	UTestObject* Map = NewObject<UTestObject>(Package, TEXT("M"));
	UTestObject* Level = NewObject<UTestObject>(Map, TEXT("PersistentLevel"));
	UTestObject* Door = NewObject<UTestObject>(Level, TEXT("Door_2"));

	EXPECT_EQ(Utf8(Door->GetPathName()), "/Game/PathTest/M.M:PersistentLevel.Door_2");
	EXPECT_EQ(Utf8(Door->GetPathName(Map)), "PersistentLevel.Door_2");
	EXPECT_EQ(Utf8(Door->GetPathName(Door)), "None");
	EXPECT_EQ(Utf8(Map->GetFullName()), "TestObject /Game/PathTest/M.M");
	EXPECT_EQ(Utf8(UTestObject::StaticClass()->GetPathName()), "/Script/CoreUObjectTests.TestObject");
	EXPECT_EQ(Door->GetOutermost(), Package);
	EXPECT_EQ(Door->GetTypedOuter<UPackage>(), Package);
	EXPECT_TRUE(Door->IsIn(Map));
	EXPECT_FALSE(Map->IsIn(Door));

	EXPECT_EQ(StaticFindObject(UObject::StaticClass(), nullptr, TEXT("/Game/PathTest/M.M:PersistentLevel.Door_2")), Door);
	EXPECT_EQ(FindObject<UTestObject>(nullptr, TEXT("TestObject'/Game/PathTest/M.M'")), Map);
	EXPECT_EQ(FindObject<UTestObject>(Level, TEXT("Door_2")), Door);
	EXPECT_EQ(FindObject<UTestDerived>(Level, TEXT("Door_2")), nullptr) << "class must match";
	EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/PathTest/M.Missing")), nullptr);
	for (const TCHAR* Nothing : {TEXT(""), TEXT("none"), TEXT("None"), TEXT("TestObject''"), TEXT("/Game/PathTest/M.M'"), TEXT("/Game/PathTest/M..M"), TEXT("/Game/PathTest/M.M:")})
	{
		EXPECT_EQ(StaticFindObject(UObject::StaticClass(), nullptr, Nothing), nullptr) << Utf8(Nothing);
	}
}

TEST(Object, NewObjectGivesUniqueNamesAndDefaults)
{
	UPackage* Package = CreatePackage(TEXT("/Game/UniqueNames"));
	UTestDerived* First = NewObject<UTestDerived>(Package);
	UTestDerived* Second = NewObject<UTestDerived>(Package);
	EXPECT_EQ(Utf8(First->GetName()), "TestDerived_0");
	EXPECT_EQ(Utf8(Second->GetName()), "TestDerived_1");
	EXPECT_EQ(Utf8(MakeUniqueObjectName(Package, UTestDerived::StaticClass(), TEXT("Probe")).ToString()), "Probe_0");
	// The lowest free number is given: a name freed by a rename is given again, a base with a
	// number counts from its plain name, and names taken explicitly are skipped.
	NewObject<UTestDerived>(Package, TEXT("TestDerived_2"));
	ASSERT_TRUE(First->Rename(TEXT("Moved")));
	EXPECT_EQ(Utf8(MakeUniqueObjectName(Package, UTestDerived::StaticClass()).ToString()), "TestDerived_0");
	EXPECT_EQ(Utf8(NewObject<UTestDerived>(Package)->GetName()), "TestDerived_0");
	EXPECT_EQ(Utf8(NewObject<UTestDerived>(Package)->GetName()), "TestDerived_3");
	EXPECT_EQ(Utf8(MakeUniqueObjectName(Package, UTestDerived::StaticClass(), TEXT("TestDerived_7")).ToString()), "TestDerived_4");
	EXPECT_EQ(Utf8(First->Extra), "Default");
	EXPECT_TRUE(First->IsA<UTestObject>());
	EXPECT_EQ(Cast<UTestDerived>(static_cast<UObject*>(First)), First);
	EXPECT_EQ(Cast<UTestDerived>(NewObject<UTestObject>(Package)), nullptr);

	// A changed class default object is the template of later objects.
	UTestDerived* Defaults = GetMutableDefault<UTestDerived>();
	Defaults->Extra = TEXT("Changed");
	UTestDerived* Third = NewObject<UTestDerived>(Package);
	Defaults->Extra = TEXT("Default");
	EXPECT_EQ(Utf8(Third->Extra), "Changed");
	EXPECT_EQ(Utf8(Defaults->GetName()), "Default__TestDerived");
	EXPECT_TRUE(Defaults->HasAllFlags(EObjectFlags(RF_ClassDefaultObject | RF_Public)));
}

// Children stay in creation order however many leave their outer, in whatever order.
TEST(Object, ChildrenKeepCreationOrderAsOthersLeave)
{
	UPackage* Package = CreatePackage(TEXT("/Game/ChildOrder"));
	UPackage* Elsewhere = CreatePackage(TEXT("/Game/ChildOrderElsewhere"));
	TArray<UTestObject*> Made;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		Made.Add(NewObject<UTestObject>(Package, FName(*FString::Printf(TEXT("Child%d"), Index))));
	}
	TArray<UObject*> Expected;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// Every child but each fourth leaves, from both ends towards the middle.
		const int32 Pick = Index % 2 ? Index / 2 : 39 - Index / 2;
		if (Pick % 4 != 0)
		{
			ASSERT_TRUE(Made[Pick]->Rename(nullptr, Elsewhere));
		}
	}
	for (int32 Index = 0; Index < 40; Index += 4)
	{
		Expected.Add(Made[Index]);
	}
	UTestObject* Late = NewObject<UTestObject>(Package, TEXT("Late"));
	Expected.Add(Late);
	TArray<UObject*> Children;
	GetObjectsWithOuter(Package, Children, false);
	EXPECT_EQ(Children, Expected);
	EXPECT_EQ(FindObjectWithOuter(Package, UTestObject::StaticClass()), Made[0]);
	TArray<UObject*> Moved;
	GetObjectsWithOuter(Elsewhere, Moved, false);
	EXPECT_EQ(Moved.Num(), 30);
}

// Short child lists, kept in the outer's entry up to two and in a block beyond: for each count
// around that limit, a child at each place moves away and back, more objects are made (the
// table of lists grows and moves them), and the list keeps its order through each step.
TEST(Object, ShortChildListsKeepOrderAcrossMovesAndGrowth)
{
	UPackage* Elsewhere = CreatePackage(TEXT("/Game/ShortListsElsewhere"));
	const auto ChildrenOf = [](const UObject* Outer)
	{
		TArray<UObject*> Children;
		GetObjectsWithOuter(Outer, Children, false);
		return Children;
	};
	for (int32 Count = 1; Count <= 5; ++Count)
	{
		for (int32 Leaving = 0; Leaving < Count; ++Leaving)
		{
			UTestObject* Outer = NewObject<UTestObject>(GetTransientPackage(), FName(*FString::Printf(TEXT("ShortOuter%d_%d"), Count, Leaving)));
			TArray<UObject*> Made;
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Made.Add(NewObject<UTestObject>(Outer, FName(*FString::Printf(TEXT("ShortChild%d_%d_%d"), Count, Leaving, Index))));
			}
			const FString Label = FString::Printf(TEXT("%d children, child %d moves"), Count, Leaving);
			UObject* Mover = Made[Leaving];
			ASSERT_TRUE(Mover->Rename(nullptr, Elsewhere));
			TArray<UObject*> Expected = Made;
			Expected.RemoveAt(Leaving);
			EXPECT_EQ(ChildrenOf(Outer), Expected) << Utf8(Label);
			EXPECT_EQ(FindObjectWithOuter(Outer, UTestObject::StaticClass()), Expected.IsEmpty() ? nullptr : Expected[0]) << Utf8(Label);
			EXPECT_EQ(ChildrenOf(Mover->GetOuter()).Last(), Mover) << Utf8(Label);

			for (int32 Filler = 0; Filler < 300; ++Filler)
			{
				NewObject<UTestObject>(Elsewhere, FName(*FString::Printf(TEXT("Filler%d_%d_%d"), Count, Leaving, Filler)));
			}
			ASSERT_TRUE(Mover->Rename(nullptr, Outer));
			Expected.Add(Mover);
			EXPECT_EQ(ChildrenOf(Outer), Expected) << Utf8(Label);
			EXPECT_EQ(FindObjectFast<UObject>(Outer, Mover->GetFName()), Mover) << Utf8(Label);

			// Every child leaves; the emptied list takes new children from its start.
			for (UObject* Child : Expected)
			{
				ASSERT_TRUE(Child->Rename(nullptr, Elsewhere));
			}
			EXPECT_TRUE(ChildrenOf(Outer).IsEmpty()) << Utf8(Label);
			EXPECT_EQ(FindObjectWithOuter(Outer), nullptr) << Utf8(Label);
			UObject* Fresh = NewObject<UTestObject>(Outer, TEXT("Fresh"));
			EXPECT_EQ(ChildrenOf(Outer), TArray<UObject*>({Fresh})) << Utf8(Label);
		}
	}
}

// Packages listed by folder: renamed packages move between folders (most of one folder leaves,
// from both ends, so its list is compacted) and a package moved under an outer leaves; a folder
// matches whole and ignoring case, and recursively covers the folders below it.
TEST(Object, PackagesInAPathFollowRenamesMovesAndCollection)
{
	TArray<UPackage*> Kept;
	const auto Make = [&Kept](const FString& Name)
	{
		UPackage* Package = CreatePackage(*Name);
		Package->AddToRoot();
		Kept.Add(Package);
		return Package;
	};
	const auto Names = [](const TArray<UPackage*>& Packages)
	{
		TArray<FString> Result;
		for (const UPackage* Package : Packages)
		{
			Result.Add(Package->GetName());
		}
		return Utf8(FString::Join(Result, TEXT(",")));
	};
	const auto InPath = [&Names](const TCHAR* Path, bool bRecursive)
	{
		TArray<UPackage*> Packages;
		GetPackagesInPath(Path, bRecursive, Packages);
		return Names(Packages);
	};
	TArray<UPackage*> Made;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		Made.Add(Make(FString::Printf(TEXT("/PkgPath/Dir/P%d"), Index)));
	}
	TArray<UPackage*> Stayed;
	TArray<UPackage*> Renamed;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		const int32 Pick = Index % 2 ? Index / 2 : 39 - Index / 2;
		if (Pick % 4 != 0)
		{
			ASSERT_TRUE(Made[Pick]->Rename(*FString::Printf(TEXT("/PkgPath/Dir/Sub/P%d"), Pick)));
			Renamed.Add(Made[Pick]);
		}
	}
	for (int32 Index = 0; Index < 40; Index += 4)
	{
		Stayed.Add(Made[Index]);
	}
	UPackage* Holder = Make(TEXT("/PkgPath/Holder"));
	ASSERT_TRUE(Made[4]->Rename(nullptr, Holder));
	Stayed.Remove(Made[4]);
	UPackage* Prefix = Make(TEXT("/PkgPath/Dirt/Q"));
	UPackage* Top = Make(TEXT("/PkgPath/Dir"));
	Make(TEXT("PkgPathNoSlash"));

	EXPECT_EQ(InPath(TEXT("/pkgpath/DIR"), false), Names(Stayed));
	EXPECT_EQ(InPath(TEXT("/PkgPath/Dir/Sub"), true), Names(Renamed));
	TArray<UPackage*> Below = Stayed;
	Below.Append(Renamed);
	EXPECT_EQ(InPath(TEXT("/PkgPath/Dir"), true), Names(Below)) << "a folder before the folders under it";
	EXPECT_EQ(InPath(TEXT("/PkgPath"), false), Names({Holder, Top}));
	EXPECT_EQ(InPath(TEXT("/PkgPath/Di"), true), "");
	EXPECT_EQ(InPath(TEXT("/PkgPath/Dirt"), true), Names({Prefix}));
	EXPECT_EQ(InPath(TEXT("pkgpathnoslash"), false), "PkgPathNoSlash");
	for (UPackage* Package : Kept)
	{
		Package->RemoveFromRoot();
	}
}

// Keys that share their home entries stay findable whatever is removed around them, and removed
// keys are gone, over the table's growth.
TEST(Object, NameTableFindsEveryKeyAfterRemovals)
{
	FObjectNameTable Table;
	UObject* const Outers[3] = {GetTransientPackage(), nullptr, UTestObject::StaticClass()};
	UObject* const Value = UTestDerived::StaticClass();
	constexpr int32 Count = 5000;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Table.Set(Outers[Index % 3], FName(TEXT("Key"), Index), Value);
	}
	Table.Set(Outers[0], FName(TEXT("Key"), 0), UTestObject::StaticClass());
	EXPECT_EQ(Table.Num(), size_t(Count));
	// Every third key goes, then every odd one of the rest, so runs are cut in many places.
	int32 Removed = 0;
	for (int32 Pass = 0; Pass < 2; ++Pass)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if ((Pass == 0 && Index % 3 == 1) || (Pass == 1 && Index % 3 != 1 && Index % 2 == 1))
			{
				Table.Remove(Outers[Index % 3], FName(TEXT("Key"), Index));
				++Removed;
			}
		}
	}
	Table.Remove(Outers[1], FName(TEXT("Missing")));
	EXPECT_EQ(Table.Num(), size_t(Count - Removed));
	int32 Wrong = 0;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		const bool bKept = Index % 3 != 1 && Index % 2 == 0;
		UObject* const Expected = !bKept ? nullptr : (Index == 0 ? UTestObject::StaticClass() : Value);
		Wrong += Table.Find(Outers[Index % 3], FName(TEXT("Key"), Index)) != Expected;
		// The same name under another outer is another key.
		Wrong += Table.Find(Outers[(Index + 1) % 3], FName(TEXT("Key"), Index)) != nullptr;
	}
	EXPECT_EQ(Wrong, 0);
}

TEST(Object, RenameRefusesATakenNameAndMovesOuters)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Rename"));
	UTestObject* A = NewObject<UTestObject>(Package, TEXT("A"));
	UTestObject* B = NewObject<UTestObject>(Package, TEXT("B"));
	EXPECT_FALSE(B->Rename(TEXT("A")));
	EXPECT_EQ(Utf8(B->GetName()), "B");
	EXPECT_TRUE(B->Rename(TEXT("C"), A));
	EXPECT_EQ(Utf8(B->GetPathName()), "/Game/Rename.A:C");
	EXPECT_EQ(FindObject<UTestObject>(Package, TEXT("B")), nullptr);
	EXPECT_EQ(FindObject<UTestObject>(A, TEXT("C")), B);
}

TEST(Object, OuterEnumerationIsDirectOrNested)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Outers"));
	UTestObject* Top = NewObject<UTestObject>(Package, TEXT("Top"));
	UTestObject* Child = NewObject<UTestObject>(Top, TEXT("Child"));
	UTestObject* Grandchild = NewObject<UTestObject>(Child, TEXT("Grandchild"));

	TArray<UObject*> Direct;
	GetObjectsWithOuter(Package, Direct, false);
	TArray<UObject*> Nested;
	GetObjectsWithOuter(Package, Nested, true);
	EXPECT_EQ(Direct, TArray<UObject*>({Top}));
	EXPECT_EQ(Nested, TArray<UObject*>({Top, Child, Grandchild}));
	EXPECT_EQ(FindObjectWithOuter(Top, UTestObject::StaticClass()), Child);
}

// An object with an external package is listed, with what it holds, under that package and not
// under its outer's, and moves with each change of its external package.
TEST(Object, ExternalObjectsAreListedUnderTheirOwnPackage)
{
	UPackage* Map = CreatePackage(TEXT("/Game/ExternalList/Map"));
	UPackage* A = CreatePackage(TEXT("/Game/ExternalList/A"));
	UPackage* B = CreatePackage(TEXT("/Game/ExternalList/B"));
	UTestObject* Level = NewObject<UTestObject>(Map, TEXT("Level"));
	UTestObject* First = NewObject<UTestObject>(Level, TEXT("First"));
	NewObject<UTestObject>(First, TEXT("Held"));
	UTestObject* Second = NewObject<UTestObject>(Level, TEXT("Second"));
	UTestObject* Third = NewObject<UTestObject>(Level, TEXT("Third"));
	// Names in a package's list, sorted (slots are reused, so the list order is the object
	// list's, not creation's); a held object must follow its holder.
	const auto Listed = [](const UPackage* Package)
	{
		TArray<UObject*> Objects;
		GetObjectsWithPackage(Package, Objects);
		TArray<FString> Names;
		for (UObject* Object : Objects)
		{
			if (Object->GetName() == TEXT("Held"))
			{
				EXPECT_TRUE(Objects.Contains(Object->GetOuter())) << "a held object comes with its holder";
				EXPECT_GT(Objects.IndexOfByKey(Object), Objects.IndexOfByKey(Object->GetOuter()));
			}
			Names.Add(Object->GetName());
		}
		Names.Sort();
		FString Joined = FString::Join(Names, TEXT(","));
		return Utf8(Joined);
	};
	Third->SetExternalPackage(A);
	First->SetExternalPackage(A);
	Second->SetExternalPackage(B);
	EXPECT_EQ(Listed(Map), "Level");
	EXPECT_EQ(Listed(A), "First,Held,Third");
	EXPECT_EQ(Listed(B), "Second");

	First->SetExternalPackage(B);
	Third->SetExternalPackage(nullptr);
	EXPECT_EQ(Listed(Map), "Level,Third");
	EXPECT_EQ(Listed(A), "");
	EXPECT_EQ(Listed(B), "First,Held,Second");
	EXPECT_EQ(First->GetPackage(), B);
	EXPECT_EQ(Third->GetPackage(), Map);
	First->SetExternalPackage(nullptr);
	Second->SetExternalPackage(nullptr);
}

TEST(Object, IteratorSkipsClassDefaultObjectsAndGarbage)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Iterate"));
	UTestDerived* Live = NewObject<UTestDerived>(Package, TEXT("Live"));
	UTestDerived* Dead = NewObject<UTestDerived>(Package, TEXT("Dead"));
	Dead->MarkAsGarbage();
	UTestDerived::StaticClass()->GetDefaultObject();
	bool bSawLive = false;
	for (TObjectIterator<UTestDerived> It; It; ++It)
	{
		EXPECT_FALSE(It->HasAnyFlags(RF_ClassDefaultObject));
		EXPECT_NE(*It, Dead);
		bSawLive |= *It == Live;
	}
	EXPECT_TRUE(bSawLive);
	EXPECT_FALSE(IsValid(Dead));
	EXPECT_TRUE(IsValid(Live));
	EXPECT_FALSE(IsValid(nullptr));
}

// The object table tells each object's class: a walk by class sees objects of the class (and of
// derived classes when asked), in slot order, with the flags asked for left out.
TEST(Object, ObjectsOfAClassAreWalkedExactlyOrWithDerivedClasses)
{
	UPackage* Package = CreatePackage(TEXT("/Game/WalkByClass"));
	UTestObject* Base = NewObject<UTestObject>(Package, TEXT("Base"));
	UTestDerived* Derived = NewObject<UTestDerived>(Package, TEXT("Derived"));
	UTestDerived* Dead = NewObject<UTestDerived>(Package, TEXT("Dead"));
	Dead->MarkAsGarbage();
	UTestObject* Public = NewObject<UTestObject>(Package, TEXT("Public"), RF_Public);
	const TArray<UObject*> Mine{Base, Derived, Dead, Public};
	const auto Walk = [&Mine](const UClass* Class, bool bDerived, EObjectFlags Flags, EInternalObjectFlags InternalFlags)
	{
		TArray<UObject*> Seen;
		ForEachObjectOfClass(Class, [&](UObject* Object) {
			if (Mine.Contains(Object))
			{
				Seen.Add(Object);
			}
		}, bDerived, Flags, InternalFlags);
		return Seen;
	};
	struct FCase
	{
		const char* Name;
		const UClass* Class;
		bool bDerived;
		EObjectFlags Flags;
		EInternalObjectFlags InternalFlags;
		TArray<UObject*> Expected;
	};
	const FCase Cases[] = {
		{"derived", UTestObject::StaticClass(), true, RF_NoFlags, EInternalObjectFlags::None, {Base, Derived, Dead, Public}},
		{"exact", UTestObject::StaticClass(), false, RF_NoFlags, EInternalObjectFlags::None, {Base, Public}},
		{"exact derived class", UTestDerived::StaticClass(), false, RF_NoFlags, EInternalObjectFlags::None, {Derived, Dead}},
		{"without garbage", UTestObject::StaticClass(), true, RF_NoFlags, EInternalObjectFlags::Garbage, {Base, Derived, Public}},
		{"without public", UTestObject::StaticClass(), true, RF_Public, EInternalObjectFlags::None, {Base, Derived, Dead}},
	};
	for (const FCase& Case : Cases)
	{
		// Slots freed by earlier collections are taken again, so slot order need not be creation
		// order: the expected order is read from the objects' slots.
		TArray<UObject*> Expected = Case.Expected;
		Expected.Sort([](const UObject& A, const UObject& B) { return A.GetUniqueID() < B.GetUniqueID(); });
		EXPECT_EQ(Walk(Case.Class, Case.bDerived, Case.Flags, Case.InternalFlags), Expected) << Case.Name;
	}
	TArray<UObject*> Exact;
	GetObjectsOfClass(UTestDerived::StaticClass(), Exact, false);
	EXPECT_TRUE(Exact.Contains(Derived));
	EXPECT_FALSE(Exact.Contains(Dead)) << "the object list skips garbage";
	EXPECT_FALSE(Exact.Contains(Base));
}

// The walks by class read the object table's lists by class: they must give exactly what a walk
// over every slot gives, in slot order, across objects collected and slots taken again by objects
// of other classes, a class made after the objects of its super, a class given another super,
// and a class collected.
TEST(Object, WalksByClassMatchAWalkOverEverySlot)
{
	UPackage* Package = CreatePackage(TEXT("/Game/WalkLists"));
	Package->AddToRoot();
	UClass* Root = FScriptAssembler::CreateClass(Package, TEXT("ListRoot_C"), UTestObject::StaticClass());
	FScriptAssembler::LinkClass(Root);
	UClass* Mid = FScriptAssembler::CreateClass(Package, TEXT("ListMid_C"), Root);
	FScriptAssembler::LinkClass(Mid);
	Root->AddToRoot();
	Mid->AddToRoot();
	TArray<UObject*> Mine;
	TArray<UObject*> Kept;
	const auto Make = [&Mine, &Kept](UClass* Class, const FString& Name, bool bKeep)
	{
		UObject* Made = NewObject<UObject>(GetTransientPackage(), Class, FName(*Name));
		Mine.Add(Made);
		if (bKeep)
		{
			Made->AddToRoot();
			Kept.Add(Made);
		}
		return Made;
	};
	for (int32 Index = 0; Index < 6; ++Index)
	{
		Make(Index % 2 ? Mid : Root, FString::Printf(TEXT("ListFirst%d"), Index), Index % 3 == 0);
	}
	const auto CollectUnkept = [&Mine, &Kept]()
	{
		CollectGarbage(RF_NoFlags);
		Mine = Kept;
	};
	CollectUnkept();
	// Made after objects of its supers, into slots just freed (taken again last freed first).
	UClass* Late = FScriptAssembler::CreateClass(Package, TEXT("ListLate_C"), Mid);
	FScriptAssembler::LinkClass(Late);
	Late->AddToRoot();
	for (int32 Index = 0; Index < 6; ++Index)
	{
		UClass* const Classes[] = {Late, Root, Mid};
		Make(Classes[Index % 3], FString::Printf(TEXT("ListSecond%d"), Index), Index % 2 == 0);
	}
	bool bSlotsOutOfMakingOrder = false;
	for (int32 Index = 1; Index < Mine.Num(); ++Index)
	{
		bSlotsOutOfMakingOrder |= Mine[Index]->GetUniqueID() < Mine[Index - 1]->GetUniqueID();
	}
	EXPECT_TRUE(bSlotsOutOfMakingOrder) << "the fixture takes freed slots again";

	const auto Check = [&](const char* Step, const TArray<UClass*>& Classes)
	{
		for (UClass* Class : Classes)
		{
			for (const bool bDerived : {true, false})
			{
				TArray<UObject*> Expected;
				for (FRawObjectIterator It; It; ++It)
				{
					if (Mine.Contains(*It) && (bDerived ? It->GetClass()->IsChildOf(Class) : It->GetClass() == Class))
					{
						Expected.Add(*It);
					}
				}
				TArray<UObject*> Visited;
				ForEachObjectOfClass(Class, [&](UObject* Object) {
					if (Mine.Contains(Object))
					{
						Visited.Add(Object);
					}
				}, bDerived, RF_NoFlags);
				TArray<UObject*> Listed;
				GetObjectsOfClass(Class, Listed, bDerived, RF_NoFlags);
				Listed.RemoveAll([&Mine](UObject* Object) { return !Mine.Contains(Object); });
				EXPECT_EQ(Visited, Expected) << Step << ": " << Utf8(Class->GetName()) << (bDerived ? " and derived" : " only");
				EXPECT_EQ(Listed, Expected) << Step << ": " << Utf8(Class->GetName()) << (bDerived ? " and derived" : " only");
			}
			for (const bool bRecursive : {true, false})
			{
				TArray<UClass*> Expected;
				for (TObjectIterator<UClass> It; It; ++It)
				{
					if (*It != Class && (bRecursive ? It->IsChildOf(Class) : It->GetSuperClass() == Class))
					{
						Expected.Add(*It);
					}
				}
				TArray<UClass*> Derived;
				GetDerivedClasses(Class, Derived, bRecursive);
				EXPECT_EQ(Derived, Expected) << Step << ": below " << Utf8(Class->GetName()) << (bRecursive ? " at any depth" : " directly");
			}
		}
	};
	Check("made", {Root, Mid, Late});
	TArray<UClass*> BelowRoot;
	GetDerivedClasses(Root, BelowRoot, true);
	EXPECT_EQ(BelowRoot.Num(), 2) << "the fixture's classes";

	Late->SetSuperStruct(Root);
	Check("given another super", {Root, Mid, Late});

	CollectUnkept();
	Check("collected", {Root, Mid, Late});

	// The late class and its objects go; the slots they leave are taken by objects of the others.
	Late->RemoveFromRoot();
	for (UObject* Object : Kept)
	{
		if (Object->GetClass() == Late)
		{
			Object->RemoveFromRoot();
		}
	}
	Kept.RemoveAll([Late](UObject* Object) { return Object->GetClass() == Late; });
	CollectUnkept();
	for (int32 Index = 0; Index < 4; ++Index)
	{
		Make(Index % 2 ? Root : Mid, FString::Printf(TEXT("ListThird%d"), Index), true);
	}
	Check("a class collected", {Root, Mid});
	TArray<UClass*> Left;
	GetDerivedClasses(Root, Left, true);
	EXPECT_EQ(Left, TArray<UClass*>({Mid}));

	for (UObject* Object : Kept)
	{
		Object->RemoveFromRoot();
	}
	Root->RemoveFromRoot();
	Mid->RemoveFromRoot();
	Package->RemoveFromRoot();
}

// An outer and its children are collected together; the outer's slot, taken by a new object,
// starts with no children.
TEST(Object, ASlotTakenAgainStartsWithoutChildren)
{
	// Garbage that earlier tests left is freed first, so that its slots lie below the outers' on
	// the free list and the loop below reaches the outers' slots within its bound.
	CollectGarbage(RF_NoFlags);
	TArray<int32> Freed;
	for (int32 Index = 0; Index < 8; ++Index)
	{
		UTestObject* Outer = NewObject<UTestObject>(GetTransientPackage(), FName(*FString::Printf(TEXT("DyingOuter%d"), Index)));
		NewObject<UTestObject>(Outer, TEXT("Inner"));
		NewObject<UTestObject>(NewObject<UTestObject>(Outer, TEXT("Middle")), TEXT("Deep"));
		Freed.Add(Outer->GetUniqueID());
	}
	CollectGarbage(RF_NoFlags);
	// Other garbage of the process may be freed with them: new objects are made until every
	// freed outer's slot is taken.
	int32 Checked = 0;
	for (int32 Index = 0; Index < 4096 && Checked < Freed.Num(); ++Index)
	{
		UTestObject* Made = NewObject<UTestObject>(GetTransientPackage(), FName(*FString::Printf(TEXT("Reborn%d"), Index)));
		if (Freed.Contains(Made->GetUniqueID()))
		{
			++Checked;
			TArray<UObject*> Children;
			GetObjectsWithOuter(Made, Children);
			EXPECT_TRUE(Children.IsEmpty()) << "slot " << Made->GetUniqueID();
			EXPECT_EQ(FindObjectWithOuter(Made), nullptr);
		}
	}
	EXPECT_EQ(Checked, Freed.Num());
}

TEST(Object, AssetsArePublicObjectsDirectlyInAPackage)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Assets/Thing"));
	UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Thing"), RF_Public);
	UTestObject* Inner = NewObject<UTestObject>(Asset, TEXT("Inner"), RF_Public);
	UTestObject* Private = NewObject<UTestObject>(Package, TEXT("Private"));
	EXPECT_TRUE(Asset->IsAsset());
	EXPECT_FALSE(Inner->IsAsset());
	EXPECT_FALSE(Private->IsAsset());
	EXPECT_FALSE(NewObject<UTestObject>(GetTransientPackage(), TEXT("T"), RF_Public)->IsAsset());
	EXPECT_TRUE(Package->ContainsAsset());

	Package->SetDirtyFlag(false);
	Inner->MarkPackageDirty();
	EXPECT_TRUE(Package->IsDirty());
}

TEST(Object, NativeTypesOfALoadedModuleAreFoundBeforeFirstUse)
{
	// No C++ code of this test binary names these types; only loading the module registered them.
	UClass* Base = FindObject<UClass>(nullptr, TEXT("/Script/CoreUObjectTests.UnnamedBase"));
	UClass* Leaf = FindObject<UClass>(nullptr, TEXT("/Script/CoreUObjectTests.UnnamedLeaf"));
	UScriptStruct* Pair = FindObject<UScriptStruct>(nullptr, TEXT("/Script/CoreUObjectTests.UnnamedPair"));
	UEnum* Shade = FindObject<UEnum>(nullptr, TEXT("/Script/CoreUObjectTests.EUnnamedShade"));
	ASSERT_NE(Base, nullptr);
	ASSERT_NE(Leaf, nullptr);
	ASSERT_NE(Pair, nullptr);
	ASSERT_NE(Shade, nullptr);

	TArray<UClass*> Derived;
	GetDerivedClasses(Base, Derived, false);
	EXPECT_EQ(Derived, TArray<UClass*>({Leaf}));
	bool bIterated = false;
	for (TObjectIterator<UClass> It; It; ++It)
	{
		bIterated |= *It == Leaf;
	}
	EXPECT_TRUE(bIterated);
	const FStructProperty* PairProperty = CastField<FStructProperty>(Leaf->FindPropertyByName(TEXT("Pair")));
	ASSERT_NE(PairProperty, nullptr);
	EXPECT_EQ(PairProperty->Struct, Pair);
	EXPECT_EQ(Utf8(Shade->GetNameStringByIndex(1)), "Dark");
}
