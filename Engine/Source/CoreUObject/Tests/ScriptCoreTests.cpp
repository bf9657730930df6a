/*
 * Builds script functions at run time with FScriptAssembler and checks how they execute. Most
 * tests make an FModClass, declare a function's parameters and locals, link it, write its
 * bytecode, call Finish and run it through ProcessEvent with a block whose layout matches the
 * parameters. Results are read from that block, from the object's properties and from captured
 * LogScript messages. Covered are calls between script and native code, event overrides, the event
 * graph, flow control, access through null objects, malformed bytecode and delegates.
 */
#include "Reflected/ScriptedTypes.h"
#include "Reflected/ReflectedTypes.h"

#include "Logging/LogCapture.h"
#include "Serialization/ArchiveUObject.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/Stack.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

FString UScriptHost::Greet_Implementation(const FString& Name)
{
	return TEXT("Hello ") + Name;
}

namespace
{
	// An output that the callee writes through to the caller's variable, as opposed to the return
	// value below, which carries CPF_ReturnParm instead of the reference flag.
	const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	UPackage* NewTestPackage()
	{
		// The counter outlives each call, so the packages are /Game/ScriptCore1, /Game/ScriptCore2
		// and so on, and the classes named Mod_C in different tests do not collide.
		static int32 Count = 0;
		return CreatePackage(*FString::Printf(TEXT("/Game/ScriptCore%d"), ++Count));
	}

	// A class made at run time below UScriptHost, with an int property Bonus after the native
	// storage.
	struct FModClass
	{
		UClass* Class = nullptr;
		FProperty* Bonus = nullptr;

		FModClass()
		{
			Class = FScriptAssembler::CreateClass(NewTestPackage(), TEXT("Mod_C"), UScriptHost::StaticClass());
			Bonus = FScriptAssembler::AddProperty<int32>(Class, TEXT("Bonus"));
			// Linking comes after the property is added, so that Bonus is part of the class when
			// its layout is settled. Functions are added to the class later and linked one by one.
			FScriptAssembler::LinkClass(Class);
		}
		// Both lookups start at the native UScriptHost, not at Class, so they return the native
		// property or function even after the run-time class has gained an override of the same
		// name.
		FProperty* HostProperty(const TCHAR* Name) const { return UScriptHost::StaticClass()->FindPropertyByName(Name); }
		UFunction* HostFunction(const TCHAR* Name) const { return UScriptHost::StaticClass()->FindFunctionByName(Name); }
	};

	// Compute(Input, out OutPrevious) -> int: Bonus = Triple(Input); Scratch = AddToCounter(Input,
	// OutPrevious); Label = "computed"; return Scratch.
	UFunction* MakeCompute(const FModClass& Mod)
	{
		// The order of the AddProperty calls fixes the layout: Input at 0, OutPrevious at 4,
		// ReturnValue at 8, then the local Scratch at 12. FIntCallParms mirrors the first three,
		// so reordering them here breaks every caller that passes that struct.
		UFunction* Function = FScriptAssembler::CreateFunction(Mod.Class, TEXT("Compute"));
		FProperty* Input = FScriptAssembler::AddProperty<int32>(Function, TEXT("Input"), CPF_Parm);
		FProperty* OutPrevious = FScriptAssembler::AddProperty<int32>(Function, TEXT("OutPrevious"), OutFlags);
		FProperty* Result = FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FProperty* Scratch = FScriptAssembler::AddProperty<int32>(Function, TEXT("Scratch"));
		FScriptAssembler::LinkFunction(Function);
		FScriptAssembler A(Function);
		// Let is followed by two expressions, the destination and then the value. Triple is
		// static, so it is called without an object; an Input of 4 puts 12 into Bonus.
		A.Let(Mod.Bonus).Instance(Mod.Bonus).CallMath(Mod.HostFunction(TEXT("Triple"))).Local(Input).EndParms();
		// With Counter at 10 and Input at 4, Scratch becomes 14 and OutPrevious 10. OutPrevious is
		// passed with LocalOut rather than Local because the callee has to write to the caller's
		// variable, not to a copy.
		A.Let(Scratch).Local(Scratch).CallFinal(Mod.HostFunction(TEXT("AddToCounter"))).Local(Input).LocalOut(OutPrevious).EndParms();
		A.Let(Mod.HostProperty(TEXT("Label"))).Instance(Mod.HostProperty(TEXT("Label"))).StringConst(TEXT("computed"));
		A.Let(Result).LocalOut(Result).Local(Scratch);
		// The return expression reads the result slot that the Let above has just filled.
		A.Return().LocalOut(Result).EndOfScript();
		A.Finish();
		return Function;
	}

