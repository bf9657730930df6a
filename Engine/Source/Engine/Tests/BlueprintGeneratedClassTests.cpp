/*
 * Builds Blueprint classes in code, with variables, defaults and hand-assembled bytecode, and runs
 * them against a native parent class. FBlueprintClassBuilder makes the class and its functions,
 * FScriptAssembler writes each body, and the builder's Finish comes before objects of the class
 * are created. The helpers at the top write the bodies shared by several tests; the results are
 * read from the parent's Counter and Label, from the added variables and from the parameter block.
 * Script warnings are captured, so a run that gives the right value but logs one still fails.
 * Other tests cover saving and loading, collection and broken bytecode.
 */
#include "MountedContentTest.h"
#include "Reflected/BlueprintTestTypes.h"
#include "BlueprintClassBuilder.h"

#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Serialization/ArchiveUObject.h"
#include "Templates/Casts.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/Script.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

// The native body, which runs when a class has no script override. The word "native" in the text
// tells the two apart.
FString UBlueprintTestParent::Describe_Implementation(int32 Value)
{
	return FString::Printf(TEXT("native %d"), Value);
}

namespace
{
	// An out parameter is passed by reference and the return value is flagged separately; the
	// assembler helpers use these two sets for every such property.
	const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	FProperty* ParentProperty(const TCHAR* Name)
	{
		return UBlueprintTestParent::StaticClass()->FindPropertyByName(FName(Name));
	}
	UFunction* ParentFunction(const TCHAR* Name)
	{
		return UBlueprintTestParent::StaticClass()->FindFunctionByName(FName(Name));
	}

	// Compute(Input, out Previous) -> int: Bonus = Input; Label = LabelText;
	// return AddToCounter(Input, Previous).
	UFunction* AddCompute(FBlueprintClassBuilder& Builder, FProperty* Bonus, const TCHAR* LabelText)
	{
		UFunction* Function = Builder.AddFunction(TEXT("Compute"));
		// The parameters are declared in the order Input, out, return, the same as the fields of
		// FIntCallParms, because ProcessEvent is handed that struct as the raw parameter block.
		FProperty* Input = FScriptAssembler::AddProperty<int32>(Function, TEXT("Input"), CPF_Parm);
		FProperty* Previous = FScriptAssembler::AddProperty<int32>(Function, TEXT("Previous"), OutFlags);
		FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FBlueprintClassBuilder::LinkFunction(Function);
		FScriptAssembler A(Function);
		// An assignment names the property, then the destination, then the value: the object's own
		// Bonus receives the local Input.
		A.Let(Bonus).Instance(Bonus).Local(Input);
		A.Let(ParentProperty(TEXT("Label"))).Instance(ParentProperty(TEXT("Label"))).StringConst(LabelText);
		// The function's own out parameter is passed on as the out argument, so the value
		// AddToCounter writes there reaches the outer caller.
		A.Return().CallFinal(ParentFunction(TEXT("AddToCounter"))).Local(Input).LocalOut(Previous).EndParms();
		A.EndOfScript();
		A.Finish();
		return Function;
	}

	// CallCompute(X, out Prev) -> int: return self.Compute(X, Prev), called by name through a
	// context.
	UFunction* AddCallCompute(FBlueprintClassBuilder& Builder)
	{
		UFunction* Function = Builder.AddFunction(TEXT("CallCompute"));
		// The same parameter order as in Compute, so FIntCallParms serves for both functions.
		FProperty* X = FScriptAssembler::AddProperty<int32>(Function, TEXT("X"), CPF_Parm);
		FProperty* Prev = FScriptAssembler::AddProperty<int32>(Function, TEXT("Prev"), OutFlags);
		FProperty* Result = FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FBlueprintClassBuilder::LinkFunction(Function);
		FScriptAssembler A(Function);
		// The call is looked up by name on the object and wrapped in a context on itself; its
		// result goes into the return property, which the next statement returns.
		A.Let(Result).LocalOut(Result).Context().Self().Then(Result).CallVirtual(TEXT("Compute")).Local(X).LocalOut(Prev).EndParms().EndContext();
		A.Return().LocalOut(Result).EndOfScript();
		A.Finish();
		return Function;
	}

