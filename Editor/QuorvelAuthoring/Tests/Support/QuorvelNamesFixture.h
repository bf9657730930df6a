#pragma once

#include "CoreMinimal.h"
#include "QuorvelProtectionFixture.h"

class UQuorvelNameUsage;
class USkeleton;
class UStaticMesh;
struct FQuorvelNameUsageRule;

// The protection fixture with a Mod that adds the socket "Grip" to the mesh Crate, and the slot
// "Fire" in the slot group "Weapon" to the skeleton Hero; its name map is registered for the
// test's life. The host has the socket "Lid" and the slot "Idle".
class FQuorvelNamesFixture : public FQuorvelProtectionFixture
{
protected:
	void SetUp() override;
	void TearDown() override;

	FName Runtime(const TCHAR* Name) const;
	// A name usage asset with these rules in a package of that name.
	UQuorvelNameUsage* MakeUsage(const FString& PackageName, const TArray<FQuorvelNameUsageRule>& Rules) const;
	// The Mod's own content root, "/QV_<guid digits>/".
	FString OwnRoot() const;

	FGuid ModGuid;
	// Emptied at tear-down, so that no later test sees their rules.
	mutable TArray<UQuorvelNameUsage*> Usages;
	UStaticMesh* Crate = nullptr;
	USkeleton* Hero = nullptr;
};
