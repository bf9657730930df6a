/*
 * Sets up a mesh and a skeleton holding both host names and Mod names, and registers a name map
 * that binds just the Mod's names to their runtime forms. The map and Runtime derive names from
 * the same ModGuid, so what a test expects matches what is registered. TearDown undoes the
 * registration and empties the usages before the base fixture ends.
 */
#include "QuorvelNamesFixture.h"

#include "Animation/Skeleton.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "QuorvelNameUsage.h"
#include "QuorvelNames.h"
#include "Misc/Paths.h"

namespace
{
	FQuorvelNameBinding Binding(const UObject* Target, EQuorvelNameKind Kind, const TCHAR* Name, const FGuid& Guid)
	{
		FQuorvelNameBinding Result;
		Result.Target = FSoftObjectPath(Target);
		Result.Kind = Kind;
		Result.OriginalName = Name;
		Result.RuntimeName = UQuorvelNames::GetModRuntimeName(Name, Guid);
		return Result;
	}
}

void FQuorvelNamesFixture::SetUp()
{
	FQuorvelProtectionFixture::SetUp();
	// A fixed value keeps the derived runtime names and OwnRoot the same from run to run.
	ModGuid = FGuid(0x51C0FFEE, 0x0A0B0C0D, 0x01020304, 0xABCDEF12);
	Crate = MakeAsset<UStaticMesh>(TEXT("/Game/Names/SM_Crate"), TEXT("SM_Crate"));
	Hero = MakeAsset<USkeleton>(TEXT("/Game/Names/SK_Hero"), TEXT("SK_Hero"));
	// Both sockets really exist on the mesh; only "Grip" gets a binding below, which is what sets
	// it apart as the Mod's.
	for (const TCHAR* Socket : {TEXT("Lid"), TEXT("Grip")})
	{
		UStaticMeshSocket* Made = NewObject<UStaticMeshSocket>(Crate);
		Made->SocketName = Socket;
		Crate->AddSocket(Made);
	}
	Hero->SetSlotGroupName(TEXT("Idle"), TEXT("DefaultGroup"));
	Hero->SetSlotGroupName(TEXT("Fire"), TEXT("Weapon"));

	UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
	Map->ModGuid = ModGuid;
	Map->Bindings = {Binding(Crate, EQuorvelNameKind::Socket, TEXT("Grip"), ModGuid), Binding(Hero, EQuorvelNameKind::AnimationSlot, TEXT("Fire"), ModGuid),
		Binding(Hero, EQuorvelNameKind::AnimationSlotGroup, TEXT("Weapon"), ModGuid)};
	UQuorvelNames::RegisterMap(Map);
}

void FQuorvelNamesFixture::TearDown()
{
	UQuorvelNames::UnregisterMap(ModGuid);
	for (UQuorvelNameUsage* Usage : Usages)
	{
		Usage->Rules.Reset();
	}
	Usages.Reset();
	FQuorvelProtectionFixture::TearDown();
}

FName FQuorvelNamesFixture::Runtime(const TCHAR* Name) const
{
	return UQuorvelNames::GetModRuntimeName(Name, ModGuid);
}

// The asset is named after the last part of its package path and is remembered in Usages, which is
// mutable so that this const method can add to it.
UQuorvelNameUsage* FQuorvelNamesFixture::MakeUsage(const FString& PackageName, const TArray<FQuorvelNameUsageRule>& Rules) const
{
	UQuorvelNameUsage* Usage = MakeAsset<UQuorvelNameUsage>(PackageName, FPaths::GetBaseFilename(PackageName));
	Usage->Rules = Rules;
	Usages.Add(Usage);
	return Usage;
}

// With the GUID from SetUp this gives "/QV_51c0ffee0a0b0c0d01020304abcdef12/".
FString FQuorvelNamesFixture::OwnRoot() const
{
	return TEXT("/QV_") + ModGuid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
}
