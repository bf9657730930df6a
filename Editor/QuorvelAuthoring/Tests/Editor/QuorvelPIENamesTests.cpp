/*
 * Checks the play session that gives a Mod's added sockets, slots and slot groups runtime names
 * ending in its GUID, and puts runtime copies in place of the assets that carry them. A test
 * builds assets in memory, writes the Mod's project file, calls Begin, and then reads the name map
 * and asks FindOrCreateRuntimeCopy for the copies. Map, copies, hooks and resolvers are state
 * shared by the whole process, so the fixture ends the session after each test. Assets, published
 * snapshots and overrides have to be in place before Begin, because it binds names from what it
 * finds then; objects made later reach the session through the hook or the resolver. The cases
 * cover refusals, the order of bindings and copies, rewiring between copies, and the stop of a
 * conversion.
 */
#include "Editor/QuorvelPIENames.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "QuorvelPolicyRecords.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTestSupport.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelNames.h"
#include "QuorvelSettings.h"
#include "QuorvelSocketPatch.h"

#include "Animation/AnimBlueprint.h"
#include "Animation/AnimInstance.h"
#include "Animation/Skeleton.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/DataTable.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "GameFramework/Actor.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	// The 32 digits after the underscore are the GUID that runtime names end in: the socket Grip
	// becomes Grip_0123456789abcdef0123456789abcdef.
	constexpr const TCHAR* Plugin = TEXT("QV_0123456789abcdef0123456789abcdef");
	constexpr const TCHAR* Root = TEXT("/QV_0123456789abcdef0123456789abcdef/");

	// A Mod whose skeleton has its own slot group and slot and whose mesh carries a socket of its own.
	class QuorvelPIENamesTest : public FQuorvelProtectionFixture
	{
	protected:
		// The base comes first because WriteProject uses its Workspace. The project written here
		// has no overrides; a test that needs some writes the file again before Begin.
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			WriteProject(TEXT(""));
		}
		// End runs before the base tears down, so the session is gone before the fixture's assets
		// are. It also runs after tests that never began a session or have already ended it.
		void TearDown() override
		{
			QuorvelPIENames::End();
			FQuorvelProtectionFixture::TearDown();
		}

		// Overrides is pasted straight after the gameId value, so a non-empty text has to bring
		// its own leading comma, as in , "overridePackages": [...]. An empty string gives a
		// project without overrides.
		void WriteProject(const FString& Overrides) const
		{
			Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\"%s}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId, *Overrides));
		}

		// An asset made in memory is also announced to the asset registry here, as the editor does
		// for a new asset. Tests call plain MakeAsset where an asset should exist in memory
		// without that announcement.
		template <typename T>
		T* MakeRegistered(const FString& PackageName) const
		{
			T* Asset = MakeAsset<T>(PackageName, FPackageName::GetShortName(PackageName));
			IAssetRegistry::Get().AssetCreated(Asset);
			return Asset;
		}

		// Call this before Begin. It leaves three names to bind: the group Upper, the slot Wave
		// and the socket Grip. The default slot and group are set as well, so that a test can show
		// they are left out.
		void MakeModContent()
		{
			Skeleton = MakeRegistered<USkeleton>(FString(Root) + TEXT("Chars/SK_Mod"));
			Skeleton->AddSlotGroupName(TEXT("Upper"));
			Skeleton->SetSlotGroupName(TEXT("Wave"), TEXT("Upper"));
			Skeleton->SetSlotGroupName(FAnimSlotGroup::DefaultSlotName, FAnimSlotGroup::DefaultGroupName);
			Mesh = MakeRegistered<USkeletalMesh>(FString(Root) + TEXT("Chars/SKM_Mod"));
			Mesh->SetSkeleton(Skeleton);
			// Begin refuses a session over a mesh without render data, so each skeletal mesh meant
			// to be copied sets this flag.
			Mesh->SetHasRenderData(true);
			QuorvelSockets::Add(Mesh, QuorvelPolicyRecords::NamedSocket(TEXT("Grip")));
		}

		// Folds result and error into one string, so that a failed comparison prints the reason.
		// The tests also compare against "ok" on refusals, which catches a Begin that fails
		// without a text.
		FString Begin(const FString& PluginName = Plugin)
		{
			FString Error;
			return QuorvelPIENames::Begin(PluginName, Error) ? FString(TEXT("ok")) : Error;
		}

		// Writes each binding as kind, asset, original name and runtime name, in the map's own
		// order. The short name of /QV_.../Chars/SKM_Mod.SKM_Mod is what follows the last slash,
		// so a line reads "0 SKM_Mod.SKM_Mod Grip Grip_...". The expected lines use 0 for a
		// socket, 1 for a slot and 2 for a slot group. Without a session the list is empty.
		static TArray<FString> Bindings()
		{
			TArray<FString> Lines;
			if (const UQuorvelNameMap* Map = QuorvelPIENames::GetNameMap())
			{
				for (const FQuorvelNameBinding& Binding : Map->Bindings)
				{
					Lines.Add(FString::Printf(TEXT("%d %s %s %s"), int32(Binding.Kind), *FPackageName::GetShortName(Binding.Target.ToString()), *Binding.OriginalName.ToString(),
						*Binding.RuntimeName.ToString()));
				}
			}
			return Lines;
		}

		// Looks at the name map and the three delegates a session binds. One left bound after End
		// or a refused Begin would still be called for objects outside any session.
		static bool NoSessionState()
		{
			return QuorvelPIENames::GetNameMap() == nullptr && !UQuorvelNames::RuntimeObjectResolver.IsBound() && !FEditorHookSlots::PlayObjectHook.IsBound()
				&& !FEditorHookSlots::PlayObjectResolver.IsBound();
		}

		// Both stay null until MakeModContent has run; tests that build their own assets don't use
		// them.
		USkeleton* Skeleton = nullptr;
		USkeletalMesh* Mesh = nullptr;
	};
}

