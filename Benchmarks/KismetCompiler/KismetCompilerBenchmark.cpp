// Figures of one run that compare directly:
//  - Compile/N: a Blueprint whose function graph holds N nodes (a chain of variable sets fed by
//    pure additions) compiled from scratch; each doubling of N should cost at most 2.3x.
//  - CompiledLoop and AssembledLoop: Index = 0; while (Index < 1,000,000) Index = Index + 1, once
//    compiled from a graph and once written with the assembler; the compiled loop should take at
//    most 1.15x its twin's time.
#include "Reflected/CompilerBenchmarkTypes.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "GraphNodeTestUtils.h"
#include "K2Node_CallFunction.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"

#include <benchmark/benchmark.h>

namespace
{
	using S = UEdGraphSchema_K2;

	// Shared by the graph's comparison, the assembled comparison and the check in RunLoop, so the
	// three cannot drift apart.
	constexpr int32 LoopCount = 1000000;

	// The node is marked pure, so it has no place in the execution chain: callers link only its
	// data pins, and it is evaluated for the node that consumes its result.
	UK2Node_CallFunction* AddCall(UEdGraph* Graph, const TCHAR* Name)
	{
		return AddGraphNode<UK2Node_CallFunction>(Graph, [Name](UK2Node_CallFunction& Node) {
			Node.FunctionReference.SetExternalMember(FName(Name), UCompilerBenchmarkParent::StaticClass());
			Node.bIsPureFunc = true;
		});
	}

