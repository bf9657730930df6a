#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "MemberReference.h"
#include "K2Node_CallFunction.generated.h"

// A call: "execute" and "then" unless the function is pure, "self" unless it is static, one pin per
// parameter and "ReturnValue".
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
};

// A call of the parent class's version of the function being overridden.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_CallParentFunction : public UK2Node_CallFunction
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
};
