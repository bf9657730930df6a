/*
 * Builds small Blueprints node by node, compiles them and runs the generated functions, comparing
 * results, class layout or the text of the errors. The fixture makes a fresh Blueprint for a test;
 * its helpers add nodes and links, Compile generates the class, and ProcessEvent then calls a
 * function on a struct laid out like its parameters. Package, Blueprint and EventGraph are shared
 * state: AddFunction, Compile, NewInstance and CallBuild act on whatever Blueprint points at, so a
 * test that works on another Blueprint assigns it there first. Nodes get their references before
 * their pins exist, and links come after the pins.
 */
#include "Reflected/CompilerTestTypes.h"
#include "EditorTestFixture.h"

#include "EdGraphSchema_K2.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "GameFramework/PlayerController.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "K2Node_AddComponent.h"
#include "K2Node_AddComponentByClass.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_CreateWidget.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_GetArrayItem.h"
#include "K2Node_Misc.h"
#include "K2Node_SpawnActor.h"
#include "K2Node_SpawnActorFromClass.h"
#include "K2Node_Variable.h"
#include "Kismet/BlueprintMapLibrary.h"
#include "Kismet/KismetArrayLibrary.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Editor/EditorEngine.h"
#include "PackageRoundTrip.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Logging/LogCapture.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"

#include <utility>

namespace
{
	using S = UEdGraphSchema_K2;

	// The object comes before the subcategory here, while FEdGraphPinType takes them the other way
	// round. Object and struct pins need it: PinType(PC_Object, AActor::StaticClass()) is a
	// reference to an actor, while PinType(PC_Int) leaves both at their defaults.
	FEdGraphPinType PinType(FName Category, UObject* SubObject = nullptr, FName SubCategory = NAME_None)
	{
		return FEdGraphPinType(Category, SubCategory, SubObject, EPinContainerType::None, false, false);
	}

	// The category is that of the element and the container kind makes it an array, so
	// ArrayType(PC_Int) is a TArray<int32>. The sub object stays null, which rules out arrays of
	// structs through this helper.
	FEdGraphPinType ArrayType(FName Category)
	{
		return FEdGraphPinType(Category, NAME_None, nullptr, EPinContainerType::Array, false, false);
	}

	// A map pin keeps its key in the main category and its value in PinValueType. MapType(PC_Name,
	// PC_Int) therefore describes TMap<FName, int32>, the type by which the container tests read
	// the property's memory.
	FEdGraphPinType MapType(FName KeyCategory, FName ValueCategory)
	{
		FEdGraphPinType Type(KeyCategory, NAME_None, nullptr, EPinContainerType::Map, false, false);
		Type.PinValueType.TerminalCategory = ValueCategory;
		return Type;
	}

	// The graph building helpers are public because some tests hand the fixture to lambdas as a
	// KismetCompiler reference. A test body is a member of a derived class, and C++ does not let
	// it reach protected members through a reference to the base.
	class KismetCompiler : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			// The counter outlives the single test, so packages and assets are numbered through
			// the whole run: BP_Test0 in /Game/Compiler/BP_Test0, then BP_Test1. Package and
			// Blueprint must get the same number, which is why the increment sits in the second
			// use.
			static int32 Counter = 0;
			Package = CreatePackage(*FString::Printf(TEXT("/Game/Compiler/BP_Test%d"), Counter));
			Blueprint = FKismetEditorUtilities::CreateBlueprint(UCompilerTestActor::StaticClass(), Package, FName(*FString::Printf(TEXT("BP_Test%d"), Counter++)), BPTYPE_Normal);
			ASSERT_NE(Blueprint, nullptr);
			// Relies on CreateBlueprint having made the event graph as the first page. The
			// assertion above leaves SetUp when there is no Blueprint, so the page is not read
			// through null.
			EventGraph = Blueprint->UbergraphPages[0];
		}

	public:
		// Setup runs between CreateNode and Finalize because Finalize makes the pins. Whatever
		// decides the pins, such as a function reference, a variable reference, a cast's target or
		// an event's parameters, has to be set in Setup; the pins would not follow a plain
		// assignment to those members afterwards.
		template <typename T>
		T* Add(UEdGraph* Graph, TFunction<void(T&)> Setup = nullptr)
		{
			FGraphNodeCreator<T> Creator(*Graph);
			T* Node = Creator.CreateNode();
			if (Setup)
			{
				Setup(*Node);
			}
			Creator.Finalize();
			return Node;
		}

		// Name must be a function of Owner, since the function found is dereferenced at once. The
		// purity flag is copied from the function before the pins are made: a pure call gets no
		// exec pins and is evaluated where its value is read, which is why the tests link AddInt
		// and LessInt by data pins alone.
		UK2Node_CallFunction* AddCall(UEdGraph* Graph, const TCHAR* Name, UClass* Owner = UCompilerTestActor::StaticClass())
		{
			return Add<UK2Node_CallFunction>(Graph, [Name, Owner](UK2Node_CallFunction& Node) {
				UFunction* Function = Owner->FindFunctionByName(FName(Name));
				Node.FunctionReference.SetExternalMember(Function->GetFName(), Owner);
				Node.bIsPureFunc = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
			});
		}

		// Refers to the variable as a member of the Blueprint itself, inherited ones included:
		// Speed comes from the native parent, Index from the Blueprint. For a member of another
		// object the tests use SetExternalMember and link the self pin.
		template <typename T>
		T* AddVar(UEdGraph* Graph, const TCHAR* Name)
		{
			return Add<T>(Graph, [Name](T& Node) { Node.VariableReference.SetSelfMember(FName(Name)); });
		}

		// A function graph with user pins on entry and result.
		UEdGraph* AddFunction(const TCHAR* Name, TArray<TPair<FName, FEdGraphPinType>> Inputs, TArray<TPair<FName, FEdGraphPinType>> Outputs, UK2Node_FunctionEntry*& Entry, UK2Node_FunctionResult*& Result)
		{
			UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(Name), S::StaticClass());
			FBlueprintEditorUtils::AddFunctionGraph(Blueprint, Graph, true, nullptr);
			TArray<UK2Node_FunctionEntry*> Entries;
			TArray<UK2Node_FunctionResult*> Results;
			// AddFunctionGraph has filled the graph with its terminators by now, and they are
			// found by class. Taking index 0 needs both an entry and a result node, also for a
			// function without outputs such as Check or Loop.
			Graph->GetNodesOfClass(Entries);
			Graph->GetNodesOfClass(Results);
			Entry = Entries[0];
			Result = Results[0];
			for (const TPair<FName, FEdGraphPinType>& In : Inputs)
			{
				// The directions look reversed because they are seen from inside the graph: an
				// input of the function flows out of the entry node, and an output of the function
				// flows into the result node. Parameters get the order in which they are added
				// here, which the callers' parameter structs have to follow.
				Entry->CreateUserDefinedPin(In.Key, In.Value, EGPD_Output);
			}
			for (const TPair<FName, FEdGraphPinType>& Out : Outputs)
			{
				Result->CreateUserDefinedPin(Out.Key, Out.Value, EGPD_Input);
			}
			return Graph;
		}

		// The link is made through the schema, so it is checked and can give wildcard pins a type;
		// tests that need a link the schema would refuse call MakeLinkTo themselves. A failed
		// assertion leaves Link but not the test that called it: the test is marked as failed and
		// goes on with the pins unlinked.
		void Link(UEdGraphPin* From, UEdGraphPin* To)
		{
			ASSERT_TRUE(From && To);
			ASSERT_TRUE(GetDefault<S>()->TryCreateConnection(From, To)) << Utf8(From->PinName.ToString()) << " -> " << Utf8(To->PinName.ToString());
		}

	protected:
		// Garbage collection is skipped because the tests hold raw pointers across a compile, to
		// instances, nodes and older classes that nothing has to keep alive. The answer is the
		// Blueprint's status after the compile, so a status other than BS_UpToDate counts as a
		// failure even when the log holds no error.
		bool Compile(FCompilerResultsLog& Log)
		{
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
			return Blueprint->Status == BS_UpToDate;
		}

		// The object is made from the class that is current at the time of the call. A recompile
		// replaces GeneratedClass, so a test calls this again afterwards to see the new code. The
		// outer is the transient package, so the object has no world; tests that need one make
		// their objects in the editor world.
		UCompilerTestActor* NewInstance()
		{
			return NewObject<UCompilerTestActor>(GetTransientPackage(), Blueprint->GeneratedClass.Get());
		}

		// An actor of the compiled Blueprint placed in World, and what its function Build(Where)
		// answered with: the actor the graph spawned.
		struct FBuildCall
		{
			// Null when the class could not be spawned. Build has not run in that case and Spawned
			// is null as well, so callers check this member first to tell a failed spawn of the
			// caller from a graph that spawned nothing.
			AActor* Spawner = nullptr;
			AActor* Spawned = nullptr;
		};
		FBuildCall CallBuild(UWorld* World, const FVector& Where) const
		{
			FBuildCall Call;
			// The typed null picks the overload of SpawnActor that takes a transform, and leaves
			// the transform out. A bare nullptr would not say which pointer type is meant.
			Call.Spawner = World->SpawnActor(Blueprint->GeneratedClass.Get(), static_cast<const FTransform*>(nullptr));
			if (Call.Spawner == nullptr)
			{
				return Call;
			}
			// ProcessEvent reads the inputs from this memory and writes the outputs back into it.
			// The members must therefore have the types and order of the parameters of Build: the
			// transform it takes, then the actor it returns. A test that calls CallBuild has to
			// declare Build in exactly that way.
			struct
			{
				FTransform Where;
				AActor* Spawned = nullptr;
			} Parms;
			Parms.Where = FTransform(Where);
			Call.Spawner->ProcessEvent(Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Build"))), &Parms);
			Call.Spawned = Parms.Spawned;
			return Call;
		}

		UPackage* Package = nullptr;
		UBlueprint* Blueprint = nullptr;
		UEdGraph* EventGraph = nullptr;
	};

	struct FPickParms
	{
		bool bFlag = false;
		// Starts at a value that neither branch writes, so an output left untouched shows as -1
		// and is not mistaken for 1 or 2.
		int32 Result = -1;
	};

	struct FLoopParms
	{
		int32 N = 0;
	};
}

// Branch on a parameter and write an output: compiled and hand-assembled give the same results.
TEST_F(KismetCompiler, BranchWritesTheOutputLikeItsHandAssembledTwin)
{
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Pick"), {{FName(TEXT("bFlag")), PinType(S::PC_Boolean)}}, {{FName(TEXT("Result")), PinType(S::PC_Int)}}, Entry, Result);
	UK2Node_IfThenElse* Branch = Add<UK2Node_IfThenElse>(Graph);
	// A second result node returns from the same function, so it needs the same output pins as the
	// first. The pin descriptions are copied in Setup because the pins are made from them when the
	// node is finalized.
	UK2Node_FunctionResult* ElseResult = Add<UK2Node_FunctionResult>(Graph, [Result](UK2Node_FunctionResult& Node) { Node.UserDefinedPins = Result->UserDefinedPins; });
	Link(Entry->GetThenPin(), Branch->GetExecPin());
	Link(Entry->FindPin(TEXT("bFlag")), Branch->GetConditionPin());
	Link(Branch->GetThenPin(), Result->GetExecPin());
	Link(Branch->GetElsePin(), ElseResult->GetExecPin());
	// Neither result pin is linked, so each return writes its own literal. With 1 on the then side
	// and 2 on the else side, the number that comes back tells which branch ran.
	GetDefault<S>()->TrySetDefaultValue(*Result->FindPin(TEXT("Result")), TEXT("1"));
	GetDefault<S>()->TrySetDefaultValue(*ElseResult->FindPin(TEXT("Result")), TEXT("2"));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	// The twin: the same function written with the assembler in a class of its own.
	UClass* TwinClass = FScriptAssembler::CreateClass(GetTransientPackage(), FName(TEXT("PickTwin")), UCompilerTestActor::StaticClass());
	// Both parameters are added in the order of FPickParms, because the twin is later called on
	// the same struct as the compiled function. LinkFunction lays them out before the script
	// refers to them, and LinkClass comes after the script is finished and before the first object
	// of the class is made.
	UFunction* Twin = FScriptAssembler::CreateFunction(TwinClass, FName(TEXT("Pick")));
	FProperty* Flag = FScriptAssembler::AddProperty<bool>(Twin, TEXT("bFlag"), CPF_Parm);
	FProperty* Out = FScriptAssembler::AddProperty<int32>(Twin, TEXT("Result"), EPropertyFlags(CPF_Parm | CPF_OutParm));
	FScriptAssembler::LinkFunction(Twin);
	FScriptAssembler A(Twin);
	// In words: if bFlag is false, jump to Else; otherwise Result = 1 and jump to End. Else sets
	// Result = 2 and falls through to End, which returns. An assignment is written as the
	// property, then the place it goes to, then the value.
	A.JumpIfNot(TEXT("Else")).Local(Flag).Let(Out).LocalOut(Out).IntConst(1).Jump(TEXT("End"));
	A.Label(TEXT("Else")).Let(Out).LocalOut(Out).IntConst(2).Label(TEXT("End")).Return().Nothing().EndOfScript();
	A.Finish();
	FScriptAssembler::LinkClass(TwinClass);

	UFunction* Compiled = Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Pick")));
	ASSERT_NE(Compiled, nullptr);
	for (const bool bFlag : {true, false})
	{
		FPickParms CompiledParms{bFlag, -1};
		FPickParms TwinParms{bFlag, -1};
		NewInstance()->ProcessEvent(Compiled, &CompiledParms);
		// The twin runs on an object of its own class, since the function belongs to that class
		// and not to the Blueprint's. Both structs start with the same bFlag, so the results can
		// be compared directly.
		NewObject<UCompilerTestActor>(GetTransientPackage(), TwinClass)->ProcessEvent(Twin, &TwinParms);
		EXPECT_EQ(CompiledParms.Result, bFlag ? 1 : 2);
		EXPECT_EQ(CompiledParms.Result, TwinParms.Result);
	}
}

// A trashed pin is no longer its node's: the entry's and the result's trashed pins make no
// parameter, and a link through one carries nothing.
TEST_F(KismetCompiler, TrashedPinsCompileToNothing)
{
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Pick"), {{FName(TEXT("bFlag")), PinType(S::PC_Boolean)}, {FName(TEXT("Stale")), PinType(S::PC_Int)}},
		{{FName(TEXT("Result")), PinType(S::PC_Int)}, {FName(TEXT("Gone")), PinType(S::PC_Int)}}, Entry, Result);
	(void)Graph;
	// The pin is linked first and trashed afterwards, so the compile meets a live result pin whose
	// link leads to a trashed pin. Result must then be compiled as if it were unlinked.
	UEdGraphPin* Stale = Entry->FindPin(TEXT("Stale"));
	Link(Entry->GetThenPin(), Result->GetExecPin());
	Link(Stale, Result->FindPin(TEXT("Result")));
	Stale->bWasTrashed = true;
	Result->FindPin(TEXT("Gone"))->bWasTrashed = true;
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	UFunction* Compiled = Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Pick")));
	ASSERT_NE(Compiled, nullptr);
	TArray<FString> Parameters;
	// A function's parameters come before its other properties, so the walk can stop at the first
	// property without CPF_Parm. Of the four pins declared above, Stale and Gone must be missing,
	// which leaves bFlag and Result in that order.
	for (TFieldIterator<FProperty> It(Compiled); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		Parameters.Add(It->GetName());
	}
	EXPECT_EQ(Parameters, TArray<FString>({TEXT("bFlag"), TEXT("Result")}));
	EXPECT_EQ(Stale->LinkedTo.Num(), 1) << "the author's graph keeps its pins as they are";
}

