/*
 * Checks that a Mod's named additions to shared host assets (sockets, animation slots, slot groups
 * and their registered names) are taken out together, or all stay while a live object uses one of
 * them. FNamedHost builds the assets; its AddMod must come before AddSocket and AddSlot, which
 * change an asset and write the matching records into ContentPatches.Named. Removal works from
 * those records, so asset and records have to agree. The later tests cover removal of several Mods
 * in one call, what keeps the assets from the garbage collector, and a cleanup state that outlives
 * the records of the subsystem it was made from.
 */
#include "Patches/QuorvelContentPatchOwner.h"

#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelNamedTestTypes.h"
#include "QuorvelNames.h"
#include "QuorvelPIECleanupState.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelSubsystemTestAccess.h"

#include "Animation/AnimInstance.h"
#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/EngineTypes.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Templates/Casts.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// Host assets (a static mesh, a skeleton with BaseSlot in BaseGroup and a skeletal mesh of it)
	// and a subsystem whose Mods' named additions are recorded in content patches of the test's, as
	// the socket and slot passes record them; an actor shows the crate and the hero, with an
	// animation instance on the hero.
	struct FNamedHost
	{
		// Shared by all hosts and raised once per host, so the packages and plugin names of one
		// test do not meet those of an earlier one that may still be in memory.
		inline static int32 Count = 0;
		// Must stay above the assets: members are initialised in order of declaration, and Asset
		// reads Root. The first host gets /Game/QvRemoval1/, and its crate lies in
		// /Game/QvRemoval1/SM_Crate.
		FString Root = FString::Printf(TEXT("/Game/QvRemoval%d/"), ++Count);
		UStaticMesh* Crate = Asset<UStaticMesh>(TEXT("SM_Crate"));
		USkeleton* Skeleton = Asset<USkeleton>(TEXT("SK_Hero"));
		USkeletalMesh* Hero = Asset<USkeletalMesh>(TEXT("SKM_Hero"));
		UQuorvelSubsystem* Subsystem = NewObject<UQuorvelSubsystem>();
		AActor* Actor = NewObject<AActor>();
		UStaticMeshComponent* CrateComponent = NewObject<UStaticMeshComponent>(Actor, TEXT("Crate"));
		USkeletalMeshComponent* HeroComponent = NewObject<USkeletalMeshComponent>(Actor, TEXT("Hero"));
		// Name registrations are reached through static functions and outlive the host, so their
		// Guids are kept for the destructor to unregister.
		TArray<FGuid> Registered;
		// Works on the subsystem's own registry and mounted Mods, yet its Named records are
		// separate from those the subsystem holds; the cleanup test copies them across by hand.
		FQuorvelContentPatches ContentPatches{*Subsystem, FAccess::Registry(*Subsystem), FAccess::Mounted(*Subsystem)};

		FNamedHost()
		{
			Hero->SetSkeleton(Skeleton);
			// Replaces whatever groups a new skeleton starts with, so later checks can compare the
			// slot list exactly.
			Skeleton->SlotGroups = {FAnimSlotGroup(TEXT("BaseGroup"))};
			Skeleton->SlotGroups[0].SlotNames = {TEXT("BaseSlot")};
			CrateComponent->SetStaticMesh(Crate);
			HeroComponent->SkeletalMesh = Hero;
			Actor->SetRootComponent(CrateComponent);
			// The subsystem and the actor are rooted because this struct's raw pointers do not
			// keep them alive. The assets depend on their RF_Standalone flag instead, which some
			// tests clear to see who else holds them.
			Subsystem->AddToRoot();
			Actor->AddToRoot();
			// Room for eight records up front keeps those already added from moving while a test
			// adds its few Mods.
			FAccess::Registry(*Subsystem).Records.Reserve(8);
		}

		~FNamedHost()
		{
			for (const FGuid& Guid : Registered)
			{
				UQuorvelNames::UnregisterMap(Guid);
			}
			Subsystem->RemoveFromRoot();
			Actor->RemoveFromRoot();
		}

		template <typename T>
		T* Asset(const FString& Name, const FString& Folder = FString())
		{
			// Folder, when given, replaces Root and must end with a slash, since the asset name is
			// joined on directly. The object takes the same name as the last part of its package
			// path.
			return NewObject<T>(CreatePackage(*((Folder.IsEmpty() ? Root : Folder) + Name)), FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
		}

		struct FMod
		{
			FString Id;
			FGuid Guid;
			FString PluginName;
			UQuorvelNameMap* Map = nullptr;
		};

		// A mounted Mod whose name map is applied and registered.
		FMod AddMod(uint32 Number, int32 Format = 7)
		{
			// For Number 0xA31, which is 2609, the first host makes the id mod.2609, the plugin
			// name QV_Removal1_2609 and a name map in /QV_Removal1_2609/DA_NameMap.
			FMod Mod;
			Mod.Guid = QuorvelFixtureGuid(Number);
			Mod.Id = FString::Printf(TEXT("mod.%u"), Number);
			Mod.PluginName = FString::Printf(TEXT("QV_Removal%d_%u"), Count, Number);
			FQuorvelModRecord& Record = FAccess::Registry(*Subsystem).Records.Add(Mod.Id);
			Record.Manifest.Id = Mod.Id;
			Record.Manifest.Guid = Mod.Guid;
			Record.Manifest.PluginName = Mod.PluginName;
			Record.Manifest.FormatVersion = Format;
			Mod.Map = Asset<UQuorvelNameMap>(TEXT("DA_NameMap"), TEXT("/") + Mod.PluginName + TEXT("/"));
			Mod.Map->ModGuid = Mod.Guid;
			ContentPatches.Named.AppliedNameMaps.Add(Mod.Id, Mod.Map);
			Registered.Add(Mod.Guid);
			return Mod;
		}

		// The Mod's Guid goes into the name, so two Mods can both add a Grip to one mesh and each
		// still be found and removed separately.
		static FName Runtime(const FMod& Mod, const TCHAR* Name) { return UQuorvelNames::GetModRuntimeName(Name, Mod.Guid); }

		// Adds one binding and hands the whole map to the registry again, so that a lookup right
		// afterwards finds the new name.
		void Bind(const FMod& Mod, UObject* Target, EQuorvelNameKind Kind, const TCHAR* Name)
		{
			FQuorvelNameBinding& Binding = Mod.Map->Bindings.AddDefaulted_GetRef();
			Binding.Target = FSoftObjectPath(Target);
			Binding.Kind = Kind;
			Binding.OriginalName = Name;
			Binding.RuntimeName = Runtime(Mod, Name);
			UQuorvelNames::RegisterMap(Mod.Map);
		}

		// Keeps three things in step: the socket on the asset, the records that tell removal what
		// to take out and which assets to hold, and the registered name. Leaving one out would set
		// up a state removal is not meant to meet.
		void AddSocket(const FMod& Mod, UObject* Target, const TCHAR* Name)
		{
			FQuorvelSocketDefinition Socket;
			Socket.OriginalName = Name;
			Socket.SocketName = Runtime(Mod, Name);
			QuorvelSockets::Add(Target, Socket);
			ContentPatches.Named.AddedSockets.FindOrAdd(Mod.Id).Add(FQuorvelAppliedSocket{Target, Socket.SocketName});
			ContentPatches.Named.AppliedSocketTargets.AddUnique(Target);
			Bind(Mod, Target, EQuorvelNameKind::Socket, Name);
		}

		// The Mod's slot Name in Group, which is the Mod's own group when bOwnGroup.
		void AddSlot(const FMod& Mod, const TCHAR* Name, const TCHAR* Group, bool bOwnGroup)
		{
			// Weapon as the Mod's own group becomes a runtime name, while a host group such as
			// BaseGroup keeps its plain name and is shared.
			const FName GroupName = bOwnGroup ? Runtime(Mod, Group) : FName(Group);
			Skeleton->AddSlotGroupName(GroupName);
			Skeleton->SetSlotGroupName(Runtime(Mod, Name), GroupName);
			Bind(Mod, Skeleton, EQuorvelNameKind::AnimationSlot, Name);
			// A binding for the group marks it as the Mod's. BaseGroup gets none, so it is not
			// claimed as an addition.
			if (bOwnGroup)
			{
				Bind(Mod, Skeleton, EQuorvelNameKind::AnimationSlotGroup, Group);
			}
			ContentPatches.Named.SlotPatchMods.Add(Mod.Id);
			// Several slots on the one skeleton list it once.
			ContentPatches.Named.AppliedSlotSkeletons.AddUnique(Skeleton);
		}

		// The lookup is made anew from the registry's current records on every call, so Mods added
		// since the last removal are included.
		bool Remove(const FString& ModId) { return Patches().RemoveNamedContributions(ModId, RecordManifestLookup(FAccess::Registry(*Subsystem).Records)); }
		bool Remove(const FMod& Mod) { return Remove(Mod.Id); }
		FQuorvelContentPatches& Patches() { return ContentPatches; }

		// Puts a new instance on the hero in place of any earlier one. The skeleton is set by hand
		// because the component is not run through its normal animation setup here.
		UAnimInstance* Animate(UClass* Class = UAnimInstance::StaticClass())
		{
			UAnimInstance* Instance = NewObject<UAnimInstance>(HeroComponent, Class);
			Instance->CurrentSkeleton = Skeleton;
			HeroComponent->AnimScriptInstance = Instance;
			return Instance;
		}
	};

	using FMod = FNamedHost::FMod;

	// True when the registry turns the original name into the Mod's runtime name for this target.
	// It asks for sockets, so it says nothing about slots or groups.
	bool IsRegistered(const FMod& Mod, const TCHAR* Name, UObject* Target)
	{
		return UQuorvelNames::AdaptName(Name, Mod.Guid, EQuorvelNameKind::Socket, Target) == FNamedHost::Runtime(Mod, Name);
	}
}

