#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"

class FProperty;
class UBlueprint;
class UClass;
class UFunction;
class UObject;
class UBlueprintNodeSpawner;
class UEdGraph;
class UEdGraphPin;

// What the action menu is opened for: the Blueprints being edited, their graphs, and the pins the
// author dragged from.
struct FBlueprintActionContext
{
	TArray<UBlueprint*> Blueprints;
	TArray<UEdGraph*> Graphs;
	TArray<UEdGraphPin*> Pins;
	TArray<UObject*> SelectedObjects;
};

// One action as the filter sees it: what it places and the member it is about.
struct BLUEPRINTGRAPH_API FBlueprintActionInfo
{
	FBlueprintActionInfo(const UObject* InActionOwner, const UBlueprintNodeSpawner* InAction);

	// The class (or asset) the action was listed for.
	const UObject* GetActionOwner() const { return ActionOwner; }
	// The class the action belongs to: its owner when that is a class, else the owner class of
	// its member; null when there is neither.
	const UClass* GetOwnerClass() const;
	const UClass* GetNodeClass() const;
	// The function a call action calls, or null.
	const UFunction* GetAssociatedFunction() const;
	// The variable a getter or setter action reads or writes, or null.
	const FProperty* GetAssociatedProperty() const;

	const UBlueprintNodeSpawner* const NodeSpawner;

private:
	const UObject* ActionOwner;
};

// Decides which actions the menu offers. Every rejection test is asked in turn; one that answers
// true removes the action. A new filter starts with the tests that editor modules registered with
// the "BlueprintGraph" module (FBlueprintGraphModule::GetExtendedActionMenuFilters).
class BLUEPRINTGRAPH_API FBlueprintActionFilter
{
public:
	DECLARE_DELEGATE_RetVal_TwoParams(bool, FRejectionTestDelegate, const FBlueprintActionFilter&, FBlueprintActionInfo&);

	enum EFlags : uint32
	{
		BPFILTER_NoFlags = 0,
	};

	explicit FBlueprintActionFilter(uint32 InFlags = BPFILTER_NoFlags);

	FBlueprintActionContext Context;

	void AddRejectionTest(FRejectionTestDelegate RejectionTestDelegate);
	// True when a test rejects the action.
	bool IsFiltered(FBlueprintActionInfo& BlueprintAction) const;

private:
	[[maybe_unused]] uint32 Flags;
	TArray<FRejectionTestDelegate> FilterTests;
};
