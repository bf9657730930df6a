#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "ControlRigBlueprint.generated.h"

// A Blueprint that drives a rig hierarchy.
UCLASS(BlueprintType)
class CONTROLRIGDEVELOPER_API UControlRigBlueprint : public UBlueprint
{
	GENERATED_BODY()
};

// A graph of a Control Rig Blueprint.
UCLASS()
class CONTROLRIGDEVELOPER_API UControlRigGraph : public UEdGraph
{
	GENERATED_BODY()
};
