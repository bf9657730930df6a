/*
 * Drives the socket and skeleton slot passes directly over host assets in memory and hand-made Mod
 * records, with no files, signatures or running game. A test builds an FHost, adds Mods with
 * patches and name bindings, may spoil one detail, then runs a pass in Validate or Apply mode.
 * Results are read from the assets, from each record's state and error, and from what the content
 * patches noted down. The passes share Registry and Mounted with the test, so a Mod or patch takes
 * part as soon as it is entered there. Name maps come in through the socket pass, which therefore
 * runs before the slot pass where a test applies namespaced slots.
 */
#include "Patches/QuorvelNamedPatches.h"

#include "QuorvelContract.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "QuorvelTestSupport.h"

#include "Animation/ReferenceSkeleton.h"
#include "Animation/Skeleton.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace QuorvelNamedPatchMessages;

namespace
{
	// A host game in memory: a static mesh with the socket Lid, a skeleton with the bone hand_r and
	// BaseSlot in BaseGroup, and a skeletal mesh of it, published with socket baselines, socket
	// additions and editable slot groups; plus a registry and mounted Mods of the test's, whose Mods
	// are added one by one, and content patches over them keyed by a bare subsystem.
	struct FHost
	{
		// Goes into the asset Root and also into each Mod's namespace, so hosts built one after
		// another, as in the case loops below, never reuse a package.
		inline static int32 Count = 0;
		FString Root = FString::Printf(TEXT("/Game/QvNamed%d/"), ++Count);
		// The initializers run in declaration order and Asset reads Root, so the assets have to
		// stay below it.
		UStaticMesh* Crate = Asset<UStaticMesh>(TEXT("SM_Crate"));
		USkeleton* Skeleton = Asset<USkeleton>(TEXT("SK_Hero"));
		USkeletalMesh* Hero = Asset<USkeletalMesh>(TEXT("SKM_Hero"));
		UQuorvelSubsystem* Subsystem = NewObject<UQuorvelSubsystem>();
		UQuorvelContract* Contract = NewObject<UQuorvelContract>();
		FQuorvelModRegistry Registry;
		FQuorvelMountedMods Mounted;
		// Declared last because it is built from the three members above. It works on these very
		// objects, which is why Mods added later are seen by its passes.
		FQuorvelContentPatches Patches{*Subsystem, Registry, Mounted};

		FHost()
		{
			FQuorvelSocketDefinition Lid;
			Lid.SocketName = TEXT("Lid");
			Lid.RelativeLocation = FVector(0.0, 0.0, 10.0);
			QuorvelSockets::Add(Crate, Lid);
			// The modifier is a temporary that dies at the end of this statement and rebuilds the
			// skeleton then, before the mesh copies it below.
			FReferenceSkeletonModifier(Skeleton->GetReferenceSkeleton(), Skeleton).Add(FMeshBoneInfo(TEXT("hand_r"), INDEX_NONE), FTransform::Identity);
			Hero->SetSkeleton(Skeleton);
			Hero->SetRefSkeleton(Skeleton->GetReferenceSkeleton());
			Skeleton->SlotGroups = {FAnimSlotGroup(TEXT("BaseGroup"))};
			Skeleton->SlotGroups[0].SlotNames = {TEXT("BaseSlot")};
			// The order fixes the policy indexes: 0 is the static mesh, 1 the skeleton, 2 the
			// skeletal mesh. The case without permission relies on index 0 being the static mesh.
			for (UObject* Object : {static_cast<UObject*>(Crate), static_cast<UObject*>(Skeleton), static_cast<UObject*>(Hero)})
			{
				FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
				Policy.ObjectPath = Object->GetPathName();
				Policy.bAllowSocketAdditions = true;
				FQuorvelAssetFieldInfo& Sockets = Policy.Fields.AddDefaulted_GetRef();
				Sockets.Path = TEXT("$Sockets");
				Sockets.BaselineValue = QuorvelSockets::Baseline(Object);
				FQuorvelAssetFieldInfo& Slots = Policy.Fields.AddDefaulted_GetRef();
				Slots.Path = TEXT("SlotGroups");
				// The text is exported after SlotGroups was filled above, so it describes
				// BaseGroup with BaseSlot; an earlier export would publish an empty list.
				USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"))->ExportText_Direct(Slots.BaselineValue, &Skeleton->SlotGroups, nullptr, nullptr, PPF_None);
			}
			// Records stay where they are: tests keep pointers to them.
			Registry.Records.Reserve(16);
		}

