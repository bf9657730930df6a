/*
 * Builds an uncompiled Blueprint in memory whose event graph has two axis events that meet in one
 * shared node, and describes those events as Contract entries. The constructor makes the
 * Blueprint, adds the nodes and links them; Event and Events then read names and identities from
 * that finished graph.
 */
#include "QuorvelHostEventGraph.h"

#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	UK2Node_InputAxisEvent* AddAxis(UEdGraph* Graph, const TCHAR* Axis)
	{
		FGraphNodeCreator<UK2Node_InputAxisEvent> Creator(*Graph);
		UK2Node_InputAxisEvent* Node = Creator.CreateNode();
		// The name is set before Finalize, which allocates the node's pins and completes its
		// placement.
		Node->InputAxisName = Axis;
		Creator.Finalize();
		return Node;
	}
}

UBlueprint* FQuorvelHostEventGraph::MakeBlueprint(const TCHAR* PackageName)
{
	UPackage* Package = CreatePackage(PackageName);
	const FString Name = FPaths::GetBaseFilename(PackageName);
	if (UObject* Earlier = FindObject<UObject>(Package, *Name))
	{
		static int32 Moved = 0;
		// An object left by an earlier fixture would block the name, so it moves to the transient
		// package under a name such as "BP_Host_Earlier1". The counter keeps repeated moves apart.
		Earlier->Rename(*FString::Printf(TEXT("%s_Earlier%d"), *Name, ++Moved), GetTransientPackage());
	}
	return FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, FName(*Name), BPTYPE_Normal);
}

FQuorvelHostEventGraph::FQuorvelHostEventGraph(const TCHAR* PackageName)
{
	Blueprint = MakeBlueprint(PackageName);
	Graph = Blueprint->UbergraphPages[0];
	Forward = AddAxis(Graph, TEXT("MoveForward"));
	Right = AddAxis(Graph, TEXT("MoveRight"));
	ForwardBranch = Add<UK2Node_IfThenElse>(Graph);
	RightBranch = Add<UK2Node_IfThenElse>(Graph);
	Shared = Add<UK2Node_Self>(Graph);
	// Linked to nothing below, so neither event reaches this node.
	Alone = Add<UK2Node_IfThenElse>(Graph);
	Forward->GetThenPin()->MakeLinkTo(ForwardBranch->GetExecPin());
	Right->GetThenPin()->MakeLinkTo(RightBranch->GetExecPin());
	// MakeLinkTo joins pins without asking the schema whether their types match, so the self
	// reference can feed a condition. Nothing here compiles the graph.
	Shared->Pins[0]->MakeLinkTo(ForwardBranch->GetConditionPin());
	Shared->Pins[0]->MakeLinkTo(RightBranch->GetConditionPin());
}

FQuorvelEventInfo FQuorvelHostEventGraph::Event(const UEdGraphNode* Entry, bool bOverridable) const
{
	FQuorvelEventInfo Info;
	// Joins the Blueprint's object path and the node's object name with "::", so the identifier
	// depends on the name the engine gave the node.
	Info.EventId = Blueprint->GetPathName() + TEXT("::") + Entry->GetName();
	Info.NodeGuid = Entry->NodeGuid;
	Info.GraphName = Graph->GetName();
	Info.bPublic = true;
	Info.bOverridable = bOverridable;
	// Lists the shared node for whichever entry is passed, without walking the graph, so it holds
	// for Forward and Right only.
	Info.SharedNodes.AddDefaulted_GetRef().NodeGuid = Shared->NodeGuid;
	return Info;
}

TArray<FQuorvelEventInfo> FQuorvelHostEventGraph::Events() const
{
	return {Event(Forward, true), Event(Right, false)};
}
