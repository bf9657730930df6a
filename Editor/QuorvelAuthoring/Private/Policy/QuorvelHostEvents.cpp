/*
 * Turns a Blueprint's event graphs into comparable records and checks a Blueprint against records
 * published earlier. CaptureHostEvents indexes each graph page and writes one record per entry
 * point, then makes a second pass for nodes that several events reach, since that needs the
 * records of the whole page. Parameters and input handlers are read from the generated class and
 * so reflect the last compile, while the rest comes from the graph nodes. ValidateHostEvents
 * repeats the capture on the present Blueprint and compares by event id, so a change to how
 * records are built also changes which published records still match.
 */
#include "Policy/QuorvelHostEvents.h"

#include "Policy/QuorvelReachableNodes.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "K2Node_Event.h"
#include "Policy/QuorvelBlueprintSignatures.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	// The entry points of one node: an event node gives a single unnamed one, an input node one
	// per exec output pin. A key node with the pins Pressed and Released therefore yields two
	// events that share a GUID and differ only in the pin part of their ids.
	TArray<FName> ExecEntries(const UEdGraphNode* Node)
	{
		TArray<FName> Entries;
		if (Node->IsA<UK2Node_Event>())
		{
			Entries.Add(NAME_None);
			return Entries;
		}
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin != nullptr && Pin->Direction == EGPD_Output && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec)
			{
				Entries.Add(Pin->PinName);
			}
		}
		return Entries;
	}

	// Text of the function's parameters for the event signature. It is empty when there is no
	// generated class, no function name or no such function, and the signature then rests on the
	// entry node alone.
	FString FunctionParameters(const UBlueprint* Blueprint, FName FunctionName)
	{
		FString Text;
		const UClass* Class = Blueprint->GeneratedClass.Get();
		const UFunction* Function = (Class != nullptr && !FunctionName.IsNone()) ? Class->FindFunctionByName(FunctionName) : nullptr;
		if (Function == nullptr)
		{
			return Text;
		}
		for (TFieldIterator<FProperty> It(Function); It; ++It)
		{
			const FProperty* Property = *It;
			// A function's fields also include its local variables; only parameters, the return
			// value among them, belong to the signature.
			if (Property->HasAnyPropertyFlags(CPF_Parm))
			{
				// The mask drops flags that do not define the call, so they cannot change the
				// signature. A plain by-value int32 named Count keeps only the parm flag, 0x80,
				// and adds "|Count:int32:128".
				Text += FString::Printf(TEXT("|%s:%s:%llu"), *Property->GetName(), *Property->GetCPPType(),
					static_cast<unsigned long long>(uint64(Property->PropertyFlags) & EventParameterFlagMask));
			}
		}
		return Text;
	}

	const FQuorvelEventRule* FindEventRule(const FQuorvelAssetRule& Rule, const FString& EventId)
	{
		for (const FQuorvelEventRule& EventRule : Rule.Events)
		{
			if (EventRule.EventId.Equals(EventId, ESearchCase::IgnoreCase))
			{
				return &EventRule;
			}
		}
		return nullptr;
	}

	UEdGraphNode* FindNodeByGuid(const UEdGraph* Graph, const FGuid& Guid)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node != nullptr && Node->NodeGuid == Guid)
			{
				return Node;
			}
		}
		return nullptr;
	}

	// A graph's node list indexed once for all the events of one capture, so that signing each
	// event's part of the graph costs what the part holds, not what the graph holds.
	class FGraphNodeIndex
	{
	public:
		// Holds raw node pointers, so an index is good only while the graph's node list stays as
		// it was; CaptureHostEvents builds its indexes anew on each call.
		explicit FGraphNodeIndex(const UEdGraph* Graph)
		{
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				if (Node != nullptr)
				{
					Members.Add(Node);
					// The first node of a GUID, as a walk of the list finds it.
					if (!ByGuid.Contains(Node->NodeGuid))
					{
						ByGuid.Add(Node->NodeGuid, Node);
					}
				}
			}
		}

		UEdGraphNode* Find(const FGuid& Guid) const
		{
			UEdGraphNode* const* Found = ByGuid.Find(Guid);
			return Found ? *Found : nullptr;
		}

		// EventGraphSignature(Graph, &Nodes) without a walk of the whole graph.
		FString Signature(const UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes) const
		{
			// Nodes outside this graph are left out of the member list, but the full set is still
			// handed on: with five nodes of which one lies elsewhere, InGraph holds four and Nodes
			// five.
			TArray<UEdGraphNode*> InGraph;
			InGraph.Reserve(Nodes.Num());
			for (UEdGraphNode* Node : Nodes)
			{
				if (Members.Contains(Node))
				{
					InGraph.Add(Node);
				}
			}
			return QuorvelAssetPolicy::EventGraphSignatureOfMembers(Graph, InGraph, &Nodes);
		}

	private:
		TSet<UEdGraphNode*> Members;
		TMap<FGuid, UEdGraphNode*> ByGuid;
	};

	// The nodes of the graph that more than one of its events reach, each with its own baseline.
	void AddSharedNodes(UEdGraph* Graph, const FGraphNodeIndex& Index, TArray<FQuorvelEventInfo>& Events)
	{
		const FString GraphName = Graph->GetName();
		TMap<UEdGraphNode*, int32> Counts;
		for (const FQuorvelEventInfo& Event : Events)
		{
			if (!Event.GraphName.Equals(GraphName, ESearchCase::IgnoreCase))
			{
				continue;
			}
			UEdGraphNode* Entry = Index.Find(Event.NodeGuid);
			if (Entry == nullptr)
			{
				continue;
			}
			// A fresh set per event, so one event raises a node's count by at most one however
			// many paths lead to it.
			TSet<UEdGraphNode*> Reached;
			QuorvelCompiler::CollectReachableNodes(Entry, Event.ExecPin, Reached);
			for (UEdGraphNode* Node : Reached)
			{
				// Event and input nodes are entries in their own right, and one input node can
				// start several events, so they are not counted as shared.
				if (!IsHostEventNode(Node))
				{
					++Counts.FindOrAdd(Node);
				}
			}
		}
		TArray<FQuorvelEventNodeBaseline> Shared;
		for (const TPair<UEdGraphNode*, int32>& Count : Counts)
		{
			// If one event reaches X and Y and another reaches only Y, the counts are X 1 and Y 2,
			// and only Y gets a baseline, signed as a set of one node.
			if (Count.Value > 1)
			{
				TSet<UEdGraphNode*> Alone;
				Alone.Add(Count.Key);
				FQuorvelEventNodeBaseline Baseline;
				Baseline.NodeGuid = Count.Key->NodeGuid;
				Baseline.Baseline = Index.Signature(Graph, Alone);
				Shared.Add(MoveTemp(Baseline));
			}
		}
		for (FQuorvelEventInfo& Event : Events)
		{
			if (Event.GraphName.Equals(GraphName, ESearchCase::IgnoreCase))
			{
				// Each event of the graph receives the whole list, including events that reach
				// none of these nodes.
				Event.SharedNodes.Append(Shared);
			}
		}
	}
}