// A local variable starts from its default on every call and is read and written like a member.
TEST_F(KismetCompiler, LocalsStartFromTheirDefaultOnEveryCall)
{
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Count"), {{FName(TEXT("N")), PinType(S::PC_Int)}}, {{FName(TEXT("Out")), PinType(S::PC_Int)}}, Entry, Result);
	// Local variables are described on the entry node and take no part in the signature. The
	// default is given as text, as for a member variable.
	FBPVariableDescription Total;
	Total.VarName = FName(TEXT("Total"));
	Total.VarType = PinType(S::PC_Int);
	Total.DefaultValue = TEXT("5");
	Entry->LocalVariables.Add(Total);
	// A reference to a local names its function as the scope, here by the graph's name. Without
	// it, Total would be looked up as a member of the class.
	const FString Scope = Graph->GetName();
	UK2Node_VariableGet* Get = Add<UK2Node_VariableGet>(Graph, [&Scope](UK2Node_VariableGet& Node) { Node.VariableReference.SetLocalMember(FName(TEXT("Total")), Scope); });
	UK2Node_VariableSet* Set = Add<UK2Node_VariableSet>(Graph, [&Scope](UK2Node_VariableSet& Node) { Node.VariableReference.SetLocalMember(FName(TEXT("Total")), Scope); });
	UK2Node_CallFunction* Plus = AddCall(Graph, TEXT("AddInt"));
	EXPECT_EQ(Get->FindPin(S::PN_Self), nullptr) << "a local has no object";
	// The graph is Total = Total + N, then return Total. One getter feeds both the addition and
	// the result pin: it is read once before the assignment and once after it, so Out must show
	// the new value and not a copy of the first read.
	Link(Entry->GetThenPin(), Set->GetExecPin());
	Link(Get->GetValuePin(), Plus->FindPin(TEXT("A")));
	Link(Entry->FindPin(TEXT("N")), Plus->FindPin(TEXT("B")));
	Link(Plus->GetReturnValuePin(), Set->GetValuePin());
	Link(Set->GetThenPin(), Result->GetExecPin());
	Link(Get->GetValuePin(), Result->FindPin(TEXT("Out")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UFunction* Count = Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Count")));
	ASSERT_NE(Count, nullptr);
	UCompilerTestActor* Object = NewInstance();
	for (int32 Call = 0; Call < 2; ++Call)
	{
		// With N = 3 and a default of 5 the first call gives 5 + 3 = 8. The second call on the
		// same object must give 8 again; a Total that kept its value between calls would give 8 +
		// 3 = 11. Out starts at -1 so that an unwritten output cannot pass.
		struct
		{
			int32 N = 3;
			int32 Out = -1;
		} CountParms;
		Object->ProcessEvent(Count, &CountParms);
		EXPECT_EQ(CountParms.Out, 8) << "call " << Call;
	}

	// The second local takes the name of the parameter N, which already exists in the function.
	// The first local is still there and still valid, so the compile must report one error, and
	// the message must name N and the entry node.
	FBPVariableDescription Clash = Total;
	Clash.VarName = FName(TEXT("N"));
	Entry->LocalVariables.Add(Clash);
	FCompilerResultsLog Failed;
	EXPECT_FALSE(Compile(Failed));
	ASSERT_EQ(Failed.NumErrors, 1);
	EXPECT_EQ(Utf8(Failed.Messages[0].Text), "Local variable N of " + Utf8(Entry->GetName()) + " has a type the compiler cannot hold or a name already taken");
}

// An impure cast runs "then" with the cast object, or "CastFailed".
TEST_F(KismetCompiler, ImpureCastsBranchOnTheirResult)
{
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Check"), {{FName(TEXT("Obj")), PinType(S::PC_Object, UObject::StaticClass())}}, {}, Entry, Result);
	// The target type is set before the pins are made, because it decides the type of the result
	// pin. bIsPureCast is left alone, so the node has exec pins for success and failure.
	UK2Node_DynamicCast* CastNode = Add<UK2Node_DynamicCast>(Graph, [](UK2Node_DynamicCast& Node) { Node.TargetType = UCompilerTestActor::StaticClass(); });
	UK2Node_CallFunction* BumpCast = AddCall(Graph, TEXT("Bump"));
	UK2Node_CallFunction* BumpSelf = AddCall(Graph, TEXT("Bump"));
	Link(Entry->GetThenPin(), CastNode->GetExecPin());
	Link(Entry->FindPin(TEXT("Obj")), CastNode->GetCastSourcePin());
	Link(CastNode->FindPin(S::PN_CastSucceeded), BumpCast->GetExecPin());
	// The first call runs on the object the cast gives. The self pin of the second call stays
	// unlinked, so that call runs on the object executing the graph. With the amounts 10 and 1,
	// the two counters show both which branch was taken and which object it reached.
	Link(CastNode->GetCastResultPin(), BumpCast->FindSelfPin());
	Link(CastNode->FindPin(S::PN_CastFailed), BumpSelf->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*BumpCast->FindPin(TEXT("Amount")), TEXT("10"));
	GetDefault<S>()->TrySetDefaultValue(*BumpSelf->FindPin(TEXT("Amount")), TEXT("1"));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UFunction* Check = Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Check")));
	ASSERT_NE(Check, nullptr);
	struct FCase
	{
		const char* Name;
		bool bActor;
		int32 SelfCounter;
		int32 OtherCounter;
	};
	for (const FCase& Case : {FCase{"an actor", true, 0, 10}, FCase{"another kind of object", false, 1, 0}, FCase{"none", false, 1, 0}})
	{
		UCompilerTestActor* Self = NewInstance();
		UCompilerTestActor* Other = NewObject<UCompilerTestActor>(GetTransientPackage());
		// The input is chosen by bActor first and then by the first letter of the case's name:
		// "none" passes null, and "another kind of object" passes the test's package, an object
		// that is not a UCompilerTestActor. A case renamed to start with an n would therefore test
		// null.
		UObject* Parms = Case.bActor ? static_cast<UObject*>(Other) : (Case.Name[0] == 'n' ? nullptr : static_cast<UObject*>(Package));
		// The function has one parameter, an object pointer, so the address of the pointer
		// variable serves as the whole parameter block.
		Self->ProcessEvent(Check, &Parms);
		EXPECT_EQ(Self->Counter, Case.SelfCounter) << Case.Name;
		EXPECT_EQ(Other->Counter, Case.OtherCounter) << Case.Name;
	}
}

// Index = 0; while (Index < N) { Bump(1); Index = Index + 1 } on a Blueprint variable.
TEST_F(KismetCompiler, LoopsRunThroughJumpsBack)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Index")), PinType(S::PC_Int), TEXT("0")));
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Loop"), {{FName(TEXT("N")), PinType(S::PC_Int)}}, {}, Entry, Result);
	// This early compile puts Index into the generated class before the nodes that read and write
	// it are added to the graph. The graph itself is still nothing more than its entry and result.
	FCompilerResultsLog First;
	ASSERT_TRUE(Compile(First));
	UK2Node_VariableSet* Reset = AddVar<UK2Node_VariableSet>(Graph, TEXT("Index"));
	UK2Node_IfThenElse* Branch = Add<UK2Node_IfThenElse>(Graph);
	UK2Node_CallFunction* Less = AddCall(Graph, TEXT("LessInt"));
	UK2Node_VariableGet* Get = AddVar<UK2Node_VariableGet>(Graph, TEXT("Index"));
	UK2Node_CallFunction* Bump = AddCall(Graph, TEXT("Bump"));
	UK2Node_CallFunction* Plus = AddCall(Graph, TEXT("AddInt"));
	UK2Node_VariableSet* Step = AddVar<UK2Node_VariableSet>(Graph, TEXT("Index"));
	Link(Entry->GetThenPin(), Reset->GetExecPin());
	Link(Reset->GetThenPin(), Branch->GetExecPin());
	// The comparison and the addition are pure, so they are evaluated anew whenever Branch or Step
	// needs them and see the current Index. If the condition were computed once before the loop, 0
	// < 7 would stay true and the loop would not end.
	Link(Get->GetValuePin(), Less->FindPin(TEXT("A")));
	Link(Entry->FindPin(TEXT("N")), Less->FindPin(TEXT("B")));
	Link(Less->GetReturnValuePin(), Branch->GetConditionPin());
	Link(Branch->GetThenPin(), Bump->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*Bump->FindPin(TEXT("Amount")), TEXT("1"));
	Link(Bump->GetThenPin(), Step->GetExecPin());
	Link(Get->GetValuePin(), Plus->FindPin(TEXT("A")));
	GetDefault<S>()->TrySetDefaultValue(*Plus->FindPin(TEXT("B")), TEXT("1"));
	Link(Plus->GetReturnValuePin(), Step->GetValuePin());
	// This link closes the loop: Branch's exec pin is entered from Reset the first time and from
	// Step after that. The generator has to reuse the code of Branch through a jump back instead
	// of writing it out again for the second link.
	Link(Step->GetThenPin(), Branch->GetExecPin());
	Link(Branch->GetElsePin(), Result->GetExecPin());
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UCompilerTestActor* Object = NewInstance();
	FLoopParms Parms{7};
	Object->ProcessEvent(Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Loop"))), &Parms);
	// With N = 7 the body runs for Index 0 to 6 and adds 1 each time, so Counter ends at 7. Index
	// is 7 as well, the first value for which Index < N is false. The variable is read through its
	// property, because it exists in the generated class and not in C++.
	EXPECT_EQ(Object->Counter, 7);
	EXPECT_EQ(*Blueprint->GeneratedClass->FindPropertyByName(FName(TEXT("Index")))->ContainerPtrToValuePtr<int32>(Object), 7);
}

// Event graph: an axis handler writes its branch's value (0.75 in, 5.0 stored), a custom event
// writes its parameter to another object, and the class records the axis binding.
TEST_F(KismetCompiler, EventsEnterTheUbergraphThroughTheirOwnFunctions)
{
	UK2Node_InputAxisEvent* Axis = Add<UK2Node_InputAxisEvent>(EventGraph, [](UK2Node_InputAxisEvent& Node) { Node.InputAxisName = FName(TEXT("MoveForward")); });
	UK2Node_VariableSet* SetSpeed = AddVar<UK2Node_VariableSet>(EventGraph, TEXT("Speed"));
	Link(Axis->GetThenPin(), SetSpeed->GetExecPin());
	// The axis value pin is left unlinked on purpose for the check below: the handler is called
	// with 0.75, and Speed must still become the literal 5.0.
	GetDefault<S>()->TrySetDefaultValue(*SetSpeed->GetValuePin(), TEXT("5.0"));
	UK2Node_CustomEvent* Ping = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) {
		Node.CustomFunctionName = FName(TEXT("Ping"));
		// Names and types are parallel arrays, matched by index, and must have the same length.
		// They are set in Setup so that the pin Value exists when it is linked below.
		Node.ParameterNames = {FName(TEXT("Value"))};
		Node.ParameterTypes = {PinType(S::PC_Int)};
	});
	UK2Node_VariableSet* SetOther = Add<UK2Node_VariableSet>(EventGraph, [](UK2Node_VariableSet& Node) {
		// An external member has a self pin, which is linked below to the value of Other. The
		// assignment then goes to that object's Counter, not to the Counter of the object running
		// the event.
		Node.VariableReference.SetExternalMember(FName(TEXT("Counter")), UCompilerTestActor::StaticClass());
	});
	UK2Node_VariableGet* GetOther = AddVar<UK2Node_VariableGet>(EventGraph, TEXT("Other"));
	Link(Ping->GetThenPin(), SetOther->GetExecPin());
	Link(Ping->FindPin(TEXT("Value")), SetOther->GetValuePin());
	Link(GetOther->GetValuePin(), SetOther->FindSelfPin());
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UCompilerTestActor* Object = NewInstance();
	// The graph writes through Other, so it has to hold an object before Ping is called. Its
	// Counter must end at 42 while the caller's own Counter stays at 0, which shows that the
	// linked target was used.
	Object->Other = NewObject<UCompilerTestActor>();
	struct
	{
		float AxisValue = 0.75f;
	} AxisParms;
	// The handler is found by the name the node itself gives. The same name must be in the binding
	// record and in the skeleton class, because input is connected by function name when the
	// object is set up.
	UFunction* Handler = Object->FindFunction(Axis->GetFunctionName());
	ASSERT_NE(Handler, nullptr);
	Object->ProcessEvent(Handler, &AxisParms);
	EXPECT_NEAR(Object->Speed, 5.0f, 0.0001f);
	struct
	{
		int32 Value = 42;
	} PingParms;
	Object->ProcessEvent(Object->FindFunction(FName(TEXT("Ping"))), &PingParms);
	EXPECT_EQ(Object->Other->Counter, 42);
	EXPECT_EQ(Object->Counter, 0);

	const UInputAxisDelegateBinding* Binding = Cast<UInputAxisDelegateBinding>(UBlueprintGeneratedClass::GetDynamicBindingObject(Blueprint->GeneratedClass.Get(), UInputAxisDelegateBinding::StaticClass()));
	ASSERT_NE(Binding, nullptr);
	ASSERT_EQ(Binding->InputAxisDelegateBindings.Num(), 1);
	EXPECT_EQ(Binding->InputAxisDelegateBindings[0].InputAxisName, FName(TEXT("MoveForward")));
	EXPECT_EQ(Binding->InputAxisDelegateBindings[0].FunctionNameToBind, Axis->GetFunctionName());
	EXPECT_NE(Blueprint->SkeletonGeneratedClass->FindFunctionByName(Axis->GetFunctionName()), nullptr);
}

// The regenerating-on-load state holds for the whole compile exactly when the option asks for it,
// beside the being-compiled state, and both end with the compile.
TEST_F(KismetCompiler, CompileStatesHoldWhileTheGraphsAreCompiled)
{
	Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	struct FCase
	{
		const char* Name;
		EBlueprintCompileOptions Options;
		bool bRegenerating;
	};
	const FCase Cases[] = {
		{"plain compile", EBlueprintCompileOptions::SkipGarbageCollection, false},
		{"regenerating on load", EBlueprintCompileOptions::SkipGarbageCollection | EBlueprintCompileOptions::IsRegeneratingOnLoad, true},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Seen;
		// The slot is called from inside the compile, so the flags are sampled while the graphs
		// are being worked on. They are written as two digits, the compile state first: "10" is a
		// plain compile, "11" is one that is also regenerating on load.
		FEditorHookSlots::BlueprintCompileGraph.BindLambda([&Seen, this](FKismetCompilerContext&, UEdGraph*) {
			Seen.Add(FString::Printf(TEXT("%d%d"), Blueprint->bBeingCompiled ? 1 : 0, Blueprint->bIsRegeneratingOnLoad ? 1 : 0));
		});
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, Case.Options, &Log);
		EXPECT_EQ(Blueprint->Status, BS_UpToDate) << Case.Name;
		// Without this check the loop below would pass on an empty list, and a slot that was not
		// called would go unnoticed.
		ASSERT_FALSE(Seen.IsEmpty()) << Case.Name;
		for (const FString& State : Seen)
		{
			EXPECT_EQ(Utf8(State), Case.bRegenerating ? "11" : "10") << Case.Name;
		}
		// Both flags must be down again before the next case starts. Otherwise the second case
		// could see a state left over from the first compile instead of one set by its own
		// options.
		EXPECT_FALSE(Blueprint->bBeingCompiled) << Case.Name;
		EXPECT_FALSE(Blueprint->bIsRegeneratingOnLoad) << Case.Name;
	}
}

// The compile-graph slot and every expansion see copies; an "@@" error of an expansion fails the
// compile, and a failed compile leaves no function with code.
TEST_F(KismetCompiler, ExpansionWorksOnCopiesAndItsErrorsFailTheCompile)
{
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	UK2Node_CompilerTestExpand* Expand = Add<UK2Node_CompilerTestExpand>(EventGraph);
	Link(Go->GetThenPin(), Expand->GetExecPin());
	// The literal has to travel: ExpandNode moves the Amount pin to the call it spawns, so 3 must
	// arrive as the argument of Bump. The first half of the test reads it back from Counter.
	GetDefault<S>()->TrySetDefaultValue(*Expand->FindPin(TEXT("Amount")), TEXT("3"));
	TArray<UEdGraph*> SlotGraphs;
	FEditorHookSlots::BlueprintCompileGraph.BindLambda([&SlotGraphs, this](FKismetCompilerContext& Context, UEdGraph* Graph) {
		EXPECT_EQ(Context.Blueprint, Blueprint);
		EXPECT_TRUE(Blueprint->bBeingCompiled);
		SlotGraphs.Add(Graph);
	});
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	EXPECT_FALSE(Blueprint->bBeingCompiled);
	ASSERT_EQ(SlotGraphs.Num(), 1);
	// The graph offered to the slot is the copy. The author's graph must still have its two nodes,
	// Go and the expanding node, and the link between them, although the expansion spawned a call
	// and moved the links away on its own copy.
	EXPECT_NE(SlotGraphs[0], EventGraph);
	EXPECT_EQ(EventGraph->Nodes.Num(), 2);
	EXPECT_EQ(Go->GetThenPin()->LinkedTo, (TArray<TObjectPtr<UEdGraphPin>>{Expand->GetExecPin()}));
	UCompilerTestActor* Object = NewInstance();
	Object->ProcessEvent(Object->FindFunction(FName(TEXT("Go"))), nullptr);
	EXPECT_EQ(Object->Counter, 3);

	// The same Blueprint now fails, after a successful compile. This also checks that code from
	// the good compile does not stay reachable: the class is read again from the Blueprint and its
	// ubergraph function must have an empty script.
	Expand->bFailExpansion = true;
	FCompilerResultsLog Failed;
	EXPECT_FALSE(Compile(Failed));
	EXPECT_EQ(Blueprint->Status, BS_Error);
	ASSERT_EQ(Failed.NumErrors, 1);
	// The "@@" of the message must have become the name of the author's node, even though the
	// error was reported against a copy of it. The same node also carries the mark for the editor.
	EXPECT_EQ(Utf8(Failed.Messages[0].Text), Utf8(Expand->GetName()) + " refuses to expand");
	EXPECT_TRUE(Expand->bHasCompilerMessage);
	UBlueprintGeneratedClass* Class = Cast<UBlueprintGeneratedClass>(Blueprint->GeneratedClass.Get());
	EXPECT_EQ(Class->UberGraphFunction->Script.Num(), 0);
	// The event's function can still be called on an object of the failed class. It has no code,
	// so the call does nothing and Counter keeps its initial 0.
	UCompilerTestActor* Broken = NewInstance();
	Broken->ProcessEvent(Broken->FindFunction(FName(TEXT("Go"))), nullptr);
	EXPECT_EQ(Broken->Counter, 0);
}