TEST_F(QuorvelPIENamesTest, OnlyAPluginNameWithAGuidOfThirtyTwoDigitsHasAnIdentity)
{
	// The letters before the underscore may differ, as XY_ shows, and so may the case of the
	// digits. One digit too few or too many, hyphens, or a letter past f give no identity.
	const struct
	{
		const TCHAR* PluginName;
		bool bAccepted;
	} Cases[] = {
		{TEXT("QV_0123456789abcdef0123456789abcdef"), true},
		{TEXT("QV_0123456789ABCDEF0123456789ABCDEF"), true},
		{TEXT("XY_0123456789abcdef0123456789abcdef"), true},
		{TEXT("QV_0123456789abcdef0123456789abcde"), false},
		{TEXT("QV_0123456789abcdef0123456789abcdef0"), false},
		{TEXT("QV_01234567-89ab-cdef-0123-456789abcdef"), false},
		{TEXT("QV_0123456789abcdef0123456789abcdeg"), false},
		{TEXT("QV_Hello"), false},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Utf8(Begin(Case.PluginName)), Case.bAccepted ? "ok" : Utf8(QuorvelPIENames::NoModIdentity)) << Utf8(Case.PluginName);
		EXPECT_EQ(QuorvelPIENames::GetNameMap() != nullptr, Case.bAccepted) << Utf8(Case.PluginName);
		// End follows the refused names too, which shows that it may be called without a session,
		// and each name starts from a clean state.
		QuorvelPIENames::End();
		EXPECT_TRUE(NoSessionState()) << Utf8(Case.PluginName);
	}
}

TEST_F(QuorvelPIENamesTest, RefusalsCarryATextAndLeaveNoState)
{
	LoseContract();
	EXPECT_EQ(Utf8(Begin()), Utf8(QuorvelSDKOffline::OfflineWorldMissing)) << "a missing Contract is never an empty reason";
	EXPECT_TRUE(NoSessionState());
	// LoseContract took the Contract away for the first refusal. It has to be back before the next
	// two, or they would stop at the missing Contract and never reach the project file or the
	// mesh.
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(FQuorvelWorkspaceFixture::ContractObjectPath);

	// The JSON breaks off after the colon. The exact parser text is not pinned; it only has to be
	// there and differ from "ok".
	Workspace.WriteModProject(TEXT("{\"formatVersion\": "));
	const FString Unreadable = Begin();
	EXPECT_FALSE(Unreadable.IsEmpty());
	EXPECT_NE(Utf8(Unreadable), "ok");
	EXPECT_TRUE(NoSessionState());

	WriteProject(TEXT(""));
	MakeModContent();
	// MakeModContent has just set the flag, so clearing it leaves the render data as the one
	// reason to refuse, and the text must end in this mesh's path.
	Mesh->SetHasRenderData(false);
	EXPECT_EQ(Utf8(Begin()), Utf8(QuorvelPIENames::NoRenderData + Mesh->GetPathName()));
	EXPECT_TRUE(NoSessionState());
}

