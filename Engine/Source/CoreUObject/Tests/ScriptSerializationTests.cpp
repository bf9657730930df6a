/*
 * Exercises the walker that steps through compiled script bytecode and hands the references in it
 * to an archive. The tests assemble small functions by hand, then run SerializeScript over them
 * with one of three archives: a recording visitor that can also swap references, a memory writer,
 * or a memory reader. With the visitor the script is walked in place, so a swap shows up the next
 * time the function is called. With the writer and reader it makes a round trip through a byte
 * array. The last test feeds in broken scripts and broken saved data and expects a refusal.
 */
#include "Reflected/ScriptedTypes.h"

#include "Serialization/ArchiveUObject.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	UClass* NewModClass(const TCHAR* Name)
	{
		// The counter gives each call its own package, so two tests can use the same class name
		// without meeting each other's objects.
		static int32 Count = 0;
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/ScriptWalk%d"), ++Count));
		return FScriptAssembler::CreateClass(Package, Name, UScriptHost::StaticClass());
	}

	// Value() -> int: returns a constant.
	UFunction* MakeConstant(UClass* Class, const TCHAR* Name, int32 Value)
	{
		UFunction* Function = FScriptAssembler::CreateFunction(Class, Name);
		FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), ReturnFlags);
		FScriptAssembler::LinkFunction(Function);
		FScriptAssembler A(Function);
		A.Return().IntConst(Value).EndOfScript();
		A.Finish();
		return Function;
	}

	int32 CallInt(UObject* Object, UFunction* Function)
	{
		// The address of Result is passed as the whole parameter block, so this only suits
		// functions whose sole parameter is an int32 return value. Starting at -1 tells a call
		// that wrote nothing from the values expected here, which are all positive.
		int32 Result = -1;
		Object->ProcessEvent(Function, &Result);
		return Result;
	}

	// Records every reference it is shown; replaces those found in its maps.
	class FRecordingVisitor : public FArchiveUObject
	{
	public:
		void SerializeObject(UObject*& Object) override
		{
			// The name is logged before the lookup, so Seen holds the reference as it stood in the
			// script and not its replacement.
			Seen.push_back("O:" + (Object ? Utf8(Object->GetName()) : std::string("None")));
			if (UObject* const* Replacement = Objects.Find(Object))
			{
				Object = *Replacement;
			}
		}
		void SerializeField(FField*& Field) override
		{
			Seen.push_back("F:" + (Field ? Utf8(Field->GetName()) : std::string("None")));
			if (FField* const* Replacement = Fields.Find(Field))
			{
				Field = *Replacement;
			}
		}
		void SerializeName(FName& Name) override { Seen.push_back("N:" + Utf8(Name.ToString())); }

		std::vector<std::string> Seen;
		TMap<UObject*, UObject*> Objects;
		TMap<FField*, FField*> Fields;
	};

	// A function that references self, locals, an array-of-class local, cast classes, instance
	// variables, functions called three ways and a name.
	struct FEverything
	{
		UClass* Class = nullptr;
		UFunction* Function = nullptr;
		UScriptHost* Host = nullptr;

		FEverything()
		{
			Class = NewModClass(TEXT("Walk_C"));
			FProperty* Bonus = FScriptAssembler::AddProperty<int32>(Class, TEXT("Bonus"));
			FScriptAssembler::LinkClass(Class);
			// Value has to exist before Everything is assembled, because CallFinal embeds the
			// function itself, while CallVirtual further down embeds just its name.
			UFunction* Value = MakeConstant(Class, TEXT("Value"), 1);
			Host = NewObject<UScriptHost>(Class->GetOutermost(), TEXT("Host"));

			Function = FScriptAssembler::CreateFunction(Class, TEXT("Everything"));
			FProperty* L = FScriptAssembler::AddProperty<int32>(Function, TEXT("L"));
			FProperty* Obj = FScriptAssembler::AddProperty<UObject*>(Function, TEXT("Obj"));
			FArrayProperty* Hosts = CastField<FArrayProperty>(FScriptAssembler::AddProperty<TArray<UScriptHost*>>(Function, TEXT("Hosts")));
			FScriptAssembler::LinkFunction(Function);
			FScriptAssembler A(Function);
			// Let carries the property as well as a destination expression, so L is reported twice
			// before Bonus.
			A.Let(L).Local(L).Instance(Bonus);
			// LetObj carries no property of its own, so Obj is reported once here, followed by the
			// cast class. Self holds no reference and adds nothing.
			A.LetObj().Local(Obj).DynamicCast(Class).Self();
			A.Let(L).Local(L).CallFinal(Value).EndParms();
			A.Let(L).Local(L).CallMath(UScriptHost::StaticClass()->FindFunctionByName(TEXT("Triple"))).IntConst(2).EndParms();
			// Hosts is reported three times: by Let, by Local and by the array constant, whose
			// operand is the inner property and shows up under the same name.
			A.Let(Hosts).Local(Hosts).ArrayConst(Hosts->Inner, 1).ObjectConst(Host).EndArrayConst();
			A.LetObj().Local(Obj).MetaCast(UScriptHost::StaticClass()).ObjectConst(Class);
			A.Context().Self().Then(Bonus).Instance(Bonus).EndContext();
			A.CallVirtual(TEXT("Value")).EndParms();
			A.Return().Nothing().EndOfScript();
			A.Finish();
		}
	};
}

