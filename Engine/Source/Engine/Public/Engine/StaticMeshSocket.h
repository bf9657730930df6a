/*
 * Holds the placement of one socket in a UStaticMesh's list as separate editable fields and
 * combines them into a transform on request.
 */
#pragma once

#include "CoreMinimal.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/MathStructs.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "StaticMeshSocket.generated.h"

// A named attachment point on a static mesh, relative to the mesh.
UCLASS()
class ENGINE_API UStaticMeshSocket : public UObject
{
	GENERATED_BODY()
public:
	// UStaticMesh::FindSocket returns the first match, so a later socket with the same name stays
	// hidden.
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "StaticMeshSocket")
	FName SocketName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "StaticMeshSocket")
	FVector RelativeLocation;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "StaticMeshSocket")
	FRotator RelativeRotation;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "StaticMeshSocket")
	FVector RelativeScale = FVector(1.0, 1.0, 1.0);

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "StaticMeshSocket")
	FString Tag;

	// Scale applies first, then rotation, then location: with scale 2, no rotation and location
	// (10, 0, 0), point (1, 0, 0) lands at (12, 0, 0).
	FTransform GetSocketLocalTransform() const { return FTransform(RelativeRotation, RelativeLocation, RelativeScale); }
};