	// CallCompute(X, out OutPrev) -> int: return self.Compute(X, OutPrev), called by name through
	// a context.
	UFunction* MakeCallCompute(const FModClass& Mod)
	{
		// Has the same parameter types in the same order as Compute, so one FIntCallParms fits
		// both functions although the parameter names differ.
		UFunction* Function = FScriptAssembler::CreateFunction(Mod.Class, TEXT("CallCompute"));
		FProperty* X = FScriptAssembler::AddProperty<int32>(Function, TEXT("X"), CPF_Parm);
		FProperty* OutPrev = FScriptAssembler::AddProperty<int32>(Function, TEXT("OutPrev"), OutFlags);
		FProperty* Result = FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FScriptAssembler::LinkFunction(Function);
		FScriptAssembler A(Function);
		// Everything from Context to EndContext is the value assigned to Result. The call carries
		// just the name "Compute", which is looked up when it runs, so MakeCompute must have added
		// that function to the same class before this one is executed.
		A.Let(Result).LocalOut(Result).Context().Self().Then(Result).CallVirtual(TEXT("Compute")).Local(X).LocalOut(OutPrev).EndParms().EndContext();
		A.Return().LocalOut(Result).EndOfScript();
		A.Finish();
		return Function;
	}

	// Parameter block for Compute and CallCompute: three int32 at offsets 0, 4 and 8, 12 bytes in
	// all. The two outputs start at -1, a value no expected result uses, so an output that was
	// never written stands out.
	struct FIntCallParms
	{
		int32 Input = 0;
		int32 Out = -1;
		int32 ReturnValue = -1;
	};
}

TEST(ScriptCore, ScriptFunctionGivesTheSameResultsThroughProcessEventAndBytecode)
{
	FModClass Mod;
	UFunction* Compute = MakeCompute(Mod);
	UFunction* CallCompute = MakeCallCompute(Mod);
	// ProcessEvent receives an untyped pointer, so a size mismatch would mean reading or writing
	// outside the struct. The test stops here rather than run with a wrong layout.
	ASSERT_EQ(Compute->ParmsSize, sizeof(FIntCallParms));
	ASSERT_EQ(CallCompute->ParmsSize, sizeof(FIntCallParms));
	EXPECT_EQ(Compute->NumParms, 3);
	EXPECT_EQ(Compute->ReturnValueOffset, 8);
	// Three parameters take 12 bytes and Scratch 4 more. The local counts towards the properties
	// size but not towards ParmsSize.
	EXPECT_EQ(Compute->GetPropertiesSize(), 16) << "the local follows the parameters";
	EXPECT_TRUE(Compute->HasAnyFunctionFlags(FUNC_HasOutParms));
	EXPECT_GE(Mod.Bonus->GetOffset_ForInternal(), static_cast<int32>(sizeof(UScriptHost))) << "run-time properties follow the native storage";

	struct FCase
	{
		const char* Name;
		UFunction* Function;
	};
	// The first case enters Compute straight from native code; the second enters CallCompute,
	// whose bytecode calls Compute. The same numbers must come out of both.
	const FCase Cases[] = {{"ProcessEvent", Compute}, {"bytecode call", CallCompute}};
	for (const FCase& Case : Cases)
	{
		// A fresh object for each case, because Compute adds to Counter and a second run on the
		// same object would start from 14.
		UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
		Object->Counter = 10;
		FIntCallParms Parms;
		Parms.Input = 4;
		Object->ProcessEvent(Case.Function, &Parms);
		EXPECT_EQ(Parms.ReturnValue, 14) << Case.Name;
		EXPECT_EQ(Parms.Out, 10) << Case.Name << ": the out parameter reaches the caller";
		EXPECT_EQ(Parms.Input, 4) << Case.Name;
		EXPECT_EQ(Object->Counter, 14) << Case.Name;
		// Triple(4), stored in the run-time property.
		EXPECT_EQ(*Mod.Bonus->ContainerPtrToValuePtr<int32>(Object), 12) << Case.Name;
		EXPECT_EQ(Utf8(Object->Label), "computed") << Case.Name;
	}
}

