// Figures of one run that compare directly:
//  - SnapshotBlueprint/N: the policy snapshot of a compiled host Blueprint whose event graph holds
//    N nodes: N/4 custom events, each running two branches whose condition is one variable getter
//    of its own. SnapshotBlueprint/50000 should cost at most 12x SnapshotBlueprint/5000.
//  - ExportBlueprintNodes/N: ExportText_Direct of every property of every node of the same
//    Blueprint, the unit the snapshot is set against.
#include "Policy/QuorvelPolicySnapshot.h"

#include "QuorvelTypes.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "GraphNodeTestUtils.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

namespace
{
	using S = UEdGraphSchema_K2;

	// The host Blueprint of N nodes, made and compiled once per size.
	UBlueprint* MakeHostBlueprint(int32 Nodes)
	{
		// The cache holds raw pointers, with null for a size whose compile failed. A later call
		// for that size gets the null back at once instead of building and compiling again.
		static TMap<int32, UBlueprint*> Made;
		if (UBlueprint* const* Found = Made.Find(Nodes))
		{
			return *Found;
		}
		const FString Name = FString::Printf(TEXT("BP_Host%d"), Nodes);
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*(TEXT("/Game/Bench/") + Name)), FName(*Name), BPTYPE_Normal);
		// The static map is invisible to the garbage collector, so the root reference is what
		// keeps the cached Blueprint alive between benchmark runs.
		Blueprint->AddToRoot();
		// Added before the nodes, because each getter below refers to this variable by name as a
		// member of the Blueprint itself.
		FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("bReady"), FEdGraphPinType(S::PC_Boolean, NAME_None, nullptr, EPinContainerType::None, false, false));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		// Each group adds four nodes, so 5,000 gives 1,250 groups. A count that is not a multiple
		// of four is rounded down.
		for (int32 Group = 0; Group < Nodes / 4; ++Group)
		{
			UK2Node_CustomEvent* Event = AddGraphNode<UK2Node_CustomEvent>(Graph, [Group](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(*FString::Printf(TEXT("Handle%d"), Group)); });
			UK2Node_IfThenElse* First = AddGraphNode<UK2Node_IfThenElse>(Graph, [](UK2Node_IfThenElse&) {});
			UK2Node_IfThenElse* Second = AddGraphNode<UK2Node_IfThenElse>(Graph, [](UK2Node_IfThenElse&) {});
			UK2Node_VariableGet* Ready = AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("bReady")); });
			Event->GetThenPin()->MakeLinkTo(First->GetExecPin());
			First->GetThenPin()->MakeLinkTo(Second->GetExecPin());
			// One getter output feeds both conditions, so the graph has a shared data link as well
			// as the chain of execution links.
			Ready->GetValuePin()->MakeLinkTo(First->GetConditionPin());
			Ready->GetValuePin()->MakeLinkTo(Second->GetConditionPin());
			// Fixed ids make the graph the same in every run. Group 2 gets 8 to 11 in the last
			// word, so no two groups overlap, and the node count in the second word keeps the
			// sizes apart.
			const uint32 Base = static_cast<uint32>(Group) * 4;
			Event->NodeGuid = FGuid(0xBE7C0000u, static_cast<uint32>(Nodes), 0, Base);
			First->NodeGuid = FGuid(0xBE7C0000u, static_cast<uint32>(Nodes), 0, Base + 1);
			Second->NodeGuid = FGuid(0xBE7C0000u, static_cast<uint32>(Nodes), 0, Base + 2);
			Ready->NodeGuid = FGuid(0xBE7C0000u, static_cast<uint32>(Nodes), 0, Base + 3);
		}
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
		// Only errors count as failure; a Blueprint that compiles with warnings is still used.
		Made.Add(Nodes, Log.NumErrors == 0 ? Blueprint : nullptr);
		return Made[Nodes];
	}

	FQuorvelAssetRule PublicRule()
	{
		FQuorvelAssetRule Rule;
		Rule.bPublic = true;
		return Rule;
	}

	void SnapshotBlueprint(benchmark::State& State)
	{
		UBlueprint* Blueprint = MakeHostBlueprint(static_cast<int32>(State.range(0)));
		if (Blueprint == nullptr)
		{
			State.SkipWithError("the benchmark Blueprint did not compile");
			return;
		}
		for (auto _ : State)
		{
			// A fresh record for each pass, so the event count checked below comes from one
			// snapshot alone.
			FQuorvelAssetInfo Info;
			QuorvelAssetPolicy::Snapshot(Blueprint, PublicRule(), Info);
			// 5,000 nodes must yield 1,250 events. Without this check, a snapshot that stopped
			// early would pass as a fast one.
			if (Info.Events.Num() != State.range(0) / 4)
			{
				State.SkipWithError("the snapshot missed events");
				break;
			}
			benchmark::DoNotOptimize(Info.Fields.Num());
		}
	}
	// Counts the CPU time of the whole process, so work done on other threads would show in the
	// figure too.
	BENCHMARK(SnapshotBlueprint)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

	void ExportBlueprintNodes(benchmark::State& State)
	{
		UBlueprint* Blueprint = MakeHostBlueprint(static_cast<int32>(State.range(0)));
		if (Blueprint == nullptr)
		{
			State.SkipWithError("the benchmark Blueprint did not compile");
			return;
		}
		// Collected outside the timed loop, so only the export itself is measured.
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (auto _ : State)
		{
			int64 Length = 0;
			for (const UEdGraph* Graph : Graphs)
			{
				for (UEdGraphNode* Node : Graph->Nodes)
				{
					for (TFieldIterator<FProperty> It(Node->GetClass()); It; ++It)
					{
						// The text is dropped after each property and only its length is summed,
						// so memory use does not grow with the graph while the result still
						// depends on every export.
						FString Text;
						It->ExportText_Direct(Text, It->ContainerPtrToValuePtr<void>(Node), nullptr, Node, PPF_None);
						Length += Text.Len();
					}
				}
			}
			benchmark::DoNotOptimize(Length);
		}
	}
	BENCHMARK(ExportBlueprintNodes)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}