	// Describe(Value) -> string overridden: Counter = Value; return Text.
	void AddDescribeOverride(FBlueprintClassBuilder& Builder, const TCHAR* Text)
	{
		UFunction* Function = Builder.AddOverride(TEXT("Describe"));
		FProperty* Value = FScriptAssembler::AddProperty<int32>(Function, TEXT("Value"), CPF_Parm);
		FScriptAssembler::AddProperty<FString>(Function, TEXT("ReturnValue"), ReturnFlags);
		FBlueprintClassBuilder::LinkFunction(Function);
		FScriptAssembler A(Function);
		// Writing the counter leaves a trace beside the returned text, since the native body
		// leaves the counter alone.
		A.Let(ParentProperty(TEXT("Counter"))).Instance(ParentProperty(TEXT("Counter"))).Local(Value);
		A.Return().StringConst(Text).EndOfScript();
		A.Finish();
	}

	// The out and return fields start at -1, a value no test expects, so a result that was never
	// written is noticed.
	struct FIntCallParms
	{
		int32 Input = 0;
		int32 Out = -1;
		int32 ReturnValue = -1;
	};

	// Replaces one object reference inside bytecode.
	class FReferenceSwapper : public FArchiveUObject
	{
	public:
		FReferenceSwapper(UObject* InFrom, UObject* InTo) : From(InFrom), To(InTo) {}
		// Compares by address and replaces in place through the reference. The count lets a test
		// check that exactly the intended reference was changed.
		void SerializeObject(UObject*& Object) override
		{
			if (Object == From)
			{
				Object = To;
				++Swaps;
			}
		}
		// Names and fields in the bytecode are passed over, so only object references can change.
		void SerializeName(FName&) override {}
		void SerializeField(FField*&) override {}

		UObject* From;
		UObject* To;
		int32 Swaps = 0;
	};

	// A content folder of its own, mounted as "/BGCTest/".
	class BlueprintGeneratedClass : public FMountedContentTest
	{
	public:
		BlueprintGeneratedClass()
			: FMountedContentTest(TEXT("/BGCTest/"), TEXT("BlueprintGeneratedClassContent"))
		{
		}

	protected:
		// Removes a package and everything in it from memory.
		static void Unload(const TCHAR* Name)
		{
			// A failed ASSERT returns from this helper only; the calling test goes on with its
			// next statement.
			ASSERT_TRUE(UnloadPackage(Name));
			ASSERT_EQ(FindPackage(nullptr, Name), nullptr);
		}
	};
}