TEST(ScriptCore, NativeEntriesReadTheirParametersFromBlocksAndBytecodeAlike)
{
	FModClass Mod;
	UFunction* Combine = Mod.HostFunction(TEXT("Combine"));
	ASSERT_NE(Combine, nullptr);
	ASSERT_TRUE(Combine->HasAnyFunctionFlags(FUNC_Native));
	ASSERT_EQ(Combine->GetNativeFunc(), &UScriptHost::execCombine) << "a custom thunk is registered under the function's name";

	// UseCombine(N, out Text) -> int: return Combine(N, true, "x", Text).
	UFunction* UseCombine = FScriptAssembler::CreateFunction(Mod.Class, TEXT("UseCombine"));
	FProperty* N = FScriptAssembler::AddProperty<int32>(UseCombine, TEXT("Base"), CPF_Parm);
	// bDouble and Suffix are never read by the bytecode, which passes constants instead. They are
	// declared so that UseCombine has the same block layout as Combine and both can take an
	// FCombineParms.
	FScriptAssembler::AddProperty<bool>(UseCombine, TEXT("bDouble"), CPF_Parm);
	FScriptAssembler::AddProperty<FString>(UseCombine, TEXT("Suffix"), EPropertyFlags(CPF_Parm | CPF_ConstParm));
	FProperty* Text = FScriptAssembler::AddProperty<FString>(UseCombine, TEXT("OutText"), OutFlags);
	FProperty* Result = FScriptAssembler::AddProperty<int32>(UseCombine, TEXT("ReturnValue"), ReturnFlags);
	FScriptAssembler::LinkFunction(UseCombine);
	FScriptAssembler A(UseCombine);
	// The arguments follow in the order in which execCombine fetches them: Base, bDouble, Suffix,
	// OutText.
	A.Let(Result).LocalOut(Result).CallFinal(Combine).Local(N).BoolConst(true).StringConst(TEXT("x")).LocalOut(Text).EndParms();
	A.Return().LocalOut(Result).EndOfScript();
	A.Finish();
	ASSERT_EQ(UseCombine->ParmsSize, Combine->ParmsSize) << "same parameters, same layout";

	// Members must keep the order and types of Combine's parameters, with the return value last,
	// since both functions read this memory by offset.
	struct FCombineParms
	{
		int32 Base = 0;
		bool bDouble = false;
		FString Suffix;
		FString OutText;
		int32 ReturnValue = 0;
	};
	struct FCase
	{
		const char* Name;
		UFunction* Function;
	};
	const FCase Cases[] = {{"ProcessEvent on the native", Combine}, {"bytecode call of the native", UseCombine}};
	for (const FCase& Case : Cases)
	{
		UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
		FCombineParms Parms;
		Parms.Base = 21;
		Parms.bDouble = true;
		Parms.Suffix = TEXT("x");
		Object->ProcessEvent(Case.Function, &Parms);
		// 21 doubled is 42, and the suffix "x" makes the text "42x", which the native entry also
		// copies into Label.
		EXPECT_EQ(Parms.ReturnValue, 42) << Case.Name;
		EXPECT_EQ(Utf8(Parms.OutText), "42x") << Case.Name;
		EXPECT_EQ(Utf8(Object->Label), "42x") << Case.Name;
	}

	// The capture begins after the loop, so the single message expected below can come only from
	// the call that follows.
	FScopedLogCapture Capture;
	FCombineParms Parms;
	// A plain UObject has no Label, and the entry would write to it through P_THIS. The class
	// check has to stop the call before that happens, which leaves the return value at its initial
	// 0.
	NewObject<UObject>()->ProcessEvent(Combine, &Parms);
	EXPECT_EQ(Parms.ReturnValue, 0) << "a native entry never runs on an object of another class";
	const TArray<FString> Messages = Capture.GetMessages(FName(TEXT("LogScript")));
	ASSERT_EQ(Messages.Num(), 1);
	EXPECT_TRUE(Messages[0].StartsWith(TEXT("Script Msg: Combine was called on Object "))) << Utf8(Messages[0]);
}

TEST(ScriptCore, ScriptOverridesOfEventsRunInsteadOfTheNativeBody)
{
	FModClass Mod;
	UFunction* NativeGreet = Mod.HostFunction(TEXT("Greet"));
	UFunction* Greet = FScriptAssembler::CreateOverride(Mod.Class, NativeGreet);
	// The override declares the event's parameters again with the same types in the same order,
	// because callers of the native event fill the block by that layout.
	FProperty* Name = FScriptAssembler::AddProperty<FString>(Greet, TEXT("Name"), EPropertyFlags(CPF_Parm | CPF_ConstParm));
	FProperty* Result = FScriptAssembler::AddProperty<FString>(Greet, TEXT("ReturnValue"), ReturnFlags);
	FScriptAssembler::LinkFunction(Greet);
	FScriptAssembler G(Greet);
	// Returns the parameter as it is, so "Ann" comes back as "Ann", where the native body would
	// give "Hello Ann".
	G.Return().Local(Name).EndOfScript();
	G.Finish();
	// The override is bytecode, so it must not take over the native flag of the function it
	// replaces.
	EXPECT_FALSE(Greet->HasAnyFunctionFlags(FUNC_Native));
	EXPECT_EQ(Greet->GetSuperFunction(), NativeGreet);
	(void)Result;

	UFunction* OnPoked = FScriptAssembler::CreateOverride(Mod.Class, Mod.HostFunction(TEXT("OnPoked")));
	FProperty* Times = FScriptAssembler::AddProperty<int32>(OnPoked, TEXT("Times"), CPF_Parm);
	FScriptAssembler::LinkFunction(OnPoked);
	FScriptAssembler P(OnPoked);
	// Stores the argument in Counter, which gives the otherwise empty event an effect that can be
	// checked.
	P.Let(Mod.HostProperty(TEXT("Counter"))).Instance(Mod.HostProperty(TEXT("Counter"))).Local(Times);
	P.Return().Nothing().EndOfScript();
	P.Finish();

	struct FCase
	{
		const char* Name;
		UClass* Class;
		const char* Greeting;
		int32 CounterAfterPoke;
	};
	// OnPoked has no native body, so on the native class the call does nothing and Counter stays
	// 0. On the run-time class the override sets it to 3.
	const FCase Cases[] = {
		{"native class", UScriptHost::StaticClass(), "Hello Ann", 0},
		{"run-time class with overrides", Mod.Class, "Ann", 3},
	};
	for (const FCase& Case : Cases)
	{
		UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Case.Class);
		EXPECT_EQ(Utf8(Object->Greet(TEXT("Ann"))), Case.Greeting) << Case.Name;
		Object->OnPoked(3);
		EXPECT_EQ(Object->Counter, Case.CounterAfterPoke) << Case.Name;
	}
}

