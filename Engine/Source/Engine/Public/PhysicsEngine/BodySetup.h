#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/BodyInstance.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "BodySetup.generated.h"

// The collision of a mesh asset; its default instance is the profile primitives using the mesh's
// own collision take.
UCLASS()
class ENGINE_API UBodySetup : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Collision")
	FBodyInstance DefaultInstance;
};
