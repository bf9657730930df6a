#pragma once

#include "CoreMinimal.h"
#include "BlueprintActionFilter.h"
#include "Modules/ModuleInterface.h"

DECLARE_DELEGATE_RetVal_TwoParams(bool, FActionMenuRejectionTest, const FBlueprintActionFilter&, FBlueprintActionInfo&);

// The module "BlueprintGraph": the action-menu rejection tests other modules add. Each test is
// bound to its module; a module removes its own (IsBoundToObject) when it shuts down.
class BLUEPRINTGRAPH_API FBlueprintGraphModule : public IModuleInterface
{
public:
	TArray<FActionMenuRejectionTest>& GetExtendedActionMenuFilters() { return ExtendedMenuFilters; }

	void ShutdownModule() override { ExtendedMenuFilters.Reset(); }

private:
	TArray<FActionMenuRejectionTest> ExtendedMenuFilters;
};
