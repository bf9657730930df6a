/*
 * Keeps a graph's nodes and child graphs and hands out its schema's default object. Modify comes
 * before each change to the node list, and a node must have the graph as its outer to be added.
 */
#include "EdGraph/EdGraph.h"

#include "EdGraph/EdGraphSchema.h"

const UEdGraphSchema* UEdGraph::GetSchema() const
{
	return Schema ? Schema->GetDefaultObject<UEdGraphSchema>() : nullptr;
}

void UEdGraph::AddNode(UEdGraphNode* NodeToAdd, bool bUserAction, bool bSelectNewNode)
{
	(void)bUserAction;
	(void)bSelectNewNode;
	checkf(NodeToAdd && NodeToAdd->GetOuter() == this, TEXT("UEdGraph::AddNode may only be called with a node made inside the graph"));
	if (Nodes.Contains(NodeToAdd))
	{
		return;
	}
	Modify();
	Nodes.Add(NodeToAdd);
}

bool UEdGraph::RemoveNode(UEdGraphNode* NodeToRemove)
{
	if (!NodeToRemove || !Nodes.Contains(NodeToRemove))
	{
		return false;
	}
	Modify();
	NodeToRemove->Modify();
	NodeToRemove->BreakAllNodeLinks();
	Nodes.Remove(NodeToRemove);
	return true;
}

void UEdGraph::GetAllChildrenGraphs(TArray<UEdGraph*>& Graphs) const
{
	// Depth first: each child graph comes before its own children.
	for (UEdGraph* SubGraph : SubGraphs)
	{
		if (SubGraph)
		{
			Graphs.Add(SubGraph);
			SubGraph->GetAllChildrenGraphs(Graphs);
		}
	}
}
