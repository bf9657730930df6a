/*
 * Starts a headless game over two signed Mods on disk and checks that both add the same typed
 * names to the same host assets without meeting each other. The fixture makes the host content
 * against the folder's Contract, saves it and unloads it. NamedMod then builds each Mod's patches
 * and name map from the host's paths, and the folder writes them. The Mods have to be written
 * before StartGame creates the game instance, and the assets are read only once the subsystem
 * reports ready. Expected names are worked out again from each Mod's GUID, and the checks run
 * twice with a garbage collection between.
 */
#include "EngineTestFixture.h"
#include "QuorvelContract.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelNames.h"
#include "QuorvelSettings.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "Animation/ReferenceSkeleton.h"
#include "Animation/Skeleton.h"
#include "Engine/GameInstance.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Misc/PackageName.h"
#include "Misc/TestPump.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	FString ToFString(const std::string& Text) { return FString(UTF8_TO_TCHAR(Text.c_str())); }
	std::string ToStd(const FString& Text) { return TCHAR_TO_UTF8(*Text); }

	// The host content of the fixture project, saved to its Content folder and unloaded, so that the
	// passes load it from disk as a game does: a static mesh with the socket Lid, a skeleton with
	// bones and BaseSlot in BaseGroup, and a skeletal mesh of it with the socket Muzzle on hand_r.
	// The Contract publishes their socket baselines, allows socket additions and opens SlotGroups;
	// the project settings let Mods patch the three packages.
	struct FHostContent
	{
		// Raised before use, so the first host lives under /Game/QvNamesGame1/ and the next under
		// /Game/QvNamesGame2/. A later host in the same process thus never meets packages or files
		// of an earlier one.
		inline static int32 Count = 0;
		// Members are initialized in declaration order and the three paths below read Root, so it
		// has to stay above them.
		FString Root = FString::Printf(TEXT("/Game/QvNamesGame%d/"), ++Count);
		FString Crate = Root + TEXT("SM_Crate.SM_Crate");
		FString Skeleton = Root + TEXT("SK_Hero.SK_Hero");
		FString Hero = Root + TEXT("SKM_Hero.SKM_Hero");
		// Lid and Muzzle are kept after construction as the expected values: the test compares the
		// sockets read back from the patched meshes with them.
		FQuorvelSocketDefinition Lid;
		FQuorvelSocketDefinition Muzzle;

		explicit FHostContent(UQuorvelContract& Contract)
		{
			UStaticMesh* CrateMesh = Asset<UStaticMesh>(Crate);
			USkeleton* Rig = Asset<USkeleton>(Skeleton);
			USkeletalMesh* HeroMesh = Asset<USkeletalMesh>(Hero);
			Lid.OriginalName = Lid.SocketName = TEXT("Lid");
			Lid.RelativeLocation = FVector(0.0, 0.0, 40.0);
			Lid.Tag = TEXT("Top");
			QuorvelSockets::Add(CrateMesh, Lid);
			{
				// The modifier rebuilds the reference skeleton when it is destroyed. The braces
				// end its life here, so that the mesh below copies a finished skeleton with both
				// bones.
				FReferenceSkeletonModifier Modifier(Rig->GetReferenceSkeleton(), Rig);
				Modifier.Add(FMeshBoneInfo(TEXT("root"), INDEX_NONE), FTransform::Identity);
				// The parent is given by index: root is bone 0 and has INDEX_NONE as its own
				// parent, so hand_r hangs under root.
				Modifier.Add(FMeshBoneInfo(TEXT("hand_r"), 0), FTransform(FVector(20.0, 0.0, 80.0)));
			}
			Rig->SlotGroups = {FAnimSlotGroup(TEXT("BaseGroup"))};
			Rig->SlotGroups[0].SlotNames = {TEXT("BaseSlot")};
			HeroMesh->SetSkeleton(Rig);
			HeroMesh->SetRefSkeleton(Rig->GetReferenceSkeleton());
			Muzzle.OriginalName = Muzzle.SocketName = TEXT("Muzzle");
			Muzzle.BoneName = TEXT("hand_r");
			Muzzle.RelativeLocation = FVector(12.0, 0.0, 0.0);
			QuorvelSockets::Add(HeroMesh, Muzzle);

			// Runs after all three assets are complete, because each baseline is read from the
			// object as it stands now. The casts give the braced list one element type.
			for (UObject* Object : {static_cast<UObject*>(CrateMesh), static_cast<UObject*>(Rig), static_cast<UObject*>(HeroMesh)})
			{
				FQuorvelAssetInfo& Policy = Contract.AssetPolicies.AddDefaulted_GetRef();
				Policy.ObjectPath = Object->GetPathName();
				Policy.PackagePath = Object->GetOutermost()->GetName();
				Policy.ClassPath = Object->GetClass()->GetPathName();
				Policy.bAllowSocketAdditions = true;
				FQuorvelAssetFieldInfo& Sockets = Policy.Fields.AddDefaulted_GetRef();
				Sockets.Path = TEXT("$Sockets");
				// The baseline is taken from the object in memory, while the passes meet the copy
				// loaded from disk, so the sockets have to come through the save unchanged.
				Sockets.BaselineValue = QuorvelSockets::Baseline(Object);
				if (Object == Rig)
				{
					FQuorvelAssetFieldInfo& Slots = Policy.Fields.AddDefaulted_GetRef();
					Slots.Path = TEXT("SlotGroups");
					// Exports the property as engine text while it holds just BaseGroup with
					// BaseSlot; that text is the published state of the slot groups.
					USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"))->ExportText_Direct(Slots.BaselineValue, &Rig->SlotGroups, nullptr, nullptr, PPF_None);
				}
				const FString Package = Object->GetOutermost()->GetName();
				// The settings are the class default object, shared by the whole process. The
				// entry names a package under this host's own Root, so it does not open another
				// host's packages.
				GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages.Add(Package);
				EXPECT_TRUE(UPackage::SavePackage(Object->GetOutermost(), Object, RF_Standalone,
					*FPackageName::LongPackageNameToFilename(Package, FPackageName::GetAssetPackageExtension())));
			}
			// Without this the passes would find the objects built above in memory and the load
			// from disk would go untested.
			Unload();
		}

		// By now the game may have loaded the assets again, so the copies it patched are dropped
		// as well.
		~FHostContent() { Unload(); }

		template <typename T>
		static T* Asset(const FString& ObjectPath)
		{
			const FString Package = FPackageName::ObjectPathToPackageName(ObjectPath);
			// The object takes the short name of its package, so /Game/QvNamesGame1/SM_Crate holds
			// SM_Crate and the result has exactly the path asked for.
			return NewObject<T>(CreatePackage(*Package), FName(*FPackageName::GetShortName(Package)), EObjectFlags(RF_Public | RF_Standalone));
		}

		void Unload() const
		{
			for (const FString& Path : {Crate, Skeleton, Hero})
			{
				// A package that is not in memory is skipped, so Unload may run whether or not the
				// game has loaded the assets.
				if (UPackage* Package = FindPackage(nullptr, *FPackageName::ObjectPathToPackageName(Path)))
				{
					ForEachObjectWithOuter(Package, [](UObject* Object) {
						// RF_Standalone can keep an object through a collection, so it is cleared
						// before the object is marked as garbage.
						Object->ClearFlags(RF_Standalone);
						Object->MarkAsGarbage();
					});
					Package->MarkAsGarbage();
				}
			}
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		}

		template <typename T>
		T* Find(const FString& ObjectPath) const
		{
			// FindObject looks in memory and does not load, so a null result after a collection
			// means that the patched asset was dropped.
			return FindObject<T>(nullptr, *ObjectPath);
		}
	};

	// A signed Mod that adds the typed socket Grip to both meshes, the group Weapon with the slot
	// Fire, and the slot Shared in BaseGroup, every name declared in its name map.
	FQuorvelFixtureMod NamedMod(uint32 Number, const FHostContent& Host)
	{
		FQuorvelFixtureMod Mod(Number, "Named Mod " + std::to_string(Number));
		FGuid Guid;
		// The names in the patches and in the map have to carry the GUID that the fixture Mod is
		// signed under, so it is parsed from the Mod's own digits.
		FGuid::ParseExact(ToFString(Mod.GuidDigits()), EGuidFormats::Digits, Guid);
		const FString Root = Mod.ContentRoot();
		const auto Runtime = [&Guid](const TCHAR* Name) { return UQuorvelNames::GetModRuntimeName(Name, Guid); };

		UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>(CreatePackage(*(Root + TEXT("__Quorvel/DA_NameMap"))), TEXT("DA_NameMap"), RF_Public);
		Map->ModGuid = Guid;
		const auto Bind = [&](const FString& Target, EQuorvelNameKind Kind, const TCHAR* Name) {
			FQuorvelNameBinding& Binding = Map->Bindings.AddDefaulted_GetRef();
			Binding.Target = FSoftObjectPath(Target);
			Binding.Kind = Kind;
			Binding.OriginalName = Name;
			Binding.RuntimeName = Runtime(Name);
		};
		// Walks pointers to the host's own path members, so that the bone choice below can tell
		// the meshes apart by address.
		for (const FString* Target : {&Host.Crate, &Host.Hero})
		{
			// For example, /Game/QvNamesGame1/SM_Crate.SM_Crate gives SM_Crate, and the patch
			// becomes DA_Grip_SM_Crate. The two patches of one Mod therefore get separate
			// packages.
			const FString Name = FPackageName::GetShortName(FPackageName::ObjectPathToPackageName(*Target));
			UQuorvelSocketPatch* Patch =
				NewObject<UQuorvelSocketPatch>(CreatePackage(*(Root + TEXT("Patches/DA_Grip_") + Name)), FName(*(TEXT("DA_Grip_") + Name)), RF_Public);
			Patch->Target = FSoftObjectPath(*Target);
			Patch->ModGuid = Guid;
			FQuorvelSocketDefinition& Grip = Patch->AddedSockets.AddDefaulted_GetRef();
			Grip.OriginalName = TEXT("Grip");
			Grip.SocketName = Runtime(TEXT("Grip"));
			// The skeletal mesh socket sits on a bone, while a static mesh has no bones to name.
			Grip.BoneName = Target == &Host.Hero ? FName(TEXT("hand_r")) : NAME_None;
			Grip.RelativeLocation = FVector(1.0, 2.0, 3.0);
			// A binding belongs to one target, so Grip is declared once for each mesh.
			Bind(*Target, EQuorvelNameKind::Socket, TEXT("Grip"));
			// The manifest reference repeats the target stored in the patch; the socket pass
			// refuses a patch whose target differs from it.
			Mod.SocketPatches.emplace_back(ToStd(Patch->GetPathName()), ToStd(*Target));
			Mod.Content.emplace_back("Patches/DA_Grip_" + ToStd(Name) + ".uasset", QuorvelModPackageBytes(*Patch));
		}

		UQuorvelSkeletonSlotPatch* Slots = NewObject<UQuorvelSkeletonSlotPatch>(CreatePackage(*(Root + TEXT("Patches/DA_Slots"))), TEXT("DA_Slots"), RF_Public);
		Slots->ModGuid = Guid;
		Slots->Skeleton = FSoftObjectPath(Host.Skeleton);
		// OriginalGroups and AddedGroups run in parallel: entry 0 of the first is the typed name
		// of entry 0 of the second.
		Slots->OriginalGroups = {TEXT("Weapon")};
		Slots->AddedGroups = {Runtime(TEXT("Weapon"))};
		for (const TCHAR* Slot : {TEXT("Fire"), TEXT("Shared")})
		{
			FQuorvelSkeletonSlotAddition& Addition = Slots->AddedSlots.AddDefaulted_GetRef();
			Addition.SlotName = Runtime(Slot);
			// Fire goes into the Mod's own group and so needs that group's runtime name. Shared
			// goes into a host group, which keeps its plain name.
			Addition.GroupName = FCString::Strcmp(Slot, TEXT("Fire")) == 0 ? Runtime(TEXT("Weapon")) : FName(TEXT("BaseGroup"));
			Addition.OriginalName = Slot;
		}
		Bind(Host.Skeleton, EQuorvelNameKind::AnimationSlotGroup, TEXT("Weapon"));
		Bind(Host.Skeleton, EQuorvelNameKind::AnimationSlot, TEXT("Fire"));
		Bind(Host.Skeleton, EQuorvelNameKind::AnimationSlot, TEXT("Shared"));
		Mod.SlotPatches.emplace_back(ToStd(Slots->GetPathName()), ToStd(Host.Skeleton));
		Mod.Content.emplace_back("Patches/DA_Slots.uasset", QuorvelModPackageBytes(*Slots));
		// The map is packed last, once it holds all five bindings: Grip for each mesh, Weapon,
		// Fire and Shared. Packed earlier, it would lack the later ones.
		Mod.NameMap = QuorvelModPackageBytes(*Map);
		return Mod;
	}

	FName RuntimeName(const FQuorvelFixtureMod& Mod, const TCHAR* Name)
	{
		FGuid Guid;
		FGuid::ParseExact(ToFString(Mod.GuidDigits()), EGuidFormats::Digits, Guid);
		return UQuorvelNames::GetModRuntimeName(Name, Guid);
	}

	// A headless game over a folder of signed Mods and the host content above.
	class QuorvelNamedPatchesGame : public FEngineTestFixture
	{
	protected:
		void SetUp() override
		{
			FEngineTestFixture::SetUp();
			Folder = std::make_unique<FQuorvelModFolderFixture>();
			Host = std::make_unique<FHostContent>(*Folder->Contract());
		}

		void TearDown() override
		{
			// The base fixture goes down before Host unloads the assets that the game's passes
			// changed.
			FEngineTestFixture::TearDown();
			Host.reset();
			Folder.reset();
		}

		UQuorvelSubsystem* StartGame()
		{
			UQuorvelSubsystem* Subsystem = CreateGameInstance()->GetSubsystem<UQuorvelSubsystem>();
			// World start waits for the subsystem's consent. The lambda keeps a plain pointer, so
			// the gate may be asked only while this game instance lives.
			FWorldDelegates::WorldBeginPlayGate.BindLambda([Subsystem](UWorld* World) { return Subsystem->CanBeginWorld(World); });
			return Subsystem;
		}

		std::unique_ptr<FQuorvelModFolderFixture> Folder;
		std::unique_ptr<FHostContent> Host;
	};
}