// An async node calls the factory, binds a custom event to each of the proxy's delegates, then
// activates the proxy; its delegate outputs run when the proxy answers, with the answer's value.
TEST_F(KismetCompiler, AsyncNodesStartTheirProxyWithEveryDelegateBound)
{
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	UK2Node_AsyncAction* Async = Add<UK2Node_AsyncAction>(EventGraph, [](UK2Node_AsyncAction& Node) {
		// SetFromFunction gives the node its pins: the inputs from the factory function's
		// parameters, and an exec output per delegate of the proxy with the delegate's values
		// beside it. It therefore runs in Setup, before the pins are made, so that Value, Done,
		// Result and Failed can be found below.
		Node.SetFromFunction(UCompilerTestWait::StaticClass()->FindFunctionByName(TEXT("StartWait")));
	});
	UK2Node_CallFunction* AfterStart = AddCall(EventGraph, TEXT("Bump"));
	UK2Node_CallFunction* OnDone = AddCall(EventGraph, TEXT("Bump"));
	UK2Node_CallFunction* OnFailed = AddCall(EventGraph, TEXT("Bump"));
	Link(Go->GetThenPin(), Async->GetExecPin());
	Link(Async->GetThenPin(), AfterStart->GetExecPin());
	Link(Async->FindPin(TEXT("Done")), OnDone->GetExecPin());
	Link(Async->FindPin(TEXT("Result")), OnDone->FindPin(TEXT("Amount")));
	Link(Async->FindPin(TEXT("Failed")), OnFailed->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*Async->FindPin(TEXT("Value")), TEXT("5"));
	// The amounts are chosen so that the sum tells which output ran: 1 after the start, the
	// delegate's result on Done and 100 on Failed. The Done call takes its amount from a link, so
	// its literal does not matter.
	GetDefault<S>()->TrySetDefaultValue(*AfterStart->FindPin(TEXT("Amount")), TEXT("1"));
	GetDefault<S>()->TrySetDefaultValue(*OnFailed->FindPin(TEXT("Amount")), TEXT("100"));
	EXPECT_TRUE(Async->FindPin(TEXT("WorldContextObject"))->bHidden);
	const int32 NodesBefore = EventGraph->Nodes.Num();

	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	EXPECT_EQ(EventGraph->Nodes.Num(), NodesBefore) << "the author's graph keeps its nodes";
	EXPECT_EQ(Async->FindPin(TEXT("Done"))->LinkedTo.Num(), 1) << "and its links";
	for (const TCHAR* Delegate : {TEXT("Done_"), TEXT("Failed_")})
	{
		// The handler generated for a delegate is named after the delegate and the node's GUID,
		// which keeps two async nodes in one graph apart. The name comes from the author's node,
		// so the copy the compile works on must keep its GUID.
		const FName Handler(*(Delegate + Async->NodeGuid.ToString()));
		EXPECT_NE(Blueprint->GeneratedClass->FindFunctionByName(Handler), nullptr) << Utf8(Handler.ToString());
	}

	UCompilerTestActor* Object = NewInstance();
	// Last is static and may still hold the proxy of an earlier run. After the reset, a proxy
	// found in it was started by this call of Go.
	UCompilerTestWait::Last = nullptr;
	Object->ProcessEvent(Object->FindFunction(FName(TEXT("Go"))), nullptr);
	UCompilerTestWait* Wait = UCompilerTestWait::Last;
	ASSERT_NE(Wait, nullptr);
	EXPECT_EQ(Wait->GetOuter(), Object) << "the world context is the object running the graph";
	EXPECT_EQ(Wait->Input, 5);
	EXPECT_TRUE(Wait->bActivated);
	// Activate counts the handlers on both delegates at the moment it runs. One on Done and one on
	// Failed make 2; a proxy activated before the binding would have counted fewer and could
	// answer before anyone listens.
	EXPECT_EQ(UCompilerTestWait::BoundAtActivation, 2) << "both delegates are bound before the proxy starts";
	EXPECT_EQ(Object->Counter, 1) << "then runs once the proxy started";
	int32 Result = 7;
	// The test plays the proxy's part and broadcasts with the address of an int32 as the parameter
	// block. Counter goes from 1 to 1 + 7 = 8 through the Done output, then to 8 + 100 = 108
	// through Failed.
	Wait->Done.ProcessMulticastDelegate(&Result);
	EXPECT_EQ(Object->Counter, 8);
	Wait->Failed.ProcessMulticastDelegate(&Result);
	EXPECT_EQ(Object->Counter, 108);

	// The factory is looked up again by name on the next compile, so a name the class does not
	// have must be reported. The pins were made earlier and stay, which leaves the name as the one
	// thing that is wrong.
	Async->ProxyFactoryFunctionName = FName(TEXT("Missing"));
	FCompilerResultsLog Failed;
	EXPECT_FALSE(Compile(Failed));
	ASSERT_EQ(Failed.NumErrors, 1);
	EXPECT_EQ(Utf8(Failed.Messages[0].Text), Utf8(Async->GetName()) + " names no static factory function");
	EXPECT_TRUE(Async->bHasCompilerMessage);
}

// Construct object makes an object of the chosen class inside the outer, through the engine's
// spawning function.
TEST_F(KismetCompiler, ConstructObjectMakesTheChosenClassInItsOuter)
{
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	UK2Node_ConstructObjectFromClass* Construct = Add<UK2Node_ConstructObjectFromClass>(EventGraph);
	UK2Node_Self* Self = Add<UK2Node_Self>(EventGraph);
	UK2Node_VariableSet* Set = Add<UK2Node_VariableSet>(EventGraph, [](UK2Node_VariableSet& Node) {
		Node.VariableReference.SetExternalMember(FName(TEXT("Other")), UCompilerTestActor::StaticClass());
	});
	// Choosing the class also retypes the return pin, as the next line checks. That has to happen
	// before the return value is linked to Other, because the schema compares the classes of both
	// ends.
	GetDefault<S>()->TrySetDefaultObject(*Construct->FindPin(UK2Node_ConstructObjectFromClass::PN_Class), UCompilerTestActor::StaticClass());
	EXPECT_EQ(Construct->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), UCompilerTestActor::StaticClass());
	Link(Go->GetThenPin(), Construct->GetExecPin());
	// The self node feeds two pins: the outer of the new object and the target of the assignment.
	// The graph then reads as Self.Other = new object inside Self, and both parts can be checked
	// from Object afterwards.
	Link(Self->FindPin(S::PN_Self), Construct->FindPin(UK2Node_ConstructObjectFromClass::PN_Outer));
	Link(Construct->GetThenPin(), Set->GetExecPin());
	Link(Construct->FindPin(S::PN_ReturnValue), Set->GetValuePin());
	Link(Self->FindPin(S::PN_Self), Set->FindPin(S::PN_Self));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UCompilerTestActor* Object = NewInstance();
	Object->ProcessEvent(Object->FindFunction(FName(TEXT("Go"))), nullptr);
	ASSERT_NE(Object->Other, nullptr);
	EXPECT_EQ(Object->Other->GetClass(), UCompilerTestActor::StaticClass());
	EXPECT_EQ(Object->Other->GetOuter(), Object);

	// The links stay in place and the class alone is cleared, so the single error must be about
	// the missing class.
	GetDefault<S>()->TrySetDefaultObject(*Construct->FindPin(UK2Node_ConstructObjectFromClass::PN_Class), nullptr);
	FCompilerResultsLog Failed;
	EXPECT_FALSE(Compile(Failed));
	ASSERT_EQ(Failed.NumErrors, 1);
	EXPECT_EQ(Utf8(Failed.Messages[0].Text), Utf8(Construct->GetName()) + " has no class to construct");
}

