#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "K2Node_GetArrayItem.generated.h"

// Reads one item of an array: "Array" (first pin, an array of any type), "Dimension" (the index)
// and "Output". Linking the array or the output to a typed pin types both. The compiler expands it
// into the engine's array get function.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_GetArrayItem : public UK2Node
{
	GENERATED_BODY()

public:
	static const FName PN_Array;
	static const FName PN_Dimension;
	static const FName PN_Output;

	void AllocateDefaultPins() override;
	bool IsNodePure() const override { return true; }
	void PinConnectionListChanged(UEdGraphPin* Pin) override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	bool IsExpandedByCompiler() const override { return true; }

	UEdGraphPin* GetTargetArrayPin() const { return Pins.IsEmpty() ? nullptr : Pins[0]; }
	UEdGraphPin* GetIndexPin() const { return FindPin(PN_Dimension, EGPD_Input); }
	UEdGraphPin* GetResultPin() const { return FindPin(PN_Output, EGPD_Output); }
	// Types the array pin as an array of ElementType and the output as ElementType.
	void SetItemType(const FEdGraphPinType& ElementType);
};
