/*
 * Builds the list of nodes a Blueprint menu can offer. Sections are queued with a filter and a
 * heading; a rebuild walks the classes that each filter's context reaches, makes spawners for
 * their callable functions and visible properties, and keeps as items those the filter lets
 * through. Sections survive a rebuild, while items and spawners are made afresh. Spawners is the
 * list reported to the garbage collector, so it holds each spawner that an item uses.
 */
#include "BlueprintActionMenuBuilder.h"

#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_Variable.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace
{
	// The classes a context offers members of, each once, most derived first.
	TArray<UClass*> ContextClasses(const FBlueprintActionContext& Context)
	{
		TArray<UClass*> Classes;
		const auto AddChain = [&Classes](UClass* Class)
		{
			for (; Class != nullptr; Class = Class->GetSuperClass())
			{
				Classes.AddUnique(Class);
			}
		};
		for (const UBlueprint* Blueprint : Context.Blueprints)
		{
			if (Blueprint != nullptr)
			{
				// A Blueprint without a generated class offers its parent's members instead.
				AddChain(Blueprint->GeneratedClass.Get() != nullptr ? Blueprint->GeneratedClass.Get() : Blueprint->ParentClass.Get());
			}
		}
		for (const UEdGraphPin* Pin : Context.Pins)
		{
			if (Pin != nullptr && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Object)
			{
				// If the object is not a UClass the cast gives null, and AddChain then adds
				// nothing.
				AddChain(Cast<UClass>(Pin->PinType.PinSubCategoryObject.Get()));
			}
		}
		return Classes;
	}
}

void FBlueprintActionMenuBuilder::AddMenuSection(const FBlueprintActionFilter& Filter, const FText& Heading)
{
	Sections.Add(FSection{Filter, Heading});
}

void FBlueprintActionMenuBuilder::Empty()
{
	Sections.Reset();
	Items.Reset();
	Spawners.Reset();
}

void FBlueprintActionMenuBuilder::RebuildActionList()
{
	Items.Reset();
	Spawners.Reset();
	for (FSection& Section : Sections)
	{
		const auto Offer = [this, &Section](UClass* Owner, UBlueprintNodeSpawner* Spawner)
		{
			// Added before the filter runs, so a filtered spawner also stays referenced until the
			// next rebuild or Empty.
			Spawners.Add(Spawner);
			FBlueprintActionInfo Info(Owner, Spawner);
			if (!Section.Filter.IsFiltered(Info))
			{
				Items.Add(FBlueprintActionMenuItem{Spawner->MenuName, Section.Heading, Spawner, Owner});
			}
		};
		for (UClass* Class : ContextClasses(Section.Filter.Context))
		{
			TArray<UFunction*> Functions;
			// Gathered first, so that spawners are created only after the walk of the function map
			// has ended.
			Class->ForEachFunctionInMap([&Functions](UFunction* Function) { Functions.Add(Function); });
			for (UFunction* Function : Functions)
			{
				if (Function->HasAnyFunctionFlags(EFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintPure)))
				{
					Offer(Class, UBlueprintFunctionNodeSpawner::Create(Function));
				}
			}
			// Superclasses have their own turn in ContextClasses, so including them here would
			// offer an inherited property twice.
			for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::ExcludeSuper); It; ++It)
			{
				if (!It->HasAnyPropertyFlags(CPF_BlueprintVisible))
				{
					continue;
				}
				Offer(Class, UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(UK2Node_VariableGet::StaticClass(), *It, nullptr, Class));
				// A read-only property gets a getter but no setter.
				if (!It->HasAnyPropertyFlags(CPF_BlueprintReadOnly))
				{
					Offer(Class, UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(UK2Node_VariableSet::StaticClass(), *It, nullptr, Class));
				}
			}
		}
	}
}

void FBlueprintActionMenuBuilder::AddReferencedObjects(FReferenceCollector& Collector)
{
	Collector.AddReferencedObjects(Spawners);
}