// Nodes the compiler cannot generate, and linked orphaned pins, are errors on their node.
TEST_F(KismetCompiler, UngeneratableNodesAndLinkedOrphansFailTheCompile)
{
	struct FCase
	{
		const char* Name;
		// Builds the faulty nodes in the graph that owns Then, hooks them to the event through it,
		// and returns the node the error must be reported on. The fixture comes in as an argument
		// because the table's lambdas capture nothing.
		TFunction<UEdGraphNode*(KismetCompiler&, UEdGraphPin* Then)> Build;
	};
	const FCase Cases[] = {
		{"timeline node", [](KismetCompiler& Test, UEdGraphPin* Then) -> UEdGraphNode* {
			 UK2Node_Timeline* Timeline = Test.Add<UK2Node_Timeline>(Then->GetOwningNode()->GetGraph());
			 Test.Link(Then, Timeline->FindPin(TEXT("Play")));
			 return Timeline;
		 }},
		{"linked orphan", [](KismetCompiler& Test, UEdGraphPin* Then) -> UEdGraphNode* {
			 UK2Node_CallFunction* Bump = Test.AddCall(Then->GetOwningNode()->GetGraph(), TEXT("Bump"));
			 Test.Link(Then, Bump->GetExecPin());
			 UK2Node_VariableGet* Get = Test.AddVar<UK2Node_VariableGet>(Then->GetOwningNode()->GetGraph(), TEXT("Counter"));
			 Test.Link(Get->GetValuePin(), Bump->FindPin(TEXT("Amount")));
			 // The pin is marked after it has been linked, so that the compile meets an orphaned
			 // pin which still carries a link. That pin belongs to the call, so the call is the
			 // node to mark.
			 Bump->FindPin(TEXT("Amount"))->bOrphanedPin = true;
			 return Bump;
		 }},
		{"map function with no map to type its pins", [](KismetCompiler& Test, UEdGraphPin* Then) -> UEdGraphNode* {
			 // TargetMap is left unlinked, so nothing gives the key pin a type and it remains a
			 // wildcard. The return value is linked to the branch so that the call is reached by
			 // the generator at all.
			 UK2Node_CallFunction* Contains = Test.AddCall(Then->GetOwningNode()->GetGraph(), TEXT("Map_Contains"), UBlueprintMapLibrary::StaticClass());
			 UK2Node_CallFunction* Bump = Test.AddCall(Then->GetOwningNode()->GetGraph(), TEXT("Bump"));
			 UK2Node_IfThenElse* Branch = Test.Add<UK2Node_IfThenElse>(Then->GetOwningNode()->GetGraph());
			 Test.Link(Then, Branch->GetExecPin());
			 Test.Link(Contains->GetReturnValuePin(), Branch->GetConditionPin());
			 Test.Link(Branch->GetThenPin(), Bump->GetExecPin());
			 return Contains;
		 }},
		{"unlinked array the function would change", [](KismetCompiler& Test, UEdGraphPin* Then) -> UEdGraphNode* {
			 UK2Node_CallFunction* Append = Test.AddCall(Then->GetOwningNode()->GetGraph(), TEXT("Array_Add"), UKismetArrayLibrary::StaticClass());
			 // The item's type is set by hand, which types the array pin too. The error can then
			 // come from the array being unlinked: the function would add to an array that does
			 // not belong to anything.
			 Append->SetWildcardGroupType(Append->FindPin(TEXT("NewItem")), PinType(S::PC_Int));
			 Test.Link(Then, Append->GetExecPin());
			 return Append;
		 }},
		// Found by the graph compile fuzz target: the generator followed the cycle until the stack ran out.
		{"pure calls feeding each other", [](KismetCompiler& Test, UEdGraphPin* Then) -> UEdGraphNode* {
			 UEdGraph* Graph = Then->GetOwningNode()->GetGraph();
			 UK2Node_CallFunction* Bump = Test.AddCall(Graph, TEXT("Bump"));
			 UK2Node_CallFunction* First = Test.AddCall(Graph, TEXT("AddInt"));
			 UK2Node_CallFunction* Second = Test.AddCall(Graph, TEXT("AddInt"));
			 Test.Link(Then, Bump->GetExecPin());
			 Test.Link(First->GetReturnValuePin(), Bump->FindPin(TEXT("Amount")));
			 // These two links are made directly on the pins, past the schema. Each addition waits
			 // for the other's result, so there is no first one to evaluate, and the compiler must
			 // stop and report it instead of recursing.
			 First->FindPin(TEXT("A"))->MakeLinkTo(Second->GetReturnValuePin());
			 Second->FindPin(TEXT("A"))->MakeLinkTo(First->GetReturnValuePin());
			 return First;
		 }},
		// A link made past the schema's check: the target would be an object of another class.
		{"object of an unrelated class on a call's target", [](KismetCompiler& Test, UEdGraphPin* Then) -> UEdGraphNode* {
			 UEdGraph* Graph = Then->GetOwningNode()->GetGraph();
			 UK2Node_Self* Self = Test.Add<UK2Node_Self>(Graph);
			 // The cast is pure, so it needs no exec links and its result is typed as the widget
			 // class. Bump expects a UCompilerTestActor as its target, and the direct link below
			 // puts the two together.
			 UK2Node_DynamicCast* Cast = Test.Add<UK2Node_DynamicCast>(Graph, [](UK2Node_DynamicCast& Node) {
				 Node.TargetType = UCompilerTestWidget::StaticClass();
				 Node.bIsPureCast = true;
			 });
			 UK2Node_CallFunction* Bump = Test.AddCall(Graph, TEXT("Bump"));
			 Test.Link(Then, Bump->GetExecPin());
			 Test.Link(Self->Pins[0], Cast->GetCastSourcePin());
			 Bump->FindPin(S::PN_Self)->MakeLinkTo(Cast->GetCastResultPin());
			 return Bump;
		 }},
		{"knots feeding each other", [](KismetCompiler& Test, UEdGraphPin* Then) -> UEdGraphNode* {
			 UEdGraph* Graph = Then->GetOwningNode()->GetGraph();
			 UK2Node_CallFunction* Bump = Test.AddCall(Graph, TEXT("Bump"));
			 UK2Node_Knot* First = Test.Add<UK2Node_Knot>(Graph);
			 UK2Node_Knot* Second = Test.Add<UK2Node_Knot>(Graph);
			 Test.Link(Then, Bump->GetExecPin());
			 // The call's amount comes from the first knot, whose input comes from the second,
			 // whose input comes from the first again. Following the knots back to a real source
			 // would not end, so the compiler has to notice that it returned to a knot it has
			 // seen.
			 Bump->FindPin(TEXT("Amount"))->MakeLinkTo(First->GetOutputPin());
			 First->GetInputPin()->MakeLinkTo(Second->GetOutputPin());
			 Second->GetInputPin()->MakeLinkTo(First->GetOutputPin());
			 return First;
		 }},
	};
	for (const FCase& Case : Cases)
	{
		// Each case gets a page of its own with the same name, which is free again because the
		// page is removed at the end of the loop. The fixture's own event graph stays empty, so
		// the errors come from the case at hand.
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Broken")), S::StaticClass());
		FBlueprintEditorUtils::AddUbergraphPage(Blueprint, Graph);
		UK2Node_CustomEvent* Event = Add<UK2Node_CustomEvent>(Graph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Run")); });
		UEdGraphNode* Culprit = Case.Build(*this, Event->GetThenPin());
		FCompilerResultsLog Log;
		EXPECT_FALSE(Compile(Log)) << Case.Name;
		EXPECT_EQ(Blueprint->Status, BS_Error) << Case.Name;
		EXPECT_TRUE(Culprit->bHasCompilerMessage) << Case.Name;
		ASSERT_GE(Log.NumErrors, 1) << Case.Name;
		// The search is for the node's name within the text and not for a whole message, since the
		// cases fail with different wording. An error that is reported against another node makes
		// this check fail.
		EXPECT_NE(Log.Messages[0].Text.Find(Culprit->GetName()), INDEX_NONE) << Case.Name << ": " << Utf8(Log.Messages[0].Text);
		FBlueprintEditorUtils::RemoveGraph(Blueprint, Graph);
	}
	// With the faulty pages removed, the same Blueprint must compile. This shows that a failed
	// compile leaves nothing behind that would make the next one fail.
	FCompilerResultsLog Clean;
	EXPECT_TRUE(Compile(Clean));
}

TEST_F(KismetCompiler, CompileOptionSkipsGarbageCollectionAtTheEnginesValue)
{
	EXPECT_EQ(uint32(EBlueprintCompileOptions::SkipGarbageCollection), 0x2u);
	// A collection runs unless skipped: an unreferenced object disappears only then.
	struct FCase
	{
		EBlueprintCompileOptions Options;
		bool bCollected;
	};
	for (const FCase& Case : {FCase{EBlueprintCompileOptions::SkipGarbageCollection, false}, FCase{EBlueprintCompileOptions::None, true}})
	{
		// A weak pointer does not keep its object alive, so it turns invalid exactly when a
		// collection has removed the object. CompileBlueprint is called directly because the
		// fixture's Compile fixes the option that is under test here.
		TWeakObjectPtr<UObject> Loose = NewObject<UCompilerTestActor>();
		FKismetEditorUtilities::CompileBlueprint(Blueprint, Case.Options);
		EXPECT_EQ(!Loose.IsValid(), Case.bCollected);
	}
}

// A default the author gave an inherited property on the class default object survives a
// recompile (a build copy of a Blueprint is compiled again before it is saved); the Blueprint's own
// variables still take their declared defaults.
TEST_F(KismetCompiler, RecompilingKeepsTheInheritedDefaultsOfTheClassDefaultObject)
{
	// Three defaults are changed on the class default object after the first compile: the native
	// Counter and Speed, and the Blueprint's own Index, which goes from 5 to 9. The first two must
	// be carried over to the new class; Index must return to its declared 5, because the
	// declaration is what the author edits.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Index")), PinType(S::PC_Int), TEXT("5")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log));
	UCompilerTestActor* Defaults = Cast<UCompilerTestActor>(Blueprint->GeneratedClass->GetDefaultObject());
	Defaults->Counter = 12;
	Defaults->Speed = 2.5f;
	const FIntProperty* Index = CastField<FIntProperty>(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Index")));
	ASSERT_NE(Index, nullptr);
	*Index->ContainerPtrToValuePtr<int32>(Defaults) = 9;

	ASSERT_TRUE(Compile(Log));
	const UCompilerTestActor* Recompiled = Cast<UCompilerTestActor>(Blueprint->GeneratedClass->GetDefaultObject());
	// The old default object is kept as a bare pointer and used for this comparison alone. Its
	// address cannot have been reused, since Compile skips the collection.
	ASSERT_NE(Recompiled, Defaults) << "the recompile makes a new class and default object";
	EXPECT_EQ(Recompiled->Counter, 12);
	EXPECT_EQ(Recompiled->Speed, 2.5f);
	EXPECT_EQ(NewInstance()->Counter, 12) << "new objects start from the kept default";
	// The property is looked up again, because the one found before belongs to the replaced class.
	// Its offset should not be applied to an object of the new class.
	Index = CastField<FIntProperty>(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Index")));
	EXPECT_EQ(*Index->ContainerPtrToValuePtr<int32>(Recompiled), 5);
}

// A parent Blueprint compiled again is a new class. The Blueprints below it move onto that class
// and compile again, down to the grandchild: their classes and default objects derive from the new
// class, a default their author gave an inherited variable stays, an inherited default follows the
// parent's change, and what they inherit still runs.
TEST_F(KismetCompiler, RecompilingAParentReparentsAndRecompilesItsDependents)
{
	// The two variables play different parts: Index gets a default of its own in the child, while
	// Level is left as inherited. After the parent changes, the first must stay as it is and the
	// second must follow.
	const FName Index(TEXT("Index"));
	const FName Level(TEXT("Level"));
	UBlueprint* Parent = Blueprint;
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Parent, Index, PinType(S::PC_Int), TEXT("5")));
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Parent, Level, PinType(S::PC_Int), TEXT("1")));
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Twice = AddFunction(TEXT("Twice"), {{FName(TEXT("X")), PinType(S::PC_Int)}}, {{FName(TEXT("Y")), PinType(S::PC_Int)}}, Entry, Result);
	UK2Node_CallFunction* Plus = AddCall(Twice, TEXT("AddInt"));
	Link(Entry->GetThenPin(), Result->GetExecPin());
	Link(Entry->FindPin(TEXT("X")), Plus->FindPin(TEXT("A")));
	Link(Entry->FindPin(TEXT("X")), Plus->FindPin(TEXT("B")));
	Link(Plus->GetReturnValuePin(), Result->FindPin(TEXT("Y")));
	FCompilerResultsLog ParentLog;
	ASSERT_TRUE(Compile(ParentLog)) << (ParentLog.Messages.IsEmpty() ? std::string() : Utf8(ParentLog.Messages[0].Text));

	// The child's Quad calls the inherited Twice on itself and doubles the result.
	UBlueprint* Child = FKismetEditorUtilities::CreateBlueprint(Parent->GeneratedClass.Get(), CreatePackage(TEXT("/Game/Compiler/BP_Child")), FName(TEXT("BP_Child")), BPTYPE_Normal);
	ASSERT_NE(Child, nullptr);
	// From here to the recompile the fixture's Blueprint is the child, because AddFunction and
	// Compile work on that member. Entry and Result are reused and now point into the child's
	// graph.
	Blueprint = Child;
	UEdGraph* Quad = AddFunction(TEXT("Quad"), {{FName(TEXT("X")), PinType(S::PC_Int)}}, {{FName(TEXT("Y")), PinType(S::PC_Int)}}, Entry, Result);
	// The call refers to Twice as a member of the Blueprint itself, not of a fixed class. The
	// reference can then be resolved against the parent's new class when the child is compiled
	// again.
	UK2Node_CallFunction* CallTwice = Add<UK2Node_CallFunction>(Quad, [](UK2Node_CallFunction& Node) { Node.FunctionReference.SetSelfMember(FName(TEXT("Twice"))); });
	UK2Node_CallFunction* Double = AddCall(Quad, TEXT("AddInt"));
	Link(Entry->GetThenPin(), CallTwice->GetExecPin());
	Link(CallTwice->GetThenPin(), Result->GetExecPin());
	Link(Entry->FindPin(TEXT("X")), CallTwice->FindPin(TEXT("X")));
	Link(CallTwice->FindPin(TEXT("Y")), Double->FindPin(TEXT("A")));
	Link(CallTwice->FindPin(TEXT("Y")), Double->FindPin(TEXT("B")));
	Link(Double->GetReturnValuePin(), Result->FindPin(TEXT("Y")));
	FCompilerResultsLog ChildLog;
	ASSERT_TRUE(Compile(ChildLog)) << (ChildLog.Messages.IsEmpty() ? std::string() : Utf8(ChildLog.Messages[0].Text));
	// The property belongs to the parent's class, but its offset also holds in an object of the
	// child, because a derived class starts with the layout of its parent. This sets the child's
	// default of Index to 9 while the parent still declares 5.
	const FIntProperty* OldIndex = CastField<FIntProperty>(Parent->GeneratedClass->FindPropertyByName(Index));
	ASSERT_NE(OldIndex, nullptr);
	*OldIndex->ContainerPtrToValuePtr<int32>(Child->GeneratedClass->GetDefaultObject()) = 9;
	// Created after the child's Index was set to 9, so its default object starts from that 9. It
	// is the value expected of both dependents at the end.
	UBlueprint* Grandchild = FKismetEditorUtilities::CreateBlueprint(Child->GeneratedClass.Get(), CreatePackage(TEXT("/Game/Compiler/BP_Grandchild")), FName(TEXT("BP_Grandchild")), BPTYPE_Normal);
	ASSERT_NE(Grandchild, nullptr);

	// The old classes are remembered to prove that they were replaced. The compile below skips
	// garbage collection, so the pointers stay usable and the old parent class can still be asked
	// for its name.
	UClass* OldParentClass = Parent->GeneratedClass.Get();
	UClass* OldChildClass = Child->GeneratedClass.Get();
	UClass* OldGrandchildClass = Grandchild->GeneratedClass.Get();
	// The parent's declaration is edited and not its default object. Blueprint then points to the
	// parent again, so the one Compile below has to reach the child and the grandchild by itself.
	Parent->NewVariables.FindByPredicate([Level](const FBPVariableDescription& Variable) { return Variable.VarName == Level; })->DefaultValue = TEXT("3");
	Blueprint = Parent;
	FCompilerResultsLog RecompileLog;
	ASSERT_TRUE(Compile(RecompileLog));

	UClass* NewParentClass = Parent->GeneratedClass.Get();
	ASSERT_NE(NewParentClass, OldParentClass);
	EXPECT_TRUE(OldParentClass->GetName().StartsWith(TEXT("REINST_"))) << Utf8(OldParentClass->GetName());
	// The chain is checked link by link. The child must derive from the parent's new class, and
	// the grandchild from the child's new class, not from the child class of before, which means
	// the dependents have to be compiled from the top down.
	EXPECT_EQ(Child->ParentClass.Get(), NewParentClass);
	EXPECT_EQ(Child->Status, BS_UpToDate);
	EXPECT_EQ(Grandchild->Status, BS_UpToDate);
	ASSERT_NE(Child->GeneratedClass.Get(), OldChildClass);
	ASSERT_NE(Grandchild->GeneratedClass.Get(), OldGrandchildClass);
	EXPECT_EQ(Child->GeneratedClass->GetSuperClass(), NewParentClass);
	EXPECT_EQ(Child->SkeletonGeneratedClass->GetSuperClass(), NewParentClass);
	EXPECT_EQ(Grandchild->ParentClass.Get(), Child->GeneratedClass.Get());
	EXPECT_EQ(Grandchild->GeneratedClass->GetSuperClass(), Child->GeneratedClass.Get());

	// Both properties come from the parent's new class and are then applied to the default objects
	// of child and grandchild. This is valid once those objects derive from that class, which the
	// loop checks first.
	const FIntProperty* NewIndex = CastField<FIntProperty>(NewParentClass->FindPropertyByName(Index));
	const FIntProperty* NewLevel = CastField<FIntProperty>(NewParentClass->FindPropertyByName(Level));
	ASSERT_TRUE(NewIndex && NewLevel);
	for (UBlueprint* Dependent : {Child, Grandchild})
	{
		const UObject* Default = Dependent->GeneratedClass->GetDefaultObject();
		EXPECT_TRUE(Default->IsA(NewParentClass)) << Utf8(Dependent->GetName());
		EXPECT_FALSE(Default->IsA(OldParentClass)) << Utf8(Dependent->GetName());
		// Index is declared as 5, but the child's 9 wins for the child and whatever is below it.
		// Level had the default 1 in all three classes and no override, so the new 3 must come
		// through.
		EXPECT_EQ(*NewIndex->ContainerPtrToValuePtr<int32>(Default), 9) << Utf8(Dependent->GetName()) << ": the author's inherited default";
		EXPECT_EQ(*NewLevel->ContainerPtrToValuePtr<int32>(Default), 3) << Utf8(Dependent->GetName()) << ": the parent's new default";

		UObject* Object = NewObject<UCompilerTestActor>(GetTransientPackage(), Dependent->GeneratedClass.Get());
		// Both calls start from X = 5. Twice gives 5 + 5 = 10; Quad calls Twice and adds the
		// result to itself, so it gives 10 + 10 = 20. This runs code that was compiled in the
		// parent and called from the child's recompiled code.
		struct
		{
			int32 X = 5;
			int32 Y = 0;
		} TwiceParms, QuadParms;
		Object->ProcessEvent(Object->FindFunction(FName(TEXT("Twice"))), &TwiceParms);
		Object->ProcessEvent(Object->FindFunction(FName(TEXT("Quad"))), &QuadParms);
		EXPECT_EQ(TwiceParms.Y, 10) << Utf8(Dependent->GetName());
		EXPECT_EQ(QuadParms.Y, 20) << Utf8(Dependent->GetName());
	}
}

// Delay ends the event's run; the world's latent actions enter the graph again after it. The
// event's parameter is read after the resume, and each object resumes with the value it was called
// with, even when another object's event ran in between.
TEST_F(KismetCompiler, DelayResumesInTheUbergraphWhenTheWorldTicks)
{
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) {
		Node.CustomFunctionName = FName(TEXT("Go"));
		Node.ParameterNames = {FName(TEXT("Times"))};
		Node.ParameterTypes = {PinType(S::PC_Int)};
	});
	UK2Node_CallFunction* Delay = Add<UK2Node_CallFunction>(EventGraph, [](UK2Node_CallFunction& Node) {
		Node.FunctionReference.SetExternalMember(FName(TEXT("Delay")), UKismetSystemLibrary::StaticClass());
	});
	UK2Node_CallFunction* Bump = AddCall(EventGraph, TEXT("Bump"));
	Link(Go->GetThenPin(), Delay->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*Delay->FindPin(TEXT("Duration")), TEXT("1.0"));
	Link(Delay->GetThenPin(), Bump->GetExecPin());
	// This link crosses the wait: Bump runs after the Delay and still reads the event's parameter.
	// The value has to be stored with the object, because the parameter block of the call is gone
	// when the graph resumes.
	Link(Go->FindPin(TEXT("Times")), Bump->FindPin(TEXT("Amount")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UWorld* World = GEditor->GetEditorWorld();
	// The objects are made inside the editor world, unlike those of NewInstance, because Delay
	// finds its world through the object that calls it. The waiting action is then in the manager
	// that the loop below ticks.
	UCompilerTestActor* First = NewObject<UCompilerTestActor>(World, Blueprint->GeneratedClass.Get());
	UCompilerTestActor* Second = NewObject<UCompilerTestActor>(World, Blueprint->GeneratedClass.Get());
	UFunction* GoFunction = First->FindFunction(FName(TEXT("Go")));
	ASSERT_NE(GoFunction, nullptr);
	struct
	{
		int32 Times;
	} FirstParms{5}, SecondParms{7};
	// Both events start before the first tick, so the second object's run lies between the first
	// one's call and its resume. A parameter stored in a place shared by the objects would give 7
	// to both.
	First->ProcessEvent(GoFunction, &FirstParms);
	Second->ProcessEvent(GoFunction, &SecondParms);
	// The counters are compared before each tick of 0.6 seconds against a delay of 1.0. The rows
	// stand for 0, 0.6, 1.2 and 1.8 seconds: nothing after the first tick, 5 and 7 after the
	// second, and no further change after the third, since a Delay fires once.
	const int32 Expected[][2] = {{0, 0}, {0, 0}, {5, 7}, {5, 7}};
	for (const auto& Counters : Expected)
	{
		EXPECT_EQ(First->Counter, Counters[0]);
		EXPECT_EQ(Second->Counter, Counters[1]);
		World->GetLatentActionManager().ProcessLatentActions(nullptr, 0.6f);
	}
}

// An object an event was handed is kept alive through a collection while the event waits on a
// Delay, and the resume still acts on it.
TEST_F(KismetCompiler, AnObjectParameterSurvivesCollectionWhileItsEventWaits)
{
	UK2Node_CustomEvent* Hand = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) {
		Node.CustomFunctionName = FName(TEXT("Hand"));
		Node.ParameterNames = {FName(TEXT("Target"))};
		Node.ParameterTypes = {PinType(S::PC_Object, UCompilerTestActor::StaticClass())};
	});
	UK2Node_CallFunction* Delay = Add<UK2Node_CallFunction>(EventGraph, [](UK2Node_CallFunction& Node) {
		Node.FunctionReference.SetExternalMember(FName(TEXT("Delay")), UKismetSystemLibrary::StaticClass());
	});
	UK2Node_CallFunction* Bump = AddCall(EventGraph, TEXT("Bump"));
	Link(Hand->GetThenPin(), Delay->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*Delay->FindPin(TEXT("Duration")), TEXT("1.0"));
	Link(Delay->GetThenPin(), Bump->GetExecPin());
	Link(Hand->FindPin(TEXT("Target")), Bump->FindSelfPin());
	GetDefault<S>()->TrySetDefaultValue(*Bump->FindPin(TEXT("Amount")), TEXT("4"));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UWorld* World = GEditor->GetEditorWorld();
	UCompilerTestActor* Runner = NewObject<UCompilerTestActor>(World, Blueprint->GeneratedClass.Get());
	// The object running the event is rooted so that the collection below cannot take it. The
	// target is deliberately not rooted: it is held by a weak pointer and by a plain local struct,
	// neither of which the collector counts, so its survival has to come from the waiting event.
	Runner->AddToRoot();
	TWeakObjectPtr<UCompilerTestActor> Target = NewObject<UCompilerTestActor>();
	struct
	{
		UCompilerTestActor* Target;
	} Parms{Target.Get()};
	Runner->ProcessEvent(Runner->FindFunction(FName(TEXT("Hand"))), &Parms);
	CollectGarbage();
	ASSERT_TRUE(Target.IsValid());
	// Two ticks of 0.6 seconds pass the delay of 1.0, so the event has resumed when the loop ends.
	// Bump must then have added 4 to the target and nothing to the runner.
	for (int32 Tick = 0; Tick < 2; ++Tick)
	{
		World->GetLatentActionManager().ProcessLatentActions(nullptr, 0.6f);
	}
	EXPECT_EQ(Target->Counter, 4);
	EXPECT_EQ(Runner->Counter, 0);
	// Undoes the rooting above, so that the object can be collected after the test.
	Runner->RemoveFromRoot();
}