TEST(ScriptCore, EventGraphEntryRunsTheGraphUntilCleared)
{
	FModClass Mod;
	FProperty* Counter = Mod.HostProperty(TEXT("Counter"));
	// The graph: a stub return at 0, the event's body after it, reading the graph's copy of Times.
	UFunction* Graph = FScriptAssembler::CreateFunction(Mod.Class, TEXT("ExecuteUbergraph_Mod"));
	// Declared without CPF_Parm, so it is a local of the graph, with the same name and type as the
	// event's parameter. The body reads it, and the expected 5 shows that the event's argument
	// arrives there.
	FProperty* GraphTimes = FScriptAssembler::AddProperty<int32>(Graph, TEXT("Times"));
	FScriptAssembler::LinkFunction(Graph);
	FScriptAssembler GA(Graph);
	GA.Return().Nothing();
	// Taken after the stub return is written and before the body, so it marks the first byte of
	// the body. Entering the graph at 0 instead would hit the stub and leave Counter unchanged.
	const int32 BodyOffset = GA.Offset();
	GA.Let(Counter).Instance(Counter).Local(GraphTimes).Return().Nothing().EndOfScript();
	GA.Finish();

	UFunction* OnPoked = FScriptAssembler::CreateOverride(Mod.Class, Mod.HostFunction(TEXT("OnPoked")));
	FScriptAssembler::AddProperty<int32>(OnPoked, TEXT("Times"), CPF_Parm);
	FScriptAssembler::LinkFunction(OnPoked);
	FScriptAssembler PA(OnPoked);
	// The event's own bytecode writes -1 whatever the argument is, so Counter tells which of the
	// two bodies ran.
	PA.Let(Counter).Instance(Counter).IntConst(-1).Return().Nothing().EndOfScript();
	PA.Finish();
	// These two fields work as a pair: the graph function to run and the offset in its bytecode
	// where this event's body begins.
	OnPoked->EventGraphFunction = Graph;
	OnPoked->EventGraphCallOffset = BodyOffset;

	UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
	Object->OnPoked(5);
	EXPECT_EQ(Object->Counter, 5) << "the event runs its body in the event graph";
	OnPoked->EventGraphFunction = nullptr;
	// Same object and same argument as before; Counter goes from 5 to -1 since clearing the graph
	// pointer alone brings back the function's own code.
	Object->OnPoked(5);
	EXPECT_EQ(Object->Counter, -1) << "cleared, the function runs its own bytecode";
}

TEST(ScriptCore, NativeEntriesCanBeReplacedAndRestored)
{
	FModClass Mod;
	UFunction* Add = Mod.HostFunction(TEXT("AddToCounter"));
	// Kept for the comparison at the end, which proves that Bind finds this very entry again.
	const FNativeFuncPtr Saved = Add->GetNativeFunc();
	ASSERT_NE(Saved, nullptr);
	// The lambda captures nothing, so it converts to a native function pointer. It must fetch the
	// same parameters in the same order as the real entry and then finish, because in a bytecode
	// call each fetch evaluates the next argument expression.
	Add->SetNativeFunc([](UObject*, FFrame& Stack, void* const Result)
		{
			P_GET_PROPERTY(FIntProperty, Amount);
			P_GET_PROPERTY_REF(FIntProperty, OutPrevious);
			P_FINISH;
			// The outputs differ from what AddToCounter could give here: with an Amount of 4 the
			// caller sees -4 and 1000, while Counter is not touched.
			OutPrevious = -Amount;
			*static_cast<int32*>(Result) = 1000;
		});
	UFunction* Compute = MakeCompute(Mod);
	UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
	FIntCallParms Parms;
	Parms.Input = 4;
	Object->ProcessEvent(Compute, &Parms);
	// AddToCounter belongs to the native class that every test here shares, so the replacement has
	// to be gone before the test ends. The entry is cleared rather than set to Saved so that Bind
	// has to find it by itself. The checks up to Bind are EXPECT, since a failed ASSERT would
	// return before the entry is restored.
	Add->SetNativeFunc(nullptr);
	EXPECT_EQ(Parms.ReturnValue, 1000);
	EXPECT_EQ(Parms.Out, -4);
	EXPECT_EQ(Object->Counter, 0) << "the replaced entry ran instead of the native body";

	Add->Bind();
	EXPECT_EQ(Add->GetNativeFunc(), Saved) << "binding finds the registered native entry again";
}

