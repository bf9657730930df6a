/*
 * Makes the spawner objects that stand for nodes a menu can place: a bare node class, a function
 * call, or a variable read or write. The factories share MakeSpawner, which fills in the node
 * class and menu name, and the function and variable factories then add the member they refer to.
 * No graph node is created here.
 */
#include "BlueprintNodeSpawner.h"

#include "EdGraph/EdGraph.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Variable.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	template <typename SpawnerType>
	SpawnerType* MakeSpawner(UObject* Outer, UClass* NodeClass, const FString& MenuName)
	{
		// Without an outer the spawner lives in the transient package, so the caller must keep it
		// referenced or it can be garbage collected.
		SpawnerType* Spawner = NewObject<SpawnerType>(Outer != nullptr ? Outer : GetTransientPackage());
		Spawner->NodeClass = NodeClass;
		Spawner->MenuName = FText::FromString(MenuName);
		return Spawner;
	}
}

UBlueprintNodeSpawner* UBlueprintNodeSpawner::Create(TSubclassOf<UEdGraphNode> InNodeClass, UObject* Outer)
{
	UClass* NodeClass = InNodeClass.Get();
	return MakeSpawner<UBlueprintNodeSpawner>(Outer, NodeClass, NodeClass != nullptr ? NodeClass->GetName() : FString());
}

UBlueprintFunctionNodeSpawner* UBlueprintFunctionNodeSpawner::Create(const UFunction* InFunction, UObject* Outer)
{
	checkf(InFunction != nullptr, TEXT("UBlueprintFunctionNodeSpawner::Create may only be called with a function"));
	const FString& DisplayName = InFunction->GetMetaData(TEXT("DisplayName"));
	UBlueprintFunctionNodeSpawner* Spawner = MakeSpawner<UBlueprintFunctionNodeSpawner>(Outer, UK2Node_CallFunction::StaticClass(),
		DisplayName.IsEmpty() ? InFunction->GetName() : DisplayName);
	Spawner->Function = const_cast<UFunction*>(InFunction);
	return Spawner;
}

UBlueprintVariableNodeSpawner* UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(TSubclassOf<UK2Node_Variable> InNodeClass, const FProperty* InVarProperty,
	UEdGraph* InVarContext, UClass* InOwnerClass)
{
	checkf(InVarProperty != nullptr, TEXT("UBlueprintVariableNodeSpawner::CreateFromMemberOrParam may only be called with a property"));
	// A null node class counts as a getter: a property Health is named "Get Health", and only
	// UK2Node_VariableSet or a subclass of it gives "Set Health".
	const bool bSetter = InNodeClass.Get() != nullptr && InNodeClass.Get()->IsChildOf(UK2Node_VariableSet::StaticClass());
	UBlueprintVariableNodeSpawner* Spawner = MakeSpawner<UBlueprintVariableNodeSpawner>(InVarContext, InNodeClass.Get(),
		(bSetter ? TEXT("Set ") : TEXT("Get ")) + InVarProperty->GetAuthoredName());
	Spawner->VarProperty = InVarProperty;
	// An owner passed by the caller wins over the class that declares the property.
	Spawner->OwnerClass = InOwnerClass != nullptr ? InOwnerClass : InVarProperty->GetOwnerClass();
	return Spawner;
}