// A compiled class is saved with its Blueprint, survives collection and runs after loading.
TEST_F(KismetCompiler, CompiledClassesSurviveSaveCollectionAndLoad)
{
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	AddFunction(TEXT("Twice"), {{FName(TEXT("X")), PinType(S::PC_Int)}}, {{FName(TEXT("Y")), PinType(S::PC_Int)}}, Entry, Result);
	UK2Node_CallFunction* Plus = AddCall(Entry->GetGraph(), TEXT("AddInt"));
	Link(Entry->FindPin(TEXT("X")), Plus->FindPin(TEXT("A")));
	Link(Entry->FindPin(TEXT("X")), Plus->FindPin(TEXT("B")));
	Link(Plus->GetReturnValuePin(), Result->FindPin(TEXT("Y")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	// The path is kept as text because the class is unloaded below, and a pointer to it would be
	// stale. The loaded class is found again under the same path.
	const FString ClassPath = Blueprint->GeneratedClass->GetPathName();

	// The fixture's members are cleared while the objects are handed to the helper, so nothing in
	// the fixture points at what is about to be unloaded. Compile, NewInstance and the graph
	// helpers cannot be used after this line.
	UPackage* Saved = std::exchange(Package, nullptr);
	UBlueprint* SavedBlueprint = std::exchange(Blueprint, nullptr);
	EventGraph = nullptr;
	ASSERT_NE(SaveUnloadAndLoad(Saved, SavedBlueprint), nullptr);
	UClass* Loaded = FindObject<UClass>(nullptr, *ClassPath);
	ASSERT_NE(Loaded, nullptr);
	struct
	{
		int32 X = 21;
		int32 Y = 0;
	} Parms;
	UObject* Object = NewObject<UCompilerTestActor>(GetTransientPackage(), Loaded);
	// The function comes from the loaded class and gets 21, so 42 shows that the script itself was
	// saved and loaded, not just the class and its signature.
	Object->ProcessEvent(Loaded->FindFunctionByName(FName(TEXT("Twice"))), &Parms);
	EXPECT_EQ(Parms.Y, 42);
}

// Each linked output of a key or action node is its own handler with its own binding record.
TEST_F(KismetCompiler, KeyAndActionOutputsGetHandlersAndBindingRecords)
{
	// The key and the modifier are set on the node and must turn up in the binding record as a
	// chord. Shift is set and Ctrl is not, and both are checked.
	UK2Node_InputKey* Key = Add<UK2Node_InputKey>(EventGraph, [](UK2Node_InputKey& Node) {
		Node.InputKey = FKey(FName(TEXT("SpaceBar")));
		Node.bShift = true;
	});
	UK2Node_InputAction* Action = Add<UK2Node_InputAction>(EventGraph, [](UK2Node_InputAction& Node) { Node.InputActionName = FName(TEXT("Jump")); });
	UK2Node_CallFunction* OnPressed = AddCall(EventGraph, TEXT("Bump"));
	UK2Node_CallFunction* OnReleased = AddCall(EventGraph, TEXT("Bump"));
	// Each node has more than one output, but a single one is linked: Pressed on the key and
	// Released on the action. The class must hold one record for each node, with the event that
	// belongs to the linked output.
	Link(Key->FindPin(TEXT("Pressed")), OnPressed->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*OnPressed->FindPin(TEXT("Amount")), TEXT("1"));
	Link(Action->FindPin(TEXT("Released")), OnReleased->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*OnReleased->FindPin(TEXT("Amount")), TEXT("10"));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UClass* Class = Blueprint->GeneratedClass.Get();
	const UInputKeyDelegateBinding* Keys = Cast<UInputKeyDelegateBinding>(UBlueprintGeneratedClass::GetDynamicBindingObject(Class, UInputKeyDelegateBinding::StaticClass()));
	const UInputActionDelegateBinding* Actions = Cast<UInputActionDelegateBinding>(UBlueprintGeneratedClass::GetDynamicBindingObject(Class, UInputActionDelegateBinding::StaticClass()));
	ASSERT_TRUE(Keys && Actions);
	ASSERT_EQ(Keys->InputKeyDelegateBindings.Num(), 1);
	ASSERT_EQ(Actions->InputActionDelegateBindings.Num(), 1);
	const FBlueprintInputKeyDelegateBinding& KeyRecord = Keys->InputKeyDelegateBindings[0];
	EXPECT_EQ(KeyRecord.InputChord.Key.GetFName(), FName(TEXT("SpaceBar")));
	EXPECT_TRUE(KeyRecord.InputChord.bShift);
	EXPECT_FALSE(KeyRecord.InputChord.bCtrl);
	EXPECT_EQ(KeyRecord.InputKeyEvent, IE_Pressed);
	const FBlueprintInputActionDelegateBinding& ActionRecord = Actions->InputActionDelegateBindings[0];
	EXPECT_EQ(ActionRecord.InputActionName, FName(TEXT("Jump")));
	EXPECT_EQ(ActionRecord.InputKeyEvent, IE_Released);
	EXPECT_NE(KeyRecord.FunctionNameToBind, ActionRecord.FunctionNameToBind);

	UCompilerTestActor* Object = NewInstance();
	// Both handlers take the key as their parameter, so a default key serves as the parameter
	// block. The graph does not read it. Calling the two names from the records brings Counter to
	// 1 and then to 1 + 10 = 11, which shows that each record leads to its own handler.
	FKey Pressed;
	Object->ProcessEvent(Object->FindFunction(KeyRecord.FunctionNameToBind), &Pressed);
	EXPECT_EQ(Object->Counter, 1);
	Object->ProcessEvent(Object->FindFunction(ActionRecord.FunctionNameToBind), &Pressed);
	EXPECT_EQ(Object->Counter, 11);
}

// Container variables and the functions on containers of any type: linking a map or an array
// types the wildcard pins, pure calls with outputs run before the statement that reads them, and
// the array item node reads through the array get function.
TEST_F(KismetCompiler, ContainerPinsCompileThroughTheWildcardLibraries)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Scores")), MapType(S::PC_Name, S::PC_Int)));
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Items")), ArrayType(S::PC_Int)));
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Record"), {{FName(TEXT("Key")), PinType(S::PC_Name)}, {FName(TEXT("NewItem")), PinType(S::PC_Int)}, {FName(TEXT("Index")), PinType(S::PC_Int)}},
		{{FName(TEXT("bFound")), PinType(S::PC_Boolean)}, {FName(TEXT("Score")), PinType(S::PC_Int)}, {FName(TEXT("Item")), PinType(S::PC_Int)}, {FName(TEXT("Length")), PinType(S::PC_Int)}},
		Entry, Result);
	// Compiled once with an empty body, so that Scores and Items are in the class with their
	// container types before the getters are made. The pin type check below depends on it.
	FCompilerResultsLog Skeleton;
	ASSERT_TRUE(Compile(Skeleton)) << (Skeleton.Messages.IsEmpty() ? std::string() : Utf8(Skeleton.Messages[0].Text));

	UK2Node_VariableGet* Scores = AddVar<UK2Node_VariableGet>(Graph, TEXT("Scores"));
	UK2Node_VariableGet* Items = AddVar<UK2Node_VariableGet>(Graph, TEXT("Items"));
	EXPECT_EQ(Scores->GetValuePin()->PinType, MapType(S::PC_Name, S::PC_Int));
	UK2Node_CallFunction* MapAdd = AddCall(Graph, TEXT("Map_Add"), UBlueprintMapLibrary::StaticClass());
	UK2Node_CallFunction* Find = AddCall(Graph, TEXT("Map_Find"), UBlueprintMapLibrary::StaticClass());
	UK2Node_CallFunction* Append = AddCall(Graph, TEXT("Array_Add"), UKismetArrayLibrary::StaticClass());
	UK2Node_CallFunction* Length = AddCall(Graph, TEXT("Array_Length"), UKismetArrayLibrary::StaticClass());
	UK2Node_GetArrayItem* ItemNode = Add<UK2Node_GetArrayItem>(Graph);
	// Before a map is linked the key has no type. The links further down must change that, so this
	// is the starting point against which the later checks are read.
	EXPECT_TRUE(S::IsWildcard(Find->FindPin(TEXT("Key"))->PinType));
	EXPECT_EQ(Find->FindPin(TEXT("Value"))->Direction, EGPD_Output) << "a non-const reference is an output";
	EXPECT_EQ(MapAdd->FindPin(TEXT("TargetMap"))->Direction, EGPD_Input) << "UPARAM(ref) passes the map in";

	Link(Entry->GetThenPin(), MapAdd->GetExecPin());
	Link(Scores->GetValuePin(), MapAdd->FindPin(TEXT("TargetMap")));
	// The literals are set after the map has been linked, because the pins get their types from
	// the map: by then Key is a name and Value an integer, and the schema can check the texts
	// against them.
	GetDefault<S>()->TrySetDefaultValue(*MapAdd->FindPin(TEXT("Key")), TEXT("Gold"));
	GetDefault<S>()->TrySetDefaultValue(*MapAdd->FindPin(TEXT("Value")), TEXT("7"));
	Link(MapAdd->GetThenPin(), Append->GetExecPin());
	Link(Items->GetValuePin(), Append->FindPin(TEXT("TargetArray")));
	Link(Entry->FindPin(TEXT("NewItem")), Append->FindPin(TEXT("NewItem")));
	Link(Append->GetThenPin(), Result->GetExecPin());
	// Map_Find, the item node and Array_Length have no exec links and feed the result node. They
	// are evaluated when the result is written, which is after both additions in the exec chain.
	Link(Scores->GetValuePin(), Find->FindPin(TEXT("TargetMap")));
	EXPECT_EQ(Find->FindPin(TEXT("Key"))->PinType.PinCategory, S::PC_Name) << "the map types its key";
	EXPECT_EQ(Find->FindPin(TEXT("Value"))->PinType.PinCategory, S::PC_Int) << "the map types its value";
	Link(Entry->FindPin(TEXT("Key")), Find->FindPin(TEXT("Key")));
	Link(Find->GetReturnValuePin(), Result->FindPin(TEXT("bFound")));
	Link(Find->FindPin(TEXT("Value")), Result->FindPin(TEXT("Score")));
	Link(Items->GetValuePin(), ItemNode->GetTargetArrayPin());
	EXPECT_EQ(ItemNode->GetResultPin()->PinType.PinCategory, S::PC_Int);
	Link(Entry->FindPin(TEXT("Index")), ItemNode->GetIndexPin());
	Link(ItemNode->GetResultPin(), Result->FindPin(TEXT("Item")));
	Link(Items->GetValuePin(), Length->FindPin(TEXT("TargetArray")));
	Link(Length->GetReturnValuePin(), Result->FindPin(TEXT("Length")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UFunction* Record = Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Record")));
	ASSERT_NE(Record, nullptr);
	// The members repeat the parameters of Record: the three inputs, then the four outputs, in the
	// order of the AddFunction call. The outputs start with values the graph would not give, -1
	// for the numbers, so one that was not written is noticed.
	struct FRecordParms
	{
		FName Key;
		int32 NewItem = 0;
		int32 Index = 0;
		bool bFound = false;
		int32 Score = -1;
		int32 Item = -1;
		int32 Length = -1;
	};
	struct FCase
	{
		const TCHAR* Key;
		int32 NewItem;
		int32 Index;
		bool bFound;
		int32 Score;
		int32 Item;
	};
	// The results are written after the additions, so each call sees its own item and the pair.
	const FCase Cases[] = {{TEXT("Gold"), 40, 0, true, 7, 40}, {TEXT("Silver"), 41, 1, false, 0, 41}, {TEXT("gold"), 42, 0, true, 7, 40}};
	// The same object is used for the three calls, so the array grows from call to call. Silver is
	// not in the map: bFound is false and Score is 0, not the initial -1. Its index 1 reads the 41
	// just added. The third key, gold, is found because names compare without regard to case, and
	// index 0 still reads 40.
	UCompilerTestActor* Object = NewInstance();
	int32 Call = 0;
	for (const FCase& Case : Cases)
	{
		FRecordParms Parms;
		Parms.Key = FName(Case.Key);
		Parms.NewItem = Case.NewItem;
		Parms.Index = Case.Index;
		Object->ProcessEvent(Record, &Parms);
		++Call;
		EXPECT_EQ(Parms.bFound, Case.bFound) << Utf8(Case.Key);
		EXPECT_EQ(Parms.Score, Case.Score) << Utf8(Case.Key);
		EXPECT_EQ(Parms.Item, Case.Item) << Utf8(Case.Key);
		EXPECT_EQ(Parms.Length, Call) << Utf8(Case.Key);
	}
	// Each call added the pair Gold and 7, and a key is held once, so the map has a single entry
	// after three calls. The array keeps its additions, which gives 40, 41 and 42.
	const TMap<FName, int32>& Stored = *Blueprint->GeneratedClass->FindPropertyByName(FName(TEXT("Scores")))->ContainerPtrToValuePtr<TMap<FName, int32>>(Object);
	EXPECT_EQ(Stored.Num(), 1);
	EXPECT_EQ(Stored.FindRef(FName(TEXT("Gold"))), 7);
	const TArray<int32>& StoredItems = *Blueprint->GeneratedClass->FindPropertyByName(FName(TEXT("Items")))->ContainerPtrToValuePtr<TArray<int32>>(Object);
	EXPECT_EQ(StoredItems, (TArray<int32>{40, 41, 42}));
}

// The keys of a map come out as an array of the key type, in the map's order, whatever the
// output held before.
TEST_F(KismetCompiler, MapKeysGivesTheKeysInTheMapsOrder)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Scores")), MapType(S::PC_Name, S::PC_Int)));
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Names"), {}, {{FName(TEXT("Keys")), ArrayType(S::PC_Name)}}, Entry, Result);
	FCompilerResultsLog Skeleton;
	ASSERT_TRUE(Compile(Skeleton)) << (Skeleton.Messages.IsEmpty() ? std::string() : Utf8(Skeleton.Messages[0].Text));
	UK2Node_VariableGet* Scores = AddVar<UK2Node_VariableGet>(Graph, TEXT("Scores"));
	UK2Node_CallFunction* Keys = AddCall(Graph, TEXT("Map_Keys"), UBlueprintMapLibrary::StaticClass());
	EXPECT_EQ(Keys->FindPin(TEXT("Keys"))->Direction, EGPD_Output);
	// Linking the map types the output pin from the key alone: a map from name to integer makes
	// Keys an array of names. The pin can then be linked to the result, which was declared with
	// that type.
	Link(Scores->GetValuePin(), Keys->FindPin(TEXT("TargetMap")));
	EXPECT_EQ(Keys->FindPin(TEXT("Keys"))->PinType, ArrayType(S::PC_Name)) << "the map types the keys as an array of its key";
	Link(Entry->GetThenPin(), Result->GetExecPin());
	Link(Keys->FindPin(TEXT("Keys")), Result->FindPin(TEXT("Keys")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UCompilerTestActor* Object = NewInstance();
	// A reference into the object's own memory, so the changes below are what the graph sees when
	// it runs.
	TMap<FName, int32>& Stored = *Blueprint->GeneratedClass->FindPropertyByName(FName(TEXT("Scores")))->ContainerPtrToValuePtr<TMap<FName, int32>>(Object);
	Stored.Add(FName(TEXT("Silver")), 2);
	Stored.Add(FName(TEXT("Gold")), 7);
	Stored.Add(FName(TEXT("Bronze")), 1);
	// Removing the middle entry leaves a gap in the map's storage. The keys must come out as
	// Silver and Bronze, without the removed one and without an empty name in its place.
	Stored.Remove(FName(TEXT("Gold")));
	struct FNamesParms
	{
		TArray<FName> Keys;
	} Parms;
	// The output array is filled before the call, so a function that appended to it would return
	// Stale as well. The second call, on the emptied map, checks the same for a map that has
	// nothing to write.
	Parms.Keys = {FName(TEXT("Stale"))};
	Object->ProcessEvent(Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Names"))), &Parms);
	EXPECT_EQ(Parms.Keys, (TArray<FName>{FName(TEXT("Silver")), FName(TEXT("Bronze"))}));
	Stored.Reset();
	Object->ProcessEvent(Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Names"))), &Parms);
	EXPECT_TRUE(Parms.Keys.IsEmpty());
}

// A spawned actor appears in the context's world with its transform, owner and collision
// handling: the spawn node expands into the engine's deferred spawn and its finish, and enum
// defaults are written by name.
TEST_F(KismetCompiler, SpawnActorNodesSpawnInTheContextsWorld)
{
	// The fixture's Blueprint is replaced by one derived from AActor, since CallBuild spawns the
	// generated class in a world and the graph passes itself as the owner. EventGraph still
	// belongs to the first Blueprint and is not used here.
	Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(TEXT("/Game/Compiler/BP_Spawner")), FName(TEXT("BP_Spawner")), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Build"), {{FName(TEXT("Where")), PinType(S::PC_Struct, TBaseStructure<FTransform>::Get())}},
		{{FName(TEXT("Spawned")), PinType(S::PC_Object, AActor::StaticClass())}}, Entry, Result);
	UK2Node_SpawnActorFromClass* Spawn = Add<UK2Node_SpawnActorFromClass>(Graph);
	UK2Node_Self* Self = Add<UK2Node_Self>(Graph);
	const S* Schema = GetDefault<S>();
	EXPECT_EQ(Spawn->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), AActor::StaticClass());
	// Setting the class narrows the return pin from actor to static mesh actor. It can still be
	// linked to the result, which is declared as an actor, since the more specific class fits the
	// general one.
	Schema->TrySetDefaultObject(*Spawn->FindPin(UK2Node_SpawnActorFromClass::PN_Class), AStaticMeshActor::StaticClass());
	EXPECT_EQ(Spawn->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), AStaticMeshActor::StaticClass());
	Schema->TrySetDefaultValue(*Spawn->FindPin(UK2Node_SpawnActorFromClass::PN_CollisionHandlingOverride), TEXT("AdjustIfPossibleButAlwaysSpawn"));
	Link(Entry->GetThenPin(), Spawn->GetExecPin());
	Link(Entry->FindPin(TEXT("Where")), Spawn->FindPin(UK2Node_SpawnActorFromClass::PN_SpawnTransform));
	Link(Self->FindPin(S::PN_Self), Spawn->FindPin(UK2Node_SpawnActorFromClass::PN_Owner));
	Link(Spawn->GetThenPin(), Result->GetExecPin());
	Link(Spawn->FindPin(S::PN_ReturnValue), Result->FindPin(TEXT("Spawned")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UWorld* World = GEditor->GetEditorWorld();
	// The location has three different numbers so that swapped axes would show. It goes in through
	// the parameter Where, through the node's transform pin and into the finished actor.
	const FBuildCall Parms = CallBuild(World, FVector(1.0, 2.0, 3.0));
	ASSERT_NE(Parms.Spawner, nullptr);
	ASSERT_NE(Parms.Spawned, nullptr);
	EXPECT_EQ(Parms.Spawned->GetClass(), AStaticMeshActor::StaticClass());
	EXPECT_EQ(Parms.Spawned->GetWorld(), World);
	EXPECT_EQ(Parms.Spawned->GetOwner(), Parms.Spawner);
	EXPECT_FALSE(Parms.Spawned->IsActorBeingConstructed()) << "the spawn was finished";
	EXPECT_EQ(Parms.Spawned->GetActorLocation(), FVector(1.0, 2.0, 3.0));
	EXPECT_EQ(Parms.Spawned->SpawnCollisionHandlingMethod, ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn);

	// The spawn transform must be linked; a name the enum lacks is an error too.
	Spawn->FindPin(UK2Node_SpawnActorFromClass::PN_SpawnTransform)->BreakAllPinLinks();
	FCompilerResultsLog NoTransform;
	EXPECT_FALSE(Compile(NoTransform));
	ASSERT_GE(NoTransform.NumErrors, 1);
	EXPECT_EQ(Utf8(NoTransform.Messages[0].Text), Utf8(Spawn->GetName()) + " must have a spawn transform");
	// The transform is linked again before the next fault is made, so the second failed compile is
	// about the enum value and not about the missing link.
	Link(Entry->FindPin(TEXT("Where")), Spawn->FindPin(UK2Node_SpawnActorFromClass::PN_SpawnTransform));
	// The text is written to the pin directly, past the schema, to get a name into the graph that
	// the enum does not have. The compile has to find it when it turns the name into a value.
	Spawn->FindPin(UK2Node_SpawnActorFromClass::PN_CollisionHandlingOverride)->DefaultValue = TEXT("Sideways");
	FCompilerResultsLog BadEnum;
	EXPECT_FALSE(Compile(BadEnum));
	ASSERT_GE(BadEnum.NumErrors, 1);
	EXPECT_NE(BadEnum.Messages[0].Text.Find(TEXT("has the value Sideways, which its enum does not have")), INDEX_NONE) << Utf8(BadEnum.Messages[0].Text);
}

// The node that spawns from a Blueprint asset: the Blueprint's class in the context's world, the
// collision flag kept on the actor; a Blueprint of no actor class spawns nothing.
TEST_F(KismetCompiler, SpawnActorNodesSpawnTheirBlueprintsClass)
{
	UBlueprint* Crate = FKismetEditorUtilities::CreateBlueprint(AStaticMeshActor::StaticClass(), CreatePackage(TEXT("/Game/Compiler/BP_Crate")), FName(TEXT("BP_Crate")), BPTYPE_Normal);
	// Derived from UObject, so its class cannot be placed in a world. The compiler accepts it on
	// the spawn node, and the difference shows when the graph runs.
	UBlueprint* Note = FKismetEditorUtilities::CreateBlueprint(UObject::StaticClass(), CreatePackage(TEXT("/Game/Compiler/BP_Note")), FName(TEXT("BP_Note")), BPTYPE_Normal);
	ASSERT_TRUE(Crate && Note);
	FKismetEditorUtilities::CompileBlueprint(Crate, EBlueprintCompileOptions::SkipGarbageCollection);
	FKismetEditorUtilities::CompileBlueprint(Note, EBlueprintCompileOptions::SkipGarbageCollection);
	Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(TEXT("/Game/Compiler/BP_CrateSpawner")), FName(TEXT("BP_CrateSpawner")), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Build"), {{FName(TEXT("Where")), PinType(S::PC_Struct, TBaseStructure<FTransform>::Get())}},
		{{FName(TEXT("Spawned")), PinType(S::PC_Object, AActor::StaticClass())}}, Entry, Result);
	UK2Node_SpawnActor* Spawn = Add<UK2Node_SpawnActor>(Graph);
	const S* Schema = GetDefault<S>();
	UEdGraphPin* BlueprintPin = Spawn->FindPin(UK2Node_SpawnActor::PN_Blueprint);
	EXPECT_EQ(Spawn->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), AActor::StaticClass());
	// The pin holds the Blueprint asset, while the return type follows the class generated from
	// it. That is why both Blueprints were compiled before the node was given one.
	Schema->TrySetDefaultObject(*BlueprintPin, Crate);
	EXPECT_EQ(Spawn->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), Crate->GeneratedClass.Get());
	Schema->TrySetDefaultValue(*Spawn->FindPin(UK2Node_SpawnActor::PN_SpawnEvenIfColliding), TEXT("true"));
	Link(Entry->GetThenPin(), Spawn->GetExecPin());
	Link(Entry->FindPin(TEXT("Where")), Spawn->FindPin(UK2Node_SpawnActor::PN_SpawnTransform));
	Link(Spawn->GetThenPin(), Result->GetExecPin());
	Link(Spawn->FindPin(S::PN_ReturnValue), Result->FindPin(TEXT("Spawned")));

	// ExpectedError says how the compile must end: null means it succeeds, and otherwise it is the
	// text after the node's name in the first error. What a successful graph spawns is decided
	// further down by Chosen.
	struct FCase
	{
		const char* Name;
		UBlueprint* Chosen;
		const char* ExpectedError;
	};
	const FCase Cases[] = {
		{"actor Blueprint", Crate, nullptr},
		{"Blueprint of no actor class", Note, nullptr},
		{"no Blueprint", nullptr, " has no Blueprint to spawn"},
	};
	UWorld* World = GEditor->GetEditorWorld();
	for (const FCase& Case : Cases)
	{
		// The same node and graph serve the three cases, and the pin's object alone changes
		// between the compiles. CallBuild takes the class from the Blueprint anew, so it runs the
		// result of the latest compile.
		Schema->TrySetDefaultObject(*BlueprintPin, Case.Chosen);
		FCompilerResultsLog Log;
		const bool bCompiled = Compile(Log);
		if (Case.ExpectedError)
		{
			EXPECT_FALSE(bCompiled) << Case.Name;
			ASSERT_GE(Log.NumErrors, 1) << Case.Name;
			EXPECT_EQ(Utf8(Log.Messages[0].Text), Utf8(Spawn->GetName()) + Case.ExpectedError) << Case.Name;
			continue;
		}
		ASSERT_TRUE(bCompiled) << Case.Name << ": " << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
		const FBuildCall Parms = CallBuild(World, FVector(4.0, 5.0, 6.0));
		ASSERT_NE(Parms.Spawner, nullptr) << Case.Name;
		// For the Blueprint of no actor class the graph must run to its end and return null. The
		// calling actor was spawned, as checked above, so the null comes from the node.
		if (Case.Chosen == Note)
		{
			EXPECT_EQ(Parms.Spawned, nullptr) << Case.Name;
			continue;
		}
		ASSERT_NE(Parms.Spawned, nullptr) << Case.Name;
		EXPECT_EQ(Parms.Spawned->GetClass(), Crate->GeneratedClass.Get());
		EXPECT_EQ(Parms.Spawned->GetWorld(), World);
		EXPECT_FALSE(Parms.Spawned->IsActorBeingConstructed()) << "the spawn was finished";
		EXPECT_EQ(Parms.Spawned->GetActorLocation(), FVector(4.0, 5.0, 6.0));
		// The node offers a plain flag where the actor stores an enum: true for spawning even if
		// colliding must arrive as AlwaysSpawn.
		EXPECT_EQ(Parms.Spawned->SpawnCollisionHandlingMethod, ESpawnActorCollisionHandlingMethod::AlwaysSpawn);
	}
}

// Added components: the first scene component becomes the root, a manual one is attached by the
// graph at a socket whose name the graph reads back.
TEST_F(KismetCompiler, ComponentNodesAddAttachAndReadSocketNames)
{
	Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(TEXT("/Game/Compiler/BP_Assembler")), FName(TEXT("BP_Assembler")), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	// The outputs are declared as Arm, Socket and Attached, and the parameter struct near the call
	// has to keep this order after the transform.
	UEdGraph* Graph = AddFunction(TEXT("Build"), {{FName(TEXT("Where")), PinType(S::PC_Struct, TBaseStructure<FTransform>::Get())}},
		{{FName(TEXT("Arm")), PinType(S::PC_Object, USceneComponent::StaticClass())}, {FName(TEXT("Socket")), PinType(S::PC_Name)},
			{FName(TEXT("Attached")), PinType(S::PC_Boolean)}},
		Entry, Result);
	const S* Schema = GetDefault<S>();
	UK2Node_AddComponentByClass* Body = Add<UK2Node_AddComponentByClass>(Graph);
	UK2Node_AddComponentByClass* Arm = Add<UK2Node_AddComponentByClass>(Graph);
	EXPECT_EQ(Arm->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), UActorComponent::StaticClass());
	for (UK2Node_AddComponentByClass* Node : {Body, Arm})
	{
		Schema->TrySetDefaultObject(*Node->FindPin(UK2Node_AddComponentByClass::PN_Class), USceneComponent::StaticClass());
	}
	EXPECT_EQ(Arm->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), USceneComponent::StaticClass());
	// Manual attachment keeps the node from attaching the arm by itself, so the parent and the
	// socket found later are the work of the call to K2_AttachToComponent.
	Schema->TrySetDefaultValue(*Arm->FindPin(UK2Node_AddComponentByClass::PN_ManualAttachment), TEXT("true"));
	UK2Node_CallFunction* Attach = AddCall(Graph, TEXT("K2_AttachToComponent"), USceneComponent::StaticClass());
	UK2Node_CallFunction* SocketName = AddCall(Graph, TEXT("GetAttachSocketName"), USceneComponent::StaticClass());
	Schema->TrySetDefaultValue(*Attach->FindPin(TEXT("SocketName")), TEXT("Grip"));
	Link(Entry->GetThenPin(), Body->GetExecPin());
	Link(Body->GetThenPin(), Arm->GetExecPin());
	Link(Entry->FindPin(TEXT("Where")), Arm->FindPin(UK2Node_AddComponentByClass::PN_RelativeTransform));
	Link(Arm->GetThenPin(), Attach->GetExecPin());
	Link(Arm->FindPin(S::PN_ReturnValue), Attach->FindPin(S::PN_Self));
	Link(Body->FindPin(S::PN_ReturnValue), Attach->FindPin(TEXT("Parent")));
	Link(Attach->GetThenPin(), Result->GetExecPin());
	Link(Attach->GetReturnValuePin(), Result->FindPin(TEXT("Attached")));
	// The socket name is read without an exec link, when the result node asks for it. The
	// attachment has happened by then, so the name is Grip and not the empty name the arm started
	// with.
	Link(Arm->FindPin(S::PN_ReturnValue), SocketName->FindPin(S::PN_Self));
	Link(SocketName->GetReturnValuePin(), Result->FindPin(TEXT("Socket")));
	Link(Arm->FindPin(S::PN_ReturnValue), Result->FindPin(TEXT("Arm")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	AActor* Actor = GEditor->GetEditorWorld()->SpawnActor(Blueprint->GeneratedClass.Get(), static_cast<const FTransform*>(nullptr));
	ASSERT_NE(Actor, nullptr);
	struct
	{
		FTransform Where;
		USceneComponent* Arm = nullptr;
		FName Socket;
		bool bAttached = false;
	} Parms;
	Parms.Where = FTransform(FVector(0.0, 0.0, 5.0));
	Actor->ProcessEvent(Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Build"))), &Parms);
	ASSERT_NE(Parms.Arm, nullptr);
	USceneComponent* Root = Actor->GetRootComponent();
	ASSERT_NE(Root, nullptr) << "the first added scene component is the root";
	// Body is added first and becomes the root; the arm must be a different component, attached to
	// it. The arm has its 5 on the Z axis from the linked transform, while the root stays at zero.
	EXPECT_NE(Root, Parms.Arm);
	EXPECT_TRUE(Parms.bAttached);
	EXPECT_EQ(Parms.Arm->GetAttachParent(), Root);
	EXPECT_EQ(Parms.Socket, FName(TEXT("Grip")));
	EXPECT_EQ(Parms.Arm->GetRelativeLocation(), FVector(0.0, 0.0, 5.0));
	EXPECT_EQ(Root->GetRelativeLocation(), FVector::ZeroVector) << "an unlinked transform is the identity";
	// Both components count as instance components of the actor, including the one that was
	// attached by hand.
	EXPECT_EQ(Actor->GetInstanceComponents().Num(), 2);
	EXPECT_TRUE(Parms.Arm->IsRegistered());

	// No class, and a graph of something that is not an actor with the target unlinked, are errors.
	Schema->TrySetDefaultObject(*Body->FindPin(UK2Node_AddComponentByClass::PN_Class), nullptr);
	FCompilerResultsLog NoClass;
	EXPECT_FALSE(Compile(NoClass));
	ASSERT_GE(NoClass.NumErrors, 1);
	EXPECT_EQ(Utf8(NoClass.Messages[0].Text), Utf8(Body->GetName()) + " has no component class to add");
}

TEST_F(KismetCompiler, AddingAComponentNeedsAnActor)
{
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	UK2Node_AddComponentByClass* AddNode = Add<UK2Node_AddComponentByClass>(EventGraph);
	// The class is given, so the missing class cannot be the error that is found first. The
	// fixture's Blueprint does not derive from an actor, and with the target unlinked the node
	// would add the component to the running object itself.
	GetDefault<S>()->TrySetDefaultObject(*AddNode->FindPin(UK2Node_AddComponentByClass::PN_Class), USceneComponent::StaticClass());
	Link(Go->GetThenPin(), AddNode->GetExecPin());
	FCompilerResultsLog Log;
	EXPECT_FALSE(Compile(Log));
	ASSERT_GE(Log.NumErrors, 1);
	EXPECT_EQ(Utf8(Log.Messages[0].Text), Utf8(AddNode->GetName()) + " must have an actor to add the component to: link its target");
}

// An add-component node makes its component from the Blueprint's template: the generated class
// holds a copy of the template under the node's name, the component takes the template's values
// and the node's transform, and the class keeps its template through save, collection and load.
TEST_F(KismetCompiler, AddComponentNodesMakeTheirComponentsFromTheBlueprintsTemplate)
{
	// Package is replaced together with Blueprint, because the test saves, unloads and loads the
	// package at its end. The two must belong together for that.
	Package = CreatePackage(TEXT("/Game/Compiler/BP_Templated"));
	Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, FName(TEXT("BP_Templated")), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	// The template lives inside the Blueprint and is listed in ComponentTemplates. Its hidden flag
	// and its tag differ from the defaults of the class, so a component made without the template
	// would be noticed.
	UStaticMeshComponent* Template = NewObject<UStaticMeshComponent>(Blueprint, TEXT("Arm_Template"), RF_Transactional);
	Template->bHiddenInGame = true;
	Template->ComponentTags = {FName(TEXT("Arm"))};
	Blueprint->ComponentTemplates.Add(Template);
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Build"), {{FName(TEXT("Where")), PinType(S::PC_Struct, TBaseStructure<FTransform>::Get())}},
		{{FName(TEXT("Arm")), PinType(S::PC_Object, USceneComponent::StaticClass())}}, Entry, Result);
	UK2Node_AddComponent* AddNode = Add<UK2Node_AddComponent>(Graph);
	EXPECT_TRUE(AddNode->FindPin(UK2Node_AddComponent::PN_TemplateName)->bHidden);
	// SetTemplate is called on the finished node and changes the return pin from the general
	// component class to that of the template. It comes before the link to Arm, which needs a
	// scene component.
	AddNode->SetTemplate(Template);
	EXPECT_EQ(AddNode->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), UStaticMeshComponent::StaticClass());
	Link(Entry->GetThenPin(), AddNode->GetExecPin());
	Link(Entry->FindPin(TEXT("Where")), AddNode->FindPin(UK2Node_AddComponent::PN_RelativeTransform));
	Link(AddNode->GetThenPin(), Result->GetExecPin());
	Link(AddNode->FindPin(S::PN_ReturnValue), Result->FindPin(TEXT("Arm")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	UBlueprintGeneratedClass* Class = Cast<UBlueprintGeneratedClass>(Blueprint->GeneratedClass.Get());
	ASSERT_NE(Class, nullptr);
	const UActorComponent* ClassTemplate = Class->FindComponentTemplateByName(FName(TEXT("Arm_Template")));
	ASSERT_NE(ClassTemplate, nullptr);
	EXPECT_NE(ClassTemplate, Template) << "the class holds its own copy";
	EXPECT_EQ(ClassTemplate->GetOuter(), Class);
	EXPECT_EQ(Blueprint->ComponentTemplates, (TArray<TObjectPtr<UActorComponent>>{Template})) << "the author's template stays the Blueprint's";

	const FString ClassPath = Class->GetPathName();
	// Takes the class as an argument so that the same checks run on the class just compiled and on
	// the one loaded from disk. A failed assertion leaves the lambda, not the test.
	const auto Build = [](UClass* Loaded) {
		AActor* Actor = GEditor->GetEditorWorld()->SpawnActor(Loaded, static_cast<const FTransform*>(nullptr));
		struct
		{
			FTransform Where;
			USceneComponent* Arm = nullptr;
		} Parms;
		Parms.Where = FTransform(FVector(0.0, 4.0, 0.0));
		Actor->ProcessEvent(Loaded->FindFunctionByName(FName(TEXT("Build"))), &Parms);
		const UStaticMeshComponent* Arm = Cast<UStaticMeshComponent>(Parms.Arm);
		ASSERT_NE(Arm, nullptr);
		EXPECT_EQ(Arm->GetOwner(), Actor);
		EXPECT_TRUE(Arm->bHiddenInGame) << "the template's values";
		EXPECT_EQ(Arm->ComponentTags, (TArray<FName>{FName(TEXT("Arm"))}));
		EXPECT_EQ(Arm->GetRelativeLocation(), FVector(0.0, 4.0, 0.0));
		EXPECT_EQ(Actor->GetRootComponent(), Arm);
		EXPECT_TRUE(Arm->IsRegistered());
		EXPECT_EQ(Actor->GetInstanceComponents().Num(), 1);
		// No instance of the class remains in the editor world when the package is unloaded after
		// the first run.
		Actor->Destroy();
	};
	Build(Class);

	// The fixture lets go of the package and the Blueprint before they are unloaded. From here on
	// the class is reached by its saved path.
	UPackage* Saved = std::exchange(Package, nullptr);
	UBlueprint* SavedBlueprint = std::exchange(Blueprint, nullptr);
	ASSERT_NE(SaveUnloadAndLoad(Saved, SavedBlueprint), nullptr);
	UClass* Loaded = FindObject<UClass>(nullptr, *ClassPath);
	ASSERT_NE(Loaded, nullptr);
	Build(Loaded);
}

// A spawned actor of a Blueprint class gets its own components from the class's copy of the
// construction script, attached as its nodes say: to an inherited native mesh at a socket, to a
// parent node's component, to the root; a child Blueprint's node attaches to a component its
// parent Blueprint adds. The class keeps the script through save, collection and load.
TEST_F(KismetCompiler, SpawnedActorsGetTheirBlueprintsConstructionScriptComponents)
{
	Package = CreatePackage(TEXT("/Game/Compiler/BP_Holder"));
	Blueprint = FKismetEditorUtilities::CreateBlueprint(AStaticMeshActor::StaticClass(), Package, FName(TEXT("BP_Holder")), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	USimpleConstructionScript* Script = NewObject<USimpleConstructionScript>(Blueprint);
	Blueprint->SimpleConstructionScript = Script;
	// Makes a node and its template but does not put the node into the tree: the caller adds it
	// with AddNode as a root of the script or with AddChildNode below another node. The template
	// is named after the variable, as in Handle_Template, and lives in the given Outer.
	const auto AddNode = [](USimpleConstructionScript* Into, UClass* Class, const TCHAR* Variable, UObject* Outer) {
		USCS_Node* Node = Into->CreateNode(Class, FName(Variable));
		Node->ComponentTemplate = NewObject<UObject>(Outer, Class, FName(FString(Variable) + TEXT("_Template")), RF_Transactional);
		return Node;
	};
	USCS_Node* Handle = AddNode(Script, USceneComponent::StaticClass(), TEXT("Handle"), Blueprint);
	// The parent is a component the native class creates, so it is named by its object name and
	// flagged as native. There is no script node for it that Handle could be a child of.
	Handle->ParentComponentOrVariableName = FName(TEXT("StaticMeshComponent0"));
	Handle->bIsParentComponentNative = true;
	Handle->AttachToName = FName(TEXT("Grip"));
	Cast<USceneComponent>(Handle->ComponentTemplate)->SetRelativeLocation(FVector(0.0, 0.0, 5.0));
	USCS_Node* Blade = AddNode(Script, UStaticMeshComponent::StaticClass(), TEXT("Blade"), Blueprint);
	Blade->AttachToName = FName(TEXT("Tip"));
	Cast<UStaticMeshComponent>(Blade->ComponentTemplate)->bHiddenInGame = true;
	// Blade is attached through its place in the tree: it names a socket but no parent component,
	// since the parent node gives it. Marker below has neither a parent nor a socket and must end
	// up on the root.
	Handle->AddChildNode(Blade);
	Script->AddNode(Handle);
	USCS_Node* Marker = AddNode(Script, USceneComponent::StaticClass(), TEXT("Marker"), Blueprint);
	Script->AddNode(Marker);
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	UBlueprintGeneratedClass* Class = Cast<UBlueprintGeneratedClass>(Blueprint->GeneratedClass.Get());
	ASSERT_NE(Class, nullptr);
	ASSERT_NE(Class->SimpleConstructionScript, nullptr);
	EXPECT_NE(Class->SimpleConstructionScript, Script) << "the class holds its own copy";
	// The class's nodes must own templates of their own, held by the class. If they pointed at the
	// Blueprint's templates, a later edit by the author would reach a class that was not compiled
	// again.
	for (const USCS_Node* Node : Class->SimpleConstructionScript->GetAllNodes())
	{
		ASSERT_NE(Node->ComponentTemplate, nullptr);
		EXPECT_EQ(Node->ComponentTemplate->GetOuter(), Class) << Utf8(Node->GetVariableName().ToString());
	}

	// The child is created in the same package as its parent, so one save and load covers both
	// classes.
	UBlueprint* Child = FKismetEditorUtilities::CreateBlueprint(Class, Package, FName(TEXT("BP_HolderChild")), BPTYPE_Normal);
	ASSERT_NE(Child, nullptr);
	Child->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Child);
	USCS_Node* Charm = AddNode(Child->SimpleConstructionScript, UStaticMeshComponent::StaticClass(), TEXT("Charm"), Child);
	// The node names a variable that exists in the parent Blueprint's script, together with the
	// class that owns it. The pair is needed because the child's own script has no node called
	// Handle.
	Charm->ParentComponentOrVariableName = FName(TEXT("Handle"));
	Charm->ParentComponentOwnerClassName = Class->GetFName();
	Charm->AttachToName = FName(TEXT("Grip"));
	Child->SimpleConstructionScript->AddNode(Charm);
	FCompilerResultsLog ChildLog;
	// Compiled directly, since the fixture's Compile works on the member Blueprint, which is still
	// the parent here and is needed again for the save.
	FKismetEditorUtilities::CompileBlueprint(Child, EBlueprintCompileOptions::SkipGarbageCollection, &ChildLog);
	ASSERT_EQ(Child->Status, BS_UpToDate);

	// An actor's component has as archetype the template of the class copy of its node, which the
	// Blueprint's node names as its actual template, for its own class and for a child class.
	const auto ClassTemplate = [](const UClass* Owner, const TCHAR* Variable) -> UObject* {
		// Looks in the script of the given class alone and does not climb to its parent. For a
		// component that the parent Blueprint declares, the caller has to pass the parent's class;
		// the child's class would give null for Handle.
		for (const USCS_Node* Node : Cast<UBlueprintGeneratedClass>(Owner)->SimpleConstructionScript->GetAllNodes())
		{
			if (Node->GetVariableName() == FName(Variable))
			{
				return Node->ComponentTemplate;
			}
		}
		return nullptr;
	};
	ASSERT_NE(ClassTemplate(Class, TEXT("Handle")), nullptr);
	EXPECT_EQ(Handle->GetActualComponentTemplate(nullptr), ClassTemplate(Class, TEXT("Handle")));
	// Asked for the child's class, the parent's node still answers with the parent's template,
	// since the child does not change that component.
	EXPECT_EQ(Handle->GetActualComponentTemplate(Cast<UBlueprintGeneratedClass>(Child->GeneratedClass.Get())), ClassTemplate(Class, TEXT("Handle")));
	EXPECT_EQ(Charm->GetActualComponentTemplate(nullptr), ClassTemplate(Child->GeneratedClass, TEXT("Charm")));

	const FString ClassPath = Class->GetPathName();
	const FString ChildPath = Child->GeneratedClass->GetPathName();
	// Used before the save and after the load, for the parent class and the child. bChild tells
	// whether Charm must be there and on which class the templates of the other components are
	// found.
	const auto Spawn = [&ClassTemplate](UClass* Loaded, bool bChild) {
		// Two actors of the same class are spawned so that the handle of one can be compared with
		// the handle of the other. Shared components would pass the remaining checks.
		AActor* First = GEditor->GetEditorWorld()->SpawnActor(Loaded, static_cast<const FTransform*>(nullptr));
		AActor* Actor = GEditor->GetEditorWorld()->SpawnActor(Loaded, static_cast<const FTransform*>(nullptr));
		ASSERT_NE(Actor, nullptr);
		const AStaticMeshActor* Holder = Cast<AStaticMeshActor>(Actor);
		ASSERT_NE(Holder, nullptr);
		// Components are found by object name inside the actor, which works because a component
		// made from a script node carries the node's variable name.
		const auto Find = [Actor](const TCHAR* Name) { return FindObjectFast<USceneComponent>(Actor, FName(Name)); };
		USceneComponent* HandleComponent = Find(TEXT("Handle"));
		const UStaticMeshComponent* BladeComponent = Cast<UStaticMeshComponent>(Find(TEXT("Blade")));
		const USceneComponent* MarkerComponent = Find(TEXT("Marker"));
		ASSERT_NE(HandleComponent, nullptr);
		ASSERT_NE(BladeComponent, nullptr);
		ASSERT_NE(MarkerComponent, nullptr);
		EXPECT_NE(HandleComponent, FindObjectFast<USceneComponent>(First, FName(TEXT("Handle")))) << "each actor its own";
		// The native mesh stays the root although the script adds components. Marker, which names
		// no parent, therefore hangs on that mesh.
		EXPECT_EQ(Actor->GetRootComponent(), Holder->GetStaticMeshComponent());
		EXPECT_EQ(HandleComponent->GetAttachParent(), Holder->GetStaticMeshComponent());
		EXPECT_EQ(HandleComponent->GetAttachSocketName(), FName(TEXT("Grip")));
		EXPECT_EQ(HandleComponent->GetRelativeLocation(), FVector(0.0, 0.0, 5.0)) << "the template's values";
		EXPECT_EQ(BladeComponent->GetAttachParent(), HandleComponent);
		EXPECT_EQ(BladeComponent->GetAttachSocketName(), FName(TEXT("Tip")));
		EXPECT_TRUE(BladeComponent->bHiddenInGame);
		EXPECT_EQ(MarkerComponent->GetAttachParent(), Holder->GetStaticMeshComponent());
		EXPECT_EQ(MarkerComponent->GetAttachSocketName(), NAME_None);
		for (const USceneComponent* Component : {static_cast<const USceneComponent*>(HandleComponent), static_cast<const USceneComponent*>(BladeComponent), MarkerComponent})
		{
			EXPECT_EQ(Component->GetOwner(), Actor);
			EXPECT_TRUE(Component->IsRegistered());
			EXPECT_EQ(Component->CreationMethod, EComponentCreationMethod::SimpleConstructionScript);
		}
		// Handle, Blade and Marker are declared by the parent Blueprint, so their archetypes are
		// templates of the parent's class also when the actor is of the child class. Charm is
		// checked against the child's own class below.
		const UClass* HolderClass = bChild ? Loaded->GetSuperClass() : Loaded;
		EXPECT_EQ(HandleComponent->GetArchetype(), ClassTemplate(HolderClass, TEXT("Handle")));
		EXPECT_EQ(BladeComponent->GetArchetype(), ClassTemplate(HolderClass, TEXT("Blade")));
		EXPECT_EQ(MarkerComponent->GetArchetype(), ClassTemplate(HolderClass, TEXT("Marker")));
		EXPECT_EQ(Holder->GetStaticMeshComponent()->GetArchetype(), Cast<AStaticMeshActor>(Loaded->GetDefaultObject())->GetStaticMeshComponent())
			<< "a native component keeps its default object's";
		if (bChild)
		{
			const USceneComponent* CharmComponent = Find(TEXT("Charm"));
			ASSERT_NE(CharmComponent, nullptr);
			EXPECT_EQ(CharmComponent->GetArchetype(), ClassTemplate(Loaded, TEXT("Charm")));
			EXPECT_EQ(CharmComponent->GetAttachParent(), HandleComponent);
			EXPECT_EQ(CharmComponent->GetAttachSocketName(), FName(TEXT("Grip")));
		}
		else
		{
			EXPECT_EQ(Find(TEXT("Charm")), nullptr);
		}
		First->Destroy();
		Actor->Destroy();
	};
	Spawn(Class, false);
	Spawn(Child->GeneratedClass, true);

	// The class paths were taken as text above. Package and Blueprint are cleared before the
	// unload, and the spawned actors were destroyed at the end of each run of Spawn.
	UPackage* Saved = std::exchange(Package, nullptr);
	UBlueprint* SavedBlueprint = std::exchange(Blueprint, nullptr);
	ASSERT_NE(SaveUnloadAndLoad(Saved, SavedBlueprint), nullptr);
	// Both classes come from the one loaded package. The child is checked again with its loaded
	// parent class, so the link between the two classes has to survive as well.
	for (const auto& [Path, bChild] : {std::pair(ClassPath, false), std::pair(ChildPath, true)})
	{
		UClass* Loaded = FindObject<UClass>(nullptr, *Path);
		ASSERT_NE(Loaded, nullptr) << Utf8(Path);
		Spawn(Loaded, bChild);
	}
}

// A template name the Blueprint lacks, and a graph of something that is not an actor with the
// target unlinked, fail the compile with an error on the node.
TEST_F(KismetCompiler, AddComponentNodesNeedATemplateAndAnActor)
{
	USceneComponent* Template = NewObject<USceneComponent>(Blueprint, TEXT("Body_Template"));
	Blueprint->ComponentTemplates.Add(Template);
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	UK2Node_AddComponent* AddNode = Add<UK2Node_AddComponent>(EventGraph);
	Link(Go->GetThenPin(), AddNode->GetExecPin());
	struct FCase
	{
		const TCHAR* TemplateName;
		const char* Error;
	};
	const FCase Cases[] = {{TEXT(""), " names no component template of the Blueprint"}, {TEXT("Missing_Template"), " names no component template of the Blueprint"},
		{TEXT("Body_Template"), " must have an actor to add the component to: link its target"}};
	for (const FCase& Case : Cases)
	{
		// The name is written directly to the hidden pin, which is how a stale or mistyped name
		// would look to the compiler. The last case names the template registered above, so the
		// lookup succeeds and the compile goes on to the missing actor.
		AddNode->FindPin(UK2Node_AddComponent::PN_TemplateName)->DefaultValue = Case.TemplateName;
		FCompilerResultsLog Log;
		EXPECT_FALSE(Compile(Log)) << Utf8(Case.TemplateName);
		ASSERT_GE(Log.NumErrors, 1) << Utf8(Case.TemplateName);
		EXPECT_EQ(Utf8(Log.Messages[0].Text), Utf8(AddNode->GetName()) + Case.Error) << Utf8(Case.TemplateName);
		// The expansion reports against a copy, but the message the caller gets must hold the
		// author's node, because that is the one the editor can show.
		EXPECT_EQ(Log.Messages[0].Node, AddNode);
	}
}

// A widget creation node makes a widget of the chosen class for the given player (its outer), or
// in the world of the object running the graph when no player is given.
TEST_F(KismetCompiler, CreateWidgetNodesMakeWidgetsForTheirPlayer)
{
	Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(TEXT("/Game/Compiler/BP_Hud")), FName(TEXT("BP_Hud")), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	UK2Node_FunctionEntry* Entry = nullptr;
	UK2Node_FunctionResult* Result = nullptr;
	UEdGraph* Graph = AddFunction(TEXT("Show"), {{FName(TEXT("Player")), PinType(S::PC_Object, APlayerController::StaticClass())}},
		{{FName(TEXT("Widget")), PinType(S::PC_Object, UCompilerTestWidget::StaticClass())}}, Entry, Result);
	UK2Node_CreateWidget* Create = Add<UK2Node_CreateWidget>(Graph);
	// Fixes the path under which the node's class is known. Saved graphs name the classes of their
	// nodes by path, so a change here would matter to assets and not just to code.
	EXPECT_EQ(Utf8(Create->GetClass()->GetPathName()), "/Script/UMGEditor.K2Node_CreateWidget");
	EXPECT_EQ(Create->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), UUserWidget::StaticClass());
	// The return pin goes from the general widget class to the chosen one, and the result below is
	// declared with the chosen class. The link would not fit before this step.
	GetDefault<S>()->TrySetDefaultObject(*Create->FindPin(UK2Node_CreateWidget::PN_Class), UCompilerTestWidget::StaticClass());
	EXPECT_EQ(Create->FindPin(S::PN_ReturnValue)->PinType.PinSubCategoryObject.Get(), UCompilerTestWidget::StaticClass());
	Link(Entry->GetThenPin(), Create->GetExecPin());
	Link(Entry->FindPin(TEXT("Player")), Create->FindPin(UK2Node_CreateWidget::PN_OwningPlayer));
	Link(Create->GetThenPin(), Result->GetExecPin());
	Link(Create->FindPin(S::PN_ReturnValue), Result->FindPin(TEXT("Widget")));
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));

	UWorld* World = GEditor->GetEditorWorld();
	AActor* Hud = World->SpawnActor(Blueprint->GeneratedClass.Get(), static_cast<const FTransform*>(nullptr));
	APlayerController* Player = Cast<APlayerController>(World->SpawnActor(APlayerController::StaticClass(), static_cast<const FTransform*>(nullptr)));
	ASSERT_TRUE(Hud && Player);
	// The first round passes a player and the second passes null. The widget must be made in both,
	// with the given player or none as its owner.
	for (APlayerController* Owner : {Player, static_cast<APlayerController*>(nullptr)})
	{
		struct
		{
			APlayerController* Player = nullptr;
			UUserWidget* Widget = nullptr;
		} Parms;
		Parms.Player = Owner;
		Hud->ProcessEvent(Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Show"))), &Parms);
		ASSERT_NE(Parms.Widget, nullptr);
		EXPECT_EQ(Parms.Widget->GetClass(), UCompilerTestWidget::StaticClass());
		EXPECT_EQ(Parms.Widget->GetOwningPlayer(), Owner);
		// The player is the outer when there is one, and the world of the actor running the graph
		// takes its place otherwise. The casts give both sides of the conditional the same type.
		EXPECT_EQ(Parms.Widget->GetOuter(), Owner ? static_cast<UObject*>(Owner) : static_cast<UObject*>(World));
	}

	GetDefault<S>()->TrySetDefaultObject(*Create->FindPin(UK2Node_CreateWidget::PN_Class), nullptr);
	FCompilerResultsLog NoClass;
	EXPECT_FALSE(Compile(NoClass));
	ASSERT_GE(NoClass.NumErrors, 1);
	EXPECT_EQ(Utf8(NoClass.Messages[0].Text), Utf8(Create->GetName()) + " has no widget class to create");
}

