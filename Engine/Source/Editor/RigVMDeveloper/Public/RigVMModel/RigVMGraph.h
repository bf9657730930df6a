/*
 * Stores a graph and creates its nodes and links as its own subobjects; asking permission,
 * checking duplicates and calling Modify are left to the caller, as URigVMController does.
 */
#pragma once

#include "CoreMinimal.h"
#include "RigVMModel/RigVMNode.h"
#include "RigVMModel/RigVMPin.h"
#include "UObject/UObjectGlobals.h"
#include "RigVMGraph.generated.h"

// A RigVM graph: its nodes, its links and the editor's node selection.
UCLASS()
class RIGVMDEVELOPER_API URigVMGraph : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<TObjectPtr<URigVMNode>> Nodes;

	UPROPERTY()
	TArray<TObjectPtr<URigVMLink>> Links;

	// Names, not pointers: removing a node must remove its name here too.
	UPROPERTY()
	TArray<FName> SelectedNodes;

	template <typename NodeType>
	NodeType* AddNode(FName Name)
	{
		NodeType* Node = NewObject<NodeType>(this, Name);
		Nodes.Add(Node);
		return Node;
	}

	URigVMLink* AddLink(const FString& SourcePinPath, const FString& TargetPinPath);
};
