// Graph, node and pin decisions: a graph follows its field record; in a host event graph whose
// record lists events, a node belongs to the events whose execution reaches it.
#include "Policy/QuorvelAssetPolicy.h"

#include "Adapters/QuorvelGraphSource.h"
#include "Policy/QuorvelReachableNodes.h"
#include "QuorvelContract.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "Kismet2/BlueprintEditorUtils.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	// Covers event entries and both ends of a function; `CanEditNode` and `CanEditEventNode`
	// refuse a `Declaration` edit on these, whatever the flags say.
	bool IsDeclarationNode(const UEdGraphNode* Node)
	{
		return IsEventEntryNode(Node) || Cast<UK2Node_FunctionEntry>(Node) != nullptr || Cast<UK2Node_FunctionResult>(Node) != nullptr;
	}

	bool IsEventGraph(const UBlueprint* Blueprint, const UEdGraph* Graph)
	{
		// True also proves both pointers non-null, which `CanEditGraph` and `CanEditNode` rely on
		// when they dereference the Blueprint afterwards.
		return Blueprint != nullptr && Graph != nullptr && Blueprint->UbergraphPages.Contains(Graph);
	}

	bool IsBlueprintEvent(const FQuorvelEventInfo& Event, const FString& EventPrefix)
	{
		return Event.EventId.StartsWith(EventPrefix, ESearchCase::IgnoreCase);
	}

	FString EventPrefixOf(const UBlueprint& Blueprint)
	{
		// The "::" ends the Blueprint's path, so the prefix "/Game/A.A::" does not take in an
		// event "/Game/A.AB::Start".
		return Blueprint.GetPathName() + TEXT("::");
	}

	bool IsOpenEvent(const FQuorvelEventInfo& Event)
	{
		return Event.bPublic && Event.bOverridable;
	}

	bool IsDataOutput(const UEdGraphPin& Pin)
	{
		return Pin.Direction == EGPD_Output && !UEdGraphSchema_K2::IsExecPin(Pin);
	}

	// The change preamble of a graph object: gate, read-only dependency, presence, preview.
	bool PassesPreamble(const UQuorvelContract& Contract, const UObject* Object)
	{
		// The null test has to stay ahead of `SourcePackageName`; because of it a null object is
		// refused, and callers may pass one.
		return IsDependencyPolicyAvailable() && Object != nullptr && !IsReadOnlyDependencyPackage(Contract, SourcePackageName(Object))
			&& !IsOrphanPreview(Object);
	}

	UEdGraphNode* FindNodeByGuid(const UEdGraph& Graph, const FGuid& Guid)
	{
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			// `Nodes` can hold null entries, so each is tested before its guid is read.
			if (Node != nullptr && Node->NodeGuid == Guid)
			{
				return Node;
			}
		}
		return nullptr;
	}
}

bool QuorvelAssetPolicy::IsEventEntryNode(const UEdGraphNode* Node)
{
	// `Cast` accepts subclasses, so custom events pass as `UK2Node_Event`; the input nodes do not
	// derive from it and need their own tests.
	return Cast<UK2Node_Event>(Node) != nullptr || Cast<UK2Node_InputAction>(Node) != nullptr || Cast<UK2Node_InputKey>(Node) != nullptr;
}

