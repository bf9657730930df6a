/*
 * Compares the reflection data of the types in ReflectedTypes.h with their declarations, then uses
 * that data to run code. The first tests read flags, metadata, type names and exported text; the
 * later ones call a function through a raw parameter block, bind dynamic delegates by function and
 * import an interface reference from an object path. The native bodies of Heal and Describe live
 * here too, because the expected results follow from them.
 */
#include "Reflected/ReflectedTypes.h"

#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

int32 UReflectedThing::Heal(int32 Amount, const FString& Reason, int32& OutOverflow)
{
	// The length of Reason counts towards the sum. From 100, an Amount of 50 and the text "four"
	// give 154. Health is not held at 150; OutOverflow just reports the excess, here 4, and is 0
	// at 150 or below.
	Health += Amount + Reason.Len();
	OutOverflow = Health > 150 ? Health - 150 : 0;
	return Health;
}

FString UReflectedThing::Describe_Implementation(int32 Detail) const
{
	return FString::Printf(TEXT("%s/%d"), *Title, Detail);
}

TEST(ReflectedTypes, ClassesCarryTheirDeclaredFlagsAndMetadata)
{
	UClass* Class = UReflectedThing::StaticClass();
	EXPECT_EQ(Utf8(Class->GetPathName()), "/Script/CoreUObjectTests.ReflectedThing");
	EXPECT_EQ(Utf8(Class->ClassConfigName.ToString()), "Game");
	EXPECT_TRUE(Class->HasAnyClassFlags(CLASS_Config));
	EXPECT_EQ(Utf8(Class->GetMetaData(TEXT("ShortTooltip"))), "A test actor");
	// The declaration says Blueprintable, which is stored under this different key.
	EXPECT_EQ(Utf8(Class->GetMetaData(TEXT("IsBlueprintBase"))), "true");

	struct FCase
	{
		const TCHAR* Name;
		// Includes the bit for the C++ access specifier, which is why the protected Secret expects
		// other flags than the public properties.
		uint64 Flags;
		// Containers report just the template name, "TArray" or "TMap", while an object pointer
		// includes its class.
		const char* Type;
	};
	const FCase Cases[] = {
		{TEXT("Health"), CPF_Edit | CPF_BlueprintVisible | CPF_NativeAccessSpecifierPublic, "int32"},
		{TEXT("Title"), CPF_Edit | CPF_EditConst | CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_NativeAccessSpecifierPublic, "FString"},
		{TEXT("Path"), CPF_Edit | CPF_DisableEditOnInstance | CPF_Config | CPF_NativeAccessSpecifierPublic, "TArray"},
		{TEXT("Places"), CPF_SaveGame | CPF_NativeAccessSpecifierPublic, "TMap"},
		{TEXT("Target"), CPF_Transient | CPF_NativeAccessSpecifierPublic, "TObjectPtr<UObject>"},
		{TEXT("Mood"), CPF_NativeAccessSpecifierPublic, "EReflectedMood"},
		{TEXT("OnChanged"), CPF_BlueprintAssignable | CPF_NativeAccessSpecifierPublic, "FOnReflectedChanged"},
		{TEXT("Query"), CPF_NativeAccessSpecifierPublic, "FReflectedQuery"},
		{TEXT("Secret"), CPF_Protected | CPF_NativeAccessSpecifierProtected, "float"},
	};
	for (const FCase& Case : Cases)
	{
		FProperty* Property = Class->FindPropertyByName(FName(Case.Name));
		ASSERT_NE(Property, nullptr) << Utf8(Case.Name);
		// Kinds add their own bits (plain-old-data, zero constructor); the declared ones must all be there.
		const uint64 Declared = Property->PropertyFlags & ~uint64(CPF_IsPlainOldData | CPF_ZeroConstructor | CPF_NoDestructor | CPF_UObjectWrapper);
		// Equality also fails on an unexpected extra flag, so a new flag that a property kind sets
		// by itself has to join the mask above.
		EXPECT_EQ(Declared, Case.Flags) << Utf8(Case.Name);
		EXPECT_EQ(Utf8(Property->GetCPPType()), Case.Type) << Utf8(Case.Name);
	}
	EXPECT_EQ(Utf8(Class->FindPropertyByName(TEXT("Health"))->GetMetaData(TEXT("ClampMin"))), "0");
	EXPECT_EQ(Utf8(Class->FindPropertyByName(TEXT("Health"))->GetMetaData(TEXT("Category"))), "Stats");
}