// A single use of one socket keeps all of A's additions, including slots that nothing plays. After
// the use ends, the same call removes them and leaves B's socket of the same original name in
// place.
TEST(QuorvelNamedContributionRemoval, AnAttachedComponentKeepsEverythingUntilItIsDetached)
{
	FNamedHost Host;
	const FMod A = Host.AddMod(0xA31);
	const FMod B = Host.AddMod(0xB31);
	Host.AddSocket(A, Host.Crate, TEXT("Grip"));
	Host.AddSocket(B, Host.Crate, TEXT("Grip"));
	Host.AddSlot(A, TEXT("Fire"), TEXT("Weapon"), true);
	Host.AddSlot(A, TEXT("Wave"), TEXT("BaseGroup"), false);
	UStaticMeshComponent* Lamp = NewObject<UStaticMeshComponent>(Host.Actor, TEXT("Lamp"));
	// The attachment names A's runtime socket, and this is the use that blocks the removal.
	Lamp->AttachToComponent(Host.CrateComponent, FAttachmentTransformRules::KeepRelativeTransform, FNamedHost::Runtime(A, TEXT("Grip")));

	EXPECT_FALSE(Host.Remove(A));
	EXPECT_NE(Host.Crate->FindSocket(FNamedHost::Runtime(A, TEXT("Grip"))), nullptr);
	EXPECT_TRUE(Host.Skeleton->ContainsSlotName(FNamedHost::Runtime(A, TEXT("Fire"))));
	EXPECT_TRUE(IsRegistered(A, TEXT("Grip"), Host.Crate));
	EXPECT_TRUE(Host.Patches().Named.SlotPatchMods.Contains(A.Id));

	// Detached, only A's additions go, though the crate component still shows the mesh whose
	// socket list holds the socket.
	Lamp->DetachFromComponent(FDetachmentTransformRules::KeepRelativeTransform);
	// Asserted rather than expected, since the checks below mean nothing unless the removal
	// happened.
	ASSERT_TRUE(Host.Remove(A));
	EXPECT_EQ(Host.Crate->FindSocket(FNamedHost::Runtime(A, TEXT("Grip"))), nullptr);
	EXPECT_NE(Host.Crate->FindSocket(FNamedHost::Runtime(B, TEXT("Grip"))), nullptr);
	EXPECT_FALSE(Host.Skeleton->ContainsSlotName(FNamedHost::Runtime(A, TEXT("Fire"))));
	EXPECT_FALSE(Host.Skeleton->ContainsSlotName(FNamedHost::Runtime(A, TEXT("Wave"))));
	EXPECT_EQ(Host.Skeleton->FindAnimSlotGroup(FNamedHost::Runtime(A, TEXT("Weapon"))), nullptr) << "its group emptied and went";
	ASSERT_NE(Host.Skeleton->FindAnimSlotGroup(TEXT("BaseGroup")), nullptr);
	// Wave had been put into this host group. It is gone, while the group and its own BaseSlot
	// remain.
	EXPECT_EQ(Host.Skeleton->FindAnimSlotGroup(TEXT("BaseGroup"))->SlotNames, TArray<FName>({TEXT("BaseSlot")}));
	EXPECT_FALSE(IsRegistered(A, TEXT("Grip"), Host.Crate));
	EXPECT_TRUE(IsRegistered(B, TEXT("Grip"), Host.Crate));
	EXPECT_FALSE(Host.Patches().Named.AddedSockets.Contains(A.Id));
	EXPECT_FALSE(Host.Patches().Named.AppliedNameMaps.Contains(A.Id));
	EXPECT_FALSE(Host.Patches().Named.SlotPatchMods.Contains(A.Id));
	EXPECT_EQ(Host.Patches().Named.AppliedSlotSkeletons.Num(), 0) << "no remaining Mod names a slot";

	// The crate stays held for B's socket.
	TWeakObjectPtr<UStaticMesh> Crate(Host.Crate);
	// Clears the flag and the component's reference, the two other things that keep the mesh
	// alive. If it survives the collection, the content patches hold it.
	Host.Crate->ClearFlags(RF_Standalone);
	Host.CrateComponent->SetStaticMesh(nullptr);
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	ASSERT_TRUE(Crate.IsValid());
	EXPECT_EQ(Host.Patches().Named.AppliedSocketTargets, TArray<TObjectPtr<UObject>>({Host.Crate}));
}