TEST_F(BlueprintGeneratedClass, NamesLayoutAndDefaultsFollowTheParent)
{
	FBlueprintClassBuilder Base(TEXT("/BGCTest/Names/BP_Base"), UBlueprintTestParent::StaticClass());
	FProperty* Bonus = Base.AddVariable<int32>(TEXT("Bonus"));
	Base.SetDefault(TEXT("Bonus"), TEXT("7"));
	Base.SetDefault(TEXT("Label"), TEXT("\"base\""));
	Base.Finish();
	// The child is built on the finished base class, because it inherits the base's storage and
	// default values.
	FBlueprintClassBuilder Child(TEXT("/BGCTest/Names/BP_Child"), Base.Class);
	FProperty* Extra = Child.AddVariable<int32>(TEXT("Extra"));
	Child.SetDefault(TEXT("Extra"), TEXT("2"));
	Child.Finish();

	EXPECT_EQ(Utf8(Base.Class->GetPathName()), "/BGCTest/Names/BP_Base.BP_Base_C");
	EXPECT_EQ(Utf8(Base.Skeleton->GetPathName()), "/BGCTest/Names/BP_Base.SKEL_BP_Base_C");
	EXPECT_EQ(Base.Class->ClassGeneratedBy, Base.Blueprint);
	EXPECT_EQ(Base.Skeleton->ClassGeneratedBy, Base.Blueprint);
	EXPECT_TRUE(Base.Class->HasAnyClassFlags(CLASS_CompiledFromBlueprint));
	EXPECT_FALSE(Base.Class->HasAnyClassFlags(CLASS_Native));
	EXPECT_NE(Base.Skeleton->FindPropertyByName(TEXT("Bonus")), nullptr) << "the skeleton has the variables";
	// Added variables must lie beyond the native object's size, or they would overwrite native
	// members.
	EXPECT_GE(Bonus->GetOffset_ForInternal(), static_cast<int32>(sizeof(UBlueprintTestParent))) << "after the native storage";
	// The 4 is the size of Bonus, an int32, so the child's variable may start right after it but
	// not overlap it.
	EXPECT_GE(Extra->GetOffset_ForInternal(), Bonus->GetOffset_ForInternal() + 4) << "after the parent Blueprint's storage";

	struct FCase
	{
		const char* Name;
		UObject* Object;
		const char* Label;
		int32 Bonus;
		int32 Extra;
	};
	// An Extra of -1 marks an object whose class lacks that variable; the check is skipped there,
	// since reading it would touch memory the object does not have.
	const FCase Cases[] = {
		{"base default object", Base.Class->GetDefaultObject(), "base", 7, -1},
		{"child default object", Child.Class->GetDefaultObject(), "base", 7, 2},
		{"child instance", NewObject<UBlueprintTestParent>(GetTransientPackage(), Child.Class), "base", 7, 2},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(static_cast<UBlueprintTestParent*>(Case.Object)->Label), Case.Label) << Case.Name;
		EXPECT_EQ(*Bonus->ContainerPtrToValuePtr<int32>(Case.Object), Case.Bonus) << Case.Name;
		if (Case.Extra >= 0)
		{
			EXPECT_EQ(*Extra->ContainerPtrToValuePtr<int32>(Case.Object), Case.Extra) << Case.Name;
		}
	}
	EXPECT_EQ(Utf8(UBlueprintTestParent::StaticClass()->GetDefaultObject<UBlueprintTestParent>()->Label), "native") << "the parent keeps its defaults";
}

// Both classes have functions and variables of the same names, so the label shows whose body ran.
// Each body is entered once directly through ProcessEvent and once by way of CallCompute.
TEST_F(BlueprintGeneratedClass, ScriptFunctionsReturnOutParametersThroughProcessEventAndBytecode)
{
	FBlueprintClassBuilder Host(TEXT("/BGCTest/Calls/BP_Host"), UBlueprintTestParent::StaticClass());
	FBlueprintClassBuilder Mod(TEXT("/BGCTest/Calls/BP_Mod"), UBlueprintTestParent::StaticClass());
	FProperty* HostBonus = Host.AddVariable<int32>(TEXT("Bonus"));
	FProperty* ModBonus = Mod.AddVariable<int32>(TEXT("Bonus"));
	UFunction* HostCompute = AddCompute(Host, HostBonus, TEXT("host"));
	UFunction* HostCall = AddCallCompute(Host);
	UFunction* ModCompute = AddCompute(Mod, ModBonus, TEXT("mod"));
	UFunction* ModCall = AddCallCompute(Mod);
	Host.Finish();
	Mod.Finish();

	struct FCase
	{
		const char* Name;
		UClass* Class;
		UFunction* Function;
		FProperty* Bonus;
		const char* Label;
	};
	const FCase Cases[] = {
		{"host, ProcessEvent", Host.Class, HostCompute, HostBonus, "host"},
		{"host, bytecode call", Host.Class, HostCall, HostBonus, "host"},
		{"mod, ProcessEvent", Mod.Class, ModCompute, ModBonus, "mod"},
		{"mod, bytecode call", Mod.Class, ModCall, ModBonus, "mod"},
	};
	for (const FCase& Case : Cases)
	{
		UBlueprintTestParent* Object = NewObject<UBlueprintTestParent>(GetTransientPackage(), Case.Class);
		// With the counter at 10 and an input of 4, the call must return 14, give the previous 10
		// through the out parameter and leave Bonus at 4.
		Object->Counter = 10;
		FIntCallParms Parms;
		Parms.Input = 4;
		FScopedLogCapture Capture;
		Object->ProcessEvent(Case.Function, &Parms);
		EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogScript"))).Num(), 0) << Case.Name;
		EXPECT_EQ(Parms.ReturnValue, 14) << Case.Name;
		EXPECT_EQ(Parms.Out, 10) << Case.Name << ": the out parameter reaches the caller";
		EXPECT_EQ(Object->Counter, 14) << Case.Name;
		EXPECT_EQ(*Case.Bonus->ContainerPtrToValuePtr<int32>(Object), 4) << Case.Name;
		EXPECT_EQ(Utf8(Object->Label), Case.Label) << Case.Name;
	}
}