TEST(ReflectedTypes, StructsAndEnumsAreRegistered)
{
	UScriptStruct* Named = FReflectedNamedPoint::StaticStruct();
	EXPECT_EQ(Named->GetSuperStruct(), FReflectedPoint::StaticStruct());
	EXPECT_EQ(Utf8(Named->GetPathName()), "/Script/CoreUObjectTests.ReflectedNamedPoint");
	TArray<FString> Names;
	// The iterator visits the struct's own properties before those of its parent, so Label comes
	// ahead of X and Y.
	for (TFieldIterator<FProperty> It(Named); It; ++It)
	{
		Names.Add(It->GetName());
	}
	EXPECT_EQ(Names, TArray<FString>({TEXT("Label"), TEXT("X"), TEXT("Y")}));
	EXPECT_EQ(Utf8(FReflectedPoint::StaticStruct()->GetMetaData(TEXT("BlueprintType"))), "true");

	UEnum* Mood = StaticEnum<EReflectedMood>();
	// Three declared values plus the generated _MAX entry, which sits last at index 3.
	ASSERT_EQ(Mood->NumEnums(), 4);
	EXPECT_EQ(Mood->GetValueByNameString(TEXT("Sleepy")), 7);
	EXPECT_EQ(Utf8(Mood->GetNameByIndex(3).ToString()), "EReflectedMood::EReflectedMood_MAX");

	UReflectedThing* Thing = NewObject<UReflectedThing>();
	Thing->Path.Add(FReflectedPoint{1, 2});
	FReflectedNamedPoint Home;
	Home.X = 3;
	Home.Label = TEXT("Door");
	Thing->Places.Add(TEXT("Home"), Home);
	Thing->Mood = EReflectedMood::Sleepy;
	struct FCase
	{
		const TCHAR* Name;
		const char* Text;
	};
	// Exported structs list their own members first, then inherited ones. Home never sets Y, yet
	// Y=0 appears in the text, because no default value is passed to the export to compare
	// against.
	const FCase Cases[] = {
		{TEXT("Path"), "((X=1,Y=2))"},
		{TEXT("Places"), "((Home,(Label=Door,X=3,Y=0)))"},
		{TEXT("Mood"), "Sleepy"},
		{TEXT("Title"), "\"Untitled\""},
	};
	for (const FCase& Case : Cases)
	{
		FString Text;
		UReflectedThing::StaticClass()->FindPropertyByName(FName(Case.Name))->ExportText_InContainer(0, Text, Thing, nullptr, nullptr, PPF_None);
		EXPECT_EQ(Utf8(Text), Case.Text) << Utf8(Case.Name);
	}
}

TEST(ReflectedTypes, FunctionsRunThroughTheirThunks)
{
	UClass* Class = UReflectedThing::StaticClass();
	UFunction* Heal = Class->FindFunctionByName(TEXT("Heal"));
	ASSERT_NE(Heal, nullptr);
	// The return value counts as a parameter: Amount, Reason, OutOverflow and the result make
	// four.
	EXPECT_EQ(Heal->NumParms, 4);
	EXPECT_TRUE(Heal->HasAllFunctionFlags(EFunctionFlags(FUNC_Native | FUNC_BlueprintCallable | FUNC_Public | FUNC_HasOutParms)));
	EXPECT_EQ(Utf8(Heal->GetMetaData(TEXT("WorldContext"))), "Context");
	// A non-const reference without UPARAM(ref) is an output.
	const EPropertyFlags Expected[] = {CPF_Parm, EPropertyFlags(CPF_Parm | CPF_ConstParm), EPropertyFlags(CPF_Parm | CPF_OutParm),
		EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm)};
	int32 Index = 0;
	for (TFieldIterator<FProperty> It(Heal); It; ++It, ++Index)
	{
		// Stops the test before a fifth property would read past the end of Expected.
		ASSERT_LT(Index, 4);
		EXPECT_EQ(It->PropertyFlags & CPF_ParmFlags, Expected[Index]) << Utf8(It->GetName());
	}

	UReflectedThing* Thing = NewObject<UReflectedThing>();
	TArray<uint8> Parms;
	// ProcessEvent takes one raw block holding all parameters and the return value at their
	// reflected offsets, so the buffer needs the function's own ParmsSize.
	Parms.SetNumZeroed(Heal->ParmsSize);
	for (TFieldIterator<FProperty> It(Heal); It; ++It)
	{
		// Zeroed bytes are not yet constructed values. Each property sets up its own slot first,
		// so that the assignment to the FString below works on a valid string.
		It->InitializeValue_InContainer(Parms.GetData());
	}
	*Heal->FindPropertyByName(TEXT("Amount"))->ContainerPtrToValuePtr<int32>(Parms.GetData()) = 50;
	*Heal->FindPropertyByName(TEXT("Reason"))->ContainerPtrToValuePtr<FString>(Parms.GetData()) = TEXT("four");
	Thing->ProcessEvent(Heal, Parms.GetData());
	// 100 + 50 + 4 letters of "four" is 154, which is 4 above the limit of 150.
	EXPECT_EQ(*Heal->GetReturnProperty()->ContainerPtrToValuePtr<int32>(Parms.GetData()), 154);
	EXPECT_EQ(*Heal->FindPropertyByName(TEXT("OutOverflow"))->ContainerPtrToValuePtr<int32>(Parms.GetData()), 4);
	for (TFieldIterator<FProperty> It(Heal); It; ++It)
	{
		// The byte array frees its memory without knowing about the values inside, so the strings
		// must be destroyed by hand, and only after the results have been read.
		It->DestroyValue_InContainer(Parms.GetData());
	}

	UFunction* Twice = Class->FindFunctionByName(TEXT("Twice"));
	ASSERT_NE(Twice, nullptr);
	EXPECT_TRUE(Twice->HasAllFunctionFlags(EFunctionFlags(FUNC_Static | FUNC_BlueprintPure)));
	EXPECT_TRUE(Class->FindFunctionByName(TEXT("Describe"))->HasAllFunctionFlags(EFunctionFlags(FUNC_Event | FUNC_BlueprintEvent | FUNC_Const)));
	Thing->Title = TEXT("Knight");
	EXPECT_EQ(Utf8(Thing->Describe(3)), "Knight/3") << "a native event without a script override runs its native body";
}

