#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "MemberReference.h"
#include "K2Node_CallFunction.generated.h"

// A call: "execute" and "then" unless the function is pure, "self" unless it is static, one pin per
// parameter and "ReturnValue".
//
// Parameters the function's metadata names as containers of any type are wildcard pins: arrays
// "ArrayParm" with their elements "ArrayTypeDependentParams", sets "SetParam", maps "MapParam"
// with their keys "MapKeyParam" and values "MapValueParam" (each a comma-separated list). Linking
// one pin of such a group to a typed pin gives the whole group that type; unlinking the last one
// makes them wildcards again.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_CallFunction : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FMemberReference FunctionReference;
	UPROPERTY()
	bool bIsPureFunc = false;

	void AllocateDefaultPins() override;
	bool IsNodePure() const override { return bIsPureFunc; }
	// Names Function (self context when the Blueprint's class derives from its owner) and makes pins.
	void SetFromFunction(const UFunction* Function);
	UFunction* GetTargetFunction() const;
	UEdGraphPin* FindSelfPin() const;
	UEdGraphPin* GetReturnValuePin() const;
	void PinConnectionListChanged(UEdGraphPin* Pin) override;
	// Types Pin's wildcard group from Type, the type Pin itself takes; false when Pin is in no group.
	bool SetWildcardGroupType(UEdGraphPin* Pin, const FEdGraphPinType& Type);
};

// A call of the parent class's version of the function being overridden.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_CallParentFunction : public UK2Node_CallFunction
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
};
