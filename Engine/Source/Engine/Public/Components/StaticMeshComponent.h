#pragma once

#include "CoreMinimal.h"
#include "Components/MeshComponent.h"
#include "Engine/StaticMesh.h"
#include "StaticMeshComponent.generated.h"

// A component that shows a static mesh.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API UStaticMeshComponent : public UMeshComponent
{
	GENERATED_BODY()

public:
	// Collision comes from the mesh's own settings.
	UPROPERTY(EditAnywhere, Category = "Collision")
	bool bUseDefaultCollision = false;

	UStaticMesh* GetStaticMesh() const { return StaticMesh; }
	// False when the mesh is already set.
	virtual bool SetStaticMesh(UStaticMesh* NewMesh);

private:
	UPROPERTY(EditAnywhere, Category = "StaticMesh")
	UStaticMesh* StaticMesh = nullptr;
};
