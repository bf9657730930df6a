#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "Templates/Function.h"

// Adds a node of class T to the graph as the editor does: Setup fills in what the node is (its
// member reference, its name, ...) before the node places itself and makes its pins.
template <typename T>
T* AddGraphNode(UEdGraph* Graph, TFunctionRef<void(T&)> Setup)
{
	FGraphNodeCreator<T> Creator(*Graph);
	T* Node = Creator.CreateNode();
	Setup(*Node);
	Creator.Finalize();
	return Node;
}

template <typename T>
T* AddGraphNode(UEdGraph* Graph)
{
	return AddGraphNode<T>(Graph, [](T&) {});
}