TEST_F(QuorvelPIENamesTest, TheModsNamesAreBoundAndItsAssetsCopiedAndRewired)
{
	MakeModContent();
	// An SDK mesh in memory on the Mod's skeleton is copied too.
	USkeletalMesh* Guard = MakeAsset<USkeletalMesh>(TEXT("/Game/Chars/SKM_Guard"), TEXT("SKM_Guard"));
	// Guard has no name of its own to bind. Its link to the Mod's skeleton alone makes it need a
	// copy, since the original would still point at the uncopied skeleton.
	Guard->SetSkeleton(Skeleton);
	Guard->SetHasRenderData(true);
	UStaticMesh* Rock = MakeAsset<UStaticMesh>(TEXT("/Game/Props/SM_Rock"), TEXT("SM_Rock"));
	UDataTable* Table = MakeAsset<UDataTable>(TEXT("/Game/Data/DT_Loot"), TEXT("DT_Loot"));
	Table->RowStruct = FTableRowBase::StaticStruct();

	ASSERT_EQ(Utf8(Begin()), "ok");
	const FString Guid = TEXT("0123456789abcdef0123456789abcdef");
	const TArray<FString> Expected = {
		TEXT("2 SK_Mod.SK_Mod Upper Upper_") + Guid,
		TEXT("1 SK_Mod.SK_Mod Wave Wave_") + Guid,
		TEXT("0 SKM_Mod.SKM_Mod Grip Grip_") + Guid,
	};
	// Both lists are sorted because this test is about which names are bound; the order has a test
	// of its own further down.
	TArray<FString> Actual = Bindings();
	Actual.Sort();
	TArray<FString> Sorted = Expected;
	Sorted.Sort();
	EXPECT_EQ(Actual, Sorted) << "the default group and slot get no binding";

	USkeleton* SkeletonCopy = Cast<USkeleton>(QuorvelPIENames::FindOrCreateRuntimeCopy(Skeleton));
	USkeletalMesh* MeshCopy = Cast<USkeletalMesh>(QuorvelPIENames::FindOrCreateRuntimeCopy(Mesh));
	USkeletalMesh* GuardCopy = Cast<USkeletalMesh>(QuorvelPIENames::FindOrCreateRuntimeCopy(Guard));
	ASSERT_NE(SkeletonCopy, nullptr);
	ASSERT_NE(MeshCopy, nullptr);
	ASSERT_NE(GuardCopy, nullptr);
	EXPECT_NE(SkeletonCopy, Skeleton);
	EXPECT_EQ(MeshCopy->GetSkeleton(), SkeletonCopy);
	EXPECT_EQ(GuardCopy->GetSkeleton(), SkeletonCopy) << "the SDK mesh's copy points at the copied skeleton";
	EXPECT_EQ(Mesh->GetSkeleton(), Skeleton) << "the author's assets stay unchanged";
	EXPECT_TRUE(MeshCopy->GetOutermost()->GetName().StartsWith(FString(Root) + TEXT("__QuorvelPIE/")));
	const FString CopyPackage = MeshCopy->GetOutermost()->GetName();
	FGuid CopyPackageGuid;
	// Root is 37 characters long and "__QuorvelPIE/" has 13, so cutting 50 characters leaves the
	// last part of the package name, which must be exactly 32 GUID digits. Change the offset if
	// that folder name changes.
	EXPECT_TRUE(FGuid::ParseExact(CopyPackage.RightChop(FString(Root).Len() + 13), EGuidFormats::Digits, CopyPackageGuid)) << "named by a GUID: " << Utf8(CopyPackage);
	EXPECT_NE(MeshCopy->GetOutermost(), SkeletonCopy->GetOutermost()) << "each copy has a package of its own";
	EXPECT_EQ(MeshCopy->GetName(), Mesh->GetName());
	// RF_Standalone would keep a copy alive through a garbage collection in the editor, and the
	// check further down that the first session's copies disappear would fail.
	EXPECT_FALSE(MeshCopy->HasAnyFlags(RF_Public | RF_Standalone));
	// The copy lives under a different path, so TargetPath has to lead back to the source asset;
	// that is the path the bindings are stored under.
	EXPECT_EQ(Utf8(UQuorvelNames::TargetPath(MeshCopy)), Utf8(Mesh->GetPathName()));
	TArray<FQuorvelSocketDefinition> Sockets;
	QuorvelSockets::Read(MeshCopy, Sockets);
	ASSERT_EQ(Sockets.Num(), 1);
	EXPECT_EQ(Utf8(Sockets[0].SocketName.ToString()), Utf8(TEXT("Grip_") + Guid)) << "the copy carries the runtime name";
	FGuid ModGuid;
	ASSERT_TRUE(FGuid::Parse(Guid, ModGuid));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, Mesh), FName(*(TEXT("Grip_") + Guid))) << "the map is registered";
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, MeshCopy), FName(*(TEXT("Grip_") + Guid))) << "and matches the copy";

	// The resolver: copies and objects that need none come back as they are; a Data Table gets a late copy.
	EXPECT_TRUE(UQuorvelNames::RuntimeObjectResolver.IsBound());
	EXPECT_TRUE(FEditorHookSlots::PlayObjectResolver.IsBound());
	// A copy handed in again must not be copied a second time, because hook and resolver can meet
	// objects that already point at copies.
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(MeshCopy), MeshCopy);
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(Rock), Rock);
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(nullptr), nullptr);
	UObject* TableCopy = QuorvelPIENames::FindOrCreateRuntimeCopy(Table);
	ASSERT_NE(TableCopy, nullptr);
	EXPECT_NE(TableCopy, Table);
	EXPECT_TRUE(TableCopy->GetOutermost()->GetName().StartsWith(FString(Root) + TEXT("__QuorvelPIE/")));
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(Table), TableCopy) << "made once";

	// A second session replaces the first: only its map and copies stay.
	const TWeakObjectPtr<UObject> FirstCopy(MeshCopy);
	ASSERT_EQ(Utf8(Begin()), "ok");
	CollectGarbage();
	EXPECT_FALSE(FirstCopy.IsValid());
	// Three again, not six: the second Begin built a new map and did not add to the first one.
	EXPECT_EQ(Bindings().Num(), 3);

	QuorvelPIENames::End();
	CollectGarbage();
	EXPECT_TRUE(NoSessionState());
	// With no binding left, AdaptName gives back the name it was asked about.
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, Mesh), FName(TEXT("Grip"))) << "the Mod's bindings are gone";
}

