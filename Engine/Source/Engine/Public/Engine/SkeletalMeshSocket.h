#pragma once

#include "CoreMinimal.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/MathStructs.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "SkeletalMeshSocket.generated.h"

// A named attachment point relative to a bone, held by a skeleton or by a skeletal mesh.
UCLASS()
class ENGINE_API USkeletalMeshSocket : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket Parameters")
	FName SocketName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket Parameters")
	FName BoneName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket Parameters")
	FVector RelativeLocation;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket Parameters")
	FRotator RelativeRotation;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket Parameters")
	FVector RelativeScale = FVector(1.0, 1.0, 1.0);

	// Keeps the socket's bone animated even when the mesh would skip it.
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket Parameters")
	bool bForceAlwaysAnimated = true;

	FTransform GetSocketLocalTransform() const { return FTransform(RelativeRotation, RelativeLocation, RelativeScale); }
};
