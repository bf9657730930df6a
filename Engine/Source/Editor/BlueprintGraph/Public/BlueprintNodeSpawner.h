#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphNode.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"
#include "BlueprintNodeSpawner.generated.h"

class FProperty;
class UK2Node_Variable;

// One action of the Blueprint action menu: it would place a node of NodeClass. Subclasses name the
// member the node works on.
UCLASS()
class BLUEPRINTGRAPH_API UBlueprintNodeSpawner : public UObject
{
	GENERATED_BODY()

public:
	static UBlueprintNodeSpawner* Create(TSubclassOf<UEdGraphNode> InNodeClass, UObject* Outer = nullptr);

	UPROPERTY()
	TSubclassOf<UEdGraphNode> NodeClass;

	// The entry's label in the menu.
	UPROPERTY()
	FText MenuName;
};

// Places a call of one function.
UCLASS()
class BLUEPRINTGRAPH_API UBlueprintFunctionNodeSpawner : public UBlueprintNodeSpawner
{
	GENERATED_BODY()

public:
	static UBlueprintFunctionNodeSpawner* Create(const UFunction* InFunction, UObject* Outer = nullptr);
	const UFunction* GetFunction() const { return Function; }

private:
	UPROPERTY()
	TObjectPtr<UFunction> Function = nullptr;
};

// Places a getter or setter of one member variable.
UCLASS()
class BLUEPRINTGRAPH_API UBlueprintVariableNodeSpawner : public UBlueprintNodeSpawner
{
	GENERATED_BODY()

public:
	static UBlueprintVariableNodeSpawner* CreateFromMemberOrParam(TSubclassOf<UK2Node_Variable> InNodeClass, const FProperty* InVarProperty,
		UEdGraph* InVarContext = nullptr, UClass* InOwnerClass = nullptr);
	const FProperty* GetVarProperty() const { return VarProperty; }
	UClass* GetVarOwnerClass() const { return OwnerClass; }

private:
	// Properties belong to their class, which outlives the menu.
	const FProperty* VarProperty = nullptr;
	UPROPERTY()
	TObjectPtr<UClass> OwnerClass = nullptr;
};