TEST_F(BlueprintGeneratedClass, ScriptOverridesOfEventsRunInsteadOfTheNativeBodies)
{
	FBlueprintClassBuilder Host(TEXT("/BGCTest/Events/BP_Host"), UBlueprintTestParent::StaticClass());
	Host.Finish();
	FBlueprintClassBuilder Mod(TEXT("/BGCTest/Events/BP_Mod"), UBlueprintTestParent::StaticClass());
	AddDescribeOverride(Mod, TEXT("script"));
	// OnNotified(Times): Counter = Times * 100 (through AddToCounter, so the native call runs too).
	UFunction* Notified = Mod.AddOverride(TEXT("OnNotified"));
	FProperty* Times = FScriptAssembler::AddProperty<int32>(Notified, TEXT("Times"), CPF_Parm);
	// It lacks the parameter flag and so is a local of the function. It receives the previous
	// counter value from AddToCounter, which nothing reads.
	FProperty* Ignored = FScriptAssembler::AddProperty<int32>(Notified, TEXT("Ignored"));
	FBlueprintClassBuilder::LinkFunction(Notified);
	FScriptAssembler A(Notified);
	// Adds Times to the counter: the Describe override leaves 5, and OnNotified(3) then makes it
	// 8.
	A.CallFinal(ParentFunction(TEXT("AddToCounter"))).Local(Times).Local(Ignored).EndParms();
	A.Return().Nothing().EndOfScript();
	A.Finish();
	// Ping(Strength) -> int of an interface only the Blueprint implements: returns Strength.
	Mod.AddInterface(UBlueprintTestPingable::StaticClass());
	UFunction* Ping = Mod.AddOverride(TEXT("Ping"));
	FProperty* Strength = FScriptAssembler::AddProperty<int32>(Ping, TEXT("Strength"), CPF_Parm);
	FScriptAssembler::AddProperty<int32>(Ping, TEXT("ReturnValue"), ReturnFlags);
	FBlueprintClassBuilder::LinkFunction(Ping);
	FScriptAssembler P(Ping);
	P.Return().Local(Strength).EndOfScript();
	P.Finish();
	Mod.Finish();

	// A PingResult of 0 also means that the class does not implement the interface, so the number
	// a working Ping returns must not be 0.
	struct FCase
	{
		const char* Name;
		UClass* Class;
		const char* Description;
		int32 CounterAfterDescribe;
		int32 CounterAfterNotify;
		int32 PingResult;
	};
	const FCase Cases[] = {
		{"native class", UBlueprintTestParent::StaticClass(), "native 5", 0, 0, 0},
		{"Blueprint without overrides", Host.Class, "native 5", 0, 0, 0},
		{"Blueprint with overrides", Mod.Class, "script", 5, 8, 7},
	};
	for (const FCase& Case : Cases)
	{
		UBlueprintTestParent* Object = NewObject<UBlueprintTestParent>(GetTransientPackage(), Case.Class);
		FScopedLogCapture Capture;
		// The order of the calls matters, because the counter expected after OnNotified builds on
		// the one Describe left behind.
		EXPECT_EQ(Utf8(Object->Describe(5)), Case.Description) << Case.Name;
		EXPECT_EQ(Object->Counter, Case.CounterAfterDescribe) << Case.Name;
		Object->OnNotified(3);
		EXPECT_EQ(Object->Counter, Case.CounterAfterNotify) << Case.Name;
		EXPECT_EQ(Object->GetClass()->ImplementsInterface(UBlueprintTestPingable::StaticClass()), Case.PingResult != 0) << Case.Name;
		// The call is made on classes without the interface as well, and must then return 0
		// without a script warning.
		EXPECT_EQ(IBlueprintTestPingable::Execute_Ping(Object, 7), Case.PingResult) << Case.Name;
		EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogScript"))).Num(), 0) << Case.Name;
	}
}

