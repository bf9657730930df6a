#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraphSchema_K2.generated.h"

class UBlueprint;
class UK2Node;

// The schema of Blueprint graphs. Every edit the author makes goes through it: connections,
// default values and node removals ask the editor's hook slots first (a refusal changes nothing)
// and are recorded as transactions.
UCLASS()
class BLUEPRINTGRAPH_API UEdGraphSchema_K2 : public UEdGraphSchema
{
	GENERATED_BODY()

public:
	// Pin categories, as the engine spells them.
	static const FName PC_Exec;
	static const FName PC_Boolean;
	static const FName PC_Byte;
	static const FName PC_Int;
	static const FName PC_Int64;
	static const FName PC_Real;
	static const FName PC_Float;
	static const FName PC_Double;
	static const FName PC_Name;
	static const FName PC_String;
	static const FName PC_Text;
	static const FName PC_Struct;
	static const FName PC_Object;
	static const FName PC_Class;
	static const FName PC_SoftObject;
	static const FName PC_SoftClass;
	static const FName PC_Interface;
	static const FName PC_Enum;
	static const FName PC_Delegate;
	static const FName PC_MCDelegate;
	static const FName PC_Wildcard;
	static const FName PSC_Self;

	// Pin names.
	static const FName PN_Execute;
	static const FName PN_Then;
	static const FName PN_Else;
	static const FName PN_Condition;
	static const FName PN_ReturnValue;
	static const FName PN_Self;
	static const FName PN_ObjectToCast;
	static const FName PN_CastSucceeded;
	static const FName PN_CastFailed;

	// Function metadata the nodes and the compiler read.
	static const FName FN_ExecuteUbergraphBase;
	static const FName MD_WildcardParameter;
	static const FName MD_Latent;
	static const FName MD_LatentInfo;

	// The pin type of a reflected property; false for a kind Blueprints cannot hold.
	bool ConvertPropertyToPinType(const FProperty* Property, FEdGraphPinType& TypeOut) const;
	// Output pin types must be assignable to the input pin's type.
	bool ArePinTypesCompatible(const FEdGraphPinType& Output, const FEdGraphPinType& Input) const;
	// An exec pin, or a pin whose category is wildcard.
	static bool IsExecPin(const UEdGraphPin& Pin) { return Pin.PinType.PinCategory == PC_Exec; }
	static bool IsWildcard(const FEdGraphPinType& Type) { return Type.PinCategory == PC_Wildcard; }

	const FPinConnectionResponse CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const override;
	bool TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const override;
	void BreakPinLinks(UEdGraphPin& TargetPin, bool bSendsNodeNotification) const override;
	void BreakSinglePinLink(UEdGraphPin* SourcePin, UEdGraphPin* TargetPin) const override;
	void TrySetDefaultValue(UEdGraphPin& Pin, const FString& NewDefaultValue, bool bMarkAsModified = true) const override;
	void TrySetDefaultObject(UEdGraphPin& Pin, UObject* NewDefaultObject, bool bMarkAsModified = true) const override;
	void TrySetDefaultText(UEdGraphPin& Pin, const FText& NewDefaultText, bool bMarkAsModified = true) const override;
	bool ShouldHidePinDefaultValue(UEdGraphPin* Pin) const override;
	bool SafeDeleteNodeFromGraph(UEdGraph* Graph, UEdGraphNode* Node) const override;

	// Adds a node the author placed; the node-edit slot is asked first (not a declaration change).
	// Null when refused: the graph is unchanged.
	UEdGraphNode* AddNodeToGraph(UEdGraph* Graph, UEdGraphNode* NewNode, int32 PosX, int32 PosY) const;

	// The slot answers as the schema uses them: an unbound slot allows.
	static bool CanEditPin(const UEdGraphPin* Pin);
	static bool CanEditNode(const UEdGraphNode* Node, bool bDeclarationChange);
	static bool CanEditGraph(const UEdGraph* Graph);
};
