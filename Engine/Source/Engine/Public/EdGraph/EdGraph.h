#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphSchema.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"
#include "EdGraph.generated.h"

// A graph: its nodes, the schema class that rules them and graphs nested inside it.
UCLASS()
class ENGINE_API UEdGraph : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TSubclassOf<UEdGraphSchema> Schema;
	UPROPERTY()
	TArray<TObjectPtr<UEdGraphNode>> Nodes;
	UPROPERTY()
	bool bEditable = true;
	UPROPERTY()
	bool bAllowDeletion = true;
	UPROPERTY()
	bool bAllowRenaming = true;
	UPROPERTY()
	TArray<TObjectPtr<UEdGraph>> SubGraphs;
	UPROPERTY()
	FGuid GraphGuid;

	// The schema's default object; null when the graph has none.
	const UEdGraphSchema* GetSchema() const;

	// Adds a node made inside this graph (a node of another graph is a caller error).
	void AddNode(UEdGraphNode* NodeToAdd, bool bUserAction = false, bool bSelectNewNode = true);
	// False when the graph does not hold the node. The node's links are broken first.
	bool RemoveNode(UEdGraphNode* NodeToRemove);

	template <typename T>
	void GetNodesOfClass(TArray<T*>& OutNodes) const
	{
		for (UEdGraphNode* Node : Nodes)
		{
			if (T* Typed = Cast<T>(Node))
			{
				OutNodes.Add(Typed);
			}
		}
	}

	// This graph and every graph nested below it, depth first.
	void GetAllChildrenGraphs(TArray<UEdGraph*>& Graphs) const;

	// A node of class T inside this graph with a new GUID, not yet added: the caller sets it up,
	// then calls AddNode (FGraphNodeCreator does both).
	template <typename T>
	T* CreateIntermediateNode()
	{
		T* Node = NewObject<T>(this, MakeUniqueObjectName(this, T::StaticClass()), RF_Transactional);
		Node->CreateNewGuid();
		return Node;
	}
};

// Makes a node in a graph the way the editor does: create, set up, then Finalize adds it, makes its
// pins and tells it it was placed.
template <typename NodeType>
class FGraphNodeCreator
{
public:
	explicit FGraphNodeCreator(UEdGraph& InGraph) : Graph(InGraph) {}
	~FGraphNodeCreator() { checkf(bFinalized || !Node, TEXT("Internal error: a node was created and never finalized")); }

	NodeType* CreateNode(bool bSelectNewNode = true)
	{
		bSelectNew = bSelectNewNode;
		Node = Graph.CreateIntermediateNode<NodeType>();
		return Node;
	}
	NodeType* CreateUserInvokedNode(bool bSelectNewNode = true)
	{
		bUserInvoked = true;
		return CreateNode(bSelectNewNode);
	}
	void Finalize()
	{
		Graph.AddNode(Node, bUserInvoked, bSelectNew);
		Node->AllocateDefaultPins();
		Node->PostPlacedNewNode();
		bFinalized = true;
	}

private:
	UEdGraph& Graph;
	NodeType* Node = nullptr;
	bool bSelectNew = true;
	bool bUserInvoked = false;
	bool bFinalized = false;
};