// Each case uses the Fire slot or the Grip socket in another way, and the refused removal must
// leave socket, slot, group, map and registration untouched.
TEST(QuorvelNamedContributionRemoval, UsesOfAnAddedSlotOrSocketObjectBlockTheRemoval)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FNamedHost&, const FMod&)> Use;
	};
	const FCase Cases[] = {
		{"slot weighted in the pose", [](FNamedHost& H, const FMod& M) { H.Animate()->UpdateSlotNodeWeight(FNamedHost::Runtime(M, TEXT("Fire")), 1.f, 0.5f); }},
		{"slot node of the animation class",
			[](FNamedHost& H, const FMod& M) {
				// The slot name merely stands in a node of the instance; nothing has to be playing
				// for it to count as a use.
				CastChecked<UQuorvelTestSlotAnimInstance>(H.Animate(UQuorvelTestSlotAnimInstance::StaticClass()))->SlotNode.SlotName = FNamedHost::Runtime(M, TEXT("Fire"));
			}},
		{"montage playing on the slot",
			[](FNamedHost& H, const FMod& M) {
				UAnimMontage* Montage = H.Asset<UAnimMontage>(TEXT("AM_Fire"));
				// The montage gets the hero's skeleton, as the engine refuses to play one made for
				// an incompatible skeleton.
				Montage->SetSkeleton(H.Skeleton);
				Montage->AddSlot(FNamedHost::Runtime(M, TEXT("Fire")));
				// Montage_Play returns zero on failure, so this proves the use exists. A failed
				// assertion leaves just the lambda, and the loop body goes on.
				ASSERT_GT(H.Animate()->Montage_Play(Montage), 0.f);
			}},
		{"socket object held by game code",
			[](FNamedHost& H, const FMod& M) {
				UQuorvelTestHolder* Holder = NewObject<UQuorvelTestHolder>(H.Actor);
				// Here nothing refers to the socket by name; a plain object reference to it is
				// enough to block the removal.
				Holder->Held = H.Crate->FindSocket(FNamedHost::Runtime(M, TEXT("Grip")));
				ASSERT_NE(Holder->Held, nullptr);
			}},
	};
	for (const FCase& Case : Cases)
	{
		// A new host per case, so that no use from the previous case can block this one.
		FNamedHost Host;
		const FMod Mod = Host.AddMod(0xC31);
		Host.AddSocket(Mod, Host.Crate, TEXT("Grip"));
		Host.AddSlot(Mod, TEXT("Fire"), TEXT("Weapon"), true);
		// Uses of another slot name or of a host slot do not count.
		Host.Animate()->UpdateSlotNodeWeight(TEXT("BaseSlot"), 1.f, 1.f);
		// Cases that call Animate replace the instance made above, so their use lies on the hero's
		// current instance.
		Case.Use(Host, Mod);

		EXPECT_FALSE(Host.Remove(Mod)) << Case.Name;
		EXPECT_NE(Host.Crate->FindSocket(FNamedHost::Runtime(Mod, TEXT("Grip"))), nullptr) << Case.Name;
		EXPECT_TRUE(Host.Skeleton->ContainsSlotName(FNamedHost::Runtime(Mod, TEXT("Fire")))) << Case.Name;
		EXPECT_NE(Host.Skeleton->FindAnimSlotGroup(FNamedHost::Runtime(Mod, TEXT("Weapon"))), nullptr) << Case.Name;
		EXPECT_TRUE(Host.Patches().Named.AppliedNameMaps.Contains(Mod.Id)) << Case.Name;
		EXPECT_TRUE(IsRegistered(Mod, TEXT("Grip"), Host.Crate)) << Case.Name;
	}
}