TEST(ScriptCore, MalformedBytecodeEndsInAScriptWarning)
{
	FModClass Mod;
	FProperty* Counter = Mod.HostProperty(TEXT("Counter"));
	UFunction* AddToCounter = Mod.HostFunction(TEXT("AddToCounter"));
	struct FCase
	{
		const char* Name;
		// A plain function pointer, so the lambdas in the table cannot capture anything. Whatever
		// a case needs arrives as an argument: the function being written, its return property,
		// the host's Counter and the native AddToCounter.
		void (*Write)(FScriptAssembler& A, UFunction* Self, FProperty* Result, FProperty* Counter, UFunction* Native);
		// Start of the first message, without the "Script Msg: " prefix that the loop adds.
		const TCHAR* Message;
	};
	// Each entry breaks one rule of the bytecode. The truncated operand gives two bytes where an
	// int constant needs four; the extra arguments are three for the two parameters of
	// AddToCounter; the foreign local names a property of the class, not of the running function.
	// A case must leave the return value and Counter alone, because the loop checks both for every
	// entry.
	const FCase Cases[] = {
		{"unknown token", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.Byte(0xEE).Return().Nothing(); }, TEXT("Unknown code token EE")},
		{"truncated operand", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.Token(EX_IntConst).Byte(1).Byte(2); },
			TEXT("Script reached the end of its bytecode inside an expression")},
		{"bad jump", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.Token(EX_Jump).SkipCount(9999).Return().Nothing(); },
			TEXT("Bad jump to offset 9999")},
		{"no return", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.Nothing(); },
			TEXT("Script ran past the end of its bytecode without a return")},
		{"end marker", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.EndOfScript(); },
			TEXT("Script reached its end marker without a return")},
		{"foreign local", [](FScriptAssembler& A, UFunction*, FProperty* Result, FProperty* Counter, UFunction*)
			{ A.Let(Result).LocalOut(Result).Local(Counter).Return().Nothing(); },
			TEXT("A local variable expression names no local of the running function")},
		{"missing arguments", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction* Native) { A.CallFinal(Native).EndParms().Return().Nothing(); },
			TEXT("An end marker appears where an expression was expected")},
		{"extra arguments", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction* Native)
			{ A.CallFinal(Native).IntConst(1).IntConst(2).IntConst(3).EndParms().Return().Nothing(); },
			TEXT("A call has more arguments than its function has parameters")},
		{"no function", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.CallFinal(nullptr).EndParms().Return().Nothing(); },
			TEXT("A call names no function")},
		{"empty flow stack", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.PopExecutionFlow().Return().Nothing(); },
			TEXT("Tried to pop from an empty execution flow stack")},
		{"value of another type", [](FScriptAssembler& A, UFunction*, FProperty* Result, FProperty*, UFunction*)
			{ A.Let(Result).LocalOut(Result).StringConst(TEXT("x")).Return().Nothing(); },
			TEXT("An expression's value does not match the type of where it goes")},
		{"condition of another type", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*)
			{ A.JumpIfNot(TEXT("end")).Token(EX_IntOne).Label(TEXT("end")).Return().Nothing(); },
			TEXT("An expression's value does not match the type of where it goes")},
		{"argument of another type", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction* Native)
			{ A.CallFinal(Native).NameConst(TEXT("x")).IntConst(1).EndParms().Return().Nothing(); },
			TEXT("An expression's value does not match the type of where it goes")},
		{"runaway loop", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*) { A.Label(TEXT("top")).Jump(TEXT("top")); },
			TEXT("Runaway loop detected (over 1000000 iterations)")},
		{"native of another class", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*)
			{ A.CallFinal(UReflectedThing::StaticClass()->FindFunctionByName(TEXT("ReceiveChange"))).IntConst(1).EndParms().Return().Nothing(); },
			TEXT("ReceiveChange was called on ")},
		{"delegate added to another kind of variable", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty* Counter, UFunction*)
			{ A.AddMulticastDelegate().Instance(Counter).InstanceDelegate(TEXT("Compute")).Return().Nothing(); },
			TEXT("A delegate is added to a variable that is not a multicast delegate")},
		{"delegate of another type", [](FScriptAssembler& A, UFunction*, FProperty*, FProperty*, UFunction*)
			{ A.AddMulticastDelegate().Context().Self().Then().Self().EndContext().IntConst(1).Return().Nothing(); },
			TEXT("An expression's value does not match the type of where it goes")},
		{"endless recursion", [](FScriptAssembler& A, UFunction* Self, FProperty*, FProperty*, UFunction*) { A.CallFinal(Self).EndParms().Return().Nothing(); },
			TEXT("Infinite script recursion detected")},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// All broken functions live in the same class, so the number keeps their names apart:
		// Broken1, Broken2 and so on.
		UFunction* Broken = FScriptAssembler::CreateFunction(Mod.Class, FName(*FString::Printf(TEXT("Broken%d"), ++Index)));
		FProperty* Result = FScriptAssembler::AddProperty<int32>(Broken, TEXT("ReturnValue"), ReturnFlags);
		FScriptAssembler::LinkFunction(Broken);
		FScriptAssembler A(Broken);
		Case.Write(A, Broken, Result, Counter, AddToCounter);
		A.Finish();

		UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
		// The return value is the function's sole parameter, so a single int32 serves as the whole
		// block. 77 is not produced by any case, so a stray write would show.
		int32 ReturnValue = 77;
		FScopedLogCapture Capture;
		Object->ProcessEvent(Broken, &ReturnValue);
		const TArray<FString> Messages = Capture.GetMessages(FName(TEXT("LogScript")));
		// At least one, not exactly one: a case may report more than once, and just the first
		// message is compared. The assertion also protects the index below.
		ASSERT_GE(Messages.Num(), 1) << Case.Name;
		EXPECT_TRUE(Messages[0].StartsWith(FString(TEXT("Script Msg: ")) + Case.Message)) << Case.Name << ": " << Utf8(Messages[0]);
		EXPECT_NE(Messages[0].Find(Broken->GetPathName()), INDEX_NONE) << Case.Name << ": the warning names the function";
		EXPECT_EQ(Capture.CountByVerbosity(ELogVerbosity::Warning), Messages.Num()) << Case.Name;
		EXPECT_EQ(ReturnValue, 77) << Case.Name << ": the return value stays as the caller passed it";
		EXPECT_EQ(Object->Counter, 0) << Case.Name;
	}
}