bool QuorvelAssetPolicy::CanEditGraph(const UQuorvelContract& Contract, const UEdGraph* Graph)
{
	if (!PassesPreamble(Contract, Graph))
	{
		return false;
	}
	if (const UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForGraph(Graph))
	{
		const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Blueprint);
		// An asset without a record is unrestricted.
		if (Record == nullptr)
		{
			return true;
		}
		const FString Domain = QuorvelAssetAdapters::GraphDomain(Blueprint, Graph);
		// The domain can only refuse here; an editable or empty domain still leaves the decision
		// to the event or field rules below.
		if (!Domain.IsEmpty() && !CanEditDomain(Contract, Blueprint, Domain))
		{
			return false;
		}
		// Once the record lists events, they replace the graph's field record. One open event of
		// this Blueprint in this graph is enough, and a graph that none of them names is refused.
		if (IsEventGraph(Blueprint, Graph) && !Record->Events.IsEmpty())
		{
			const FString EventPrefix = EventPrefixOf(*Blueprint);
			const FString GraphName = Graph->GetName();
			return Record->bPublic && Record->bEditable && Record->Events.ContainsByPredicate([&EventPrefix, &GraphName](const FQuorvelEventInfo& Event) {
				return IsBlueprintEvent(Event, EventPrefix) && Event.GraphName.Equals(GraphName, ESearchCase::IgnoreCase) && IsOpenEvent(Event);
			});
		}
		// A level's script Blueprint has the level as its outer, and its graphs are recorded under
		// its name: "EventGraph" of "Arena" is looked up as
		// "$LevelScript.Arena.$Graph.EventGraph", in any other Blueprint as "$Graph.EventGraph".
		const FString Prefix = Cast<ULevel>(Blueprint->GetOuter()) != nullptr ? TEXT("$LevelScript.") + Blueprint->GetName() + TEXT(".") : FString();
		return IsFieldEditable(Record, Prefix + TEXT("$Graph.") + Graph->GetName());
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Graph);
	if (Record == nullptr)
	{
		return true;
	}
	const FQuorvelAssetFieldInfo* Graphs = Record->Fields.FindByPredicate(
		[](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(TEXT("$Semantic.Graphs"), ESearchCase::IgnoreCase); });
	// A missing "$Semantic.Graphs" record refuses nothing; one that is present must be both public
	// and editable before the graph's own record is asked.
	if (Graphs != nullptr && !(Graphs->bPublic && Graphs->bEditable))
	{
		return false;
	}
	const UObject* Asset = FindLoadedAsset(*Record);
	// The path relative to the asset tells nested graphs of the same name apart, as in "Main.Sub";
	// the bare name serves when the asset is not loaded or does not contain the graph.
	const FString Name = Asset != nullptr && Graph->IsIn(Asset) ? Graph->GetPathName(Asset) : Graph->GetName();
	return IsFieldEditable(Record, TEXT("$Graph.") + Name);
}

bool QuorvelAssetPolicy::CanEditNode(const UQuorvelContract& Contract, const UEdGraphNode* Node, EQuorvelNodeEdit Edit)
{
	if (!PassesPreamble(Contract, Node))
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Node);
	if (Record == nullptr)
	{
		return true;
	}
	const UEdGraph* Graph = Node->GetGraph();
	const UBlueprint* Blueprint = Graph != nullptr ? FBlueprintEditorUtils::FindBlueprintForGraph(Graph) : nullptr;
	if (IsEventGraph(Blueprint, Graph) && !Record->Events.IsEmpty())
	{
		// The event rule reads only the record's flags and this Blueprint's events.
		FQuorvelAssetInfo Copy;
		// `CanEditEventNode` matches events by graph name alone, and two Blueprints can both have
		// an "EventGraph", so other Blueprints' events are dropped first. If none remain, it
		// refuses the node.
		Copy.bPublic = Record->bPublic;
		Copy.bEditable = Record->bEditable;
		const FString EventPrefix = EventPrefixOf(*Blueprint);
		for (const FQuorvelEventInfo& Event : Record->Events)
		{
			if (IsBlueprintEvent(Event, EventPrefix))
			{
				Copy.Events.Add(Event);
			}
		}
		return CanEditEventNode(Copy, Node, Edit);
	}
	if (Edit == EQuorvelNodeEdit::Declaration && IsDeclarationNode(Node))
	{
		return false;
	}
	// `Graph` may be null here; the preamble in `CanEditGraph` then refuses.
	return CanEditGraph(Contract, Graph);
}

