#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "MapBuildDataRegistry.generated.h"

// The data a map's lighting and other builds produce, saved beside the map in its own package
// ("<Map>_BuiltData"). Nothing here reads or makes its contents; assets are recognised by class.
UCLASS()
class ENGINE_API UMapBuildDataRegistry : public UObject
{
	GENERATED_BODY()
};
