#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "K2Node.h"
#include "MemberReference.h"
#include "K2Node_Variable.generated.h"

// A node that reads or writes a variable: of self, or of the object on the "self" pin.
UCLASS(Abstract)
class BLUEPRINTGRAPH_API UK2Node_Variable : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FMemberReference VariableReference;

	FName GetVarName() const { return VariableReference.GetMemberName(); }
	// The property on the Blueprint's class (skeleton or generated) or the outside class.
	FProperty* GetPropertyForVariable() const;
	// The variable's type: from the property, else from the Blueprint's declaration.
	bool GetVariablePinType(FEdGraphPinType& OutType) const;
	// The declaration of a local variable in the entry of the node's function graph, or null.
	const FBPVariableDescription* FindLocalVariable() const;
	UEdGraphPin* FindSelfPin() const { return FindPin(FName(TEXT("self"))); }
	// The pin named after the variable.
	UEdGraphPin* GetValuePin() const;

protected:
	void CreateSelfPinIfExternal();
};

UCLASS()
class BLUEPRINTGRAPH_API UK2Node_VariableGet : public UK2Node_Variable
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
	bool IsNodePure() const override { return true; }
};

UCLASS()
class BLUEPRINTGRAPH_API UK2Node_VariableSet : public UK2Node_Variable
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
};
