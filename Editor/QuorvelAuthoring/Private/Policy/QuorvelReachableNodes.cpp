/*
 * Collects the nodes that execution can reach from a start node, together with the nodes that feed
 * them data. The first walk follows exec outputs forward; the second goes backwards through the
 * other input pins, seeded with everything in the set. Event entry nodes end both walks, but the
 * start node is added without that test.
 */
#include "Policy/QuorvelReachableNodes.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"

namespace
{
	void PushLinked(const UEdGraphPin& Pin, TArray<UEdGraphNode*>& Stack)
	{
		for (const UEdGraphPin* Linked : Pin.LinkedTo)
		{
			if (Linked != nullptr)
			{
				Stack.Add(Linked->GetOwningNodeUnchecked());
			}
		}
	}

	bool IsExecOutput(const UEdGraphPin* Pin)
	{
		return Pin != nullptr && Pin->Direction == EGPD_Output && UEdGraphSchema_K2::IsExecPin(*Pin);
	}
}

// ExecPin limits only Start's own outputs; None follows them all. A null Start still leaves a null
// entry in the set.
void QuorvelCompiler::CollectReachableNodes(UEdGraphNode* Start, FName ExecPin, TSet<UEdGraphNode*>& OutNodes)
{
	OutNodes.Add(Start);
	if (Start == nullptr)
	{
		return;
	}
	TArray<UEdGraphNode*> Stack;
	for (const UEdGraphPin* Pin : Start->Pins)
	{
		if (IsExecOutput(Pin) && (ExecPin.IsNone() || Pin->PinName == ExecPin))
		{
			PushLinked(*Pin, Stack);
		}
	}
	while (!Stack.IsEmpty())
	{
		UEdGraphNode* Node = Stack.Pop();
		// The Contains test also ends exec loops.
		if (Node == nullptr || OutNodes.Contains(Node) || QuorvelAssetPolicy::IsEventEntryNode(Node))
		{
			continue;
		}
		OutNodes.Add(Node);
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (IsExecOutput(Pin))
			{
				PushLinked(*Pin, Stack);
			}
		}
	}
	for (UEdGraphNode* Node : OutNodes)
	{
		Stack.Add(Node);
	}
	while (!Stack.IsEmpty())
	{
		UEdGraphNode* Node = Stack.Pop();
		if (Node == nullptr)
		{
			continue;
		}
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin == nullptr || Pin->Direction != EGPD_Input || UEdGraphSchema_K2::IsExecPin(*Pin))
			{
				continue;
			}
			for (const UEdGraphPin* Linked : Pin->LinkedTo)
			{
				UEdGraphNode* Feeder = Linked != nullptr ? Linked->GetOwningNodeUnchecked() : nullptr;
				if (Feeder != nullptr && !OutNodes.Contains(Feeder) && !QuorvelAssetPolicy::IsEventEntryNode(Feeder))
				{
					OutNodes.Add(Feeder);
					Stack.Add(Feeder);
				}
			}
		}
	}
}