// A call's unlinked inputs take the C++ default arguments, and the hidden parameter its function
// defaults to self is the object running the graph.
TEST_F(KismetCompiler, UnlinkedInputsTakeTheFunctionsDefaults)
{
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	UK2Node_CallFunction* Stamp = AddCall(EventGraph, TEXT("Stamp"));
	// The texts on the pins come from the default arguments in the declaration of Stamp. They are
	// checked here before the compile, and the run below shows that the same values reach the
	// function.
	EXPECT_EQ(Utf8(Stamp->FindPin(TEXT("Amount"))->DefaultValue), "7");
	EXPECT_EQ(Utf8(Stamp->FindPin(TEXT("Scale"))->DefaultValue), "-2.5");
	EXPECT_TRUE(Stamp->FindPin(TEXT("Whom"))->bHidden);
	Link(Go->GetThenPin(), Stamp->GetExecPin());
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	UCompilerTestActor* Object = NewInstance();
	Object->ProcessEvent(Object->FindFunction(FName(TEXT("Go"))), nullptr);
	// Stamp writes nothing when Whom is null. The 7 and the -2.5 on this object therefore also
	// prove that the hidden parameter was filled with the object running the graph.
	EXPECT_EQ(Object->Counter, 7);
	EXPECT_FLOAT_EQ(Object->Speed, -2.5f);
}