TEST(ScriptCore, AccessingNoneWarnsAndTheFunctionGoesOn)
{
	FModClass Mod;
	FProperty* Counter = Mod.HostProperty(TEXT("Counter"));
	UFunction* Function = FScriptAssembler::CreateFunction(Mod.Class, TEXT("ReadNone"));
	FProperty* Result = FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
	FScriptAssembler::LinkFunction(Function);
	FScriptAssembler A(Function);
	// The context's object expression gives null, so the expression inside it is skipped. Then
	// names the property whose kind of value was expected, and the result becomes the default for
	// it, 0 for an int.
	A.Let(Result).LocalOut(Result).Context().NoObject().Then(Counter).Instance(Counter).EndContext();
	A.Let(Counter).Instance(Counter).IntConst(9);
	A.Return().LocalOut(Result).EndOfScript();
	A.Finish();

	UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
	FScopedLogCapture Capture;
	// Starts at 5 so that the 0 expected below must have been written by the function and is not
	// just left over.
	int32 ReturnValue = 5;
	Object->ProcessEvent(Function, &ReturnValue);
	const TArray<FString> Messages = Capture.GetMessages(FName(TEXT("LogScript")));
	ASSERT_EQ(Messages.Num(), 1);
	EXPECT_TRUE(Messages[0].StartsWith(TEXT("Script Msg: Accessed None"))) << Utf8(Messages[0]);
	EXPECT_EQ(ReturnValue, 0) << "the read of none gives the default value";
	EXPECT_EQ(Object->Counter, 9) << "statements after the access still run";
}

TEST(ScriptCore, FlowConstantsAndCastsEvaluate)
{
	FModClass Mod;
	FProperty* Counter = Mod.HostProperty(TEXT("Counter"));
	FProperty* Label = Mod.HostProperty(TEXT("Label"));
	UFunction* Function = FScriptAssembler::CreateFunction(Mod.Class, TEXT("Flow"));
	FProperty* Flag = FScriptAssembler::AddProperty<bool>(Function, TEXT("bFlag"), CPF_Parm);
	FProperty* Cast = FScriptAssembler::AddProperty<UObject*>(Function, TEXT("Cast"), OutFlags);
	FProperty* Meta = FScriptAssembler::AddProperty<UClass*>(Function, TEXT("Meta"), OutFlags);
	FProperty* Name = FScriptAssembler::AddProperty<FName>(Function, TEXT("Name"), OutFlags);
	FProperty* Numbers = FScriptAssembler::AddProperty<TArray<int32>>(Function, TEXT("Numbers"), OutFlags);
	FScriptAssembler::LinkFunction(Function);
	FScriptAssembler A(Function);
	// Counter = bFlag ? 1 : 2, by a conditional jump.
	A.JumpIfNot(TEXT("else")).Local(Flag);
	// The jump skips the else branch. Without it a true flag would set Counter to 1 and then fall
	// through to the assignment of 2.
	A.Let(Counter).Instance(Counter).Token(EX_IntOne).Jump(TEXT("end"));
	A.Label(TEXT("else")).Let(Counter).Instance(Counter).IntConst(2);
	A.Label(TEXT("end"));
	// The accented letter lies outside ASCII, so the constant has to survive being stored in and
	// read from the bytecode without narrowing.
	A.Let(Label).Instance(Label).StringConst(TEXT("caf\u00e9"));
	// The running object is of a class below UScriptHost, so the cast succeeds and yields the
	// object itself.
	A.LetObj().LocalOut(Cast).DynamicCast(UScriptHost::StaticClass()).Self();
	// The class counterpart of the cast above: the value is a class, and it passes because
	// Mod.Class derives from UObject.
	A.LetObj().LocalOut(Meta).MetaCast(UObject::StaticClass()).ObjectConst(Mod.Class);
	A.Let(Name).LocalOut(Name).NameConst(TEXT("Tag"));
	// The constant states its element property and count ahead of the elements, so the 3 must
	// agree with the values that follow: 4, 0 and 7.
	A.Let(Numbers).LocalOut(Numbers).ArrayConst(CastField<FArrayProperty>(Numbers)->Inner, 3).IntConst(4).Token(EX_IntZero).IntConst(7).EndArrayConst();
	A.Return().Nothing().EndOfScript();
	A.Finish();

	// Mirrors the five parameters of Flow in order and type. The outputs start empty, so the
	// checks below see what the bytecode stored.
	struct FParms
	{
		bool bFlag = false;
		UObject* Cast = nullptr;
		UClass* Meta = nullptr;
		FName Name;
		TArray<int32> Numbers;
	};
	struct FCase
	{
		bool bFlag;
		int32 Counter;
	};
	for (const FCase& Case : {FCase{true, 1}, FCase{false, 2}})
	{
		UScriptHost* Object = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
		FParms Parms;
		Parms.bFlag = Case.bFlag;
		FScopedLogCapture Capture;
		Object->ProcessEvent(Function, &Parms);
		// None of these expressions may warn; a failed cast or a type mismatch could otherwise
		// hide behind a result that happens to fit.
		EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogScript"))).Num(), 0) << Case.bFlag;
		EXPECT_EQ(Object->Counter, Case.Counter) << Case.bFlag;
		EXPECT_EQ(Object->Label, FString(TEXT("caf\u00e9")));
		EXPECT_EQ(Parms.Cast, Object);
		EXPECT_EQ(Parms.Meta, Mod.Class);
		EXPECT_EQ(Utf8(Parms.Name.ToString()), "Tag");
		ASSERT_EQ(Parms.Numbers.Num(), 3);
		EXPECT_EQ(Parms.Numbers[0], 4);
		EXPECT_EQ(Parms.Numbers[2], 7);
	}
}