		template <typename T>
		T* Asset(const FString& Name, const FString& Folder = FString())
		{
			// An empty Folder means the host's own Root; Mods pass their namespace to place assets
			// under it.
			const FString PackageName = (Folder.IsEmpty() ? Root : Folder) + Name;
			return NewObject<T>(CreatePackage(*PackageName), FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
		}

		// A content Mod of format 7 (or Format) whose name map declares every added name.
		struct FMod
		{
			FString Id;
			FGuid Guid;
			FString Namespace;
			// Points into Registry.Records, which has room reserved for 16 Mods. More than that in
			// one FHost could move the records and leave this pointer stale.
			FQuorvelModRecord* Record = nullptr;
			UQuorvelNameMap* Map = nullptr;
		};

		FMod AddMod(uint32 Number, int32 Format = 7)
		{
			FMod Mod;
			Mod.Guid = QuorvelFixtureGuid(Number);
			// The host's number is added because tests may use the same Mod number again: Mod
			// 0xC01 is built anew for each hostile case.
			Mod.Namespace = QuorvelFixtureNamespace(Number) + FString::Printf(TEXT("N%d/"), Count);
			Mod.Id = FString::Printf(TEXT("mod.%u"), Number);
			FQuorvelModRecord& Record = Registry.Records.Add(Mod.Id);
			Record.Manifest.Id = Mod.Id;
			Record.Manifest.Guid = Mod.Guid;
			// Drops the first and last character, the slashes: a namespace such as /AbcN3/ has 7
			// characters, and Mid(1, 5) gives AbcN3.
			Record.Manifest.PluginName = Mod.Namespace.Mid(1, Mod.Namespace.Len() - 2);
			Record.Manifest.FormatVersion = Format;
			Record.Info.Id = Mod.Id;
			Record.Info.State = EQuorvelState::Mounted;
			// The socket and slot passes walk this list, so the order of the AddMod calls decides
			// which Mod comes first.
			Mounted.MountedModIds.Add(Mod.Id);
			Mod.Map = Asset<UQuorvelNameMap>(TEXT("DA_NameMap"), Mod.Namespace);
			Mod.Map->ModGuid = Mod.Guid;
			Record.Manifest.NameMapAsset = Mod.Map->GetPathName();
			Mod.Record = &Record;
			return Mod;
		}

		// Adds the typed socket Name to Target through a patch of the Mod, declared in its map.
		UQuorvelSocketPatch* AddSocket(const FMod& Mod, UObject* Target, const TCHAR* Name, const TCHAR* Bone = nullptr)
		{
			// The patch is named after its target, so a Mod can have one socket patch for each
			// target here. A second call for the same target would take over the same object.
			UQuorvelSocketPatch* Patch = Asset<UQuorvelSocketPatch>(FString::Printf(TEXT("DA_Socket_%s"), *Target->GetName()), Mod.Namespace);
			Patch->Target = FSoftObjectPath(Target);
			Patch->ModGuid = Mod.Guid;
			FQuorvelSocketDefinition& Socket = Patch->AddedSockets.AddDefaulted_GetRef();
			Socket.OriginalName = Name;
			Socket.SocketName = UQuorvelNames::GetModRuntimeName(Name, Mod.Guid);
			Socket.BoneName = Bone ? FName(Bone) : NAME_None;
			// Holds the same target path as the patch itself; the pass compares the two and
			// refuses a patch that differs.
			Mod.Record->Manifest.SocketPatches.Add(FQuorvelSocketPatchReference{Patch->GetPathName(), Target->GetPathName()});
			// The declaration goes with the socket: a name that is in just one of patch and map is
			// refused.
			Bind(Mod, Target, EQuorvelNameKind::Socket, Name);
			return Patch;
		}

		void Bind(const FMod& Mod, UObject* Target, EQuorvelNameKind Kind, const TCHAR* Name)
		{
			// The Mod is const, but its map is reached through a pointer, so the binding lands in
			// the shared object that the manifest names.
			FQuorvelNameBinding& Binding = Mod.Map->Bindings.AddDefaulted_GetRef();
			Binding.Target = FSoftObjectPath(Target);
			Binding.Kind = Kind;
			Binding.OriginalName = Name;
			Binding.RuntimeName = UQuorvelNames::GetModRuntimeName(Name, Mod.Guid);
		}

		// Registers an empty patch in the manifest and returns it for the caller to fill. The
		// caller also declares the names with Bind where the Mod has namespaced ones.
		UQuorvelSkeletonSlotPatch* AddSlotPatch(const FMod& Mod)
		{
			UQuorvelSkeletonSlotPatch* Patch = Asset<UQuorvelSkeletonSlotPatch>(TEXT("DA_SlotPatch"), Mod.Namespace);
			Patch->Skeleton = FSoftObjectPath(Skeleton);
			Patch->ModGuid = Mod.Guid;
			Mod.Record->Manifest.SlotPatches.Add(FQuorvelSlotPatchReference{Patch->GetPathName(), Skeleton->GetPathName()});
			return Patch;
		}

		// The socket and slot passes over the mounted Mods; LastError takes the text of each Mod refused.
		bool Sockets(EQuorvelPatchMode Mode) { return Patches.ApplySocketPatches(PassRun(Mode), LastError); }
		bool Slots(EQuorvelPatchMode Mode) { return Patches.ApplySkeletonSlotPatches(PassRun(Mode), LastError); }
		// The load order stays empty because the socket and slot passes walk the mounted Mods
		// instead.
		FQuorvelPatchPassRun PassRun(EQuorvelPatchMode Mode) const { return FQuorvelPatchPassRun{Contract, {}, Mode}; }
		FString LastError;
	};