	// Makes a get or set node for Index on the Blueprint itself, so the variable must already have
	// been added, as NewBlueprint does.
	template <typename T>
	T* AddVariable(UEdGraph* Graph)
	{
		return AddGraphNode<T>(Graph, [](T& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Index"))); });
	}

	// Connects through the schema and not pin to pin, so that the types are judged as they are for
	// links made in the editor. Callers pass the output pin first.
	void Link(UEdGraphPin* From, UEdGraphPin* To)
	{
		checkf(GetDefault<S>()->TryCreateConnection(From, To), TEXT("Internal error: the benchmark graph does not link"));
	}

	// A Blueprint with the variable Index and a function graph named Name. Each call gets a
	// package of its own, so that a repeated benchmark does not meet the previous run's Blueprint.
	UBlueprint* NewBlueprint(const TCHAR* Name, UEdGraph*& OutGraph, UK2Node_FunctionEntry*& OutEntry, UK2Node_FunctionResult*& OutResult)
	{
		// Counts across both benchmarks that build graphs: the first package is
		// /Game/Bench/Run0/BP_Compile500 when Compile/500 runs first, and the next one is under
		// Run1.
		static int32 Runs = 0;
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Bench/Run%d/%s"), Runs++, Name));
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(UCompilerBenchmarkParent::StaticClass(), Package, FName(Name), BPTYPE_Normal);
		FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Index")), FEdGraphPinType(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false));
		// Compiled once with the variable but without the function, so that a class with Index
		// exists before nodes refer to it.
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection);
		OutGraph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Run")), S::StaticClass());
		FBlueprintEditorUtils::AddFunctionGraph(Blueprint, OutGraph, true, nullptr);
		TArray<UK2Node_FunctionEntry*> Entries;
		TArray<UK2Node_FunctionResult*> Results;
		OutGraph->GetNodesOfClass(Entries);
		OutGraph->GetNodesOfClass(Results);
		// Read without a test, so this relies on AddFunctionGraph having put an entry and a result
		// node into the graph.
		OutEntry = Entries[0];
		OutResult = Results[0];
		// Frees the entry's execution pin from any link it was given, so that callers can chain
		// their own nodes between entry and result.
		OutEntry->GetThenPin()->BreakAllPinLinks();
		return Blueprint;
	}

	// Holds the global editor for the length of one benchmark. It is declared first in each, so it
	// is destroyed last. The editor goes before the collection, so that what it kept alive can be
	// freed, and the console stays muted until both are done.
	struct FEditorScope
	{
		FEditorScope()
		{
			FOutputDeviceRedirector::SetConsoleMuted(true);
			UEditorEngine::CreateGlobalEditor();
		}
		~FEditorScope()
		{
			UEditorEngine::DestroyGlobalEditor();
			CollectGarbage();
			FOutputDeviceRedirector::SetConsoleMuted(false);
		}
	};

	void Compile(benchmark::State& State)
	{
		FEditorScope Scope;
		UEdGraph* Graph = nullptr;
		UK2Node_FunctionEntry* Entry = nullptr;
		UK2Node_FunctionResult* Result = nullptr;
		UBlueprint* Blueprint = NewBlueprint(*FString::Printf(TEXT("BP_Compile%lld"), static_cast<long long>(State.range(0))), Graph, Entry, Result);
		// Pairs of nodes: Index = AddInt(Index, 1).
		UEdGraphPin* Exec = Entry->GetThenPin();
		// One get node feeds every addition, so the node count grows only by the pairs.
		UK2Node_VariableGet* Get = AddVariable<UK2Node_VariableGet>(Graph);
		// Count starts at 3 for the entry, the result and the get node, and each pass adds two.
		// For 500 the last pass starts at 497, which makes 248 pairs and 499 nodes; an even N
		// comes out one short.
		for (int32 Count = 3; Count + 2 <= State.range(0); Count += 2)
		{
			UK2Node_CallFunction* Plus = AddCall(Graph, TEXT("AddInt"));
			UK2Node_VariableSet* Set = AddVariable<UK2Node_VariableSet>(Graph);
			Link(Get->GetValuePin(), Plus->FindPin(TEXT("A")));
			// B has no link, so the compiler takes this default as a literal.
			Plus->FindPin(TEXT("B"))->DefaultValue = TEXT("1");
			Link(Plus->GetReturnValuePin(), Set->GetValuePin());
			Link(Exec, Set->GetExecPin());
			// The next set is linked behind this one, so the sets form a single execution chain
			// that ends at the result node.
			Exec = Set->GetThenPin();
		}
		Link(Exec, Result->GetExecPin());
		for (auto _ : State)
		{
			FCompilerResultsLog Log;
			// The same Blueprint is compiled again in each iteration, with a fresh log so that
			// errors do not add up. Garbage collection is skipped to keep it out of the figure.
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
			if (Log.NumErrors != 0)
			{
				State.SkipWithError("the benchmark graph does not compile");
				break;
			}
		}
		State.SetComplexityN(State.range(0));
	}
	BENCHMARK(Compile)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);

	// Times whole runs of the loop on one object made beforehand. Function must take no
	// parameters, as ProcessEvent gets null for them, and must set Index to 0 itself, because the
	// object keeps its value between iterations.
	void RunLoop(benchmark::State& State, UClass* Class, UFunction* Function)
	{
		UCompilerBenchmarkParent* Object = NewObject<UCompilerBenchmarkParent>(GetTransientPackage(), Class);
		for (auto _ : State)
		{
			Object->ProcessEvent(Function, nullptr);
		}
		// The native parent has no Index, so the value is found by reflection. The check sees the
		// last run's result: a function that did nothing would leave 0 and be reported.
		FProperty* Index = Class->FindPropertyByName(FName(TEXT("Index")));
		if (*Index->ContainerPtrToValuePtr<int32>(Object) != LoopCount)
		{
			State.SkipWithError("the loop ran a different number of times");
		}
	}