// A final call stores the function object itself, so swapping that one reference in the bytecode
// redirects the call without any lookup by name.
TEST_F(BlueprintGeneratedClass, WalkerSwapsAFunctionReferenceForTheOtherClasssFunction)
{
	FBlueprintClassBuilder Host(TEXT("/BGCTest/Walker/BP_Host"), UBlueprintTestParent::StaticClass());
	FBlueprintClassBuilder Mod(TEXT("/BGCTest/Walker/BP_Mod"), UBlueprintTestParent::StaticClass());
	// Label belongs to the parent both classes share, so the body from Mod can also run on an
	// object of Host.
	FProperty* Label = ParentProperty(TEXT("Label"));
	// Helper(): Label = "<owner> helper", in each class.
	UFunction* Helpers[2] = {};
	FBlueprintClassBuilder* Builders[2] = {&Host, &Mod};
	const TCHAR* Texts[2] = {TEXT("host helper"), TEXT("mod helper")};
	for (int32 Index = 0; Index < 2; ++Index)
	{
		Helpers[Index] = Builders[Index]->AddFunction(TEXT("Helper"));
		FBlueprintClassBuilder::LinkFunction(Helpers[Index]);
		FScriptAssembler A(Helpers[Index]);
		A.Let(Label).Instance(Label).StringConst(Texts[Index]).Return().Nothing().EndOfScript();
		A.Finish();
	}
	// Run(): Helper() of the host, as a final call.
	UFunction* Run = Host.AddFunction(TEXT("Run"));
	FBlueprintClassBuilder::LinkFunction(Run);
	FScriptAssembler A(Run);
	// Index 0 is Host's helper; index 1, which belongs to Mod, replaces it later.
	A.CallFinal(Helpers[0]).EndParms().Return().Nothing().EndOfScript();
	A.Finish();
	Host.Finish();
	Mod.Finish();

	UBlueprintTestParent* Object = NewObject<UBlueprintTestParent>(GetTransientPackage(), Host.Class);
	// Run has no parameters, so it needs no parameter block. This first run fixes the result
	// before the swap.
	Object->ProcessEvent(Run, nullptr);
	EXPECT_EQ(Utf8(Object->Label), "host helper");

	FReferenceSwapper Swapper(Helpers[0], Helpers[1]);
	// The walk passes the references in Run's bytecode to the swapper, and Run holds exactly one
	// to the host's helper.
	ASSERT_TRUE(SerializeScript(Run, Swapper));
	EXPECT_EQ(Swapper.Swaps, 1);
	FScopedLogCapture Capture;
	Object->ProcessEvent(Run, nullptr);
	EXPECT_EQ(Utf8(Object->Label), "mod helper") << "the call runs the other class's body";
	EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogScript"))).Num(), 0);
}