	FName Runtime(const FHost::FMod& Mod, const TCHAR* Name) { return UQuorvelNames::GetModRuntimeName(Name, Mod.Guid); }
}

TEST(QuorvelNamedPatches, TwoModsAddTheSameTypedSocketUnderDistinctRuntimeNames)
{
	FHost Host;
	const FHost::FMod A = Host.AddMod(0xA01);
	const FHost::FMod B = Host.AddMod(0xB01);
	for (const FHost::FMod* Mod : {&A, &B})
	{
		Host.AddSocket(*Mod, Host.Crate, TEXT("Grip"));
		Host.AddSocket(*Mod, Host.Hero, TEXT("Grip"), TEXT("hand_r"));
	}
	// Taken after the patches are built and before any pass, so the comparison below shows what
	// validation alone does to the mesh.
	const FString Baseline = QuorvelSockets::Baseline(Host.Crate);
	EXPECT_TRUE(Host.Sockets(EQuorvelPatchMode::Validate));
	EXPECT_EQ(QuorvelSockets::Baseline(Host.Crate), Baseline) << "validation changes nothing";
	// Validation must not register the maps either, or a Mod refused later would leave its names
	// behind.
	EXPECT_EQ(Host.Patches.Named.AppliedNameMaps.Num(), 0);

	for (int32 Run = 0; Run < 2; ++Run)
	{
		EXPECT_TRUE(Host.Sockets(EQuorvelPatchMode::Apply)) << Run;
		// The three are Lid and one Grip from each Mod. The second run has to recognize its own
		// sockets and not refuse or double them.
		EXPECT_EQ(Host.Crate->Sockets.Num(), 3) << "a repeated apply adds nothing";
		// The skeletal mesh has no socket of its own here, so the two Grips are all it holds.
		EXPECT_EQ(Host.Hero->GetMeshOnlySocketList().Num(), 2) << Run;
		// One entry for each mesh; applying again must not list them twice.
		EXPECT_EQ(Host.Patches.Named.AddedSockets[A.Id].Num(), 2) << Run;
	}
	EXPECT_NE(Host.Crate->FindSocket(Runtime(A, TEXT("Grip"))), nullptr);
	EXPECT_NE(Host.Crate->FindSocket(Runtime(B, TEXT("Grip"))), nullptr);
	EXPECT_NE(Host.Hero->FindSocket(Runtime(A, TEXT("Grip"))), nullptr);
	EXPECT_NE(Host.Hero->FindSocket(Runtime(B, TEXT("Grip"))), nullptr);
	// Counts changed meshes, not patches: four patches lead to two targets.
	EXPECT_EQ(Host.Patches.Named.AppliedSocketTargets.Num(), 2);
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), A.Guid, EQuorvelNameKind::Socket, Host.Crate), Runtime(A, TEXT("Grip"))) << "the map is registered";
	// Maps are registered through static functions and so outlive Host. Left in place, they would
	// still answer for these GUIDs in later tests.
	UQuorvelNames::UnregisterMap(A.Guid);
	UQuorvelNames::UnregisterMap(B.Guid);
}

