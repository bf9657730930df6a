/*
 * Drives play in the editor from preflight to the end of play and checks what the play world holds
 * and what is left afterwards. The fixture prepares a contract, a published crate and a Mod
 * project, starts the editor module on them, and leaves each test to replace single preflight
 * steps, open a map and call Play. Assets are published first and changed afterwards, so the
 * difference between snapshot and live asset is the Mod's own work. Game settings, the name map
 * and the runtime object resolver outlive a single world, so the tests check them again once play
 * is refused or over.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPlayPreflight.h"
#include "Editor/QuorvelPIENames.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelPlayFixture.h"
#include "QuorvelPolicyRecords.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTypeRuleRequests.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelGameInstance.h"
#include "QuorvelNames.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelSubsystem.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "Animation/Skeleton.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameMapsSettings.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/TestPump.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectIterator.h"

namespace
{
	// The hex digits after the prefix must stay identical to Guid. Names are begun with this
	// plugin name, while the expected socket names below are built from Guid.
	constexpr const TCHAR* GuidPlugin = TEXT("QV_0123456789abcdef0123456789abcdef");
	constexpr const TCHAR* Guid = TEXT("0123456789abcdef0123456789abcdef");

	// The Mod editor started in this process on the workspace, whose SDK offers one test profile
	// and publishes the arena map and a crate the Mod gives a socket of its own.
	class QuorvelPlayScenario : public FQuorvelPlayFixture
	{
	protected:
		// The workspace is complete before StartupModule runs: test profile, public map, crate
		// snapshot and Mod project come first, and the preflight steps are adjusted only once the
		// module exists.
		void SetUp() override
		{
			FQuorvelPlayFixture::SetUp();
			// A fatal assertion inside a helper only returns from that helper. The wrapper makes
			// SetUp stop as well, so the module is not started without its profile.
			ASSERT_NO_FATAL_FAILURE(WriteArenaTestProfile());
			// The one public map, given as an object path, whereas the tests open it by its
			// package name, /Game/Maps/Arena.
			Contract->PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")};

			Crate = MakeAsset<UStaticMesh>(TEXT("/Game/Props/SM_Crate"), TEXT("SM_Crate"));
			IAssetRegistry::Get().AssetCreated(Crate);
			// Lid is added before the snapshot is published, so it counts as the SDK's socket and
			// keeps its plain name in play.
			QuorvelSockets::Add(Crate, QuorvelPolicyRecords::NamedSocket(TEXT("Lid")));
			PublishSnapshot(Crate, false, true);
			// Handle comes after the snapshot and is therefore the Mod's own addition. Moving this
			// above PublishSnapshot would make it an SDK socket, and the runtime name expected in
			// play would no longer follow.
			QuorvelSockets::Add(Crate, QuorvelPolicyRecords::NamedSocket(TEXT("Handle")));
			Workspace.WriteModProject(FString::Printf(
				TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"overridePackages\": [\"/Game/Props/SM_Crate\"]}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId));

			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			// The Mod's lifecycle Blueprint is another scenario's concern.
			FQuorvelPlayPreflightSteps Steps = Module.GetPlayPreflight().GetSteps();
			// Steps is a copy, so replacing one callback changes nothing until SetStepsForTests
			// hands the whole set back. The other steps stay as the module made them.
			Steps.ValidateLifecycle = [](const FString&, FString&) { return true; };
			Module.GetPlayPreflight().SetStepsForTests(MoveTemp(Steps));
		}
		void TearDown() override
		{
			// Play is ended here too, because a failed ASSERT in a test returns before that test's
			// own EndPlayMap. It has to happen while the module is still started and the workspace
			// still exists.
			EndPlay();
			Module.ShutdownModule();
			FQuorvelPlayFixture::TearDown();
		}

		// Held as a plain member, so the fixture itself must call StartupModule and
		// ShutdownModule, in matching pairs.
		FQuorvelEditorModule Module;
		// A raw pointer that the garbage collector does not see; it does not keep the mesh alive
		// by itself.
		UStaticMesh* Crate = nullptr;
	};
}

// Each refused step names its reason and leaves the game settings and the name state as they were.
TEST_F(QuorvelPlayScenario, RefusedPlayLeavesTheSettingsAndNoNames)
{
	// Taken once, ahead of all cases, so a setting left behind by one refusal also shows up in the
	// cases after it.
	const FString Before = GameSettings();
	struct FCase
	{
		const TCHAR* Map;
		const TCHAR* Profile;
		FString Reason;
	};
	// Each case is stopped for a different reason: a map outside PublicMapPaths, a permitted map
	// with a profile that does not exist, and an engine map that gets as far as the Mod's
	// identity. The last one relies on the module's own BeginNames step, which the other tests
	// replace with one that passes GuidPlugin.
	const FCase Cases[] = {
		{TEXT("/Game/Secret/Vault"), TEXT(""), FString(QuorvelSDKOffline::MapNotPermitted) + TEXT("/Game/Secret/Vault")},
		{TEXT("/Game/Maps/Arena"), TEXT("Gone"), QuorvelSDKOffline::ProfileMissing},
		{TEXT("/Engine/Maps/Templates/Template_Default"), TEXT(""), QuorvelPIENames::NoModIdentity},
	};
	for (const FCase& Case : Cases)
	{
		OpenMap(Case.Map);
		QuorvelSDKOffline::SetSelectedTestProfile(Case.Profile);
		// A fresh capture per case, so a denial logged by an earlier case cannot satisfy this one.
		FScopedLogCapture Log;
		EXPECT_FALSE(Play()) << Utf8(Case.Reason);
		EXPECT_TRUE(Log.ContainsMessage(TEXT("Mod PIE preflight denied: ") + Case.Reason)) << Utf8(Case.Reason) << "\n" << Utf8(FString::Join(Log.GetMessages(), TEXT("\n")));
		EXPECT_EQ(Utf8(GameSettings()), Utf8(Before)) << Utf8(Case.Reason);
		EXPECT_EQ(QuorvelPIENames::GetNameMap(), nullptr) << Utf8(Case.Reason);
		EXPECT_FALSE(UQuorvelNames::RuntimeObjectResolver.IsBound()) << Utf8(Case.Reason);
		EXPECT_FALSE(QuorvelSDKOffline::IsOfflinePlaySession()) << Utf8(Case.Reason);
	}
}

// A Mod whose plugin name carries its GUID plays with the profile's game instance; the SDK crate it
// overrides is its runtime copy in the play world, with the Mod's socket under its runtime name.
// The end of play puts everything back.
TEST_F(QuorvelPlayScenario, PlayUsesTheProfileAndRuntimeNamesAndTheEndPutsEverythingBack)
{
	// Both replacements ignore the plugin name they are handed and pass GuidPlugin instead; the
	// project on disk still carries the fixture's plugin name.
	FQuorvelPlayPreflightSteps Steps = Module.GetPlayPreflight().GetSteps();
	Steps.BeginSession = [](const FString&, FString& Error) { return QuorvelSDKOffline::BeginPIESession(GuidPlugin, Error); };
	Steps.BeginNames = [](const FString&, FString& Error) { return QuorvelPIENames::Begin(GuidPlugin, Error); };
	Module.GetPlayPreflight().SetStepsForTests(MoveTemp(Steps));
	OpenMap(TEXT("/Game/Maps/Arena"));
	// The actor goes into the editor world before Play, since the play world is made as a copy of
	// that world.
	AStaticMeshActor* Placed = GEditor->GetEditorWorld()->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform());
	ASSERT_NE(Placed, nullptr);
	Placed->GetStaticMeshComponent()->SetStaticMesh(Crate);
	const FString Before = GameSettings();

	ASSERT_TRUE(Play());
	UWorld* World = GEditor->PlayWorld;
	EXPECT_NE(Cast<UQuorvelGameInstance>(World->GetGameInstance()), nullptr) << "the profile's game instance";
	EXPECT_EQ(Utf8(GetDefault<UGameMapsSettings>()->GlobalDefaultGameMode.ToString()), "/Script/Engine.GameModeBase");
	UStaticMesh* PlayedCrate = nullptr;
	// The last static mesh actor in the level wins, so the arena must hold no other. Cast returns
	// null for an empty actor slot, which skips it.
	for (AActor* Actor : World->GetCurrentLevel()->Actors)
	{
		if (const AStaticMeshActor* Copy = Cast<AStaticMeshActor>(Actor))
		{
			PlayedCrate = Copy->GetStaticMeshComponent()->GetStaticMesh();
		}
	}
	ASSERT_NE(PlayedCrate, nullptr);
	EXPECT_NE(PlayedCrate, Crate) << "the play world uses the runtime copy";
	TArray<FQuorvelSocketDefinition> Sockets;
	QuorvelSockets::Read(PlayedCrate, Sockets);
	TArray<FString> Names;
	for (const FQuorvelSocketDefinition& Socket : Sockets)
	{
		Names.Add(Socket.SocketName.ToString());
	}
	// Array comparison is ordered, so Handle must come first although Lid was added first. Handle
	// becomes Handle_0123456789abcdef0123456789abcdef, while Lid, part of the snapshot, stays as
	// it is.
	EXPECT_EQ(Names, TArray<FString>({TEXT("Handle_") + FString(Guid), TEXT("Lid")}));
	EXPECT_EQ(Placed->GetStaticMeshComponent()->GetStaticMesh(), Crate) << "the author's map is unchanged";

	GEditor->EndPlayMap();
	EXPECT_EQ(Utf8(GameSettings()), Utf8(Before));
	EXPECT_EQ(QuorvelPIENames::GetNameMap(), nullptr);
	EXPECT_FALSE(UQuorvelNames::RuntimeObjectResolver.IsBound());
	FGuid ModGuid;
	ASSERT_TRUE(FGuid::Parse(Guid, ModGuid));
	// With the same GUID and the same mesh, Handle now comes back without its suffix.
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Handle"), ModGuid, EQuorvelNameKind::Socket, Crate), FName(TEXT("Handle"))) << "the name map is unregistered";
}

// The runtime of the play world loads the workspace Mod with the manifest the editor prepares for
// it: the host Blueprint the Mod overrides is one transient function patch of the newer manifest
// form, kept for the play run and released by the end of play.
TEST_F(QuorvelPlayScenario, TheRuntimeGetsTheOverriddenHostAsAFunctionPatchForThePlayRunOnly)
{
	UBlueprint* Host = MakeBlueprint(TEXT("/Game/Host/BP_Host"), UQuorvelCatalogHostBase::StaticClass());
	PublishHostBlueprint(Host);
	// Set after publishing, so the class default departs from the snapshot; this is the change
	// that play has to carry as a patch.
	CastChecked<UQuorvelCatalogHostBase>(Host->GeneratedClass->GetDefaultObject())->Score = 7;
	// A Mod's patches carry the GUID of its plugin name, as the tool names every workspace: the
	// runtime reads this workspace under that name, its content mounted there as the editor would.
	const FString GuidRoot = FString(TEXT("/")) + GuidPlugin + TEXT("/");
	const FString ContentDir = Workspace.ModDir() / TEXT("Content/");
	FPackageName::RegisterMountPoint(GuidRoot, ContentDir);
	// Unmounts on every way out of the test, including an early return from a failed ASSERT, so
	// the root does not stay mounted for later tests.
	struct FUnmount
	{
		FString Root, Dir;
		~FUnmount() { FPackageName::UnRegisterMountPoint(Root, Dir); }
	} Unmount{GuidRoot, ContentDir};
	// Replaces the project written in SetUp. The crate stays overridden beside the host, yet only
	// the host is expected to give a function patch, hence the count of one below.
	Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"name\": \"Hello Arena\", \"pluginName\": \"%s\", \"gameId\": \"%s\", ")
												  TEXT("\"modType\": \"content\", \"overridePackages\": [\"/Game/Props/SM_Crate\", \"/Game/Host/BP_Host\"]}"),
		FQuorvelWorkspaceFixture::ModId, GuidPlugin, FQuorvelWorkspaceFixture::GameId));
	// The Mod's default entry, without which the runtime loads nothing of it.
	Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
	QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelEntry::StaticClass(), {});
	// The entry class is named by its generated class, with the _C suffix, under the same root as
	// the package saved below. A different root or asset name here would leave the manifest
	// pointing at nothing.
	Workspace.WriteText(Workspace.ModDir() / TEXT("manifest.template.json"),
		FString::Printf(TEXT("{\"id\": \"%s\", \"entryClass\": \"%sBP_ModEntry.BP_ModEntry_C\"}"), FQuorvelWorkspaceFixture::ModId, *GuidRoot));
	UPackage* EntryPackage = CreatePackage(*(GuidRoot + TEXT("BP_ModEntry")));
	UBlueprint* Entry = FKismetEditorUtilities::CreateBlueprint(UQuorvelEntry::StaticClass(), EntryPackage, TEXT("BP_ModEntry"), BPTYPE_Normal);
	ASSERT_TRUE(UPackage::SavePackage(EntryPackage, Entry, RF_Standalone, *(ContentDir + TEXT("BP_ModEntry.uasset"))));
	FQuorvelPlayPreflightSteps Steps = Module.GetPlayPreflight().GetSteps();
	Steps.BeginNames = [](const FString&, FString& Error) { return QuorvelPIENames::Begin(GuidPlugin, Error); };
	Module.GetPlayPreflight().SetStepsForTests(MoveTemp(Steps));
	OpenMap(TEXT("/Game/Maps/Arena"));

	ASSERT_TRUE(Play());
	UQuorvelSubsystem* Mods = GEditor->PlayWorld->GetGameInstance()->GetSubsystem<UQuorvelSubsystem>();
	ASSERT_NE(Mods, nullptr);
	// Failed and Cancelled end the wait as well, so a broken start-up reaches the checks below,
	// which print its error, instead of running into the timeout.
	const auto Settled = [Mods]() {
		const EQuorvelReadiness State = Mods->GetStartupProgress().State;
		return State == EQuorvelReadiness::Ready || State == EQuorvelReadiness::Failed || State == EQuorvelReadiness::Cancelled;
	};
	ASSERT_TRUE(FTestPump::PumpUntil(Settled, 200, 0.05f)) << "the play world's Mod start-up settles";
	const FQuorvelModRecord* Found = FQuorvelSubsystemTestAccess::Registry(*Mods).Records.Find(FQuorvelWorkspaceFixture::ModId);
	ASSERT_NE(Found, nullptr) << Utf8(Mods->GetLastError());
	const FQuorvelModRecord& Record = *Found;
	EXPECT_TRUE(Record.bWorkspaceMod);
	EXPECT_EQ(Record.Info.State, EQuorvelState::Active) << Utf8(Record.Info.Error);
	// The manifest's version is counted separately from the formatVersion 2 of the project file
	// written above.
	EXPECT_EQ(Record.Manifest.FormatVersion, 11);
	ASSERT_EQ(Record.Manifest.FunctionPatches.Num(), 1) << Utf8(Record.Info.Error);
	const FQuorvelFunctionPatchReference& Reference = Record.Manifest.FunctionPatches[0];
	EXPECT_EQ(Utf8(Reference.TargetClassPath), Utf8(Host->GeneratedClass->GetPathName()));
	EXPECT_TRUE(Reference.AssetPath.StartsWith(GuidRoot + TEXT("__QuorvelOfflinePIE/"))) << Utf8(Reference.AssetPath);
	// FindObject only finds objects already in memory, so a hit proves the patch was created for
	// this run. The weak pointer does not keep it alive, which the check after play depends on.
	const TWeakObjectPtr<UQuorvelFunctionPatch> Patch(FindObject<UQuorvelFunctionPatch>(nullptr, *Reference.AssetPath));
	ASSERT_TRUE(Patch.IsValid()) << "the patch the manifest names exists while play runs";
	EXPECT_TRUE(Patch->HasAnyFlags(RF_Transient));

	GEditor->EndPlayMap();
	// An unreferenced object stays valid until a collection runs, so the check needs this explicit
	// one. Mods, Record and Reference belong to the finished play run and must not be read from
	// here on.
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	EXPECT_FALSE(Patch.IsValid()) << "the end of play releases the play run's patches";
}

// The Mod adds a socket to the SDK's knight mesh and overrides the knight's skeleton too: the knight
// placed in the map plays as the mesh's runtime copy, whose socket carries the runtime name and
// whose skeleton is the skeleton's runtime copy; the author's mesh keeps its own.
TEST_F(QuorvelPlayScenario, AnOverriddenSkeletalMeshPlaysAsACopyOnTheCopiedSkeleton)
{
	// The skeleton is published before the mesh that refers to it. It gets no change of its own;
	// listing it in overridePackages is what makes play copy it.
	USkeleton* Skeleton = MakeAsset<USkeleton>(TEXT("/Game/Chars/SK_Knight_Skeleton"), TEXT("SK_Knight_Skeleton"));
	IAssetRegistry::Get().AssetCreated(Skeleton);
	PublishSnapshot(Skeleton, false, true);
	USkeletalMesh* Knight = MakeAsset<USkeletalMesh>(TEXT("/Game/Chars/SKM_Knight"), TEXT("SKM_Knight"));
	Knight->SetSkeleton(Skeleton);
	Knight->SetHasRenderData(true);
	IAssetRegistry::Get().AssetCreated(Knight);
	// Hand is in the snapshot and Hilt is added after it, so only Hilt takes the GUID suffix in
	// play.
	QuorvelSockets::Add(Knight, QuorvelPolicyRecords::NamedSocket(TEXT("Hand")));
	PublishSnapshot(Knight, false, true);
	QuorvelSockets::Add(Knight, QuorvelPolicyRecords::NamedSocket(TEXT("Hilt")));
	Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", ")
												  TEXT("\"overridePackages\": [\"/Game/Chars/SK_Knight_Skeleton\", \"/Game/Chars/SKM_Knight\"]}"),
		FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId));
	FQuorvelPlayPreflightSteps Steps = Module.GetPlayPreflight().GetSteps();
	Steps.BeginNames = [](const FString&, FString& Error) { return QuorvelPIENames::Begin(GuidPlugin, Error); };
	Module.GetPlayPreflight().SetStepsForTests(MoveTemp(Steps));
	OpenMap(TEXT("/Game/Maps/Arena"));
	// The actor merely carries the skeletal mesh component and is given no static mesh.
	AStaticMeshActor* Placed = GEditor->GetEditorWorld()->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform());
	ASSERT_NE(Placed, nullptr);
	USkeletalMeshComponent* Body = NewObject<USkeletalMeshComponent>(Placed, TEXT("Body"));
	Body->SetSkeletalMesh(Knight);
	// Lists the component among the actor's instance components, so that it belongs to the placed
	// actor like one added in the editor.
	Placed->AddInstanceComponent(Body);
	Body->RegisterComponent();

	ASSERT_TRUE(Play());
	const USkeletalMesh* Played = nullptr;
	for (AActor* Actor : GEditor->PlayWorld->GetCurrentLevel()->Actors)
	{
		// The null test is needed because a level's actor array can have empty slots and
		// FindComponentByClass is called on the actor itself.
		if (const USkeletalMeshComponent* Component = Actor != nullptr ? Actor->FindComponentByClass<USkeletalMeshComponent>() : nullptr)
		{
			Played = Component->SkeletalMesh;
		}
	}
	ASSERT_NE(Played, nullptr) << "the placed knight plays";
	EXPECT_NE(Played, Knight) << "the play world uses the mesh's runtime copy";
	TArray<FQuorvelSocketDefinition> Sockets;
	QuorvelSockets::Read(Played, Sockets);
	TArray<FString> Names;
	for (const FQuorvelSocketDefinition& Socket : Sockets)
	{
		Names.Add(Socket.SocketName.ToString());
	}
	EXPECT_EQ(Names, TArray<FString>({TEXT("Hand"), TEXT("Hilt_") + FString(Guid)}));
	ASSERT_NE(Played->GetSkeleton(), nullptr);
	EXPECT_NE(Played->GetSkeleton(), Skeleton) << "the copy points at the skeleton's copy";
	// Asked while play still runs, so it must return the copy already made. A second copy here
	// would mean the mesh and the skeleton's own override had come apart.
	EXPECT_EQ(Played->GetSkeleton(), QuorvelPIENames::FindOrCreateRuntimeCopy(Skeleton));
	EXPECT_EQ(Knight->GetSkeleton(), Skeleton) << "the author's mesh is unchanged";
	EXPECT_EQ(Body->SkeletalMesh, Knight) << "the author's map is unchanged";

	GEditor->EndPlayMap();
	EXPECT_EQ(QuorvelPIENames::GetNameMap(), nullptr);
}