TEST_F(BlueprintGeneratedClass, SurvivesSaveCollectionAndLoadWithWorkingBytecode)
{
	const TCHAR* PackageName = TEXT("/BGCTest/Saved/BP_Saved");
	// A weak pointer does not keep the class alive, so it can show whether the class really went
	// before the load.
	TWeakObjectPtr<UClass> WeakClass;
	{
		FBlueprintClassBuilder Builder(PackageName, UBlueprintTestParent::StaticClass());
		FProperty* Bonus = Builder.AddVariable<int32>(TEXT("Bonus"));
		Builder.SetDefault(TEXT("Bonus"), TEXT("7"));
		AddCompute(Builder, Bonus, TEXT("loaded"));
		AddDescribeOverride(Builder, TEXT("script"));
		// The event graph: a stub return at 0, then the body of OnNotified, which enters it there.
		FProperty* Counter = ParentProperty(TEXT("Counter"));
		UFunction* UberGraph = Builder.AddFunction(TEXT("ExecuteUbergraph_BP_Saved"), FUNC_Public);
		FProperty* GraphTimes = FScriptAssembler::AddProperty<int32>(UberGraph, TEXT("Times"));
		FBlueprintClassBuilder::LinkFunction(UberGraph);
		FScriptAssembler U(UberGraph);
		// The stub return makes the body start at an offset above 0. If that offset were lost in
		// saving, the event would enter at the stub and the counter would not change.
		U.Return().Nothing();
		const int32 BodyOffset = U.Offset();
		U.Let(Counter).Instance(Counter).Local(GraphTimes).Return().Nothing().EndOfScript();
		U.Finish();
		Builder.Class->UberGraphFunction = UberGraph;
		UFunction* Notified = Builder.AddOverride(TEXT("OnNotified"));
		FScriptAssembler::AddProperty<int32>(Notified, TEXT("Times"), CPF_Parm);
		FBlueprintClassBuilder::LinkFunction(Notified);
		FScriptAssembler N(Notified);
		// The event's own bytecode does nothing, so the counter value checked at the end can only
		// come from the body in the event graph.
		N.Return().Nothing().EndOfScript();
		N.Finish();
		// The two fields belong together: the graph function to enter and the place in it where
		// this event's body begins.
		Notified->EventGraphFunction = UberGraph;
		Notified->EventGraphCallOffset = BodyOffset;
		FInputChord Chord;
		Chord.Key = FKey(TEXT("SpaceBar"));
		Chord.bShift = true;
		Builder.AddInputKeyBinding(Chord, IE_Released, TEXT("OnJump"));
		Builder.AddInputActionBinding(TEXT("Fire"), IE_Pressed, TEXT("OnFire"));
		Builder.Finish();
		WeakClass = Builder.Class;

		// Collecting before the save checks that the standalone Blueprint alone is enough to keep
		// the class and its functions.
		CollectGarbage();
		ASSERT_TRUE(WeakClass.IsValid()) << "the standalone asset keeps its class";
		ASSERT_NE(Builder.Class->FindFunctionByName(TEXT("Compute")), nullptr);
		const FString File = FPackageName::LongPackageNameToFilename(PackageName, TEXT(".uasset"));
		ASSERT_TRUE(UPackage::SavePackage(Builder.Package, Builder.Blueprint, RF_Standalone, *File));
	}
	// The old class must be gone first, or the lookups after the load could find it in place of
	// the one read from disk.
	Unload(PackageName);
	ASSERT_TRUE(WeakClass.IsStale()) << "the class was collected";

	ASSERT_NE(LoadPackage(nullptr, PackageName, LOAD_None), nullptr);
	// Nothing is rooted after the load, so this collection shows that the loaded asset holds
	// itself and its classes. They are then found by path name.
	CollectGarbage();
	UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, TEXT("/BGCTest/Saved/BP_Saved.BP_Saved"));
	UBlueprintGeneratedClass* Class = FindObject<UBlueprintGeneratedClass>(nullptr, TEXT("/BGCTest/Saved/BP_Saved.BP_Saved_C"));
	UBlueprintGeneratedClass* Skeleton = FindObject<UBlueprintGeneratedClass>(nullptr, TEXT("/BGCTest/Saved/BP_Saved.SKEL_BP_Saved_C"));
	ASSERT_NE(Blueprint, nullptr);
	ASSERT_NE(Class, nullptr);
	ASSERT_NE(Skeleton, nullptr);
	EXPECT_EQ(Blueprint->GeneratedClass.Get(), Class);
	EXPECT_EQ(Blueprint->SkeletonGeneratedClass.Get(), Skeleton);
	EXPECT_EQ(Blueprint->ParentClass.Get(), UBlueprintTestParent::StaticClass());
	EXPECT_EQ(Class->ClassGeneratedBy, Blueprint);
	EXPECT_EQ(Skeleton->ClassGeneratedBy, Blueprint);
	EXPECT_TRUE(Class->IsChildOf(UBlueprintTestParent::StaticClass()));
	ASSERT_NE(Class->UberGraphFunction, nullptr);
	// The search leaves out the parents, so the function has to be the one that belongs to the
	// loaded class.
	EXPECT_EQ(Class->UberGraphFunction, Class->FindFunctionByName(TEXT("ExecuteUbergraph_BP_Saved"), EIncludeSuperFlag::ExcludeSuper));

	const UInputKeyDelegateBinding* Keys =
		Cast<UInputKeyDelegateBinding>(UBlueprintGeneratedClass::GetDynamicBindingObject(Class, UInputKeyDelegateBinding::StaticClass()));
	const UInputActionDelegateBinding* Actions =
		Cast<UInputActionDelegateBinding>(UBlueprintGeneratedClass::GetDynamicBindingObject(Class, UInputActionDelegateBinding::StaticClass()));
	ASSERT_NE(Keys, nullptr);
	ASSERT_NE(Actions, nullptr);
	ASSERT_EQ(Keys->InputKeyDelegateBindings.Num(), 1);
	const FBlueprintInputKeyDelegateBinding& Key = Keys->InputKeyDelegateBindings[0];
	EXPECT_EQ(Utf8(Key.InputChord.Key.KeyName.ToString()), "SpaceBar");
	EXPECT_TRUE(Key.InputChord.bShift);
	// Only the shift flag was set before the save; the other modifiers must not appear.
	EXPECT_FALSE(Key.InputChord.bCtrl || Key.InputChord.bAlt || Key.InputChord.bCmd);
	EXPECT_EQ(Key.InputKeyEvent, IE_Released);
	EXPECT_EQ(Utf8(Key.FunctionNameToBind.ToString()), "OnJump");
	ASSERT_EQ(Actions->InputActionDelegateBindings.Num(), 1);
	EXPECT_EQ(Utf8(Actions->InputActionDelegateBindings[0].InputActionName.ToString()), "Fire");
	EXPECT_EQ(Actions->InputActionDelegateBindings[0].InputKeyEvent, IE_Pressed);
	EXPECT_EQ(Utf8(Actions->InputActionDelegateBindings[0].FunctionNameToBind.ToString()), "OnFire");

	FProperty* Bonus = Class->FindPropertyByName(TEXT("Bonus"));
	ASSERT_NE(Bonus, nullptr);
	UBlueprintTestParent* Object = NewObject<UBlueprintTestParent>(GetTransientPackage(), Class);
	EXPECT_EQ(*Bonus->ContainerPtrToValuePtr<int32>(Object), 7) << "the Blueprint default came back";
	EXPECT_EQ(Utf8(Object->Label), "native") << "the parent's defaults came back";
	// The same numbers as in the call test: 10 and 4 give a return value of 14 and a previous
	// value of 10.
	Object->Counter = 10;
	FIntCallParms Parms;
	Parms.Input = 4;
	FScopedLogCapture Capture;
	Object->ProcessEvent(Class->FindFunctionByName(TEXT("Compute")), &Parms);
	EXPECT_EQ(Parms.ReturnValue, 14);
	EXPECT_EQ(Parms.Out, 10);
	EXPECT_EQ(*Bonus->ContainerPtrToValuePtr<int32>(Object), 4);
	EXPECT_EQ(Utf8(Object->Label), "loaded");
	EXPECT_EQ(Utf8(Object->Describe(6)), "script") << "the loaded override runs";
	// The override assigns its argument, so the counter drops from 14 to 6.
	EXPECT_EQ(Object->Counter, 6);
	Object->OnNotified(9);
	// The graph body assigns too, so the result is 9 and not the 15 that adding to the 6 would
	// give.
	EXPECT_EQ(Object->Counter, 9) << "the loaded event runs its body in the event graph";
	EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogScript"))).Num(), 0);
}

