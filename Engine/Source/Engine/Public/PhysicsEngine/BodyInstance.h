#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "BodyInstance.generated.h"

class UBodySetup;

// How one collision channel answers: 0 ignore, 1 overlap, 2 block (the engine's values).
USTRUCT()
struct ENGINE_API FResponseChannel
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Collision")
	FName Channel;

	UPROPERTY(EditAnywhere, Category = "Collision")
	uint8 Response = 2;
};

// The channels whose answer differs from the profile's.
USTRUCT()
struct ENGINE_API FCollisionResponse
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Collision")
	TArray<FResponseChannel> ResponseArray;
};

// The physics and collision settings of one primitive. Nothing is simulated: the instance holds
// the authored values, copies them, takes them from a mesh's body setup (its external collision
// profile) and answers the maximum angular velocity the project would use.
//
// CollisionEnabled holds an ECollisionEnabled::Type value as a byte, so that it is a reflected
// property named as the engine names it. The profile data loaded from an external body setup are
// CollisionEnabled, ObjectType, CollisionProfileName and CollisionResponses; named profiles of the
// project are not modelled, so a profile name alone loads nothing.
USTRUCT()
struct ENGINE_API FBodyInstance
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Collision")
	FName CollisionProfileName;

	UPROPERTY(EditAnywhere, Category = "Collision")
	uint8 CollisionEnabled = 3;

	UPROPERTY(EditAnywhere, Category = "Collision")
	uint8 ObjectType = 0;

	UPROPERTY(EditAnywhere, Category = "Collision")
	FCollisionResponse CollisionResponses;

	UPROPERTY(EditAnywhere, Category = "Physics")
	bool bSimulatePhysics = false;

	UPROPERTY(EditAnywhere, Category = "Physics")
	bool bOverrideMaxAngularVelocity = false;

	// Degrees per second; the project's value applies unless overridden. It starts at the
	// project's default.
	UPROPERTY(EditAnywhere, Category = "Physics")
	float MaxAngularVelocity = 3600.0f;

	UPROPERTY(EditAnywhere, Category = "Physics")
	bool bOverrideMaxDepenetrationVelocity = false;

	UPROPERTY(EditAnywhere, Category = "Physics")
	float MaxDepenetrationVelocity = 0.0f;

	// Copies every authored setting (not the external profile).
	void CopyBodyInstancePropertiesFrom(const FBodyInstance* FromInst);
	// Takes its collision profile from the body setup's default instance when LoadProfileData runs.
	void UseExternalCollisionProfile(UBodySetup* InExternalCollisionProfileBodySetup);
	void ClearExternalCollisionProfile();
	// Loads the profile data of the external body setup, when one is used.
	void LoadProfileData(bool bVerifyProfile);

	// The override in radians, else the project's physics settings' value in radians.
	float GetMaxAngularVelocityInRadians() const;

	void SetCollisionEnabled(uint8 NewType) { CollisionEnabled = NewType; }
	uint8 GetCollisionEnabled() const { return CollisionEnabled; }

private:
	UBodySetup* ExternalCollisionProfileBodySetup = nullptr;
};
