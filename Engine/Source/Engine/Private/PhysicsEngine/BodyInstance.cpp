/*
 * Copies body settings between instances, takes collision settings from an external profile, and
 * converts the angular velocity limit to radians.
 */
#include "PhysicsEngine/BodyInstance.h"

#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	constexpr float RadiansPerDegree = 3.14159265358979323846f / 180.0f;
}

void FBodyInstance::CopyBodyInstancePropertiesFrom(const FBodyInstance* FromInst)
{
	if (FromInst == nullptr || FromInst == this)
	{
		return;
	}
	// The whole struct is assigned, so this instance's own profile pointer is saved and put back;
	// FromInst's pointer is not taken over.
	UBodySetup* const KeptProfile = ExternalCollisionProfileBodySetup;
	*this = *FromInst;
	ExternalCollisionProfileBodySetup = KeptProfile;
}

void FBodyInstance::UseExternalCollisionProfile(UBodySetup* InExternalCollisionProfileBodySetup)
{
	ExternalCollisionProfileBodySetup = InExternalCollisionProfileBodySetup;
}

void FBodyInstance::ClearExternalCollisionProfile()
{
	ExternalCollisionProfileBodySetup = nullptr;
}

void FBodyInstance::LoadProfileData(bool bVerifyProfile)
{
	(void)bVerifyProfile;
	// Without a profile the instance keeps its own collision settings.
	if (ExternalCollisionProfileBodySetup == nullptr)
	{
		return;
	}
	const FBodyInstance& Profile = ExternalCollisionProfileBodySetup->DefaultInstance;
	CollisionProfileName = Profile.CollisionProfileName;
	CollisionEnabled = Profile.CollisionEnabled;
	ObjectType = Profile.ObjectType;
	CollisionResponses = Profile.CollisionResponses;
}

float FBodyInstance::GetMaxAngularVelocityInRadians() const
{
	// Both sources are in degrees: 180 gives about 3.1416.
	const float Degrees = bOverrideMaxAngularVelocity ? MaxAngularVelocity : UPhysicsSettings::Get()->MaxAngularVelocity;
	return Degrees * RadiansPerDegree;
}

UPhysicsSettings* UPhysicsSettings::Get()
{
	// This is the class default object, so a change made through the pointer is seen by later
	// callers.
	return GetMutableDefault<UPhysicsSettings>();
}