bool QuorvelAssetPolicy::IsHostEventNode(const UEdGraphNode* Node)
{
	return Node != nullptr && (Node->IsA<UK2Node_Event>() || Node->IsA<UK2Node_InputKey>() || Node->IsA<UK2Node_InputAction>());
}

// The graph name and node title are not part of the id, so retitling a node keeps its identity,
// while renaming or moving the Blueprint changes the ids of all its events.
FString QuorvelAssetPolicy::HostEventId(const UBlueprint* Blueprint, const UEdGraphNode* Node, FName ExecPin)
{
	return Blueprint->GetPathName() + TEXT("::") + Node->NodeGuid.ToString(EGuidFormats::Digits).ToLower() + TEXT("::") + ExecPin.ToString();
}

void QuorvelAssetPolicy::CaptureHostEvents(UBlueprint* Blueprint, const FQuorvelAssetRule& Rule, TArray<FQuorvelEventInfo>& OutEvents)
{
	if (Blueprint == nullptr)
	{
		return;
	}
	TArray<TPair<UEdGraph*, FGraphNodeIndex>> Indexes;
	for (UEdGraph* Graph : Blueprint->UbergraphPages)
	{
		if (Graph == nullptr)
		{
			continue;
		}
		// The reference points into the array, which may move its elements when it grows. It is
		// used only within this pass of the loop, before the next Emplace_GetRef.
		const FGraphNodeIndex& Index = Indexes.Emplace_GetRef(Graph, FGraphNodeIndex(Graph)).Value;
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			// IsHostEventNode is false for null, so it must come first to guard the calls after
			// it. Ghost events are the disabled placeholders the editor puts into new Blueprints
			// and do not count as declared events.
			if (!IsHostEventNode(Node) || (Node->IsA<UK2Node_Event>() && Node->IsAutomaticallyPlacedGhostNode()))
			{
				continue;
			}
			const bool bInputNode = !Node->IsA<UK2Node_Event>();
			for (const FName ExecPin : ExecEntries(Node))
			{
				FQuorvelEventInfo Event;
				Event.EventId = HostEventId(Blueprint, Node, ExecPin);
				Event.NodeGuid = Node->NodeGuid;
				Event.GraphName = Graph->GetName();
				Event.DisplayName = Node->GetNodeTitle(ENodeTitleType::ListView).ToString();
				if (bInputNode)
				{
					// The events of one input node share its title, so the pin name tells them
					// apart.
					Event.DisplayName += TEXT(" \u00B7 ") + ExecPin.ToString();
				}
				Event.FunctionName = ResolveEventFunctionName(Blueprint, Node, ExecPin);
				Event.ExecPin = ExecPin;
				Event.EntrySignature = NodeSignature(Node, ExecPin);
				// EntrySignature covers the node itself; the parameters are added so that a
				// changed function declaration shows up even if the node looks the same.
				Event.Signature = Event.EntrySignature + FunctionParameters(Blueprint, Event.FunctionName);
				TSet<UEdGraphNode*> Reached;
				QuorvelCompiler::CollectReachableNodes(Node, ExecPin, Reached);
				Event.Baseline = Index.Signature(Graph, Reached);
				const FQuorvelEventRule* EventRule = FindEventRule(Rule, Event.EventId);
				// An event rule can only narrow the asset rule. With a public, editable asset and
				// an event rule that is public but disallows overriding, the event is public and
				// not overridable; with no event rule it is both, provided its function was
				// resolved.
				Event.bPublic = Rule.bPublic && (EventRule == nullptr || EventRule->bPublic);
				Event.bOverridable = Event.bPublic && Rule.bEditable && (EventRule == nullptr || EventRule->bAllowOverride) && !Event.FunctionName.IsNone();
				OutEvents.Add(MoveTemp(Event));
			}
		}
	}
	// Runs after the loop above because a node counts as shared only once all events of its page
	// are known.
	for (const TPair<UEdGraph*, FGraphNodeIndex>& Page : Indexes)
	{
		AddSharedNodes(Page.Key, Page.Value, OutEvents);
	}
}

