#pragma once

#include "CoreMinimal.h"
#include "BlueprintActionFilter.h"
#include "UObject/GarbageCollection.h"

// One entry of the action menu.
struct FBlueprintActionMenuItem
{
	FText MenuName;
	FText Heading;
	const UBlueprintNodeSpawner* Action = nullptr;
	const UObject* ActionOwner = nullptr;
};

// The action menu as a list. Each section lists the actions of the classes its filter's context
// names (each Blueprint's generated class, else its parent class, and the object class of each
// pin, all with their super classes): a call per Blueprint-callable or pure function and a getter
// per Blueprint-visible variable, with a setter unless it is read-only. The filter removes what
// it rejects. The list is built again on each RebuildActionList, as the menu is on each opening.
class BLUEPRINTGRAPH_API FBlueprintActionMenuBuilder : public FGCObject
{
public:
	void AddMenuSection(const FBlueprintActionFilter& Filter, const FText& Heading = FText::GetEmpty());
	void RebuildActionList();
	void Empty();

	int32 GetNumActions() const { return Items.Num(); }
	const TArray<FBlueprintActionMenuItem>& GetActions() const { return Items; }

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("FBlueprintActionMenuBuilder"); }

private:
	struct FSection
	{
		FBlueprintActionFilter Filter;
		FText Heading;
	};
	TArray<FSection> Sections;
	TArray<FBlueprintActionMenuItem> Items;
	TArray<UObject*> Spawners;
};