TEST(ReflectedTypes, DynamicDelegatesCallByFunctionName)
{
	UReflectedThing* Source = NewObject<UReflectedThing>();
	UReflectedThing* Listener = NewObject<UReflectedThing>();
	Source->OnChanged.AddDynamic(Listener, &UReflectedThing::ReceiveChange);
	// The same object and function are already bound, so this adds nothing and the list keeps one
	// entry; a second AddDynamic would not be the same test.
	Source->OnChanged.AddUniqueDynamic(Listener, &UReflectedThing::ReceiveChange);
	EXPECT_EQ(Source->OnChanged.GetInvocationList().Num(), 1);
	EXPECT_TRUE(Source->OnChanged.IsAlreadyBound(Listener, &UReflectedThing::ReceiveChange));
	Source->OnChanged.Broadcast(12);
	EXPECT_EQ(Listener->LastChange, 12);
	Source->OnChanged.RemoveDynamic(Listener, &UReflectedThing::ReceiveChange);
	EXPECT_FALSE(Source->OnChanged.IsBound());

	// Nothing is bound yet, so the call reports false instead of running a function.
	EXPECT_FALSE(Source->Query.ExecuteIfBound(TEXT("ignored")));
	Source->Query.BindDynamic(Listener, &UReflectedThing::Answer);
	EXPECT_EQ(Source->Query.Execute(TEXT("seven!!")), 7);
	// The signature function drops the leading F of the delegate type and gains a fixed suffix.
	EXPECT_EQ(Utf8(FOnReflectedChanged::StaticSignature()->GetName()), "OnReflectedChanged__DelegateSignature");
	EXPECT_TRUE(FOnReflectedChanged::StaticSignature()->HasAllFunctionFlags(FUNC_MulticastDelegate));
}

TEST(ReflectedTypes, NativeInterfacesAreRecordedOnImplementingClasses)
{
	UClass* Interface = UReflectedGreeter::StaticClass();
	EXPECT_TRUE(Interface->HasAllClassFlags(EClassFlags(CLASS_Interface | CLASS_Abstract)));
	EXPECT_TRUE(UReflectedFriend::StaticClass()->ImplementsInterface(Interface));
	EXPECT_FALSE(UReflectedThing::StaticClass()->ImplementsInterface(Interface));

	// The package and object names are fixed because the import below finds this object by the
	// path "/Game/Friends.Friend".
	UReflectedFriend* Friend = NewObject<UReflectedFriend>(CreatePackage(TEXT("/Game/Friends")), TEXT("Friend"));
	UReflectedFriend* Other = NewObject<UReflectedFriend>();
	FProperty* Buddy = UReflectedFriend::StaticClass()->FindPropertyByName(TEXT("Buddy"));
	EXPECT_EQ(Utf8(Buddy->GetCPPType()), "TScriptInterface<IReflectedGreeter>");
	ASSERT_NE(Buddy->ImportText_InContainer(TEXT("/Game/Friends.Friend"), Other, Other, PPF_None), nullptr);
	ASSERT_EQ(Other->Buddy.GetObject(), Friend);
	EXPECT_EQ(Utf8(Other->Buddy->Greet()), "hello") << "the interface pointer is the object's interface part";
	// The path leads to an existing object, but that object is a UClass, which does not implement
	// the interface, so the import refuses it with null.
	EXPECT_EQ(Buddy->ImportText_InContainer(*UReflectedThing::StaticClass()->GetPathName(), Other, Other, PPF_None), nullptr);
}