TEST(ScriptSerialization, WalkerVisitsEveryReferenceInOrder)
{
	FEverything Everything;
	const TArray<uint8> Before = Everything.Function->Script;
	FRecordingVisitor Visitor;
	ASSERT_TRUE(SerializeScript(Everything.Function, Visitor));
	const std::vector<std::string> Expected = {"F:L", "F:L", "F:Bonus", "F:Obj", "O:Walk_C", "F:L", "F:L", "O:Value", "F:L", "F:L", "O:Triple",
		"F:Hosts", "F:Hosts", "F:Hosts", "O:Host", "F:Obj", "O:ScriptHost", "O:Walk_C", "F:Bonus", "F:Bonus", "N:Value"};
	EXPECT_EQ(Visitor.Seen, Expected);
	EXPECT_EQ(Everything.Function->Script, Before) << "a visitor that changes nothing leaves the bytecode as it was";

	int32 Offset = 0;
	FRecordingVisitor First;
	// The walk begins at Offset, returns the token it found there and moves Offset past the whole
	// expression, nested operands included.
	EXPECT_EQ(SerializeScriptExpr(Everything.Function, Offset, First), EX_Let);
	EXPECT_EQ(First.Seen, (std::vector<std::string>{"F:L", "F:L", "F:Bonus"})) << "one expression at a time";
	// Let, Local and Instance each take one byte for the token and eight for the property
	// reference, 27 bytes in total.
	EXPECT_EQ(Offset, 1 + 8 + 1 + 8 + 1 + 8);
}

TEST(ScriptSerialization, VisitorSwapsFunctionAndPropertyReferencesForAnotherClasses)
{
	UClass* ModA = NewModClass(TEXT("ModA_C"));
	FProperty* ScoreA = FScriptAssembler::AddProperty<int32>(ModA, TEXT("Score"));
	FScriptAssembler::LinkClass(ModA);
	UClass* ModB = NewModClass(TEXT("ModB_C"));
	// Padding comes ahead of Score so that the two Score properties sit at different offsets.
	// Without that, reading through the wrong property could still give the right number.
	FScriptAssembler::AddProperty<int32>(ModB, TEXT("Padding"));
	FProperty* ScoreB = FScriptAssembler::AddProperty<int32>(ModB, TEXT("Score"));
	FScriptAssembler::LinkClass(ModB);
	ASSERT_NE(ScoreA->GetOffset_ForInternal(), ScoreB->GetOffset_ForInternal());
	UFunction* ValueA = MakeConstant(ModA, TEXT("Value"), 1);
	UFunction* ValueB = MakeConstant(ModB, TEXT("Value"), 2);

	// Run() -> int: return Value() + read Score, as two functions of ModA.
	UFunction* Run = FScriptAssembler::CreateFunction(ModA, TEXT("Run"));
	FScriptAssembler::AddProperty<int32>(Run, TEXT("ReturnValue"), ReturnFlags);
	FScriptAssembler::LinkFunction(Run);
	FScriptAssembler RunA(Run);
	RunA.Return().CallFinal(ValueA).EndParms().EndOfScript();
	RunA.Finish();
	UFunction* ReadScore = FScriptAssembler::CreateFunction(ModA, TEXT("ReadScore"));
	FScriptAssembler::AddProperty<int32>(ReadScore, TEXT("ReturnValue"), ReturnFlags);
	FScriptAssembler::LinkFunction(ReadScore);
	FScriptAssembler ReadA(ReadScore);
	ReadA.Return().Instance(ScoreA).EndOfScript();
	ReadA.Finish();

	UScriptHost* A = NewObject<UScriptHost>(GetTransientPackage(), ModA);
	UScriptHost* B = NewObject<UScriptHost>(GetTransientPackage(), ModB);
	*ScoreA->ContainerPtrToValuePtr<int32>(A) = 5;
	*ScoreB->ContainerPtrToValuePtr<int32>(B) = 9;
	// Baseline before the swap, so that the later results can only come from the rewritten
	// references.
	EXPECT_EQ(CallInt(A, Run), 1);
	EXPECT_EQ(CallInt(A, ReadScore), 5);

	FRecordingVisitor Visitor;
	Visitor.Objects.Add(ValueA, ValueB);
	Visitor.Fields.Add(ScoreA, ScoreB);
	ASSERT_TRUE(SerializeScript(Run, Visitor));
	ASSERT_TRUE(SerializeScript(ReadScore, Visitor));
	// Still called on A: ValueB merely returns a constant and touches no instance data, so the
	// result moves from 1 to 2.
	EXPECT_EQ(CallInt(A, Run), 2) << "the call now reaches the other class's function";
	// ReadScore now holds ScoreB, whose offset belongs to ModB's layout, so it is run on B, where
	// Score was set to 9.
	EXPECT_EQ(CallInt(B, ReadScore), 9) << "the read now uses the other class's property";
}

