#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "Engine/Blueprint.h"
#include "MemberReference.h"
#include "K2Node_FunctionTerminator.generated.h"

// A user-defined pin of an entry or result node: name and type.
USTRUCT()
struct BLUEPRINTGRAPH_API FUserPinInfo
{
	GENERATED_BODY()

	UPROPERTY()
	FName PinName;
	UPROPERTY()
	FEdGraphPinType PinType;
	UPROPERTY()
	TEnumAsByte<EEdGraphPinDirection> DesiredPinDirection = EGPD_Output;
	UPROPERTY()
	FString PinDefaultValue;
};

// The entry or the result of a function graph. FunctionReference names the function the graph
// makes (or the parent function it overrides); UserDefinedPins are the parameters.
UCLASS(Abstract)
class BLUEPRINTGRAPH_API UK2Node_FunctionTerminator : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FMemberReference FunctionReference;
	UPROPERTY()
	TArray<FUserPinInfo> UserDefinedPins;

	// The function whose signature the node shows: the overridden parent function, else null.
	UFunction* FindSignatureFunction() const;
	// Adds a parameter pin and records it.
	UEdGraphPin* CreateUserDefinedPin(FName InPinName, const FEdGraphPinType& InPinType, EEdGraphPinDirection InDesiredDirection);
};

// The entry of a function graph: "then" and one output per parameter.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_FunctionEntry : public UK2Node_FunctionTerminator
{
	GENERATED_BODY()

public:
	// FUNC_* flags the function gets beyond the defaults.
	UPROPERTY()
	int32 ExtraFlags = 0;
	// Local variables of the function.
	UPROPERTY()
	TArray<FBPVariableDescription> LocalVariables;

	void AllocateDefaultPins() override;
	bool CanUserDeleteNode() const override { return false; }
};

// The result of a function graph: "execute" and one input per output parameter.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_FunctionResult : public UK2Node_FunctionTerminator
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
};