TEST(ScriptCore, InterfaceEventsRunTheScriptOverrideOrTheNativeBody)
{
	FModClass Mod;
	// Poke is declared on the interface, so the function belongs to the interface's class and not
	// to UScriptHost.
	UFunction* NativePoke = UScriptPokeable::StaticClass()->FindFunctionByName(TEXT("Poke"));
	ASSERT_NE(NativePoke, nullptr);
	EXPECT_EQ(Mod.HostFunction(TEXT("Poke")), NativePoke) << "classes find the functions of the interfaces they implement";
	UFunction* Poke = FScriptAssembler::CreateOverride(Mod.Class, NativePoke);
	FProperty* Strength = FScriptAssembler::AddProperty<int32>(Poke, TEXT("Strength"), CPF_Parm);
	FScriptAssembler::AddProperty<int32>(Poke, TEXT("ReturnValue"), ReturnFlags);
	FScriptAssembler::LinkFunction(Poke);
	FScriptAssembler A(Poke);
	// Returns three times the argument without touching Counter, so a strength of 2 gives 6 and
	// leaves Counter at 0. The native body would add to Counter and return 2.
	A.Return().CallMath(Mod.HostFunction(TEXT("Triple"))).Local(Strength).EndParms().EndOfScript();
	A.Finish();

	struct FCase
	{
		const char* Name;
		UObject* Object;
		int32 Result;
		int32 Counter;
	};
	UScriptHost* Native = NewObject<UScriptHost>();
	UScriptHost* Scripted = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
	// Does not implement the interface, so executing Poke on it must do nothing and return 0.
	UObject* Stranger = NewObject<UObject>();
	const FCase Cases[] = {
		{"native implementation", Native, 2, 2},
		{"script override", Scripted, 6, 0},
		{"object without the interface", Stranger, 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(IScriptPokeable::Execute_Poke(Case.Object, 2), Case.Result) << Case.Name;
		// The stranger is no UScriptHost, so the cast gives null and the Counter check is left out
		// for it.
		if (UScriptHost* Host = Cast<UScriptHost>(Case.Object))
		{
			EXPECT_EQ(Host->Counter, Case.Counter) << Case.Name;
		}
	}
}

TEST(ScriptCore, AssignmentsReachOtherObjectsThroughAContext)
{
	FModClass Mod;
	FProperty* Counter = Mod.HostProperty(TEXT("Counter"));
	FProperty* Label = Mod.HostProperty(TEXT("Label"));
	// SetOther(Other): Other.Counter = 42; Label = "after".
	UFunction* Function = FScriptAssembler::CreateFunction(Mod.Class, TEXT("SetOther"));
	FProperty* Other = FScriptAssembler::AddObjectProperty(Function, TEXT("Other"), Mod.Class, CPF_Parm);
	FScriptAssembler::LinkFunction(Function);
	FScriptAssembler A(Function);
	// Here the context is the destination of the assignment, not its value: it selects Counter in
	// the object Other refers to, and the constant 42 after EndContext is what gets stored.
	A.Let(Counter).Context().Local(Other).Then(Counter).Instance(Counter).EndContext().IntConst(42);
	A.Let(Label).Instance(Label).StringConst(TEXT("after"));
	A.Return().Nothing().EndOfScript();
	A.Finish();

	struct FCase
	{
		const char* Name;
		bool bWithOther;
		int32 Warnings;
	};
	// A null Other gives two warnings, one when the context finds no object and one when the
	// assignment finds no place to store its value.
	for (const FCase& Case : {FCase{"another object", true, 0}, FCase{"no object", false, 2}})
	{
		UScriptHost* Self = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
		UScriptHost* Target = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
		// The function has one object parameter, so this pointer variable is the complete block
		// and its address goes to ProcessEvent.
		UObject* Parms = Case.bWithOther ? Target : nullptr;
		FScopedLogCapture Capture;
		Self->ProcessEvent(Function, &Parms);
		const TArray<FString> Messages = Capture.GetMessages(FName(TEXT("LogScript")));
		ASSERT_EQ(Messages.Num(), Case.Warnings) << Case.Name;
		for (const FString& Message : Messages)
		{
			EXPECT_TRUE(Message.StartsWith(TEXT("Script Msg: Accessed None"))) << Case.Name << ": the context and the assignment report it";
		}
		EXPECT_EQ(Target->Counter, Case.bWithOther ? 42 : 0) << Case.Name;
		// An assignment through a null context must not fall back to the running object, which has
		// a Counter of its own.
		EXPECT_EQ(Self->Counter, 0) << Case.Name;
		EXPECT_EQ(Utf8(Self->Label), "after") << Case.Name << ": the function goes on";
	}
}

TEST(ScriptCore, DelegatesOfSelfAreAddedToAnotherObjectsMulticastOnce)
{
	FModClass Mod;
	// Handler(NewValue): Bonus = NewValue. Bind(Thing): Thing.OnChanged += self.Handler.
	UFunction* Handler = FScriptAssembler::CreateFunction(Mod.Class, TEXT("Handler"));
	FProperty* NewValue = FScriptAssembler::AddProperty<int32>(Handler, TEXT("NewValue"), CPF_Parm);
	FScriptAssembler::LinkFunction(Handler);
	FScriptAssembler H(Handler);
	// Copies the argument to Bonus, so a broadcast that reaches the handler can be seen on the
	// object.
	H.Let(Mod.Bonus).Instance(Mod.Bonus).Local(NewValue).Return().Nothing().EndOfScript();
	H.Finish();
	FProperty* OnChanged = UReflectedThing::StaticClass()->FindPropertyByName(TEXT("OnChanged"));
	UFunction* Bind = FScriptAssembler::CreateFunction(Mod.Class, TEXT("Bind"));
	FProperty* Thing = FScriptAssembler::AddObjectProperty(Bind, TEXT("Thing"), UReflectedThing::StaticClass(), CPF_Parm);
	FScriptAssembler::LinkFunction(Bind);
	FScriptAssembler A(Bind);
	// The context selects the multicast variable of Thing, while InstanceDelegate pairs the given
	// function name with the running object. The function is therefore looked for on Self, not on
	// Thing.
	A.AddMulticastDelegate().Context().Local(Thing).Then(OnChanged).Instance(OnChanged).EndContext().InstanceDelegate(TEXT("Handler"));
	A.Return().Nothing().EndOfScript();
	A.Finish();

	UScriptHost* Self = NewObject<UScriptHost>(GetTransientPackage(), Mod.Class);
	UReflectedThing* Target = NewObject<UReflectedThing>(GetTransientPackage());
	UObject* Parms = Target;
	Self->ProcessEvent(Bind, &Parms);
	// Runs the same binding again on purpose; adding must recognise the existing pair of object
	// and function.
	Self->ProcessEvent(Bind, &Parms);
	ASSERT_EQ(Target->OnChanged.GetInvocationList().Num(), 1) << "the same object and function are bound once";
	EXPECT_TRUE(Target->OnChanged.Contains(Self, TEXT("Handler")));
	int32 Value = 17;
	// Broadcasts with a raw block, which for a delegate with one int32 is just the address of that
	// value.
	Target->OnChanged.ProcessMulticastDelegate(&Value);
	EXPECT_EQ(*Mod.Bonus->ContainerPtrToValuePtr<int32>(Self), 17);

	FScopedLogCapture Capture;
	UObject* NoThing = nullptr;
	// With no Thing the context warns first and the add then warns that it has no target, hence
	// two messages, of which the second is compared in full.
	Self->ProcessEvent(Bind, &NoThing);
	const TArray<FString> Messages = Capture.GetMessages(FName(TEXT("LogScript")));
	ASSERT_EQ(Messages.Num(), 2);
	EXPECT_TRUE(Messages[1].StartsWith(TEXT("Script Msg: Accessed None: the delegate has no multicast delegate to be added to"))) << Utf8(Messages[1]);

	// The walker shows the delegate's variable and the function name.
	class FSeen : public FArchiveUObject
	{
	public:
		// Records field references met in the bytecode by name, with an empty string for a null
		// one, so that every reference leaves an entry.
		void SerializeField(FField*& Field) override { Seen.Add(Field ? Field->GetName() : FString()); }
		void SerializeName(FName& Name) override { Seen.Add(Name.ToString()); }
		TArray<FString> Seen;
	} Walker;
	// Walks the bytecode without running it, handing each reference to the archive in the order it
	// is stored.
	ASSERT_TRUE(SerializeScript(Bind, Walker));
	// Thing comes from the local expression. OnChanged appears twice, once as the property named
	// by Then and once in the instance expression, and Handler is the name inside the delegate.
	EXPECT_EQ(Walker.Seen, (TArray<FString>{TEXT("Thing"), TEXT("OnChanged"), TEXT("OnChanged"), TEXT("Handler")}));
}