// A socket the Mod adds to an overridden SDK mesh is bound to the SDK mesh; override entries that
// are not package names are passed over.
TEST_F(QuorvelPIENamesTest, OverriddenSdkAssetsBindTheirAddedNames)
{
	UStaticMesh* Crate = MakeRegistered<UStaticMesh>(TEXT("/Game/Props/SM_Crate"));
	QuorvelSockets::Add(Crate, QuorvelPolicyRecords::NamedSocket(TEXT("Lid")));
	// The snapshot is taken between the two sockets, so Lid counts as published and Handle as the
	// Mod's addition. Taken after both, it would leave nothing to bind.
	PublishSnapshot(Crate, false, true);
	QuorvelSockets::Add(Crate, QuorvelPolicyRecords::NamedSocket(TEXT("Handle")));
	// Eight entries: the first six are no package names and are logged as skipped. /Game/Nothing
	// is a well-formed name without an asset and adds no such message, and the last entry is the
	// one that takes effect.
	WriteProject(TEXT(", \"overridePackages\": [\"\", \"../Game/Props\", \"/Game/Props/SM_Crate.SM_Crate\", 7, {}, null, \"/Game/Nothing\", \"/Game/Props/SM_Crate\"]"));

	FScopedLogCapture Log;
	ASSERT_EQ(Utf8(Begin()), "ok");
	EXPECT_EQ(Bindings(), TArray<FString>({TEXT("0 SM_Crate.SM_Crate Handle Handle_0123456789abcdef0123456789abcdef")})) << "the published socket stays the host's";
	UStaticMesh* Copy = Cast<UStaticMesh>(QuorvelPIENames::FindOrCreateRuntimeCopy(Crate));
	ASSERT_NE(Copy, nullptr);
	ASSERT_NE(Copy, Crate);
	TArray<FQuorvelSocketDefinition> Sockets;
	QuorvelSockets::Read(Copy, Sockets);
	ASSERT_EQ(Sockets.Num(), 2);
	// Handle was added second but is read first, so these indices follow the order in which Read
	// returns the sockets.
	EXPECT_EQ(Utf8(Sockets[0].SocketName.ToString()), "Handle_0123456789abcdef0123456789abcdef");
	EXPECT_EQ(Utf8(Sockets[1].SocketName.ToString()), "Lid");
	EXPECT_EQ(Log.GetMessages().FilterByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("Mod PIE skipped an override entry")); }).Num(), 6);

	// An addition the grant does not cover refuses the step with the policy's text.
	Contract->AssetPolicies.Last().bAllowSocketAdditions = false;
	// The session from the first Begin is still running here. The refused one must not leave it
	// behind either, so the state is empty afterwards.
	EXPECT_EQ(Utf8(Begin()), Utf8(QuorvelAssetPolicy::SocketAdditionRefused + Crate->GetPathName()));
	EXPECT_TRUE(NoSessionState());
}