// Removes several Mods in one call and checks that the answer for one does not spill over to
// another, neither to a listed Mod on the same mesh nor to an unlisted one.
TEST(QuorvelNamedContributionRemoval, SeveralModsAtOnceKeepOnlyTheOneWhoseSocketObjectIsHeld)
{
	// Whichever place the held Mod takes in the list, the one search of the live objects tells the
	// Mods apart.
	for (const bool bHeldFirst : {true, false})
	{
		FNamedHost Host;
		const FMod Held = Host.AddMod(0xA41);
		const FMod Free = Host.AddMod(0xB41);
		const FMod Other = Host.AddMod(0xC41);
		Host.AddSocket(Held, Host.Crate, TEXT("Grip"));
		Host.AddSocket(Free, Host.Crate, TEXT("Grip"));
		Host.AddSocket(Other, Host.Hero, TEXT("Grip"));
		UQuorvelTestHolder* Holder = NewObject<UQuorvelTestHolder>(Host.Actor);
		Holder->Held = Host.Crate->FindSocket(FNamedHost::Runtime(Held, TEXT("Grip")));
		ASSERT_NE(Holder->Held, nullptr);

		// The unknown id sits at the opposite end from the held Mod, so the results also show that
		// answers follow the order of the ids.
		const TArray<FString> Ids = bHeldFirst ? TArray<FString>{Held.Id, Free.Id, TEXT("mod.unknown")} : TArray<FString>{TEXT("mod.unknown"), Free.Id, Held.Id};
		const TArray<bool> Released = RemoveModsNamedContributions(
			Ids, RecordManifestLookup(FAccess::Registry(*Host.Subsystem).Records), Host.Patches().Named, Host.Subsystem);
		// One answer per id, in the same order: held, free, unknown gives false, true, true. An
		// unknown Mod counts as released because it has nothing to take out.
		EXPECT_EQ(Released, bHeldFirst ? TArray<bool>({false, true, true}) : TArray<bool>({true, true, false}));
		EXPECT_NE(Host.Crate->FindSocket(FNamedHost::Runtime(Held, TEXT("Grip"))), nullptr);
		EXPECT_EQ(Host.Crate->FindSocket(FNamedHost::Runtime(Free, TEXT("Grip"))), nullptr);
		EXPECT_TRUE(IsRegistered(Held, TEXT("Grip"), Host.Crate));
		EXPECT_FALSE(IsRegistered(Free, TEXT("Grip"), Host.Crate));
		EXPECT_TRUE(IsRegistered(Other, TEXT("Grip"), Host.Hero)) << "an unlisted Mod keeps its socket";
		EXPECT_TRUE(Host.Patches().Named.AddedSockets.Contains(Held.Id));
		EXPECT_FALSE(Host.Patches().Named.AddedSockets.Contains(Free.Id));
	}
}