FName QuorvelAssetPolicy::ResolveEventFunctionName(const UBlueprint* Blueprint, const UEdGraphNode* Node, FName ExecPin)
{
	if (const UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
	{
		// The custom name, else the event's member name; an input axis event names its own
		// handler, which is what the compiled Blueprint runs for it.
		return Event->GetFunctionName();
	}
	const UBlueprintGeneratedClass* Class = Blueprint ? Cast<UBlueprintGeneratedClass>(Blueprint->GeneratedClass.Get()) : nullptr;
	if (Class == nullptr || Node == nullptr)
	{
		return NAME_None;
	}
	// Any pin not named Released is looked up as a press.
	const EInputEvent Wanted = ExecPin == FName(TEXT("Released")) ? IE_Released : IE_Pressed;
	// Handlers are matched by the node's input settings, not by the node itself. AddUnique lets
	// repeated bindings to one function count once, while two different functions leave the match
	// ambiguous and give None, which also keeps the event from being overridable.
	TArray<FName> Candidates;
	const UK2Node_InputKey* KeyNode = Cast<UK2Node_InputKey>(Node);
	const UK2Node_InputAction* ActionNode = Cast<UK2Node_InputAction>(Node);
	for (const UDynamicBlueprintBinding* Binding : Class->DynamicBindingObjects)
	{
		if (const UInputKeyDelegateBinding* Keys = Cast<UInputKeyDelegateBinding>(Binding); Keys && KeyNode)
		{
			for (const FBlueprintInputKeyDelegateBinding& Key : Keys->InputKeyDelegateBindings)
			{
				const FInputChord& Chord = Key.InputChord;
				// Key and all four modifiers must agree, so a binding for Ctrl+S does not match a
				// node set to plain S.
				if (Key.InputKeyEvent == Wanted && Chord.Key.GetFName() == KeyNode->InputKey.GetFName() && Chord.bShift == KeyNode->bShift
					&& Chord.bCtrl == KeyNode->bControl && Chord.bAlt == KeyNode->bAlt && Chord.bCmd == KeyNode->bCommand)
				{
					Candidates.AddUnique(Key.FunctionNameToBind);
				}
			}
		}
		else if (const UInputActionDelegateBinding* Actions = Cast<UInputActionDelegateBinding>(Binding); Actions && ActionNode)
		{
			for (const FBlueprintInputActionDelegateBinding& Action : Actions->InputActionDelegateBindings)
			{
				if (Action.InputKeyEvent == Wanted && Action.InputActionName == ActionNode->InputActionName)
				{
					Candidates.AddUnique(Action.FunctionNameToBind);
				}
			}
		}
	}
	return Candidates.Num() == 1 ? Candidates[0] : NAME_None;
}

bool QuorvelAssetPolicy::ValidateHostEvents(UBlueprint* Blueprint, const FQuorvelAssetInfo& Policy, FString& Error)
{
	TArray<FQuorvelEventInfo> Current;
	// A default rule is enough here: the rule affects only bPublic and bOverridable, and the
	// checks below read those from the published record, not from the current one.
	CaptureHostEvents(Blueprint, FQuorvelAssetRule(), Current);
	for (const FQuorvelEventInfo& Published : Policy.Events)
	{
		const UEdGraph* Graph = nullptr;
		for (const UEdGraph* Page : Blueprint->UbergraphPages)
		{
			if (Page != nullptr && Page->GetName().Equals(Published.GraphName, ESearchCase::IgnoreCase))
			{
				Graph = Page;
			}
		}
		// Checked even for events whose body is open, because an edit to a shared node would also
		// change the other events that reach it.
		for (const FQuorvelEventNodeBaseline& Shared : Published.SharedNodes)
		{
			UEdGraphNode* Node = Graph ? FindNodeByGuid(Graph, Shared.NodeGuid) : nullptr;
			TSet<UEdGraphNode*> Alone;
			Alone.Add(Node);
			// A missing page or node ends in this error too. The null test comes first, so no
			// signature is asked for without a graph.
			if (Node == nullptr || !EventGraphSignature(Graph, &Alone).Equals(Shared.Baseline, ESearchCase::IgnoreCase))
			{
				Error = SharedEventNodeReadOnly + Published.EventId + TEXT(" :: ") + Shared.NodeGuid.ToString();
				return false;
			}
		}
		const FQuorvelEventInfo* Now = Current.FindByPredicate([&](const FQuorvelEventInfo& Event) { return Event.EventId.Equals(Published.EventId, ESearchCase::IgnoreCase); });
		// The body may differ only if both the asset and the event were published as open; one
		// false flag among the four brings the baseline comparison back.
		const bool bBodyOpen = Policy.bPublic && Policy.bEditable && Published.bPublic && Published.bOverridable;
		// A deleted event, or one whose id changed, has no current match and is reported as
		// modified.
		if (Now == nullptr || !Now->Signature.Equals(Published.Signature, ESearchCase::IgnoreCase) || Now->FunctionName != Published.FunctionName
			|| (!bBodyOpen && !Now->Baseline.Equals(Published.Baseline, ESearchCase::IgnoreCase)))
		{
			Error = ProtectedEventModified + Policy.ObjectPath + TEXT(" :: ") + Published.DisplayName + TEXT(" [") + Published.EventId + TEXT("]");
			return false;
		}
	}
	// The loop above walks only published events, so new ones need this pass in the other
	// direction.
	for (const FQuorvelEventInfo& Event : Current)
	{
		if (!Policy.Events.ContainsByPredicate([&](const FQuorvelEventInfo& Published) { return Published.EventId.Equals(Event.EventId, ESearchCase::IgnoreCase); }))
		{
			Error = EventDeclarationAdded + Event.EventId;
			return false;
		}
	}
	return true;
}