TEST_F(BlueprintGeneratedClass, AClassKeepsItsBlueprintUntilTheBlueprintIsDeleted)
{
	FBlueprintClassBuilder Builder(TEXT("/BGCTest/Collected/BP_Gone"), UBlueprintTestParent::StaticClass());
	Builder.Finish();
	UBlueprintTestParent* Instance = NewObject<UBlueprintTestParent>(GetTransientPackage(), Builder.Class);
	// The rooted instance keeps its class alive, and through the class the Blueprint, once the
	// standalone flag no longer does.
	Instance->AddToRoot();
	TWeakObjectPtr<UBlueprint> WeakBlueprint(Builder.Blueprint);
	Builder.Blueprint->ClearFlags(RF_Standalone);
	CollectGarbage();
	ASSERT_FALSE(WeakBlueprint.IsStale()) << "a living class keeps what generated it";
	EXPECT_EQ(Builder.Class->ClassGeneratedBy, Builder.Blueprint);

	// A Blueprint deleted on purpose goes, and its class forgets it.
	Builder.Blueprint->MarkAsGarbage();
	CollectGarbage();
	// The mark overrides the class's reference: the Blueprint goes, the reference to it becomes
	// null, and the class lives on with its instance.
	ASSERT_TRUE(WeakBlueprint.IsStale());
	ASSERT_EQ(Instance->GetClass(), Builder.Class) << "the instance keeps its class";
	EXPECT_EQ(Builder.Class->ClassGeneratedBy, nullptr);
	EXPECT_EQ(Utf8(Instance->Describe(1)), "native 1");
	Instance->RemoveFromRoot();
}