// A binding's target is the soft path of its asset, also for names the soft path's parse trims or
// reads otherwise.
TEST_F(QuorvelPIENamesTest, BindingTargetsAreTheSoftPathsOfTheirAssets)
{
	const TCHAR* const Names[] = {TEXT("SM_Plain"), TEXT("SM_Trailing "), TEXT("SM_Quoted'"), TEXT("SM_Sub:Part")};
	TArray<UStaticMesh*> Meshes;
	for (const TCHAR* Name : Names)
	{
		// Only the asset's name keeps the odd characters; the package name is stripped of them.
		// "SM_Sub:Part", for example, lies in the package Props/SM_SubPart.
		UStaticMesh* Mesh = MakeAsset<UStaticMesh>(FString(Root) + TEXT("Props/") + FString(Name).TrimEnd().Replace(TEXT("'"), TEXT("")).Replace(TEXT(":"), TEXT("")), Name);
		QuorvelSockets::Add(Mesh, QuorvelPolicyRecords::NamedSocket(TEXT("Grip")));
		IAssetRegistry::Get().AssetCreated(Mesh);
		Meshes.Add(Mesh);
	}

	ASSERT_EQ(Utf8(Begin()), "ok");
	const UQuorvelNameMap* Map = QuorvelPIENames::GetNameMap();
	ASSERT_NE(Map, nullptr);
	for (const UStaticMesh* Mesh : Meshes)
	{
		// The expected path is built from the object, not parsed from its path text, since parsing
		// is where a trailing space, a quote or a colon would be lost or read differently.
		const FSoftObjectPath Expected(Mesh);
		EXPECT_TRUE(Map->Bindings.ContainsByPredicate([&Expected](const FQuorvelNameBinding& Binding) { return Binding.Target == Expected; })) << Utf8(Mesh->GetPathName());
	}
	// One socket per mesh gives four bindings, so none is missing and none was added under a
	// second spelling.
	EXPECT_EQ(Map->Bindings.Num(), Meshes.Num());
}