TEST(QuorvelNamedContributionRemoval, UnknownModsPassAndOldSlotAdditionsStay)
{
	FNamedHost Host;
	// Format 6 instead of the default 7 stands for a Mod whose slot additions carry no names.
	const FMod Old = Host.AddMod(0xD31, 6);
	// Recorded by hand because AddSlot would also bind names, and the absence of names is what
	// this Mod is for.
	Host.Patches().Named.SlotPatchMods.Add(Old.Id);
	Host.Patches().Named.AppliedSlotSkeletons.Add(Host.Skeleton);
	const FMod Named = Host.AddMod(0xE31);
	Host.AddSlot(Named, TEXT("Fire"), TEXT("Weapon"), true);

	EXPECT_TRUE(Host.Remove(TEXT("mod.unknown")));
	// Both maps are still there: an unknown id succeeds without touching the records of other
	// Mods.
	EXPECT_EQ(Host.Patches().Named.AppliedNameMaps.Num(), 2);

	EXPECT_FALSE(Host.Remove(Old)) << "unnamed slot additions cannot be told apart";
	EXPECT_TRUE(Host.Patches().Named.SlotPatchMods.Contains(Old.Id));
	// While the old Mod stays recorded, every skeleton stays held.
	ASSERT_TRUE(Host.Remove(Named));
	// Named was the one Mod with a named slot here, yet the skeleton stays listed, because the
	// additions of the old Mod may still be on it.
	EXPECT_EQ(Host.Patches().Named.AppliedSlotSkeletons, TArray<TObjectPtr<UObject>>({Host.Skeleton}));
}

