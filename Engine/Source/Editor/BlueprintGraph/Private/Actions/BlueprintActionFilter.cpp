/*
 * Decides whether a Blueprint action is hidden from a menu. An action info wraps a node spawner
 * and its owner, and works out the related class, function or property on request. A filter
 * gathers rejection tests, first those registered with the BlueprintGraph module and then any
 * added later, and runs them in that order on each action.
 */
#include "BlueprintActionFilter.h"

#include "BlueprintGraphModule.h"
#include "BlueprintNodeSpawner.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

FBlueprintActionInfo::FBlueprintActionInfo(const UObject* InActionOwner, const UBlueprintNodeSpawner* InAction)
	: NodeSpawner(InAction), ActionOwner(InActionOwner)
{
	checkf(NodeSpawner != nullptr, TEXT("FBlueprintActionInfo may only be made for an action"));
}

// Tries the owner itself, then the spawner's function, then its property. Null means that none of
// them leads to a class.
const UClass* FBlueprintActionInfo::GetOwnerClass() const
{
	if (const UClass* OwnerAsClass = Cast<UClass>(ActionOwner))
	{
		return OwnerAsClass;
	}
	if (const UFunction* Function = GetAssociatedFunction())
	{
		return Function->GetOwnerClass();
	}
	if (const FProperty* Property = GetAssociatedProperty())
	{
		return Property->GetOwnerClass();
	}
	return nullptr;
}

const UClass* FBlueprintActionInfo::GetNodeClass() const
{
	return NodeSpawner->NodeClass.Get();
}

const UFunction* FBlueprintActionInfo::GetAssociatedFunction() const
{
	// Spawners of other kinds fail the cast and give null, which GetOwnerClass relies on to move
	// on to the property.
	const UBlueprintFunctionNodeSpawner* Call = Cast<UBlueprintFunctionNodeSpawner>(NodeSpawner);
	return Call != nullptr ? Call->GetFunction() : nullptr;
}

const FProperty* FBlueprintActionInfo::GetAssociatedProperty() const
{
	const UBlueprintVariableNodeSpawner* Variable = Cast<UBlueprintVariableNodeSpawner>(NodeSpawner);
	return Variable != nullptr ? Variable->GetVarProperty() : nullptr;
}

FBlueprintActionFilter::FBlueprintActionFilter(uint32 InFlags) : Flags(InFlags)
{
	// Without the module loaded, the filter starts with no tests. The registered tests are taken
	// once, here, so one registered later does not reach an existing filter.
	if (FBlueprintGraphModule* Module = FModuleManager::GetModulePtr<FBlueprintGraphModule>(TEXT("BlueprintGraph")))
	{
		for (const FActionMenuRejectionTest& Test : Module->GetExtendedActionMenuFilters())
		{
			AddRejectionTest(Test);
		}
	}
}

void FBlueprintActionFilter::AddRejectionTest(FRejectionTestDelegate RejectionTestDelegate)
{
	// Unbound delegates are dropped here because IsFiltered executes each stored test without
	// checking it.
	if (RejectionTestDelegate.IsBound())
	{
		FilterTests.Add(MoveTemp(RejectionTestDelegate));
	}
}

bool FBlueprintActionFilter::IsFiltered(FBlueprintActionInfo& BlueprintAction) const
{
	// The first test to return true rejects the action and the rest are not run. With no tests,
	// nothing is filtered.
	for (const FRejectionTestDelegate& Test : FilterTests)
	{
		if (Test.Execute(*this, BlueprintAction))
		{
			return true;
		}
	}
	return false;
}
