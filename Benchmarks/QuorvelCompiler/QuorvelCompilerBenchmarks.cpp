// Figures of one run that compare directly:
//  - ActionRejected/N: the action menu's rejection test asked for 10,000 actions (calls of engine
//    library functions and reads and writes of actor variables, for a Mod actor Blueprint) with a
//    Contract of N types, the actor's type published last. Per action, 8,000 types should cost at
//    most 1.3x 1,000 types: type look-ups are indexed.
//  - ValidateBlueprint/N: Mod Blueprint validation of an event graph of N nodes, each a read of an
//    actor variable followed by a chain of 49 reroute nodes. Each doubling of N should
//    cost at most 2.3x.
//  - CompileTypeRule/N: the type of a Blueprint class with N variables of its own compiled under
//    four published ancestors. Each doubling of N should cost at most 2.3x.
#include "Compiler/QuorvelMemberAccess.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Policy/QuorvelTypeRules.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelSettings.h"
#include "QuorvelTypes.h"

#include "BlueprintActionFilter.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GraphNodeTestUtils.h"
#include "GameFramework/Actor.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

namespace
{
	// Each benchmark here mutes the console, calls MakeContract for an empty Contract, publishes
	// compiled types into it, makes or finds its Blueprints, and then times one QuorvelCompiler
	// function in the state loop. The Contract, the global settings that point to it and the
	// rooted Blueprints outlive a single run. The benchmark library may enter a function several
	// times for one argument while it settles the iteration count, so set-up must leave the same
	// state on every entry: types are cleared and added again, while Blueprints are reused and
	// filled just once.
	constexpr const TCHAR* ModPlugin = TEXT("QV_Bench");
	// Must name the same package and object that MakeContract creates, because the settings refer
	// to the Contract by this path.
	constexpr const TCHAR* ContractPath = TEXT("/Game/Quorvel/DA_CompilerBench.DA_CompilerBench");
	// With the variable read in front, a chain is 50 nodes.
	constexpr int32 ChainLength = 49;

	// Returns the one shared Contract, emptied, and makes it the active one. Call it before adding
	// types, since it drops whatever an earlier run published.
	UQuorvelContract* MakeContract()
	{
		UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_CompilerBench"));
		UQuorvelContract* Contract = FindObject<UQuorvelContract>(Package, TEXT("DA_CompilerBench"));
		if (Contract == nullptr)
		{
			Contract = NewObject<UQuorvelContract>(Package, TEXT("DA_CompilerBench"), RF_Public | RF_Standalone);
		}
		// Without this the types of earlier runs would pile up, and N would no longer be the
		// number of types searched.
		Contract->Types.Reset();
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(ContractPath);
		UQuorvelExportSettings::SetActiveModPlugin(ModPlugin);
		FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
		return Contract;
	}

	// The class's rule, open to inheritance and following Blueprint access, compiled into a type.
	FQuorvelTypeInfo Compiled(UClass* Class)
	{
		FQuorvelClassRule Rule;
		Rule.ClassPath = FSoftClassPath(Class->GetPathName());
		Rule.StableId = Class->GetName();
		Rule.bAllowInheritance = true;
		Rule.bAllowModDescendants = true;
		Rule.bFollowBlueprintAccess = true;
		FQuorvelTypeInfo Type;
		FString Error;
		// A rule that fails to compile stops the run, as figures taken with an empty type would
		// mean nothing.
		if (!QuorvelCompiler::CompileTypeRule(Class, Rule, Type, Error))
		{
			checkf(false, TEXT("Internal error: the benchmark's rule does not compile: %s"), *Error);
		}
		return Type;
	}