TEST_F(QuorvelNamedPatchesGame, TwoSignedModsAddSocketsAndSlotsUnderTheirOwnRuntimeNames)
{
	const FQuorvelFixtureMod A = NamedMod(0x5A1, *Host);
	const FQuorvelFixtureMod B = NamedMod(0x5B1, *Host);
	Folder->Write(A);
	Folder->Write(B);
	UQuorvelSubsystem* Subsystem = StartGame();
	// Readiness comes while the engine is pumped, not inside StartGame. This is an assertion
	// because everything below reads assets that the passes have changed by then.
	ASSERT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 40, 0.05f)) << ToStd(Subsystem->GetLastError());
	for (const FQuorvelFixtureMod* Mod : {&A, &B})
	{
		// FindChecked stops the run if the Mod was not found in the folder at all, which a check
		// of the state alone would not tell apart.
		const FQuorvelModRecord& Record = FAccess::Registry(*Subsystem).Records.FindChecked(ToFString(Mod->Id()));
		EXPECT_NE(Record.Info.State, EQuorvelState::Failed) << Mod->Name << ": " << ToStd(Record.Info.Error);
	}

	// Checked now and again after the collection a map load makes: the changed host assets stay.
	for (int32 Round = 0; Round < 2; ++Round)
	{
		// Looked up afresh in each round, since a pointer from before the collection would say
		// nothing about whether the asset survived it.
		USkeletalMesh* Hero = Host->Find<USkeletalMesh>(Host->Hero);
		UStaticMesh* Crate = Host->Find<UStaticMesh>(Host->Crate);
		USkeleton* Skeleton = Host->Find<USkeleton>(Host->Skeleton);
		ASSERT_TRUE(Hero && Crate && Skeleton) << "round " << Round;
		EXPECT_EQ(Hero->GetRefSkeleton().GetNum(), 2) << "the mesh loaded from disk has its bones";
		const FName GripA = RuntimeName(A, TEXT("Grip"));
		const FName GripB = RuntimeName(B, TEXT("Grip"));
		// If the two names were equal, the loop below would find one socket twice and prove
		// nothing.
		ASSERT_NE(GripA, GripB);
		for (const FName Grip : {GripA, GripB})
		{
			const USkeletalMeshSocket* OnHero = Hero->FindSocket(Grip);
			ASSERT_NE(OnHero, nullptr) << ToStd(Grip.ToString());
			EXPECT_EQ(OnHero->BoneName, FName(TEXT("hand_r")));
			EXPECT_NE(Crate->FindSocket(Grip), nullptr) << ToStd(Grip.ToString());
		}

		// The host's own sockets are as published.
		TArray<FQuorvelSocketDefinition> Read;
		QuorvelSockets::Read(Hero, Read);
		// The three are the host's Muzzle and one Grip from each Mod.
		EXPECT_EQ(Read.Num(), 3);
		const FQuorvelSocketDefinition* Muzzle = Read.FindByPredicate([](const FQuorvelSocketDefinition& S) { return S.SocketName == TEXT("Muzzle"); });
		ASSERT_NE(Muzzle, nullptr);
		EXPECT_TRUE(QuorvelSockets::Equal(*Muzzle, Host->Muzzle));
		// The array is used again, and the count of 3 rather than 6 expects Read to replace what
		// it held.
		QuorvelSockets::Read(Crate, Read);
		EXPECT_EQ(Read.Num(), 3);
		const FQuorvelSocketDefinition* Lid = Read.FindByPredicate([](const FQuorvelSocketDefinition& S) { return S.SocketName == TEXT("Lid"); });
		ASSERT_NE(Lid, nullptr);
		EXPECT_TRUE(QuorvelSockets::Equal(*Lid, Host->Lid));

		// Each Mod's Fire sits in its own Weapon; both Shared slots sit beside BaseSlot.
		for (const FQuorvelFixtureMod* Mod : {&A, &B})
		{
			EXPECT_EQ(Skeleton->GetSlotGroupName(RuntimeName(*Mod, TEXT("Fire"))), RuntimeName(*Mod, TEXT("Weapon"))) << Mod->Name;
			EXPECT_EQ(Skeleton->GetSlotGroupName(RuntimeName(*Mod, TEXT("Shared"))), FName(TEXT("BaseGroup"))) << Mod->Name;
		}
		const FAnimSlotGroup* Base = Skeleton->FindAnimSlotGroup(TEXT("BaseGroup"));
		ASSERT_NE(Base, nullptr);
		// The comparison includes order: the host's slot keeps its first place, then come the
		// slots of A and B.
		EXPECT_EQ(Base->SlotNames, (TArray<FName>{TEXT("BaseSlot"), RuntimeName(A, TEXT("Shared")), RuntimeName(B, TEXT("Shared"))}));
		// Both Mods typed Fire and Shared, but their runtime names differ, so no slot is
		// contested.
		EXPECT_EQ(FAccess::SlotConflicts(*Subsystem).Num(), 0);
		// The collection after round 0 is what round 1 checks against.
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}
}