	void CompiledLoop(benchmark::State& State)
	{
		FEditorScope Scope;
		UEdGraph* Graph = nullptr;
		UK2Node_FunctionEntry* Entry = nullptr;
		UK2Node_FunctionResult* Result = nullptr;
		UBlueprint* Blueprint = NewBlueprint(TEXT("BP_Loop"), Graph, Entry, Result);
		// Without this reset the second iteration would find Index at 1,000,000 and leave the loop
		// at once.
		UK2Node_VariableSet* Reset = AddVariable<UK2Node_VariableSet>(Graph);
		Reset->GetValuePin()->DefaultValue = TEXT("0");
		UK2Node_IfThenElse* Branch = AddGraphNode<UK2Node_IfThenElse>(Graph, [](UK2Node_IfThenElse&) {});
		UK2Node_CallFunction* Less = AddCall(Graph, TEXT("LessInt"));
		UK2Node_CallFunction* Plus = AddCall(Graph, TEXT("AddInt"));
		// The one get node feeds both the comparison and the addition.
		UK2Node_VariableGet* Get = AddVariable<UK2Node_VariableGet>(Graph);
		UK2Node_VariableSet* Step = AddVariable<UK2Node_VariableSet>(Graph);
		Link(Entry->GetThenPin(), Reset->GetExecPin());
		Link(Reset->GetThenPin(), Branch->GetExecPin());
		Link(Get->GetValuePin(), Less->FindPin(TEXT("A")));
		Less->FindPin(TEXT("B"))->DefaultValue = FString::FromInt(LoopCount);
		Link(Less->GetReturnValuePin(), Branch->GetConditionPin());
		Link(Branch->GetThenPin(), Step->GetExecPin());
		Link(Get->GetValuePin(), Plus->FindPin(TEXT("A")));
		Plus->FindPin(TEXT("B"))->DefaultValue = TEXT("1");
		Link(Plus->GetReturnValuePin(), Step->GetValuePin());
		// The back edge: the branch's execution input now has two links, from the reset and from
		// here, and this second one makes the loop.
		Link(Step->GetThenPin(), Branch->GetExecPin());
		Link(Branch->GetElsePin(), Result->GetExecPin());
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
		if (Log.NumErrors != 0)
		{
			State.SkipWithError("the loop graph does not compile");
			return;
		}
		// Class and function are looked up only now, after the compile that creates Run from the
		// graph of that name.
		RunLoop(State, Blueprint->GeneratedClass.Get(), Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("Run"))));
	}
	BENCHMARK(CompiledLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

	void AssembledLoop(benchmark::State& State)
	{
		FEditorScope Scope;
		UClass* Class = FScriptAssembler::CreateClass(GetTransientPackage(), FName(TEXT("AssembledLoop")), UCompilerBenchmarkParent::StaticClass());
		// The property is added before the class is linked, since linking lays out the properties;
		// the function is created on the linked class.
		FProperty* Index = FScriptAssembler::AddProperty<int32>(Class, TEXT("Index"));
		FScriptAssembler::LinkClass(Class);
		UFunction* Run = FScriptAssembler::CreateFunction(Class, FName(TEXT("Run")));
		FScriptAssembler::LinkFunction(Run);
		// The same native functions that the graph calls, so the two loops differ only in the
		// script around them.
		UFunction* Less = UCompilerBenchmarkParent::StaticClass()->FindFunctionByName(FName(TEXT("LessInt")));
		UFunction* Plus = UCompilerBenchmarkParent::StaticClass()->FindFunctionByName(FName(TEXT("AddInt")));
		FScriptAssembler A(Run);
		A.Let(Index).Instance(Index).IntConst(0);
		// The test stands at the top, as in the graph. Index runs from 0 to 999,999 with the test
		// true, and at 1,000,000 it jumps to End: 1,000,000 additions and 1,000,001 tests.
		A.Label(TEXT("Test")).JumpIfNot(TEXT("End")).CallMath(Less).Instance(Index).IntConst(LoopCount).EndParms();
		// The destination comes first, then the value Index + 1; the jump goes back to the test
		// and not to the reset.
		A.Let(Index).Instance(Index).CallMath(Plus).Instance(Index).IntConst(1).EndParms().Jump(TEXT("Test"));
		A.Label(TEXT("End")).Return().Nothing().EndOfScript();
		A.Finish();
		RunLoop(State, Class, Run);
	}
	BENCHMARK(AssembledLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK_MAIN();
