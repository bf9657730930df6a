#pragma once

#include "CoreMinimal.h"
#include "Components/PrimitiveComponent.h"
#include "MeshComponent.generated.h"

// A primitive drawn from a mesh asset; keeps the materials that replace the mesh's own.
UCLASS(Abstract)
class ENGINE_API UMeshComponent : public UPrimitiveComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Rendering")
	TArray<UObject*> OverrideMaterials;
};