// Decides in order: closed policy, declaration edit, shared node, then the number of events whose
// execution reaches the node. Expects `Policy.Events` to hold only events of the node's Blueprint.
bool QuorvelAssetPolicy::CanEditEventNode(const FQuorvelAssetInfo& Policy, const UEdGraphNode* Node, EQuorvelNodeEdit Edit)
{
	const UEdGraph* Graph = Node != nullptr ? Node->GetGraph() : nullptr;
	if (Graph == nullptr || !Policy.bPublic || !Policy.bEditable)
	{
		return false;
	}
	if (Edit == EQuorvelNodeEdit::Declaration && IsDeclarationNode(Node))
	{
		return false;
	}
	const FString GraphName = Graph->GetName();
	// A node listed as shared by an event of this graph is refused even when that event is open;
	// `CanEditPin` makes the one exception, for data outputs.
	const bool bShared = Policy.Events.ContainsByPredicate([&GraphName, Node](const FQuorvelEventInfo& Event) {
		return Event.GraphName.Equals(GraphName, ESearchCase::IgnoreCase)
			&& Event.SharedNodes.ContainsByPredicate([Node](const FQuorvelEventNodeBaseline& Shared) { return Shared.NodeGuid == Node->NodeGuid; });
	});
	if (bShared)
	{
		return false;
	}
	int32 Count = 0;
	bool bResult = false;
	for (const FQuorvelEventInfo& Event : Policy.Events)
	{
		// Events of other graphs, and those whose entry node is no longer in the graph, do not
		// count.
		UEdGraphNode* Entry = Event.GraphName.Equals(GraphName, ESearchCase::IgnoreCase) ? FindNodeByGuid(*Graph, Event.NodeGuid) : nullptr;
		if (Entry == nullptr)
		{
			continue;
		}
		TSet<UEdGraphNode*> Reached;
		QuorvelCompiler::CollectReachableNodes(Entry, Event.ExecPin, Reached);
		// The set's key type is non-const, hence the cast; the node is only looked up.
		if (Reached.Contains(const_cast<UEdGraphNode*>(Node)))
		{
			++Count;
			// Overwritten by each event that reaches the node, so it has meaning only when `Count`
			// ends at 1.
			bResult = IsOpenEvent(Event);
		}
	}
	if (Count == 1)
	{
		return bResult;
	}
	// A node reached by two events is refused even if both are open, since an edit would change
	// both. An entry that no listed event reaches is refused too.
	if (Count > 1 || IsEventEntryNode(Node))
	{
		return false;
	}
	// What remains is a node that no event reaches, such as one not wired up yet; it belongs to no
	// event, so a single overridable event in the policy admits it.
	return Policy.Events.ContainsByPredicate([](const FQuorvelEventInfo& Event) { return Event.bOverridable; });
}

bool QuorvelAssetPolicy::CanEditPin(const UQuorvelContract& Contract, const UEdGraphPin* Pin)
{
	// The unchecked getter returns null for a pin without a node, where `GetOwningNode` would
	// assert.
	const UEdGraphNode* Node = Pin != nullptr ? Pin->GetOwningNodeUnchecked() : nullptr;
	if (Node == nullptr)
	{
		return false;
	}
	const UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForNode(Node);
	// A compile or load rebuilds the pins of protected graphs; the rebuilt graph is checked again.
	if (Blueprint != nullptr && (Blueprint->bIsRegeneratingOnLoad || Blueprint->bBeingCompiled))
	{
		return true;
	}
	const FString Package = SourcePackageName(Node);
	if (!IsDependencyPolicyAvailable() || IsReadOnlyDependencyPackage(Contract, Package))
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForPackage(Contract, Package);
	if (Record == nullptr)
	{
		return CanEditNode(Contract, Node, EQuorvelNodeEdit::Contents);
	}
	const bool bOpenRecord = Record->bPublic && Record->bEditable;
	// Must come before `CanEditNode`, which refuses shared nodes in an event graph. Reading a
	// shared node's value from an open event links to its data output, and that leaves the node's
	// execution as it is.
	if (bOpenRecord && IsDataOutput(*Pin)
		&& Record->Events.ContainsByPredicate([Node](const FQuorvelEventInfo& Event) {
			   return IsOpenEvent(Event)
				   && Event.SharedNodes.ContainsByPredicate([Node](const FQuorvelEventNodeBaseline& Shared) { return Shared.NodeGuid == Node->NodeGuid; });
		   }))
	{
		return true;
	}
	if (IsEventEntryNode(Node) && !Record->Events.IsEmpty())
	{
		if (!bOpenRecord || Blueprint == nullptr)
		{
			return false;
		}
		const FString EventPrefix = EventPrefixOf(*Blueprint);
		// An event with an `ExecPin` opens just that pin and the data outputs: with "Pressed", an
		// input node's "Released" pin stays closed unless another open event names it. Without an
		// `ExecPin`, every pin of the entry is open.
		return Record->Events.ContainsByPredicate([&EventPrefix, Node, Pin](const FQuorvelEventInfo& Event) {
			return IsBlueprintEvent(Event, EventPrefix) && Event.NodeGuid == Node->NodeGuid && IsOpenEvent(Event)
				&& (Event.ExecPin.IsNone() || Pin->PinName == Event.ExecPin || IsDataOutput(*Pin));
		});
	}
	return CanEditNode(Contract, Node, EQuorvelNodeEdit::Contents);
}
