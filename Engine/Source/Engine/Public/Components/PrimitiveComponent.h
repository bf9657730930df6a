#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "PhysicsEngine/BodyInstance.h"
#include "PrimitiveComponent.generated.h"

// Collision switches of a primitive. Values are the engine's.
namespace ECollisionEnabled
{
	enum Type
	{
		NoCollision,
		QueryOnly,
		PhysicsOnly,
		QueryAndPhysics
	};
}

// A scene component with a shape (no rendering or physics is modelled; only the settings).
UCLASS(Abstract)
class ENGINE_API UPrimitiveComponent : public USceneComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Lighting")
	bool CastShadow = true;

	UPROPERTY(EditAnywhere, Category = "Collision")
	FBodyInstance BodyInstance;

	void SetCollisionEnabled(ECollisionEnabled::Type NewType) { BodyInstance.SetCollisionEnabled(uint8(NewType)); }
	ECollisionEnabled::Type GetCollisionEnabled() const { return ECollisionEnabled::Type(BodyInstance.GetCollisionEnabled()); }
};