// The form taking several ids returns those whose additions stay, whereas the form taking one id
// returns true when they are gone, so the two results read in opposite senses.
TEST(QuorvelContentPatches, HeldContributionsReportOnlyTheModsWhoseAdditionsStay)
{
	FNamedHost Host;
	const FMod A = Host.AddMod(0xA51);
	const FMod B = Host.AddMod(0xB51);
	Host.AddSocket(A, Host.Crate, TEXT("Grip"));
	Host.AddSocket(B, Host.Crate, TEXT("Grip"));
	UStaticMeshComponent* Lamp = NewObject<UStaticMeshComponent>(Host.Actor, TEXT("Lamp"));
	Lamp->AttachToComponent(Host.CrateComponent, FAttachmentTransformRules::KeepRelativeTransform, FNamedHost::Runtime(A, TEXT("Grip")));
	const auto Lookup = RecordManifestLookup(FAccess::Registry(*Host.Subsystem).Records);

	// Of the three ids only A comes back: B's socket was unused and is removed in the same call,
	// and the unknown id has nothing to hold.
	const TSet<FString> Held = Host.Patches().RemoveHeldContributions({A.Id, B.Id, TEXT("mod.unknown")}, Lookup);
	EXPECT_EQ(Held.Num(), 1);
	EXPECT_TRUE(Held.Contains(A.Id)) << "its socket still carries the lamp";
	EXPECT_NE(Host.Crate->FindSocket(FNamedHost::Runtime(A, TEXT("Grip"))), nullptr);
	EXPECT_EQ(Host.Crate->FindSocket(FNamedHost::Runtime(B, TEXT("Grip"))), nullptr);
	EXPECT_FALSE(Host.Patches().RemoveHeldContributions(A.Id, Lookup));

	Lamp->DetachFromComponent(FDetachmentTransformRules::KeepRelativeTransform);
	EXPECT_TRUE(Host.Patches().RemoveHeldContributions(A.Id, Lookup));
	EXPECT_EQ(Host.Crate->FindSocket(FNamedHost::Runtime(A, TEXT("Grip"))), nullptr);
	// Empty as a whole, since B's entry went with the first call and A's with the last.
	EXPECT_TRUE(Host.Patches().Named.AddedSockets.IsEmpty());
}

