#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "UObject/Object.h"
#include "EdGraphSchema.generated.h"

class UEdGraph;
class UEdGraphNode;

// What a connection attempt would do. The values are the engine's.
enum ECanCreateConnectionResponse
{
	CONNECT_RESPONSE_MAKE,
	CONNECT_RESPONSE_DISALLOW,
	CONNECT_RESPONSE_BREAK_OTHERS_A,
	CONNECT_RESPONSE_BREAK_OTHERS_B,
	CONNECT_RESPONSE_BREAK_OTHERS_AB,
	CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE,
	CONNECT_RESPONSE_MAKE_WITH_PROMOTION,
	CONNECT_RESPONSE_MAX,
};

struct FPinConnectionResponse
{
	FPinConnectionResponse() = default;
	FPinConnectionResponse(ECanCreateConnectionResponse InResponse, const FString& InMessage) : Message(FText::FromString(InMessage)), Response(InResponse) {}

	FText Message;
	ECanCreateConnectionResponse Response = CONNECT_RESPONSE_DISALLOW;

	bool CanSafeConnect() const { return Response != CONNECT_RESPONSE_DISALLOW; }
	bool IsFatal() const { return Response == CONNECT_RESPONSE_DISALLOW; }
};

// The rules of a kind of graph: which connections and defaults are allowed and how edits are
// made. Graphs name their schema by class; its default object answers.
UCLASS()
class ENGINE_API UEdGraphSchema : public UObject
{
	GENERATED_BODY()

public:
	// Directions must differ and neither pin may be hidden, unconnectable or on the same node.
	virtual const FPinConnectionResponse CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const;
	// Makes the link when CanCreateConnection allows it; true when linked.
	virtual bool TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const;
	virtual void BreakPinLinks(UEdGraphPin& TargetPin, bool bSendsNodeNotification) const;
	virtual void BreakSinglePinLink(UEdGraphPin* SourcePin, UEdGraphPin* TargetPin) const;
	virtual void BreakNodeLinks(UEdGraphNode& TargetNode) const;

	// Default edits; the node hears PinDefaultValueChanged.
	virtual void TrySetDefaultValue(UEdGraphPin& Pin, const FString& NewDefaultValue, bool bMarkAsModified = true) const;
	virtual void TrySetDefaultObject(UEdGraphPin& Pin, UObject* NewDefaultObject, bool bMarkAsModified = true) const;
	virtual void TrySetDefaultText(UEdGraphPin& Pin, const FText& NewDefaultText, bool bMarkAsModified = true) const;
	// True when no default-value editor is shown for the pin.
	virtual bool ShouldHidePinDefaultValue(UEdGraphPin* Pin) const;

	// Removes a node the author deleted; false when it may not be removed.
	virtual bool SafeDeleteNodeFromGraph(UEdGraph* Graph, UEdGraphNode* Node) const;
	virtual void ReconstructNode(UEdGraphNode& TargetNode, bool bIsBatchRequest = false) const;

	// Cached display texts of the schema, dropped when the language changes.
	virtual void ForceVisualizationCacheClear() const {}
};
