#pragma once

#include "CoreMinimal.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "K2Node.h"
#include "MemberReference.h"
#include "K2Node_Event.generated.h"

// An event of an event graph: an override of a parent event (EventReference, bOverrideFunction)
// or a named event of its own (CustomFunctionName). Its "then" output starts the event's code; its
// other outputs are the event's parameters.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_Event : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FMemberReference EventReference;
	UPROPERTY()
	bool bOverrideFunction = false;
	UPROPERTY()
	FName CustomFunctionName;
	UPROPERTY()
	int32 FunctionFlags = 0;

	void AllocateDefaultPins() override;
	// CustomFunctionName when set, else "Event " and the event function's display name (its
	// "DisplayName" metadata, else its name).
	FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	// The function the event's stub gets: CustomFunctionName when set, else the event's member name.
	virtual FName GetFunctionName() const;
	// The signature function of an override (resolved on the Blueprint's parent), else null.
	UFunction* FindEventSignatureFunction() const;
	// Parameters of the event beyond the signature (custom events add them as user pins).
	virtual void CreateParameterPins();
	// Output pins of the event that are parameters of its function.
	static bool IsParameterPin(const UEdGraphPin* Pin);
};

// A named event of the Blueprint's own, callable like a function. "OutputDelegate" gives a
// delegate of the running object bound to the event.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_CustomEvent : public UK2Node_Event
{
	GENERATED_BODY()

public:
	static const FName PN_OutputDelegate;

	// Parameters: output pins with these names and types.
	UPROPERTY()
	TArray<FName> ParameterNames;
	UPROPERTY()
	TArray<FEdGraphPinType> ParameterTypes;

	void AllocateDefaultPins() override;
	void CreateParameterPins() override;
};

// An input axis: its handler gets the axis value ("AxisValue", a float) every frame.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_InputAxisEvent : public UK2Node_Event
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FName InputAxisName;
	UPROPERTY()
	bool bConsumeInput = true;

	void CreateParameterPins() override;
	// "InputAxis <Axis>".
	FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	// "InpAxisEvt_<Axis>_<node name>": one handler per node.
	FName GetFunctionName() const override;
};

// A key: "Pressed" and "Released" outputs, each its own handler and key binding.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_InputKey : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FKey InputKey;
	UPROPERTY()
	bool bShift = false;
	UPROPERTY()
	bool bControl = false;
	UPROPERTY()
	bool bAlt = false;
	UPROPERTY()
	bool bCommand = false;

	void AllocateDefaultPins() override;
	// The key's name.
	FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	FName GetHandlerName(EInputEvent Event) const;
};

// An input action: "Pressed" and "Released" outputs, each its own handler and action binding.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_InputAction : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FName InputActionName;

	void AllocateDefaultPins() override;
	// "InputAction <action>".
	FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	FName GetHandlerName(EInputEvent Event) const;
};