// Follows the assets through two collections: the first must spare them because the content
// patches hold them, the second must take them once UnregisterNames has dropped the records.
TEST(QuorvelContentPatches, UnregisteringNamesTakesThemOutAndLetsTheAssetsGo)
{
	FNamedHost Host;
	const FMod A = Host.AddMod(0xA61);
	Host.AddSocket(A, Host.Crate, TEXT("Grip"));
	Host.AddSlot(A, TEXT("Fire"), TEXT("Weapon"), true);
	// Nothing but the content patches refers to the changed assets and the name map.
	Host.CrateComponent->SetStaticMesh(nullptr);
	Host.HeroComponent->SkeletalMesh = nullptr;
	// The hero mesh is listed too because it refers to the skeleton; left standalone, it would
	// keep the skeleton alive through the second collection.
	for (UObject* Asset : {static_cast<UObject*>(Host.Crate), static_cast<UObject*>(Host.Skeleton), static_cast<UObject*>(Host.Hero),
			 static_cast<UObject*>(A.Map)})
	{
		Asset->ClearFlags(RF_Standalone);
	}
	// Weak pointers watch the objects without holding them. The host's raw pointers must not be
	// followed after the second collection.
	TWeakObjectPtr<UStaticMesh> Crate(Host.Crate);
	TWeakObjectPtr<USkeleton> Skeleton(Host.Skeleton);
	TWeakObjectPtr<UQuorvelNameMap> Map(A.Map);
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	ASSERT_TRUE(Crate.IsValid() && Skeleton.IsValid() && Map.IsValid()) << "held while the subsystem lives";
	ASSERT_TRUE(IsRegistered(A, TEXT("Grip"), Host.Crate));

	Host.Patches().UnregisterNames();
	// No collection has run since UnregisterNames, so the mesh can still serve as the lookup
	// target.
	EXPECT_FALSE(IsRegistered(A, TEXT("Grip"), Crate.Get()));
	EXPECT_TRUE(Host.Patches().Named.AppliedNameMaps.IsEmpty());
	EXPECT_TRUE(Host.Patches().Named.AddedSockets.IsEmpty());
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	EXPECT_FALSE(Crate.IsValid());
	EXPECT_FALSE(Skeleton.IsValid());
	EXPECT_FALSE(Map.IsValid());
}