// The Mod's assets on disk come first, in the asset registry's order: one still loaded is taken
// from memory, one only on disk is loaded. Those only in memory follow, though made earlier. Their
// names are bound in that order.
TEST_F(QuorvelPIENamesTest, AssetsOnDiskComeInTheRegistrysOrderBeforeThoseOnlyInMemory)
{
	// A Mod of its own: the registry keeps what it scanned for the rest of the process.
	const FString Guid = TEXT("0123456789abcdef0123456789abcd0d");
	const FString DiskPlugin = TEXT("QV_") + Guid;
	const FString DiskRoot = TEXT("/") + DiskPlugin + TEXT("/");
	FScopedTempDir Content;
	// Mount is declared after Content and is therefore destroyed first: packages are discarded and
	// collected and the root is unmounted while the temporary folder still exists. Unmounting
	// comes last, after the packages that use the root are gone.
	struct FMount
	{
		FString Root, Folder;
		FMount(const FString& InRoot, const FString& InFolder) : Root(InRoot), Folder(InFolder) { FPackageName::RegisterMountPoint(Root, Folder); }
		~FMount()
		{
			DiscardTestPackagesUnder(Root);
			CollectGarbage();
			FPackageName::UnRegisterMountPoint(Root, Folder);
		}
	} Mount(DiskRoot, Content.Path() + TEXT("/"));
	const auto MakeMesh = [this, &DiskRoot](const TCHAR* Name, const TCHAR* Socket)
	{
		UStaticMesh* Made = MakeAsset<UStaticMesh>(DiskRoot + TEXT("Props/") + Name, Name);
		QuorvelSockets::Add(Made, QuorvelPolicyRecords::NamedSocket(Socket));
		return Made;
	};
	const auto Save = [](UStaticMesh* Saved)
	{
		const FString File = FPackageName::LongPackageNameToFilename(Saved->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
		return UPackage::SavePackage(Saved->GetOutermost(), Saved, RF_Standalone, *File);
	};
	// Made first but never saved, so it exists only in memory. Its binding still has to come last,
	// which an order by creation would get wrong.
	MakeMesh(TEXT("SM_Fresh"), TEXT("Fresh"));
	UStaticMesh* Kept = MakeMesh(TEXT("SM_Kept"), TEXT("Kept"));
	UStaticMesh* Stored = MakeMesh(TEXT("SM_Stored"), TEXT("Stored"));
	ASSERT_TRUE(Save(Kept));
	ASSERT_TRUE(Save(Stored));
	// The path is copied out now because Stored must not be touched once its package has been
	// discarded and collected.
	const FString StoredPath = Stored->GetPathName();
	DiscardTestPackage(Stored->GetOutermost());
	CollectGarbage();
	// Makes sure the asset really left memory; otherwise the test would not show that Begin loads
	// it from disk.
	ASSERT_EQ(FindObject<UStaticMesh>(nullptr, *StoredPath), nullptr);
	// The second argument forces the scan, so the registry knows the two files just written before
	// Begin asks for them.
	IAssetRegistry::Get().ScanPathsSynchronous({DiskRoot}, true);

	ASSERT_EQ(Utf8(Begin(DiskPlugin)), "ok");
	EXPECT_EQ(Bindings(), TArray<FString>({TEXT("0 SM_Kept.SM_Kept Kept Kept_") + Guid, TEXT("0 SM_Stored.SM_Stored Stored Stored_") + Guid,
							  TEXT("0 SM_Fresh.SM_Fresh Fresh Fresh_") + Guid}));
	UStaticMesh* Loaded = FindObject<UStaticMesh>(nullptr, *StoredPath);
	ASSERT_NE(Loaded, nullptr) << "the asset only on disk is loaded";
	EXPECT_NE(QuorvelPIENames::FindOrCreateRuntimeCopy(Loaded), Loaded) << "and copied";
	EXPECT_NE(QuorvelPIENames::FindOrCreateRuntimeCopy(Kept), Kept);
	// Ended here and not left to TearDown, because Mount's destructor discards this Mod's packages
	// when the test body ends, which is before TearDown runs.
	QuorvelPIENames::End();
}

// The Mod's own assets are copied before the SDK assets it overrides: the copy of a Mod mesh on an
// overridden SDK skeleton still points at the skeleton's copy, made after it.
TEST_F(QuorvelPIENamesTest, ACopyPointsAtTheCopyOfASourceCopiedAfterIt)
{
	USkeleton* Host = MakeRegistered<USkeleton>(TEXT("/Game/Chars/SK_Host"));
	USkeletalMesh* Rider = MakeRegistered<USkeletalMesh>(FString(Root) + TEXT("Chars/SKM_Rider"));
	Rider->SetSkeleton(Host);
	Rider->SetHasRenderData(true);
	// Naming the skeleton as overridden is what gets it a copy; it has no added name and belongs
	// to no Mod folder.
	WriteProject(TEXT(", \"overridePackages\": [\"/Game/Chars/SK_Host\"]"));

	ASSERT_EQ(Utf8(Begin()), "ok");
	const USkeletalMesh* RiderCopy = Cast<USkeletalMesh>(QuorvelPIENames::FindOrCreateRuntimeCopy(Rider));
	const USkeleton* HostCopy = Cast<USkeleton>(QuorvelPIENames::FindOrCreateRuntimeCopy(Host));
	ASSERT_NE(RiderCopy, nullptr);
	ASSERT_NE(HostCopy, nullptr);
	EXPECT_NE(HostCopy, Host);
	EXPECT_EQ(RiderCopy->GetSkeleton(), HostCopy);
	EXPECT_EQ(Rider->GetSkeleton(), Host) << "the author's mesh stays on the SDK skeleton";
}

// An overridden SDK mesh copied before its overridden skeleton: the mesh's own socket that carries
// a name the Mod adds to the skeleton takes its runtime name, as on a mesh copied after it.
TEST_F(QuorvelPIENamesTest, AMeshCopiedBeforeItsSkeletonTakesTheSkeletonsAddedNames)
{
	USkeleton* Host = MakeRegistered<USkeleton>(TEXT("/Game/Chars/SK_Host"));
	// Host is published before Holster is added, so Holster is an addition there. Guard is
	// published after both of its sockets, so neither is an addition and the map gets a single
	// binding.
	PublishSnapshot(Host, false, true);
	QuorvelSockets::Add(Host, QuorvelPolicyRecords::NamedSocket(TEXT("Holster")));
	USkeletalMesh* Guard = MakeRegistered<USkeletalMesh>(TEXT("/Game/Chars/SKM_Guard"));
	Guard->SetSkeleton(Host);
	Guard->SetHasRenderData(true);
	QuorvelSockets::Add(Guard, QuorvelPolicyRecords::NamedSocket(TEXT("Holster")));
	QuorvelSockets::Add(Guard, QuorvelPolicyRecords::NamedSocket(TEXT("Belt")));
	PublishSnapshot(Guard, false, true);
	// The mesh stands before the skeleton so that it is copied first, at a time when the
	// skeleton's copy does not exist yet.
	WriteProject(TEXT(", \"overridePackages\": [\"/Game/Chars/SKM_Guard\", \"/Game/Chars/SK_Host\"]"));

	ASSERT_EQ(Utf8(Begin()), "ok");
	EXPECT_EQ(Bindings(), TArray<FString>({TEXT("0 SK_Host.SK_Host Holster Holster_0123456789abcdef0123456789abcdef")}));
	const USkeletalMesh* GuardCopy = Cast<USkeletalMesh>(QuorvelPIENames::FindOrCreateRuntimeCopy(Guard));
	const USkeleton* HostCopy = Cast<USkeleton>(QuorvelPIENames::FindOrCreateRuntimeCopy(Host));
	ASSERT_NE(GuardCopy, nullptr);
	ASSERT_NE(HostCopy, nullptr);
	EXPECT_EQ(GuardCopy->GetSkeleton(), HostCopy);
	TArray<FQuorvelSocketDefinition> Sockets;
	QuorvelSockets::Read(GuardCopy, Sockets);
	TArray<FString> Names;
	for (const FQuorvelSocketDefinition& Socket : Sockets)
	{
		Names.Add(Socket.SocketName.ToString());
	}
	// Sorted because only the set of names matters: Belt keeps its name, while Holster follows the
	// skeleton's binding although Guard itself has none for it.
	Names.Sort();
	EXPECT_EQ(Names, TArray<FString>({TEXT("Belt"), TEXT("Holster_0123456789abcdef0123456789abcdef")}));
}

TEST_F(QuorvelPIENamesTest, AStoppedConversionAnswersNullAndLogsOnce)
{
	MakeModContent();
	ASSERT_EQ(Utf8(Begin()), "ok");
	FScopedLogCapture Log;
	QuorvelPIENames::StopConversion(TEXT("first"));
	// The first reason wins. The second call must neither log nor replace it, so the log shows the
	// original cause.
	QuorvelPIENames::StopConversion(TEXT("second"));
	EXPECT_EQ(Log.GetMessages(), TArray<FString>({TEXT("Mod PIE conversion stopped: first")}));
	// Null even for assets whose copies already exist. It sets a stopped conversion apart from an
	// object that needs no copy, which comes back as itself.
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(Mesh), nullptr);
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(Skeleton), nullptr);
	EXPECT_TRUE(FEditorHookSlots::PlayObjectHook.IsBound()) << "the hooks stay until the end";
	QuorvelPIENames::End();
	EXPECT_FALSE(QuorvelPIENames::IsConversionStopped());
	EXPECT_TRUE(NoSessionState());
}

