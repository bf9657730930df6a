// Figures of one run that compare directly:
//  - CompileWithTypedNames/2000: the compile of a Mod Blueprint function of 2,000 nodes (500
//    socket attachments with literal socket names, each fed by a pure parent query through two
//    reroute nodes) with the typed name step bound to the compile hook, while 64 name usage assets
//    of the Mod hold rules; beside CompileWithoutTypedNames/2000, the same compile with the hook
//    unbound. The step should cost at most 2x that.
//  - ConvertNameSet/N: the conversion of a typed set of N names; the time per name should stay
//    flat from 1,000 names to a name map's limit.
#include "Names/QuorvelTypedNameConversion.h"
#include "Names/QuorvelTypedNameNodes.h"

#include "QuorvelNameUsage.h"

#include "Components/SceneComponent.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "K2Node_CallFunction.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "UObject/Package.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

namespace
{
	using S = UEdGraphSchema_K2;

	const FGuid BenchMod(0x0BE7C400, 0x11112222, 0x33334444, 0x55556666);

	FString ModRoot()
	{
		return TEXT("/QV_") + BenchMod.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
	}

	// 64 usage assets of the Mod, each with rules for members no node of the graph has, so every
	// look-up reads them all and finds nothing.
	void MakeUsages()
	{
		static bool bMade = false;
		if (bMade)
		{
			return;
		}
		bMade = true;
		for (int32 Asset = 0; Asset < 64; ++Asset)
		{
			const FString Name = FString::Printf(TEXT("NU_Bench%d"), Asset);
			UQuorvelNameUsage* Usage = NewObject<UQuorvelNameUsage>(CreatePackage(*(ModRoot() + Name)), FName(*Name), RF_Public | RF_Standalone);
			Usage->AddToRoot();
			for (int32 Rule = 0; Rule < 4; ++Rule)
			{
				FQuorvelNameUsageRule& Made = Usage->Rules.AddDefaulted_GetRef();
				Made.OwnerClass = FSoftClassPath(USceneComponent::StaticClass()->GetPathName());
				Made.Function = FName(*FString::Printf(TEXT("Unused%d"), Rule));
				Made.Member = TEXT("SocketName");
				Made.Kind = EQuorvelNameKind::Socket;
				Made.Target = TEXT("Parent");
			}
		}
	}

	UK2Node_CallFunction* AddCall(UEdGraph* Graph, const TCHAR* Function)
	{
		FGraphNodeCreator<UK2Node_CallFunction> Creator(*Graph);
		UK2Node_CallFunction* Node = Creator.CreateNode();
		Node->SetFromFunction(USceneComponent::StaticClass()->FindFunctionByName(FName(Function)));
		Creator.Finalize();
		return Node;
	}

	UEdGraphPin* AddKnot(UEdGraph* Graph, UEdGraphPin* From)
	{
		FGraphNodeCreator<UK2Node_Knot> Creator(*Graph);
		UK2Node_Knot* Knot = Creator.CreateNode();
		Creator.Finalize();
		GetDefault<S>()->TryCreateConnection(From, Knot->GetInputPin());
		return Knot->GetOutputPin();
	}