TEST(QuorvelPIECleanupState, ReleasesTheRunsContributionsOnceFreeAndHoldsTheAssetsMeanwhile)
{
	// The entry already in the list shows that Cleanup adds to it and does not clear it.
	TArray<FString> Remaining = {TEXT("earlier")};
	{
		// This host ends with the inner scope, so its records and registrations are gone before
		// the main part starts.
		FNamedHost Empty;
		Empty.AddMod(0xF30);
		FAccess::NamedContributions(*Empty.Subsystem) = Empty.Patches().Named;
		const TSharedPtr<FQuorvelPIECleanupState, ESPMode::ThreadSafe> State = Empty.Subsystem->CreatePIECleanupState();
		EXPECT_TRUE(State->Cleanup(Remaining)) << "a run whose Mods added nothing";
		EXPECT_EQ(Remaining, TArray<FString>({TEXT("earlier")}));
	}

	FNamedHost Host;
	const FMod A = Host.AddMod(0xF31);
	const FMod B = Host.AddMod(0xF32);
	Host.AddSocket(A, Host.Crate, TEXT("Grip"));
	Host.AddSocket(B, Host.Hero, TEXT("Grip"));
	Host.AddSlot(B, TEXT("Fire"), TEXT("Weapon"), true);
	// What the run's socket and slot passes left in its subsystem.
	FAccess::NamedContributions(*Host.Subsystem) = Host.Patches().Named;
	Host.Patches().Named.Empty();
	const TSharedPtr<FQuorvelPIECleanupState, ESPMode::ThreadSafe> State = Host.Subsystem->CreatePIECleanupState();
	EXPECT_EQ(State->GetReferencerName(), TEXT("Quorvel PIE contribution cleanup"));
	EXPECT_TRUE(FAccess::NamedContributions(*Host.Subsystem).AddedSockets.Contains(A.Id)) << "the subsystem is unchanged";

	// The run's subsystem goes; the state alone holds the changed assets and name maps.
	TWeakObjectPtr<UStaticMesh> Crate(Host.Crate);
	TWeakObjectPtr<USkeleton> Skeleton(Host.Skeleton);
	TWeakObjectPtr<UQuorvelNameMap> MapA(A.Map);
	// Done after the state was made. From here on the state has its own copy, and emptying the
	// subsystem's records cannot take anything from it.
	FAccess::NamedContributions(*Host.Subsystem).Empty();
	for (UObject* Asset : {static_cast<UObject*>(Host.Crate), static_cast<UObject*>(Host.Skeleton), static_cast<UObject*>(Host.Hero),
			 static_cast<UObject*>(A.Map), static_cast<UObject*>(B.Map)})
	{
		Asset->ClearFlags(RF_Standalone);
	}
	UStaticMeshComponent* Lamp = NewObject<UStaticMeshComponent>(Host.Actor, TEXT("Lamp"));
	// Keeps A's socket in use so that the first Cleanup can release B but not A.
	Lamp->AttachToComponent(Host.CrateComponent, FAttachmentTransformRules::KeepRelativeTransform, FNamedHost::Runtime(A, TEXT("Grip")));
	Host.HeroComponent->SkeletalMesh = nullptr;
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	ASSERT_TRUE(Crate.IsValid() && Skeleton.IsValid() && MapA.IsValid());

	// False means at least one Mod is left, and the caller has to try again later. The list
	// receives the plugin name of that Mod, not its id.
	EXPECT_FALSE(State->Cleanup(Remaining));
	EXPECT_EQ(Remaining, TArray<FString>({TEXT("earlier"), A.PluginName})) << "B was released, A is still in use";
	EXPECT_FALSE(Skeleton->ContainsSlotName(FNamedHost::Runtime(B, TEXT("Fire"))));
	// B's record has left the state, so the next call has A alone to deal with.
	EXPECT_EQ(State->Records.Num(), 1);

	Lamp->DetachFromComponent(FDetachmentTransformRules::KeepRelativeTransform);
	EXPECT_TRUE(State->Cleanup(Remaining));
	// The two entries are the ones from before. A's name stays after its release, since Cleanup
	// does not take names out of the caller's list.
	EXPECT_EQ(Remaining.Num(), 2) << "released Mods are not listed again";
	EXPECT_EQ(Crate->FindSocket(FNamedHost::Runtime(A, TEXT("Grip"))), nullptr);
	EXPECT_TRUE(State->Cleanup(Remaining)) << "an empty state stays done";

	// The rooted actor's component still shows the crate, so it has to let go before the
	// collection can prove that the state no longer holds the mesh.
	Host.CrateComponent->SetStaticMesh(nullptr);
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	EXPECT_FALSE(Crate.IsValid()) << "the released assets go back to the collector";
}