// What the session meets later is converted on demand: a component's mesh on the Mod's skeleton gets
// a late copy, and the component and its owner point at the copies.
TEST_F(QuorvelPIENamesTest, TheObjectHookRewiresAComponentToALateCopy)
{
	MakeModContent();
	ASSERT_EQ(Utf8(Begin()), "ok");
	// Made after Begin, so the session has not seen it and no copy exists when the hook runs.
	USkeletalMesh* Late = MakeAsset<USkeletalMesh>(TEXT("/Game/Chars/SKM_Late"), TEXT("SKM_Late"));
	Late->SetSkeleton(Skeleton);
	Late->SetHasRenderData(true);
	AActor* Actor = PlaceActor(GEditor->GetEditorWorld());
	USkeletalMeshComponent* Component = NewObject<USkeletalMeshComponent>(Actor);
	Component->SetSkeletalMesh(Late);

	// The test calls the hook itself, with the component already pointing at the source mesh; the
	// hook must replace that pointer in place.
	FEditorHookSlots::PlayObjectHook.Execute(Component);
	USkeletalMesh* Copy = Component->GetSkeletalMeshAsset();
	ASSERT_NE(Copy, nullptr);
	EXPECT_NE(Copy, Late);
	// The resolver must know the copy the hook made. A second copy of the same mesh would leave
	// objects of one session pointing at different meshes.
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(Late), Copy);
	EXPECT_TRUE(Copy->GetOutermost()->GetName().StartsWith(FString(Root) + TEXT("__QuorvelPIE/"))) << Utf8(Copy->GetOutermost()->GetName());
	EXPECT_EQ(Copy->GetSkeleton(), QuorvelPIENames::FindOrCreateRuntimeCopy(Skeleton));
	EXPECT_EQ(Late->GetSkeleton(), Skeleton);

	// A mesh without render data stops the conversion.
	USkeletalMesh* Unbuilt = MakeAsset<USkeletalMesh>(TEXT("/Game/Chars/SKM_Unbuilt"), TEXT("SKM_Unbuilt"));
	Unbuilt->SetSkeleton(Skeleton);
	FScopedLogCapture Log;
	EXPECT_EQ(QuorvelPIENames::FindOrCreateRuntimeCopy(Unbuilt), nullptr);
	EXPECT_TRUE(QuorvelPIENames::IsConversionStopped());
	EXPECT_TRUE(Log.ContainsMessage(FString(TEXT("Mod PIE conversion stopped: ")) + QuorvelPIENames::NoRenderData + Unbuilt->GetPathName()));
}

