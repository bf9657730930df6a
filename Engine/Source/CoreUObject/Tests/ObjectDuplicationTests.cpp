#include "ReflectionTestTypes.h"
#include "Reflected/ReflectedTypes.h"

#include "Templates/Casts.h"

#include <gtest/gtest.h>

TEST(ObjectDuplication, NewObjectsGetTheirOwnDefaultSubobjects)
{
	UReflectedHolder* Holder = NewObject<UReflectedHolder>(CreatePackage(TEXT("/Game/Subobjects")), TEXT("Holder"));
	const UReflectedHolder* Defaults = GetDefault<UReflectedHolder>();
	ASSERT_NE(Holder->Part, nullptr);
	EXPECT_NE(Holder->Part, Defaults->Part);
	EXPECT_EQ(Holder->Part->GetOuter(), Holder);
	EXPECT_EQ(Holder->GetDefaultSubobjectByName(TEXT("Part")), Holder->Part);
	EXPECT_TRUE(Holder->Part->HasAnyFlags(RF_DefaultSubObject));
	EXPECT_TRUE(Defaults->Part->HasAnyFlags(RF_ArchetypeObject));
}

TEST(ObjectDuplication, CopiesInnerObjectsAndRedirectsReferencesToThem)
{
	UPackage* Source = CreatePackage(TEXT("/Game/DupSource"));
	UReflectedHolder* Holder = NewObject<UReflectedHolder>(Source, TEXT("Holder"), EObjectFlags(RF_Public | RF_Standalone | RF_Transactional));
	Holder->Part->Health = 7;
	UReflectedThing* Loose = NewObject<UReflectedThing>(Holder, TEXT("Loose"));
	UReflectedThing* Outside = NewObject<UReflectedThing>(Source, TEXT("Outside"));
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
	const FCase Cases[] = {
		{"transient only", RF_Transient, RF_NoFlags},
		{"all but public and standalone", EObjectFlags(RF_AllFlags & ~(RF_Public | RF_Standalone)), RF_Transactional},
	};
	for (const FCase& Case : Cases)
	{
		UObject* Masked = StaticDuplicateObject(Holder, Dest, NAME_None, Case.Mask);
		EXPECT_EQ(Masked->GetFlags() & (RF_Public | RF_Standalone | RF_Transactional | RF_Transient), Case.Expected) << Case.Name;
	}
}

TEST(ObjectDuplication, ChangesClassAndKeepsSharedProperties)
{
	UTestObject* Source = NewObject<UTestObject>();
	Source->IntValue = 5;
	Source->StringValue = TEXT("kept");
	UObject* Copy = StaticDuplicateObject(Source, GetTransientPackage(), NAME_None, RF_AllFlags, UTestDerived::StaticClass());
	UTestDerived* Derived = Cast<UTestDerived>(Copy);
	ASSERT_NE(Derived, nullptr);
	EXPECT_EQ(Derived->IntValue, 5);
	EXPECT_TRUE(Derived->StringValue.Equals(TEXT("kept")));
	EXPECT_TRUE(Derived->Extra.Equals(TEXT("Default")));
}