TEST(ScriptSerialization, SavedBytecodeLoadsWithReferencesResolvedByPath)
{
	FEverything Everything;
	TArray<uint8> Saved;
	FMemoryWriter Writer(Saved, true);
	ASSERT_TRUE(SerializeScript(Everything.Function, Writer));
	TArray<uint8> SavedAgain;
	FMemoryWriter WriterAgain(SavedAgain, true);
	ASSERT_TRUE(SerializeScript(Everything.Function, WriterAgain));
	EXPECT_EQ(Saved, SavedAgain) << "saving is deterministic";

	// The target starts without locals of its own, so L, Obj and Hosts must resolve to the
	// properties of Everything for the bytes to match.
	UFunction* Loaded = FScriptAssembler::CreateFunction(Everything.Class, TEXT("Loaded"));
	FMemoryReader Reader(Saved, true);
	ASSERT_TRUE(SerializeScript(Loaded, Reader));
	EXPECT_TRUE(Reader.AtEnd());
	// Must be fatal on mismatch, since the loop below indexes both scripts with the same counter.
	ASSERT_EQ(Loaded->Script.Num(), Everything.Function->Script.Num());
	for (int32 Index = 0; Index < Loaded->Script.Num(); ++Index)
	{
		ASSERT_EQ(Loaded->Script[Index], Everything.Function->Script[Index]) << "every reference resolves to the same object or field; first difference at " << Index;
	}
}

TEST(ScriptSerialization, RefusesMalformedBytecode)
{
	UClass* Class = NewModClass(TEXT("Bad_C"));
	UFunction* Callee = MakeConstant(Class, TEXT("Value"), 1);
	struct FCase
	{
		const char* Name;
		// A plain function pointer, so the lambdas cannot capture and receive the callee as an
		// argument instead.
		void (*Write)(FScriptAssembler& A, UFunction* Callee);
	};
	// Each script breaks off or goes wrong at one point: for example, the truncated operand
	// supplies one byte of a four-byte integer, and the string has no terminating zero.
	const FCase Cases[] = {
		{"unknown token", [](FScriptAssembler& A, UFunction*) { A.Return().Nothing().Byte(0xEE); }},
		{"truncated operand", [](FScriptAssembler& A, UFunction*) { A.Token(EX_IntConst).Byte(1); }},
		{"unterminated string", [](FScriptAssembler& A, UFunction*) { A.Token(EX_StringConst).Byte('a'); }},
		{"call without end of parameters", [](FScriptAssembler& A, UFunction* Function) { A.CallFinal(Function).IntConst(1); }},
		{"nesting too deep",
			[](FScriptAssembler& A, UFunction*)
			{
				// Each Return takes the next expression as its operand, so 600 in a row form one
				// expression nested 600 levels deep.
				for (int32 Index = 0; Index < 600; ++Index)
				{
					A.Return();
				}
				A.Nothing();
			}},
	};
	// Shared by both loops, so the functions are named Broken1 to Broken5 and then Loaded6 to
	// Loaded9.
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		UFunction* Function = FScriptAssembler::CreateFunction(Class, FName(*FString::Printf(TEXT("Broken%d"), ++Index)));
		FScriptAssembler A(Function);
		Case.Write(A, Callee);
		A.Finish();
		FRecordingVisitor Visitor;
		EXPECT_FALSE(SerializeScript(Function, Visitor)) << Case.Name;
		// Besides the false result, the archive itself must be left in the error state.
		EXPECT_TRUE(Visitor.IsError()) << Case.Name;
	}

	struct FLoadCase
	{
		const char* Name;
		// Written as the four-byte count in front of Body, independent of how many bytes Body
		// really has.
		int32 Size;
		TArray<uint8> Body;
	};
	// The second size is one byte over 16 MiB. The third promises 4 bytes where one follows, and
	// the last ends at 2, inside a five-byte integer constant.
	const FLoadCase LoadCases[] = {
		{"negative size", -1, {EX_Nothing}},
		{"size beyond the limit", 16 * 1024 * 1024 + 1, {EX_Nothing}},
		{"size beyond the data", 4, {EX_Nothing}},
		{"size inside an expression", 2, {EX_IntConst, 1, 0, 0, 0}},
	};
	for (const FLoadCase& Case : LoadCases)
	{
		TArray<uint8> Bytes;
		// Leaving these bytes uninitialized is fine because the copy on the next line fills all
		// four.
		Bytes.SetNumUninitialized(4);
		FMemory::Memcpy(Bytes.GetData(), &Case.Size, 4);
		Bytes.Append(Case.Body);
		UFunction* Function = FScriptAssembler::CreateFunction(Class, FName(*FString::Printf(TEXT("Loaded%d"), ++Index)));
		FMemoryReader Reader(Bytes, true);
		EXPECT_FALSE(SerializeScript(Function, Reader)) << Case.Name;
	}
}