	// The Mod Blueprint with its function of Attachments x 4 nodes, made once per size.
	UBlueprint* MakeBlueprint(int32 Nodes)
	{
		static TMap<int32, UBlueprint*> Made;
		if (UBlueprint* const* Found = Made.Find(Nodes))
		{
			return *Found;
		}
		const FString Name = FString::Printf(TEXT("BP_Attach%d"), Nodes);
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*(ModRoot() + Name)), FName(*Name), BPTYPE_Normal);
		Blueprint->AddToRoot();
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, TEXT("Attach"), S::StaticClass());
		FBlueprintEditorUtils::AddFunctionGraph(Blueprint, Graph, true, nullptr);
		TArray<UK2Node_FunctionEntry*> Entries;
		TArray<UK2Node_FunctionResult*> Results;
		Graph->GetNodesOfClass(Entries);
		Graph->GetNodesOfClass(Results);
		UK2Node_FunctionEntry* Entry = Entries[0];
		Entry->CreateUserDefinedPin(TEXT("Arm"), FEdGraphPinType(S::PC_Object, NAME_None, USceneComponent::StaticClass(), EPinContainerType::None, false, false), EGPD_Output);
		UEdGraphPin* Arm = Entry->FindPin(TEXT("Arm"));
		const S* Schema = GetDefault<S>();
		UEdGraphPin* Exec = Entry->GetThenPin();
		for (int32 Index = 0; Index < Nodes / 4; ++Index)
		{
			UK2Node_CallFunction* Parent = AddCall(Graph, TEXT("GetAttachParent"));
			Schema->TryCreateConnection(AddKnot(Graph, AddKnot(Graph, Arm)), Parent->FindPin(S::PN_Self));
			UK2Node_CallFunction* Attach = AddCall(Graph, TEXT("K2_AttachToComponent"));
			Schema->TryCreateConnection(Arm, Attach->FindPin(S::PN_Self));
			Schema->TryCreateConnection(Parent->GetReturnValuePin(), Attach->FindPin(TEXT("Parent")));
			Schema->TrySetDefaultValue(*Attach->FindPin(TEXT("SocketName")), FString::Printf(TEXT("Socket%d"), Index));
			Schema->TryCreateConnection(Exec, Attach->GetExecPin());
			Exec = Attach->GetThenPin();
		}
		Schema->TryCreateConnection(Exec, Results[0]->GetExecPin());
		Made.Add(Nodes, Blueprint);
		return Blueprint;
	}

	void Compile(benchmark::State& State, bool bTypedNames)
	{
		MakeUsages();
		UBlueprint* Blueprint = MakeBlueprint(static_cast<int32>(State.range(0)));
		if (bTypedNames)
		{
			FEditorHookSlots::BlueprintCompileGraph.BindLambda(
				[](FKismetCompilerContext& Context, UEdGraph* Graph) { QuorvelNameMetadata::ExpandTypedNameNodes(Context, Graph, BenchMod); });
		}
		for (auto _ : State)
		{
			FCompilerResultsLog Log;
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
			if (Log.NumErrors != 0 || Blueprint->Status != BS_UpToDate)
			{
				State.SkipWithError("the benchmark Blueprint did not compile");
				break;
			}
		}
		FEditorHookSlots::BlueprintCompileGraph.Unbind();
	}

	void CompileWithoutTypedNames(benchmark::State& State)
	{
		Compile(State, false);
	}
	BENCHMARK(CompileWithoutTypedNames)->Arg(2000)->Unit(benchmark::kMillisecond);

	void CompileWithTypedNames(benchmark::State& State)
	{
		Compile(State, true);
	}
	BENCHMARK(CompileWithTypedNames)->Arg(2000)->Unit(benchmark::kMillisecond);

	// The conversion of a typed set of N distinct socket names (none of them the Mod's, so each
	// stays as it is) up to a name map's limit of bindings; "per_element" is the time per name.
	void ConvertNameSet(benchmark::State& State)
	{
		const int32 Elements = static_cast<int32>(State.range(0));
		FProperty* Property = UE::CoreUObject::Private::TPropertyFactory<TSet<FName>>::Create(FFieldVariant(), FName(TEXT("Sockets")), 0, CPF_None);
		TSet<FName> Names;
		for (int32 Index = 0; Index < Elements; ++Index)
		{
			Names.Add(FName(*FString::Printf(TEXT("Socket_%d"), Index)));
		}
		for (auto _ : State)
		{
			if (!QuorvelNameMetadata::AdaptValue(Property, &Names, BenchMod, EQuorvelNameKind::Socket, nullptr))
			{
				State.SkipWithError("the set was refused");
				break;
			}
		}
		State.counters["per_element"] = benchmark::Counter(static_cast<double>(Elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
		delete Property;
	}
	BENCHMARK(ConvertNameSet)->Arg(1000)->Arg(4096)->Arg(QuorvelNameLimits::MaxBindings)->Unit(benchmark::kMillisecond);
}
