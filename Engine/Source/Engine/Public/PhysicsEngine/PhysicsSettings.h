#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "PhysicsSettings.generated.h"

// The project's physics settings that body instances fall back on.
UCLASS(Config = Engine)
class ENGINE_API UPhysicsSettings : public UObject
{
	GENERATED_BODY()

public:
	// Degrees per second.
	UPROPERTY(Config, EditAnywhere, Category = "Constants")
	float MaxAngularVelocity = 3600.0f;

	UPROPERTY(Config, EditAnywhere, Category = "Constants")
	float MaxDepenetrationVelocity = 0.0f;

	static UPhysicsSettings* Get();
};