// An Animation Blueprint of the Mod is compiled as a copy: its generated class gets a copy of its
// own under the source class's name; a copy that does not compile ends the step with the source's
// path and leaves no state.
TEST_F(QuorvelPIENamesTest, AnimationBlueprintCopiesAreCompiledAndBringTheirClass)
{
	MakeModContent();
	UPackage* WavePackage = CreatePackage(*(FString(Root) + TEXT("Anim/ABP_Wave")));
	UAnimBlueprint* Wave = Cast<UAnimBlueprint>(
		FKismetEditorUtilities::CreateBlueprint(UAnimInstance::StaticClass(), WavePackage, TEXT("ABP_Wave"), BPTYPE_Normal, UAnimBlueprint::StaticClass()));
	ASSERT_NE(Wave, nullptr);
	IAssetRegistry::Get().AssetCreated(Wave);
	ASSERT_NE(Wave->GeneratedClass, nullptr);

	ASSERT_EQ(Utf8(Begin()), "ok");
	// The class is passed here, not the Blueprint, because instances are created from the class.
	UObject* ClassCopy = QuorvelPIENames::FindOrCreateRuntimeCopy(Wave->GeneratedClass);
	ASSERT_NE(ClassCopy, nullptr);
	EXPECT_NE(ClassCopy, Wave->GeneratedClass) << "the runtime gets the copy's class";
	EXPECT_EQ(Utf8(UQuorvelNames::TargetPath(ClassCopy)), Utf8(Wave->GeneratedClass->GetPathName()));
	// The working Blueprint's session ends before the broken one is made, so the next Begin meets
	// both and fails on the broken one alone.
	QuorvelPIENames::End();

	UAnimBlueprint* Broken = MakeRegistered<UAnimBlueprint>(FString(Root) + TEXT("Anim/ABP_Broken"));
	ASSERT_EQ(Broken->ParentClass, nullptr) << "a Blueprint without a parent class does not compile";
	EXPECT_EQ(Utf8(Begin()), Utf8(FString(QuorvelPIENames::AnimBlueprintFailed) + Broken->GetPathName()));
	EXPECT_TRUE(NoSessionState());
	// Out of the Mod's root, neither Blueprint is picked up by a later session under the same
	// plugin name, where the broken one would make Begin fail again.
	Wave->Rename(nullptr, GetTransientPackage());
	Broken->Rename(nullptr, GetTransientPackage());
}