TEST(QuorvelNamedPatches, HostileSocketPatchesGetTheirTextAndAddNothing)
{
	struct FCase
	{
		const char* Name;
		// Spoils one detail of a Mod that would otherwise pass, after its patch and binding are
		// complete.
		TFunction<void(FHost&, const FHost::FMod&, UQuorvelSocketPatch*)> Break;
		// The whole expected text. %TARGET% stands for the object path of the static mesh, which
		// changes with each host.
		FString Error;
	};
	// Each case has to leave the rest valid, so that the expected check is the one that answers.
	// The cases with no sockets and with 4097 empty the bindings too, so that a binding without
	// its socket is not the reason. The shadowing case renames Grip to Lid in both patch and map,
	// leaving just the clash with the host. In the undeclared case the text names Grip, the
	// binding left without a socket, and not Other.
	const FCase Cases[] = {
		{"map of another GUID", [](FHost&, const FHost::FMod& M, UQuorvelSocketPatch*) { M.Map->ModGuid = QuorvelFixtureGuid(0xDEAD); }, QuorvelNameMessages::MapIdentity},
		{"runtime name of another GUID", [](FHost&, const FHost::FMod& M, UQuorvelSocketPatch*) { M.Map->Bindings[0].RuntimeName = UQuorvelNames::GetModRuntimeName(TEXT("Grip"), QuorvelFixtureGuid(0xDEAD)); }, QuorvelNameMessages::MapDefinition},
		{"undeclared in the patch", [](FHost&, const FHost::FMod& M, UQuorvelSocketPatch* P) { P->AddedSockets[0].OriginalName = TEXT("Other"); P->AddedSockets[0].SocketName = UQuorvelNames::GetModRuntimeName(TEXT("Other"), M.Guid); },
			FString(Undeclared) + TEXT("%TARGET% :: Grip")},
		{"no permission", [](FHost& H, const FHost::FMod&, UQuorvelSocketPatch*) { H.Contract->AssetPolicies[0].bAllowSocketAdditions = false; }, NoPermission},
		{"no patch for the binding", [](FHost&, const FHost::FMod& M, UQuorvelSocketPatch*) { M.Record->Manifest.SocketPatches.Empty(); }, NoPatch},
		{"zero sockets", [](FHost& H, const FHost::FMod& M, UQuorvelSocketPatch* P) { P->AddedSockets.Empty(); M.Map->Bindings.Empty(); (void)H; }, SocketPatchInvalid},
		{"4097 sockets", [](FHost&, const FHost::FMod& M, UQuorvelSocketPatch* P) { M.Map->Bindings.Empty(); P->AddedSockets.SetNum(4097); }, SocketPatchInvalid},
		{"target unlike the manifest", [](FHost& H, const FHost::FMod&, UQuorvelSocketPatch* P) { P->Target = FSoftObjectPath(H.Hero); }, SocketPatchInvalid},
		{"moved host socket", [](FHost& H, const FHost::FMod&, UQuorvelSocketPatch*) { H.Crate->Sockets[0]->RelativeLocation.Z += 0.5; }, FString(SocketBaselineDiffers) + TEXT("Lid")},
		{"shadowed host socket", [](FHost&, const FHost::FMod& M, UQuorvelSocketPatch* P) { P->AddedSockets[0].OriginalName = TEXT("Lid"); P->AddedSockets[0].SocketName = UQuorvelNames::GetModRuntimeName(TEXT("Lid"), M.Guid); M.Map->Bindings[0].OriginalName = TEXT("Lid"); M.Map->Bindings[0].RuntimeName = P->AddedSockets[0].SocketName; },
			FString(SocketDefinitionInvalid) + TEXT("Lid")},
		{"not a number", [](FHost&, const FHost::FMod&, UQuorvelSocketPatch* P) { P->AddedSockets[0].RelativeLocation.Y = std::numeric_limits<double>::quiet_NaN(); }, FString(SocketDefinitionInvalid) + TEXT("Grip")},
		{"format 6 has no name map", [](FHost&, const FHost::FMod& M, UQuorvelSocketPatch*) { M.Record->Manifest.FormatVersion = 6; }, FString(SocketDefinitionInvalid) + TEXT("Grip")},
	};
	for (const FCase& Case : Cases)
	{
		// A fresh host for each case: a failed record or a moved socket would otherwise carry over
		// into the next.
		FHost Host;
		const FHost::FMod Mod = Host.AddMod(0xC01);
		UQuorvelSocketPatch* Patch = Host.AddSocket(Mod, Host.Crate, TEXT("Grip"));
		Case.Break(Host, Mod, Patch);
		// Taken after Break, because the case with the moved host socket changes the mesh itself
		// and that is not the pass's doing.
		const FString Before = QuorvelSockets::Baseline(Host.Crate);
		// Uses Apply and not Validate, so the checks below also show that a refused Mod leaves no
		// partial change.
		EXPECT_FALSE(Host.Sockets(EQuorvelPatchMode::Apply)) << Case.Name;
		EXPECT_EQ(Mod.Record->Info.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(Mod.Record->Info.Error, Case.Error.Replace(TEXT("%TARGET%"), *Host.Crate->GetPathName())) << Case.Name;
		EXPECT_EQ(QuorvelSockets::Baseline(Host.Crate), Before) << Case.Name;
		EXPECT_EQ(Host.Patches.Named.AppliedNameMaps.Num(), 0) << Case.Name;
	}

	FHost Host;
	const FHost::FMod Mod = Host.AddMod(0xC02);
	// The skeleton is a socket target as well; it has just hand_r, so the unknown bone is refused
	// already on validation.
	Host.AddSocket(Mod, Host.Skeleton, TEXT("Grip"), TEXT("no_such_bone"));
	EXPECT_FALSE(Host.Sockets(EQuorvelPatchMode::Validate));
	EXPECT_EQ(Mod.Record->Info.Error, FString(SocketDefinitionInvalid) + TEXT("Grip"));
}

TEST(QuorvelNamedPatches, SharedPlainSlotsGoToTheFirstModAndGiveOneConflictRow)
{
	FHost Host;
	struct FPlain
	{
		uint32 Number;
		const TCHAR* Group;
		TArray<const TCHAR*> Slots;
	};
	// SharedSlot is wanted by all three Mods, and GroupB is added by two of them, which is
	// allowed. The third Mod brings nothing else, so it loses its single slot and still must not
	// fail.
	const FPlain Plain[] = {{0xA10, TEXT("GroupA"), {TEXT("SharedSlot"), TEXT("AlphaSlot")}}, {0xB10, TEXT("GroupB"), {TEXT("SharedSlot"), TEXT("BetaSlot")}},
		{0xC10, TEXT("GroupB"), {TEXT("SharedSlot")}}};
	TArray<FString> Ids;
	for (const FPlain& Entry : Plain)
	{
		// Format 6 has no name map, so the names go in as typed and can meet.
		const FHost::FMod Mod = Host.AddMod(Entry.Number, 6);
		UQuorvelSkeletonSlotPatch* Patch = Host.AddSlotPatch(Mod);
		Patch->AddedGroups = {Entry.Group};
		for (const TCHAR* Slot : Entry.Slots)
		{
			// A plain slot has no separate typed name, so its original name stays NAME_None.
			Patch->AddedSlots.Add(FQuorvelSkeletonSlotAddition{Slot, Entry.Group, NAME_None});
		}
		Ids.Add(Mod.Id);
	}
	// A contested slot is a conflict and not an error, so the pass still succeeds.
	EXPECT_TRUE(Host.Slots(EQuorvelPatchMode::Validate));
	EXPECT_EQ(Host.Skeleton->SlotGroups.Num(), 1) << "validation changes nothing";
	EXPECT_EQ(Host.Patches.Conflicts.Num(), 0);
	ASSERT_TRUE(Host.Slots(EQuorvelPatchMode::Apply));
	// The first Mod in mounted order keeps the slot. The GroupB entries of the other two are
	// dropped, while BetaSlot still goes in.
	EXPECT_EQ(Host.Skeleton->GetSlotGroupName(TEXT("SharedSlot")), FName(TEXT("GroupA")));
	EXPECT_EQ(Host.Skeleton->GetSlotGroupName(TEXT("AlphaSlot")), FName(TEXT("GroupA")));
	EXPECT_EQ(Host.Skeleton->GetSlotGroupName(TEXT("BetaSlot")), FName(TEXT("GroupB")));
	EXPECT_EQ(Host.Skeleton->GetSlotGroupName(TEXT("BaseSlot")), FName(TEXT("BaseGroup")));
	EXPECT_EQ(Host.Skeleton->FindAnimSlotGroup(TEXT("GroupA"))->SlotNames, TArray<FName>({TEXT("SharedSlot"), TEXT("AlphaSlot")}));
	const TArray<FQuorvelConflictInfo> Rows = Host.Patches.AllConflicts();
	// There is one row for the slot and not one for each loser; its ModIds list all three Mods in
	// mounted order, the winner first.
	ASSERT_EQ(Rows.Num(), 1);
	EXPECT_EQ(Rows[0].PackagePath, Host.Skeleton->GetPathName() + TEXT("::SharedSlot"));
	EXPECT_EQ(Rows[0].ModIds, Ids);
	EXPECT_EQ(Rows[0].WinningModId, Ids[0]);
	// The text ends with the group that the slot went to, here the winner's.
	EXPECT_EQ(Rows[0].Description, FString(SharedSlotConflict) + TEXT("GroupA"));
	EXPECT_TRUE(Host.Patches.Named.SlotPatchMods.Contains(Ids[0]));

	// A fourth Mod that lists the host's slot fails alone, adding nothing.
	const FHost::FMod Fourth = Host.AddMod(0xD10, 6);
	UQuorvelSkeletonSlotPatch* Patch = Host.AddSlotPatch(Fourth);
	Patch->AddedGroups = {TEXT("GroupD")};
	// DeltaSlot alone would be acceptable and stands before the bad entry, so its absence below
	// shows that the patch is checked whole before anything is added.
	Patch->AddedSlots = {FQuorvelSkeletonSlotAddition{TEXT("DeltaSlot"), TEXT("GroupD"), NAME_None}, FQuorvelSkeletonSlotAddition{TEXT("BaseSlot"), TEXT("GroupD"), NAME_None}};
	// A Mod without slot patches whose dependency failed fails too.
	const FHost::FMod Dependent = Host.AddMod(0xE10, 6);
	Dependent.Record->Manifest.Dependencies.Add(Fourth.Id, TEXT("*"));
	// The result is false as soon as one Mod fails, although the first three are still in order.
	EXPECT_FALSE(Host.Slots(EQuorvelPatchMode::Apply));
	EXPECT_EQ(Fourth.Record->Info.Error, SlotDefinitionInvalid);
	EXPECT_EQ(Dependent.Record->Info.Error, SlotDependencyFailed);
	EXPECT_FALSE(Host.Skeleton->ContainsSlotName(TEXT("DeltaSlot")));
	EXPECT_EQ(Host.Patches.AllConflicts().Num(), 1) << "each apply call gives the same rows";
}

TEST(QuorvelNamedPatches, NamespacedSlotsOfTwoModsStayApartAndSurviveACollection)
{
	FHost Host;
	TArray<FHost::FMod> Mods = {Host.AddMod(0xA20), Host.AddMod(0xB20)};
	for (const FHost::FMod& Mod : Mods)
	{
		UQuorvelSkeletonSlotPatch* Patch = Host.AddSlotPatch(Mod);
		// Typed and runtime group names stand at the same index in the two arrays.
		Patch->OriginalGroups = {TEXT("Weapon")};
		Patch->AddedGroups = {Runtime(Mod, TEXT("Weapon"))};
		// Fire sits in the Mod's own group and Shared in the host's, so both ways of placing a
		// slot are covered.
		Patch->AddedSlots = {FQuorvelSkeletonSlotAddition{Runtime(Mod, TEXT("Fire")), Runtime(Mod, TEXT("Weapon")), TEXT("Fire")},
			FQuorvelSkeletonSlotAddition{Runtime(Mod, TEXT("Shared")), TEXT("BaseGroup"), TEXT("Shared")}};
		Host.Bind(Mod, Host.Skeleton, EQuorvelNameKind::AnimationSlotGroup, TEXT("Weapon"));
		Host.Bind(Mod, Host.Skeleton, EQuorvelNameKind::AnimationSlot, TEXT("Fire"));
		Host.Bind(Mod, Host.Skeleton, EQuorvelNameKind::AnimationSlot, TEXT("Shared"));
	}
	EXPECT_TRUE(Host.Sockets(EQuorvelPatchMode::Validate)) << "the name maps are admitted";
	EXPECT_TRUE(Host.Slots(EQuorvelPatchMode::Validate));
	// The second run meets skeleton slots that the first one added, and has to accept them as its
	// own.
	for (int32 Run = 0; Run < 2; ++Run)
	{
		EXPECT_TRUE(Host.Sockets(EQuorvelPatchMode::Apply)) << Run;
		EXPECT_TRUE(Host.Slots(EQuorvelPatchMode::Apply)) << Run << ": " << ToDisplay(Host.LastError);
	}
	// A weak pointer does not keep the skeleton alive, so it tells whether something else did.
	TWeakObjectPtr<USkeleton> Skeleton(Host.Skeleton);
	// Takes away the flag that could carry the skeleton through the collection by itself.
	Host.Skeleton->ClearFlags(RF_Standalone);
	// FHost is a plain struct whose pointers the collector does not see. The subsystem and the
	// Contract are used again below, so they are rooted for the length of the collection.
	Host.Subsystem->AddToRoot();
	Host.Contract->AddToRoot();
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	Host.Subsystem->RemoveFromRoot();
	Host.Contract->RemoveFromRoot();
	ASSERT_TRUE(Skeleton.IsValid()) << "the content patches hold the changed skeleton";
	for (const FHost::FMod& Mod : Mods)
	{
		EXPECT_EQ(Skeleton->GetSlotGroupName(Runtime(Mod, TEXT("Fire"))), Runtime(Mod, TEXT("Weapon")));
		EXPECT_EQ(Skeleton->GetSlotGroupName(Runtime(Mod, TEXT("Shared"))), FName(TEXT("BaseGroup")));
		// Needs just the GUID, which is held by value; the Map pointers may be stale after the
		// collection.
		UQuorvelNames::UnregisterMap(Mod.Guid);
	}
	// BaseSlot and one Shared from each Mod.
	EXPECT_EQ(Skeleton->FindAnimSlotGroup(TEXT("BaseGroup"))->SlotNames.Num(), 3);
	EXPECT_EQ(Host.Patches.AllConflicts().Num(), 0);

	// A slot whose runtime name carries another Mod's GUID fails.
	const FHost::FMod Foreign = Host.AddMod(0xC20);
	UQuorvelSkeletonSlotPatch* Patch = Host.AddSlotPatch(Foreign);
	// The group exists and the typed name is ordinary, but the runtime name was made with the
	// first Mod's GUID and not with Foreign's.
	Patch->AddedSlots = {FQuorvelSkeletonSlotAddition{Runtime(Mods[0], TEXT("Bolt")), TEXT("BaseGroup"), TEXT("Bolt")}};
	EXPECT_FALSE(Host.Slots(EQuorvelPatchMode::Validate));
	EXPECT_EQ(Foreign.Record->Info.Error, NamespacedSlotInvalid);
}

TEST(QuorvelNamedPatches, NamespacedSlotNamesWithNoRoomForTheModSuffixFailTheirMod)
{
	// A typed name of more than 990 units has no runtime name (the suffix would take it past 1023
	// units): the patch that uses it fails with its namespaced text, the process goes on. At 990 the
	// runtime name exists, and the length rule of every generation refuses it.
	struct FCase
	{
		const char* Name;
		int32 Length;
		bool bGroup;
		const TCHAR* Error;
	};
	// The limit of 990 implies a suffix of 33 units: 990 + 33 = 1023 still fits, while 991 + 33 =
	// 1024 does not. Each side of that edge therefore has its own text, for groups and for slots.
	const FCase Cases[] = {
		{"group of 990", 990, true, SlotGroupInvalid},
		{"group of 991", 991, true, NamespacedGroupInvalid},
		{"group of 1023", 1023, true, NamespacedGroupInvalid},
		{"slot of 990", 990, false, SlotDefinitionInvalid},
		{"slot of 991", 991, false, NamespacedSlotInvalid},
		{"slot of 1023", 1023, false, NamespacedSlotInvalid},
	};
	for (const FCase& Case : Cases)
	{
		FHost Host;
		const FHost::FMod Mod = Host.AddMod(0xA30);
		UQuorvelSkeletonSlotPatch* Patch = Host.AddSlotPatch(Mod);
		const FString Long = FString::ChrN(Case.Length, TEXT('g'));
		// An FName holds at most 1023 characters, so the longest case is the longest typed name
		// that can be made at all.
		const FName Typed(*Long);
		// From 991 on the runtime name is None. The typed name is stored instead, so that the
		// patch carries a real name and the refusal is about the missing suffix and not an empty
		// entry.
		const FName Added = Runtime(Mod, *Long).IsNone() ? Typed : Runtime(Mod, *Long);
		if (Case.bGroup)
		{
			Patch->OriginalGroups = {Typed};
			Patch->AddedGroups = {Added};
			Host.Bind(Mod, Host.Skeleton, EQuorvelNameKind::AnimationSlotGroup, *Long);
		}
		else
		{
			// Placed in a host group, so that the group gives no reason for a refusal.
			Patch->AddedSlots = {FQuorvelSkeletonSlotAddition{Added, TEXT("BaseGroup"), Typed}};
			Host.Bind(Mod, Host.Skeleton, EQuorvelNameKind::AnimationSlot, *Long);
		}
		EXPECT_FALSE(Host.Slots(EQuorvelPatchMode::Validate)) << Case.Name;
		EXPECT_EQ(Mod.Record->Info.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(Mod.Record->Info.Error, Case.Error) << Case.Name;
		// BaseGroup alone is left.
		EXPECT_EQ(Host.Skeleton->SlotGroups.Num(), 1) << Case.Name;
	}
}
