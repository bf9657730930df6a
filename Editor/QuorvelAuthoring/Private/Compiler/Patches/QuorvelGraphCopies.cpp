/*
 * Copies graphs with their node GUIDs and rebuilds an event as a function graph inside the same
 * Blueprint. The conversion finds the event node, collects the body reachable from it, refuses
 * bodies that would have to suspend, and then edits a duplicate of the whole page, where the GUIDs
 * tell which copied nodes belong to the body. Last, the function entry takes over the event node's
 * links and the event copy is removed.
 */
#include "Compiler/Patches/QuorvelGraphCopies.h"

#include "Policy/QuorvelReachableNodes.h"
#include "QuorvelTypes.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Objects inside Root, by their path below it.
	TMap<FString, UObject*> ObjectsByInnerPath(UObject* Root)
	{
		TArray<UObject*> Inner;
		GetObjectsWithOuter(Root, Inner, true);
		TMap<FString, UObject*> ByPath;
		ByPath.Add(FString(), Root);
		for (UObject* Object : Inner)
		{
			// Paths relative to Root match between a source and its copy although the roots' names
			// differ: a node directly inside a graph is keyed "K2Node_Event_0" in both maps.
			ByPath.Add(Object->GetPathName(Root), Object);
		}
		return ByPath;
	}

	void CopyGuid(UObject* Source, UObject* Copy)
	{
		const UEdGraphNode* SourceNode = Cast<UEdGraphNode>(Source);
		UEdGraphNode* CopyNode = Cast<UEdGraphNode>(Copy);
		if (SourceNode != nullptr && CopyNode != nullptr)
		{
			CopyNode->NodeGuid = SourceNode->NodeGuid;
		}
	}

	void MoveLinks(UEdGraphPin* From, UEdGraphPin* To)
	{
		// A copy, because breaking the links empties From->LinkedTo.
		const TArray<UEdGraphPin*> Partners = From->LinkedTo;
		From->BreakAllPinLinks();
		for (UEdGraphPin* Partner : Partners)
		{
			To->MakeLinkTo(Partner);
		}
	}

	FString NodeTail(const UBlueprint* Blueprint, FName FunctionName, const UEdGraphNode* Node)
	{
		return Blueprint->GetPathName() + TEXT(" :: ") + FunctionName.ToString() + TEXT(" / ") + Node->GetName();
	}
}

UObject* QuorvelCompiler::DuplicateKeepingNodeGuids(UObject* Source, UObject* NewOuter, FName NewName)
{
	UObject* Copy = StaticDuplicateObject(Source, NewOuter, NewName, RF_AllFlags);
	if (Copy == nullptr)
	{
		return nullptr;
	}
	const TMap<FString, UObject*> Copies = ObjectsByInnerPath(Copy);
	for (const TPair<FString, UObject*>& Original : ObjectsByInnerPath(Source))
	{
		if (UObject* const* Match = Copies.Find(Original.Key))
		{
			CopyGuid(Original.Value, *Match);
		}
	}
	return Copy;
}

