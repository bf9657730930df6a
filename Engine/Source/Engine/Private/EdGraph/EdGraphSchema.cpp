/*
 * Holds the base rules for editing a graph: which pins may be joined, and how links, default
 * values and nodes change. TryCreateConnection first asks CanCreateConnection and then acts on the
 * answer, clearing old links where it demands that. Changes to links, values and nodes are passed
 * on to the pin, node or graph concerned, and the owning node is told after a connection or
 * default value has changed.
 */
#include "EdGraph/EdGraphSchema.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"

const FPinConnectionResponse UEdGraphSchema::CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const
{
	// Null pins are refused here, before the checks below read from them. Two pins that both
	// report no owning node compare equal and are refused too.
	if (!A || !B || A->GetOwningNodeUnchecked() == B->GetOwningNodeUnchecked())
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Both are on the same node"));
	}
	if (A->Direction == B->Direction)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Directions are not compatible"));
	}
	if (A->bNotConnectable || B->bNotConnectable || A->bOrphanedPin || B->bOrphanedPin)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Pin is not connectable"));
	}
	return FPinConnectionResponse(CONNECT_RESPONSE_MAKE, FString());
}

bool UEdGraphSchema::TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const
{
	const FPinConnectionResponse Response = CanCreateConnection(A, B);
	switch (Response.Response)
	{
	case CONNECT_RESPONSE_MAKE:
		break;
	case CONNECT_RESPONSE_BREAK_OTHERS_A:
		// Old links go before the new one is made; in the reverse order the new link would be
		// broken as well.
		A->BreakAllPinLinks(true);
		break;
	case CONNECT_RESPONSE_BREAK_OTHERS_B:
		B->BreakAllPinLinks(true);
		break;
	case CONNECT_RESPONSE_BREAK_OTHERS_AB:
		A->BreakAllPinLinks(true);
		B->BreakAllPinLinks(true);
		break;
	// A disallowed connection, like other responses not listed, leaves both pins as they were.
	default:
		return false;
	}
	A->MakeLinkTo(B);
	// A node the editor placed for the author becomes the author's own once it is connected.
	A->GetOwningNode()->bIsAutomaticallyPlacedGhostNode = false;
	B->GetOwningNode()->bIsAutomaticallyPlacedGhostNode = false;
	A->GetOwningNode()->PinConnectionListChanged(A);
	B->GetOwningNode()->PinConnectionListChanged(B);
	return true;
}

void UEdGraphSchema::BreakPinLinks(UEdGraphPin& TargetPin, bool bSendsNodeNotification) const
{
	TargetPin.BreakAllPinLinks(bSendsNodeNotification);
}

void UEdGraphSchema::BreakSinglePinLink(UEdGraphPin* SourcePin, UEdGraphPin* TargetPin) const
{
	if (SourcePin && TargetPin)
	{
		SourcePin->BreakLinkTo(TargetPin);
	}
}

void UEdGraphSchema::BreakNodeLinks(UEdGraphNode& TargetNode) const
{
	TargetNode.BreakAllNodeLinks();
}

void UEdGraphSchema::TrySetDefaultValue(UEdGraphPin& Pin, const FString& NewDefaultValue, bool bMarkAsModified) const
{
	// Modify has to come before the write, so that undo can record the old value; the node is
	// notified after it, so that it reads the new one.
	Pin.Modify(bMarkAsModified);
	Pin.DefaultValue = NewDefaultValue;
	Pin.GetOwningNode()->PinDefaultValueChanged(&Pin);
}

void UEdGraphSchema::TrySetDefaultObject(UEdGraphPin& Pin, UObject* NewDefaultObject, bool bMarkAsModified) const
{
	Pin.Modify(bMarkAsModified);
	Pin.DefaultObject = NewDefaultObject;
	Pin.GetOwningNode()->PinDefaultValueChanged(&Pin);
}

void UEdGraphSchema::TrySetDefaultText(UEdGraphPin& Pin, const FText& NewDefaultText, bool bMarkAsModified) const
{
	Pin.Modify(bMarkAsModified);
	Pin.DefaultTextValue = NewDefaultText;
	Pin.GetOwningNode()->PinDefaultValueChanged(&Pin);
}

bool UEdGraphSchema::ShouldHidePinDefaultValue(UEdGraphPin* Pin) const
{
	// The default is hidden where it has no effect: on an output, on a pin that ignores it, or
	// where a link supplies the value.
	return !Pin || Pin->bDefaultValueIsIgnored || Pin->Direction == EGPD_Output || !Pin->LinkedTo.IsEmpty();
}

bool UEdGraphSchema::SafeDeleteNodeFromGraph(UEdGraph* Graph, UEdGraphNode* Node) const
{
	// Both the node and the graph must permit deletion. RemoveNode can still return false, when
	// the node is not in this graph.
	if (!Graph || !Node || !Node->CanUserDeleteNode() || !Graph->bAllowDeletion)
	{
		return false;
	}
	return Graph->RemoveNode(Node);
}

void UEdGraphSchema::ReconstructNode(UEdGraphNode& TargetNode, bool bIsBatchRequest) const
{
	(void)bIsBatchRequest;
	TargetNode.ReconstructNode();
}