TEST_F(KismetCompiler, StructureLiteralsReachTheCallMemberByMember)
{
	UK2Node_CustomEvent* Go = Add<UK2Node_CustomEvent>(EventGraph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(TEXT("Go")); });
	UK2Node_CallFunction* SetMark = AddCall(EventGraph, TEXT("SetMark"));
	// The GUID's members are unsigned: a high bit must survive the VM's integer constants.
	const TCHAR* Text = TEXT("F00000010123456789ABCDEF8000FFFF");
	// The text is 32 hex digits, eight for each of the four members. Three of the groups start
	// with F or 8 and so have the high bit set; F0000001, for instance, is -268435455 when the
	// same bits are read as a signed 32-bit integer.
	SetMark->FindPin(TEXT("Id"))->DefaultValue = Text;
	Link(Go->GetThenPin(), SetMark->GetExecPin());
	FCompilerResultsLog Log;
	ASSERT_TRUE(Compile(Log)) << (Log.Messages.IsEmpty() ? std::string() : Utf8(Log.Messages[0].Text));
	UCompilerTestActor* Object = NewInstance();
	// Captures the log while the event runs. A complaint of the script machine about the structure
	// or its constants would not fail the call, so it is looked for here.
	FScopedLogCapture Capture;
	Object->ProcessEvent(Object->FindFunction(FName(TEXT("Go"))), nullptr);
	EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogScript"))).Num(), 0);
	FGuid Expected;
	ASSERT_TRUE(FGuid::Parse(Text, Expected));
	// The expected value is parsed from the same text, so the comparison covers the four members
	// together and does not repeat the digits.
	EXPECT_EQ(Object->Mark, Expected);

	// A text that is no value of the structure fails the compile, naming the text.
	SetMark->FindPin(TEXT("Id"))->DefaultValue = TEXT("not a guid");
	FCompilerResultsLog Refused;
	EXPECT_FALSE(Compile(Refused));
	EXPECT_TRUE(Refused.Messages.ContainsByPredicate([](const FCompilerResultsLog::FMessage& Message) { return Message.Text.Contains(TEXT("not a guid")); }));
}