	// Types of classes that do not exist, ahead of the real ones.
	void AddFillerTypes(UQuorvelContract& Contract, int32 Count)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// The reference points into the array and holds only until the next element is added,
			// so it is taken anew for each type.
			FQuorvelTypeInfo& Type = Contract.Types.AddDefaulted_GetRef();
			Type.ClassPath = FSoftClassPath(FString::Printf(TEXT("/Script/BenchGame.Filler%d"), Index));
			Type.StableId = FString::Printf(TEXT("filler.%d"), Index);
		}
	}

	// Finds or creates a Blueprint in a package under /QV_Bench/. An existing one is returned as
	// it is, with its nodes and variables, and Parent is then ignored; a name must therefore go
	// with one parent, and callers check the content before filling it.
	UBlueprint* MakeBlueprint(UClass* Parent, const FString& Name)
	{
		UPackage* Package = CreatePackage(*(FString(TEXT("/QV_Bench/")) + Name));
		if (UBlueprint* Earlier = FindObject<UBlueprint>(Package, *Name))
		{
			return Earlier;
		}
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), BPTYPE_Normal);
		// Rooted for the rest of the process, so that garbage collection between runs cannot take
		// it.
		Blueprint->AddToRoot();
		return Blueprint;
	}

	void ActionRejected(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		UQuorvelContract* Contract = MakeContract();
		// One place is left for the actor's type: 1,000 gives 999 fillers and the real type behind
		// them.
		AddFillerTypes(*Contract, static_cast<int32>(State.range(0)) - 1);
		Contract->Types.Add(Compiled(AActor::StaticClass()));
		UBlueprint* Blueprint = MakeBlueprint(AActor::StaticClass(), TEXT("BP_MenuActor"));

		TArray<UObject*> Spawners;
		// Each pair holds the class that owns the action and the spawner that would place its
		// node.
		TArray<TPair<const UObject*, UBlueprintNodeSpawner*>> Actions;
		for (UClass* Library : {UKismetSystemLibrary::StaticClass(), UKismetMathLibrary::StaticClass()})
		{
			Library->ForEachFunctionInMap([&Actions, Library](UFunction* Function) {
				if (Function->HasAnyFunctionFlags(EFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintPure)))
				{
					Actions.Emplace(Library, UBlueprintFunctionNodeSpawner::Create(Function));
				}
			});
		}
		// ExcludeSuper limits this to variables that AActor declares itself.
		for (TFieldIterator<FProperty> It(AActor::StaticClass(), EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			// Only visibility is tested, so a variable that Blueprints may only read still yields
			// a write action below.
			if (It->HasAnyPropertyFlags(CPF_BlueprintVisible))
			{
				Actions.Emplace(AActor::StaticClass(), UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(UK2Node_VariableGet::StaticClass(), *It, nullptr, AActor::StaticClass()));
				Actions.Emplace(AActor::StaticClass(), UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(UK2Node_VariableSet::StaticClass(), *It, nullptr, AActor::StaticClass()));
			}
		}
		for (const TPair<const UObject*, UBlueprintNodeSpawner*>& Action : Actions)
		{
			// The array is a local that the garbage collector does not see, so the root set has to
			// keep the spawners alive.
			Action.Value->AddToRoot();
		}
		FBlueprintActionFilter Filter;
		Filter.Context.Blueprints.Add(Blueprint);
		constexpr int32 Asked = 10000;
		for (auto _ : State)
		{
			int32 Rejected = 0;
			for (int32 Index = 0; Index < Asked; ++Index)
			{
				// The list is cycled until 10,000 questions are asked: with 1,500 actions, index
				// 1,500 asks about the first again. The list must not be empty, or the modulo
				// divides by zero.
				const TPair<const UObject*, UBlueprintNodeSpawner*>& Action = Actions[Index % Actions.Num()];
				FBlueprintActionInfo Info(Action.Key, Action.Value);
				Rejected += QuorvelCompiler::IsBlueprintActionRejected(Filter, Info) ? 1 : 0;
			}
			benchmark::DoNotOptimize(Rejected);
		}
		// Inverted rate: elapsed time divided by iterations times 10,000, so an iteration of 20 ms
		// shows as 2 us per action.
		State.counters["per_action"] = benchmark::Counter(static_cast<double>(Asked), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
		for (const TPair<const UObject*, UBlueprintNodeSpawner*>& Action : Actions)
		{
			// Undoes the rooting above; otherwise each entry would leave another set of spawners
			// behind.
			Action.Value->RemoveFromRoot();
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(ActionRejected)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

	void ValidateBlueprint(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		UQuorvelContract* Contract = MakeContract();
		Contract->Types.Add(Compiled(AActor::StaticClass()));
		const int32 Nodes = static_cast<int32>(State.range(0));
		// The node count is part of the name, so every size keeps a graph of its own.
		UBlueprint* Blueprint = MakeBlueprint(AActor::StaticClass(), FString::Printf(TEXT("BP_Chains%d"), Nodes));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		// Later entries find the graph filled and skip this. N should be a multiple of 50: the
		// division below drops a remainder, so 520 would build only 500 chain nodes and could pass
		// this test again on the next entry.
		if (Graph->Nodes.Num() < Nodes)
		{
			for (int32 Chain = 0; Chain < Nodes / (ChainLength + 1); ++Chain)
			{
				UK2Node_VariableGet* Get = AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("InitialLifeSpan")); });
				UEdGraphPin* From = Get->GetValuePin();
				for (int32 Link = 0; Link < ChainLength; ++Link)
				{
					UK2Node_Knot* Knot = AddGraphNode<UK2Node_Knot>(Graph);
					From->MakeLinkTo(Knot->GetInputPin());
					// The next reroute node hangs on this one's output, which makes one long chain
					// instead of a fan.
					From = Knot->GetOutputPin();
				}
			}
		}
		for (auto _ : State)
		{
			TArray<FString> Errors;
			// Only the time counts here; neither the verdict nor the error list is looked at.
			benchmark::DoNotOptimize(QuorvelCompiler::ValidateModBlueprint(Blueprint, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned));
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(ValidateBlueprint)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

	void CompileTypeRule(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		UQuorvelContract* Contract = MakeContract();
		Contract->Types.Add(Compiled(AActor::StaticClass()));
		UClass* Parent = AActor::StaticClass();
		// Each Blueprint derives from the one before, so together with AActor the leaf has four
		// published ancestors.
		for (const TCHAR* Name : {TEXT("BP_RuleFirst"), TEXT("BP_RuleSecond"), TEXT("BP_RuleThird")})
		{
			UBlueprint* Ancestor = MakeBlueprint(Parent, FString(TEXT("Host/")) + Name);
			Parent = Ancestor->GeneratedClass;
			Contract->Types.Add(Compiled(Parent));
		}
		const int32 Members = static_cast<int32>(State.range(0));
		UBlueprint* Leaf = MakeBlueprint(Parent, FString::Printf(TEXT("Host/BP_RuleLeaf%d"), Members));
		// NewVariables lists only the variables the Blueprint adds itself, so the test shows
		// whether an earlier entry already filled this leaf.
		if (Leaf->NewVariables.Num() < Members)
		{
			for (int32 Index = 0; Index < Members; ++Index)
			{
				FBlueprintEditorUtils::AddMemberVariable(Leaf, FName(*FString::Printf(TEXT("Value%d"), Index)),
					FEdGraphPinType(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false));
			}
			// The variables become properties of the generated class only through this compile,
			// and the rule below is compiled from that class.
			FKismetEditorUtilities::CompileBlueprint(Leaf, EBlueprintCompileOptions::SkipGarbageCollection);
		}
		// Unlike the rule in Compiled, this one leaves both inheritance switches at their
		// defaults.
		FQuorvelClassRule Rule;
		Rule.ClassPath = FSoftClassPath(Leaf->GeneratedClass->GetPathName());
		Rule.StableId = TEXT("leaf");
		Rule.bFollowBlueprintAccess = true;
		for (auto _ : State)
		{
			// A fresh result for each iteration, so none starts with the members of the one
			// before.
			FQuorvelTypeInfo Type;
			FString Error;
			benchmark::DoNotOptimize(QuorvelCompiler::CompileTypeRule(Leaf->GeneratedClass, Rule, Type, Error));
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(CompileTypeRule)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
