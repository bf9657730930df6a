#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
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

// A scene component with a shape (no rendering or physics is modelled; only the switches).
UCLASS(Abstract)
class ENGINE_API UPrimitiveComponent : public USceneComponent
{
	GENERATED_BODY()

public:
	void SetCollisionEnabled(ECollisionEnabled::Type NewType) { CollisionEnabled = NewType; }
	ECollisionEnabled::Type GetCollisionEnabled() const { return CollisionEnabled; }

private:
	ECollisionEnabled::Type CollisionEnabled = ECollisionEnabled::QueryAndPhysics;
};