// A Level Blueprint's classes live in its map's package, as a Blueprint asset's do, so the saved map
// loads back with its compiled class.
TEST_F(KismetCompiler, LevelBlueprintClassesLiveInTheMapPackage)
{
	UPackage* Map = CreatePackage(TEXT("/Game/Tests/L_Scripted"));
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, TEXT("L_Scripted"), Map, false);
	ULevelScriptBlueprint* Script = World->PersistentLevel->GetLevelScriptBlueprint();
	// The parent class is set by hand, since the Blueprint comes straight from the level and not
	// from CreateBlueprint.
	Script->ParentClass = ALevelScriptActor::StaticClass();
	FKismetEditorUtilities::CompileBlueprint(Script);
	ASSERT_NE(Script->GeneratedClass, nullptr);
	EXPECT_EQ(Script->GeneratedClass->GetOuter(), Map);

	UPackage* Loaded = SaveUnloadAndLoad(Map, World);
	ASSERT_NE(Loaded, nullptr);
	UWorld* LoadedWorld = FindObject<UWorld>(Loaded, TEXT("L_Scripted"));
	ASSERT_NE(LoadedWorld, nullptr);
	// The argument asks for the Blueprint without making a new one. A freshly made one would hide
	// that the saved one was not loaded.
	ULevelScriptBlueprint* LoadedScript = LoadedWorld->PersistentLevel->GetLevelScriptBlueprint(true);
	ASSERT_NE(LoadedScript, nullptr);
	ASSERT_NE(LoadedScript->GeneratedClass, nullptr);
	// The class has the name of the map with the suffix _C and lies directly in the map's package,
	// so it can be found by path after loading.
	EXPECT_EQ(LoadedScript->GeneratedClass->GetPathName(), TEXT("/Game/Tests/L_Scripted.L_Scripted_C"));
}

// A level runs its Level Blueprint through one script actor of the newest generated class, saved
// with the level: each compile that makes a new class replaces the actor, and the actor's BeginPlay
// event runs the graph's BeginPlay handler.
TEST_F(KismetCompiler, ALevelRunsItsBlueprintThroughOneScriptActorOfTheNewestClass)
{
	UPackage* Map = CreatePackage(TEXT("/Game/Tests/L_ScriptActor"));
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, TEXT("L_ScriptActor"), Map, false);
	ULevel* Level = World->PersistentLevel;
	ULevelScriptBlueprint* Script = Level->GetLevelScriptBlueprint();
	Script->ParentClass = ALevelScriptActor::StaticClass();
	// The level's Blueprint gets its event graph here, as it was not made through the fixture.
	// Add, AddVar and Link work on the graph they are given, so they serve for this Blueprint as
	// well.
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Script, TEXT("EventGraph"), S::StaticClass());
	FBlueprintEditorUtils::AddUbergraphPage(Script, Graph);
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Script, TEXT("Score"), PinType(S::PC_Int)));
	UK2Node_Event* BeginPlay = Add<UK2Node_Event>(Graph, [](UK2Node_Event& Node) {
		// The node refers to the event declared on AActor and is flagged as an override. The
		// generated function then replaces the parent's event, and BeginPlay reaches it without a
		// binding.
		Node.EventReference.SetExternalMember(FName(TEXT("ReceiveBeginPlay")), AActor::StaticClass());
		Node.bOverrideFunction = true;
	});
	UK2Node_VariableSet* Set = AddVar<UK2Node_VariableSet>(Graph, TEXT("Score"));
	Link(BeginPlay->GetThenPin(), Set->GetExecPin());
	GetDefault<S>()->TrySetDefaultValue(*Set->GetValuePin(), TEXT("42"));
	EXPECT_EQ(Level->LevelScriptActor, nullptr);
	// In a level of external actors the script actor still saves with the level.
	Level->SetUseExternalActors(true);

	// Nothing had a script actor before this compile, as checked above, so the actor found now was
	// made by it.
	FKismetEditorUtilities::CompileBlueprint(Script);
	ALevelScriptActor* First = Level->LevelScriptActor;
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(First->GetClass(), Script->GeneratedClass.Get());
	EXPECT_FALSE(First->IsPackageExternal());
	// An ordinary actor spawned in the same level does get a package of its own. That shows that
	// external actors are really switched on and that the script actor is the exception.
	EXPECT_TRUE(World->SpawnActor<AActor>(AActor::StaticClass(), FTransform())->IsPackageExternal());
	FKismetEditorUtilities::CompileBlueprint(Script);
	ALevelScriptActor* Second = Level->LevelScriptActor;
	ASSERT_NE(Second, nullptr);
	// The first actor is compared by its address and not used otherwise. The compile ran with its
	// default options, which end in a garbage collection, so the object may be gone.
	EXPECT_NE(Second, First);
	EXPECT_EQ(Second->GetClass(), Script->GeneratedClass.Get());
	int32 ScriptActors = 0;
	// The level's list can hold empty slots where actors were removed, hence the null check. The
	// count must be 1: a replaced actor that stayed in the list would run the graph a second time.
	for (AActor* Actor : Level->Actors)
	{
		ScriptActors += Actor != nullptr && Actor->IsA<ALevelScriptActor>() ? 1 : 0;
	}
	EXPECT_EQ(ScriptActors, 1) << "the replaced actor left the level";

	const FProperty* Score = Script->GeneratedClass->FindPropertyByName(FName(TEXT("Score")));
	ASSERT_NE(Score, nullptr);
	// Looked up after the second compile, so the property belongs to the class of the second
	// actor. Score has no declared default and reads 0 until BeginPlay is dispatched; the handler
	// then stores 42.
	EXPECT_EQ(*Score->ContainerPtrToValuePtr<int32>(Second), 0);
	Second->DispatchBeginPlay();
	EXPECT_EQ(*Score->ContainerPtrToValuePtr<int32>(Second), 42);
}
