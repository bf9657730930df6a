#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

class UBlueprint;
class UEdGraph;
class UEdGraphNode;
class UK2Node_IfThenElse;
class UK2Node_InputAxisEvent;
class UK2Node_Self;

// A host pawn Blueprint whose event graph has two input axis handlers, MoveForward and MoveRight,
// each running its own branch node; one getter feeds both branches and one node stands alone. Its
// events list the getter as shared.
struct FQuorvelHostEventGraph
{
	// A new Blueprint in the package; an earlier object of that name moves aside.
	explicit FQuorvelHostEventGraph(const TCHAR* PackageName);

	static UBlueprint* MakeBlueprint(const TCHAR* PackageName);
	template <typename T>
	static T* Add(UEdGraph* Graph);

	// The event record of one handler, as the snapshot publishes it.
	FQuorvelEventInfo Event(const UEdGraphNode* Entry, bool bOverridable) const;
	// MoveForward open, MoveRight closed.
	TArray<FQuorvelEventInfo> Events() const;

	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = nullptr;
	UK2Node_InputAxisEvent* Forward = nullptr;
	UK2Node_InputAxisEvent* Right = nullptr;
	UK2Node_IfThenElse* ForwardBranch = nullptr;
	UK2Node_IfThenElse* RightBranch = nullptr;
	UK2Node_Self* Shared = nullptr;
	UK2Node_IfThenElse* Alone = nullptr;
};

#include "EdGraph/EdGraph.h"

template <typename T>
T* FQuorvelHostEventGraph::Add(UEdGraph* InGraph)
{
	FGraphNodeCreator<T> Creator(*InGraph);
	T* Node = Creator.CreateNode();
	Creator.Finalize();
	return Node;
}
