/*
 * Covers how a physics body picks between its own settings, an external collision profile and
 * project-wide settings. One test copies a body and then attaches a mesh's body setup as profile;
 * the other compares the project's angular velocity limit with the body's own. In both, the
 * competing sources hold different values, so the result shows which one was used.
 */
#include "PhysicsEngine/BodyInstance.h"

#include "Engine/StaticMesh.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

TEST(BodyInstance, CopyTakesTheSettingsButKeepsItsOwnProfile)
{
	UStaticMesh* Mesh = NewObject<UStaticMesh>();
	Mesh->CreateBodySetup();
	ASSERT_NE(Mesh->GetBodySetup(), nullptr);
	UBodySetup* const First = Mesh->GetBodySetup();
	Mesh->CreateBodySetup();
	EXPECT_EQ(Mesh->GetBodySetup(), First) << "made once";
	// Differs from the 3 set on Template below, so CollisionEnabled tells which source won.
	First->DefaultInstance.CollisionEnabled = 1;
	First->DefaultInstance.CollisionProfileName = FName(TEXT("MeshProfile"));
	FResponseChannel Camera;
	Camera.Channel = FName(TEXT("Camera"));
	Camera.Response = 0;
	First->DefaultInstance.CollisionResponses.ResponseArray.Add(Camera);

	FBodyInstance Template;
	Template.bSimulatePhysics = true;
	Template.CollisionEnabled = 3;
	Template.UseExternalCollisionProfile(First);

	FBodyInstance Copy;
	Copy.CopyBodyInstancePropertiesFrom(&Template);
	EXPECT_TRUE(Copy.bSimulatePhysics);
	// Had the copy taken over the template's external profile, this load would turn 3 into 1.
	Copy.LoadProfileData(false);
	EXPECT_EQ(Copy.CollisionEnabled, 3) << "the template's profile is not copied";

	Copy.UseExternalCollisionProfile(First);
	Copy.LoadProfileData(false);
	EXPECT_EQ(Copy.CollisionEnabled, 1);
	EXPECT_EQ(Copy.CollisionProfileName, FName(TEXT("MeshProfile")));
	ASSERT_EQ(Copy.CollisionResponses.ResponseArray.Num(), 1);
	EXPECT_EQ(Copy.CollisionResponses.ResponseArray[0].Response, 0);
	EXPECT_TRUE(Copy.bSimulatePhysics) << "only the profile data change";
}

TEST(BodyInstance, MaxAngularVelocityFollowsTheProjectUnlessOverridden)
{
	UPhysicsSettings* Settings = UPhysicsSettings::Get();
	// The settings object is shared by the process, so its value is put back at the end.
	const float Saved = Settings->MaxAngularVelocity;
	Settings->MaxAngularVelocity = 180.0f;

	FBodyInstance Body;
	Body.MaxAngularVelocity = 90.0f;
	// Limits are stored in degrees: the project's 180 gives pi, and the body's 90 gives pi / 2
	// once the override flag is set.
	EXPECT_FLOAT_EQ(Body.GetMaxAngularVelocityInRadians(), 3.14159265f);
	Body.bOverrideMaxAngularVelocity = true;
	EXPECT_FLOAT_EQ(Body.GetMaxAngularVelocityInRadians(), 3.14159265f / 2.0f);

	Settings->MaxAngularVelocity = Saved;
}
