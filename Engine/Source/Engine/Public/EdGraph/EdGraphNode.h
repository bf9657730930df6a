#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "UObject/Object.h"
#include "EdGraphNode.generated.h"

class UEdGraph;
class UEdGraphSchema;

namespace ENodeTitleType
{
	enum Type
	{
		FullTitle,
		MenuTitle,
		EditableTitle,
		ListView,
	};
}

// Optional parts of a new pin.
struct FCreatePinParams
{
	EPinContainerType ContainerType = EPinContainerType::None;
	bool bIsReference = false;
	bool bIsConst = false;
	int32 Index = INDEX_NONE;
};

// A node of a graph: its pins, position and identity.
UCLASS()
class ENGINE_API UEdGraphNode : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<TObjectPtr<UEdGraphPin>> Pins;
	UPROPERTY()
	int32 NodePosX = 0;
	UPROPERTY()
	int32 NodePosY = 0;
	UPROPERTY()
	FString NodeComment;
	UPROPERTY()
	FGuid NodeGuid;
	// Placed by the editor for the author to fill in (a ghost event node).
	UPROPERTY()
	bool bIsAutomaticallyPlacedGhostNode = false;

	// The last compile's finding on this node.
	UPROPERTY(Transient)
	bool bHasCompilerMessage = false;
	UPROPERTY(Transient)
	int32 ErrorType = 0;
	UPROPERTY(Transient)
	FString ErrorMsg;

	// Makes the node's pins.
	virtual void AllocateDefaultPins() {}
	// Makes the pins again and moves links and values from the old pins by name and direction.
	// An old pin that no new pin takes is kept as an orphan while it is linked or holds a value
	// other than its generated default; otherwise it is destroyed.
	virtual void ReconstructNode();
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const;
	virtual void PostPlacedNewNode() {}
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) { (void)Pin; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) { (void)Pin; }
	virtual void NodeConnectionListChanged() {}
	virtual bool CanUserDeleteNode() const { return true; }
	virtual bool IsNodePure() const { return false; }
	// Removes the node from its graph, unlinking every pin.
	virtual void DestroyNode();

	bool IsAutomaticallyPlacedGhostNode() const { return bIsAutomaticallyPlacedGhostNode; }

	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, const FEdGraphPinType& InPinType, FName PinName, int32 Index = INDEX_NONE);
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, FName PinCategory, FName PinName, const FCreatePinParams& Params = FCreatePinParams());
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, FName PinCategory, FName PinSubCategory, FName PinName, const FCreatePinParams& Params = FCreatePinParams());
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, FName PinCategory, UObject* PinSubCategoryObject, FName PinName, const FCreatePinParams& Params = FCreatePinParams());
	// The first pin named PinName (ignoring case), in Direction unless that is EGPD_MAX.
	UEdGraphPin* FindPin(FName PinName, EEdGraphPinDirection Direction = EGPD_MAX) const;
	UEdGraphPin* FindPin(const TCHAR* PinName, EEdGraphPinDirection Direction = EGPD_MAX) const { return FindPin(FName(PinName), Direction); }
	UEdGraphPin* FindPinChecked(FName PinName, EEdGraphPinDirection Direction = EGPD_MAX) const;
	UEdGraphPin* FindPinById(const FGuid& PinId) const;
	// Unlinks and removes the pin; false when the node does not hold it.
	bool RemovePin(UEdGraphPin* Pin);
	void BreakAllNodeLinks();

	UEdGraph* GetGraph() const;
	const UEdGraphSchema* GetSchema() const;
	void CreateNewGuid();
	// "<GUID as 32 hex digits>".
	FString GetNodeGuidString() const { return NodeGuid.ToString(); }
};