TEST_F(BlueprintGeneratedClass, MalformedBytecodeEndsInAScriptWarning)
{
	FBlueprintClassBuilder Builder(TEXT("/BGCTest/Broken/BP_Broken"), UBlueprintTestParent::StaticClass());
	struct FCase
	{
		const char* Name;
		// A plain function pointer is enough, because the lambdas capture nothing.
		void (*Write)(FScriptAssembler& A);
		const TCHAR* Message;
	};
	// The cases are a byte that is no known token, a jump far beyond the few bytes written, and an
	// integer constant with one of its four bytes, after which the bytecode just stops.
	const FCase Cases[] = {
		{"unknown token", [](FScriptAssembler& A) { A.Byte(0xEE).Return().Nothing(); }, TEXT("Unknown code token EE")},
		{"bad jump", [](FScriptAssembler& A) { A.Token(EX_Jump).SkipCount(9999).Return().Nothing(); }, TEXT("Bad jump to offset 9999")},
		{"truncated operand", [](FScriptAssembler& A) { A.Token(EX_IntConst).Byte(1); }, TEXT("Script reached the end of its bytecode inside an expression")},
	};
	TArray<UFunction*> Functions;
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// The counter goes up before it is used, giving Broken1 to Broken3. The functions are kept
		// in the order of the cases, so one index serves both lists below.
		UFunction* Function = Builder.AddFunction(*FString::Printf(TEXT("Broken%d"), ++Index));
		FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FBlueprintClassBuilder::LinkFunction(Function);
		FScriptAssembler A(Function);
		Case.Write(A);
		A.Finish();
		Functions.Add(Function);
	}
	Builder.Finish();
	for (int32 CaseIndex = 0; CaseIndex < Functions.Num(); ++CaseIndex)
	{
		const FCase& Case = Cases[CaseIndex];
		UBlueprintTestParent* Object = NewObject<UBlueprintTestParent>(GetTransientPackage(), Builder.Class);
		// The return value is the function's only property, so the address of one int can stand
		// for the whole parameter block. It must still hold 77 afterwards, as a failed script
		// writes no result.
		int32 ReturnValue = 77;
		FScopedLogCapture Capture;
		Object->ProcessEvent(Functions[CaseIndex], &ReturnValue);
		const TArray<FString> Messages = Capture.GetMessages(FName(TEXT("LogScript")));
		ASSERT_GE(Messages.Num(), 1) << Case.Name;
		EXPECT_TRUE(Messages[0].StartsWith(FString(TEXT("Script Msg: ")) + Case.Message)) << Case.Name << ": " << Utf8(Messages[0]);
		// Equal counts mean that each script message was a warning and that no warning came from
		// another log category.
		EXPECT_EQ(Capture.CountByVerbosity(ELogVerbosity::Warning), Messages.Num()) << Case.Name;
		EXPECT_EQ(ReturnValue, 77) << Case.Name;
	}
}