bool QuorvelCompiler::ConvertEventToFunction(UBlueprint* FunctionBlueprint, FName FunctionName, FName ImplementationName, FString& OutError, const FQuorvelEventInfo* Event)
{
	UEdGraphNode* EventNode = nullptr;
	for (UEdGraph* Page : FunctionBlueprint->UbergraphPages)
	{
		for (UEdGraphNode* Node : Page != nullptr ? Page->Nodes : TArray<UEdGraphNode*>())
		{
			const UK2Node_Event* AsEvent = Cast<UK2Node_Event>(Node);
			// A GUID match accepts a node of another class than UK2Node_Event; a name match does
			// not. The search runs over all pages, so a later match replaces an earlier one.
			const bool bMatch = Event != nullptr ? Node != nullptr && Node->NodeGuid == Event->NodeGuid
												 : AsEvent != nullptr && AsEvent->EventReference.GetMemberName() == FunctionName;
			if (bMatch)
			{
				EventNode = Node;
			}
		}
	}
	if (EventNode == nullptr)
	{
		OutError = NoAuthoringEntry + FunctionName.ToString();
		return false;
	}
	const FName ExecPin = Event != nullptr ? Event->ExecPin : NAME_None;
	TSet<UEdGraphNode*> Body;
	CollectReachableNodes(EventNode, ExecPin, Body);
	// A function must finish before it returns, so timelines, async tasks and latent calls cannot
	// go into one. Testing before the duplication means a refusal adds no graph to the Blueprint.
	for (const UEdGraphNode* Node : Body)
	{
		if (Node->IsA<UK2Node_Timeline>() || Node->IsA<UK2Node_BaseAsyncTask>())
		{
			OutError = AsynchronousBody + NodeTail(FunctionBlueprint, FunctionName, Node);
			return false;
		}
		const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
		const UFunction* Target = Call != nullptr ? Call->GetTargetFunction() : nullptr;
		if (Target != nullptr && Target->HasMetaData(TEXT("Latent")))
		{
			OutError = LatentBody + NodeTail(FunctionBlueprint, FunctionName, Node);
			return false;
		}
	}

	TSet<FGuid> BodyGuids;
	for (const UEdGraphNode* Node : Body)
	{
		BodyGuids.Add(Node->NodeGuid);
	}
	UEdGraph* Graph = Cast<UEdGraph>(DuplicateKeepingNodeGuids(EventNode->GetGraph(), FunctionBlueprint, ImplementationName));
	UEdGraphNode* EventCopy = nullptr;
	// Iterates over a copy of the list, since RemoveNode changes Graph->Nodes. The event node has
	// to be in the body set too, or its copy is removed here and the conversion fails below.
	for (UEdGraphNode* Node : TArray<UEdGraphNode*>(Graph->Nodes))
	{
		if (Node == nullptr)
		{
			continue;
		}
		if (!BodyGuids.Contains(Node->NodeGuid))
		{
			Node->BreakAllNodeLinks();
			Graph->RemoveNode(Node);
		}
		else if (Node->NodeGuid == EventNode->NodeGuid)
		{
			EventCopy = Node;
		}
	}
	FBlueprintEditorUtils::AddFunctionGraph(FunctionBlueprint, Graph, true, nullptr);

	UK2Node_FunctionEntry* Entry = nullptr;
	int32 Entries = 0;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (UK2Node_FunctionEntry* Candidate = Cast<UK2Node_FunctionEntry>(Node))
		{
			Entry = Candidate;
			++Entries;
		}
	}
	if (Entries != 1 || EventCopy == nullptr)
	{
		OutError = ConversionFailed;
		return false;
	}
	const UClass* Generated = FunctionBlueprint->GeneratedClass;
	// Parameters are looked up in the class as last compiled; when the function is not found
	// there, only execution links move.
	const UFunction* Function = Generated != nullptr ? Generated->FindFunctionByName(FunctionName) : nullptr;
	for (UEdGraphPin* Pin : TArray<UEdGraphPin*>(EventCopy->Pins))
	{
		if (Pin == nullptr || Pin->Direction != EGPD_Output)
		{
			continue;
		}
		UEdGraphPin* Target = nullptr;
		if (UEdGraphSchema_K2::IsExecPin(*Pin))
		{
			// With a chosen exec pin the others are left out: for "Pressed", a "Released" output
			// keeps its links only until the event copy is removed.
			if (!ExecPin.IsNone() && Pin->PinName != ExecPin)
			{
				continue;
			}
			Target = Entry->FindPin(UEdGraphSchema_K2::PN_Then, EGPD_Output);
			// An exec output runs one chain: the body takes the place of the new graph's link
			// from its entry straight to its result.
			if (Target != nullptr && Pin->LinkedTo.Num() > 0)
			{
				Target->BreakAllPinLinks();
			}
		}
		else if (Function != nullptr && !Pin->PinName.IsNone() && FindFProperty<FProperty>(Function, Pin->PinName) != nullptr)
		{
			// An entry node's outputs are the function's inputs. An event output that names no
			// property of the function, such as a delegate pin, gets no counterpart and loses its
			// links below.
			Target = Entry->CreateUserDefinedPin(Pin->PinName, Pin->PinType, EGPD_Output);
		}
		if (Target != nullptr)
		{
			MoveLinks(Pin, Target);
		}
	}
	EventCopy->BreakAllNodeLinks();
	Graph->RemoveNode(EventCopy);
	return true;
}
