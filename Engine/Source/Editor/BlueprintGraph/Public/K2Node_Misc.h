#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "Templates/SubclassOf.h"
#include "K2Node_Misc.generated.h"

// "execute", "Condition", "then" (true) and "else".
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_IfThenElse : public UK2Node
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
	UEdGraphPin* GetConditionPin() const;
	UEdGraphPin* GetElsePin() const;
};

// The object running the graph.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_Self : public UK2Node
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
	bool IsNodePure() const override { return true; }
};

// A cast to TargetType. Pure: "Object" in, "As<Class>" and "bSuccess" out. Impure: with
// "execute", "then" and "CastFailed".
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_DynamicCast : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TSubclassOf<UObject> TargetType;
	UPROPERTY()
	bool bIsPureCast = false;

	void AllocateDefaultPins() override;
	bool IsNodePure() const override { return bIsPureCast; }
	UEdGraphPin* GetCastSourcePin() const;
	UEdGraphPin* GetCastResultPin() const;
	UEdGraphPin* GetBoolSuccessPin() const;
};

// A reroute point: one wildcard input, one output.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_Knot : public UK2Node
{
	GENERATED_BODY()

public:
	void AllocateDefaultPins() override;
	bool IsNodePure() const override { return true; }
	UEdGraphPin* GetInputPin() const { return Pins.IsEmpty() ? nullptr : Pins[0]; }
	UEdGraphPin* GetOutputPin() const { return Pins.Num() < 2 ? nullptr : Pins[1]; }
};

// A timeline of the Blueprint, by name.
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_Timeline : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FName TimelineName;

	void AllocateDefaultPins() override;
};
