#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPIENames.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelGameInstance.h"
#include "QuorvelNames.h"
#include "QuorvelSocketPatch.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameMapsSettings.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"

namespace
{
	constexpr const TCHAR* GuidPlugin = TEXT("QV_0123456789abcdef0123456789abcdef");
	constexpr const TCHAR* Guid = TEXT("0123456789abcdef0123456789abcdef");

	// The Mod editor started in this process on the workspace, whose SDK offers one test profile
	// and publishes the arena map and a crate the Mod gives a socket of its own.
	class QuorvelPlayScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
			PreviousGameInstance = Maps->GameInstanceClass;
			PreviousGameMode = Maps->GlobalDefaultGameMode;
			Maps->GameInstanceClass = FSoftClassPath(TEXT("/Script/Engine.GameInstance"));
			FString Descriptor;
			ASSERT_TRUE(FFileHelper::LoadFileToString(Descriptor, *(Workspace.SdkDir() / TEXT("sdk.json"))));
			Descriptor.TrimEndInline();
			Workspace.WriteText(Workspace.SdkDir() / TEXT("sdk.json"),
				Descriptor.LeftChop(1) + TEXT(", \"testProfiles\": [{\"id\": \"Arena\", \"gameInstance\": \"/Script/QuorvelRuntime.QuorvelGameInstance\", ")
				TEXT("\"gameMode\": \"/Script/Engine.GameModeBase\"}], \"defaultTestProfile\": \"arena\"}"));
			QuorvelSDKOffline::SetSelectedTestProfile(FString());
			Contract->PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")};

			Crate = MakeAsset<UStaticMesh>(TEXT("/Game/Props/SM_Crate"), TEXT("SM_Crate"));
			IAssetRegistry::Get().AssetCreated(Crate);
			FQuorvelSocketDefinition Lid;
			Lid.OriginalName = Lid.SocketName = TEXT("Lid");
			QuorvelSockets::Add(Crate, Lid);
			PublishSnapshot(Crate, false, true);
			FQuorvelSocketDefinition Handle;
			Handle.OriginalName = Handle.SocketName = TEXT("Handle");
			QuorvelSockets::Add(Crate, Handle);
			Workspace.WriteModProject(FString::Printf(
				TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"overridePackages\": [\"/Game/Props/SM_Crate\"]}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId));

			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			// The Mod's lifecycle Blueprint is another scenario's concern.
			Module.PreflightSteps.ValidateLifecycle = [](const FString&, FString&) { return true; };
		}
		void TearDown() override
		{
			if (GEditor->PlayWorld != nullptr)
			{
				GEditor->EndPlayMap();
			}
			Module.ShutdownModule();
			QuorvelSDKOffline::SetSelectedTestProfile(FString());
			UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
			Maps->GameInstanceClass = PreviousGameInstance;
			Maps->GlobalDefaultGameMode = PreviousGameMode;
			FQuorvelProtectionFixture::TearDown();
		}

		void OpenMap(const FString& PackageName) const
		{
			FString Error;
			ASSERT_TRUE(GEditor->OpenMap(PackageName, Error)) << Utf8(Error);
		}

		// Presses Play; true when a play world exists afterwards.
		static bool Play()
		{
			if (!GEditor->RequestPlaySession(FRequestPlaySessionParams()))
			{
				return false;
			}
			GEditor->StartQueuedPlaySessionRequest();
			return GEditor->PlayWorld != nullptr;
		}

		static FString GameSettings()
		{
			const UGameMapsSettings* Maps = GetDefault<UGameMapsSettings>();
			return Maps->GameInstanceClass.ToString() + TEXT(" ") + Maps->GlobalDefaultGameMode.ToString();
		}

		FQuorvelEditorModule Module;
		UStaticMesh* Crate = nullptr;
		FSoftClassPath PreviousGameInstance;
		FSoftClassPath PreviousGameMode;
	};
}

// Each refused step names its reason and leaves the game settings and the name state as they were.
TEST_F(QuorvelPlayScenario, RefusedPlayLeavesTheSettingsAndNoNames)
{
	const FString Before = GameSettings();
	struct FCase
	{
		const TCHAR* Map;
		const TCHAR* Profile;
		FString Reason;
	};
	const FCase Cases[] = {
		{TEXT("/Game/Secret/Vault"), TEXT(""), FString(QuorvelSDKOffline::MapNotPermitted) + TEXT("/Game/Secret/Vault")},
		{TEXT("/Game/Maps/Arena"), TEXT("Gone"), QuorvelSDKOffline::ProfileMissing},
		{TEXT("/Engine/Maps/Templates/Template_Default"), TEXT(""), QuorvelPIENames::NoModIdentity},
	};
	for (const FCase& Case : Cases)
	{
		OpenMap(Case.Map);
		QuorvelSDKOffline::SetSelectedTestProfile(Case.Profile);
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
	Module.PreflightSteps.BeginSession = [](const FString&, FString& Error) { return QuorvelSDKOffline::BeginPIESession(GuidPlugin, Error); };
	Module.PreflightSteps.BeginNames = [](const FString&, FString& Error) { return QuorvelPIENames::Begin(GuidPlugin, Error); };
	OpenMap(TEXT("/Game/Maps/Arena"));
	AStaticMeshActor* Placed = GEditor->GetEditorWorld()->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform());
	ASSERT_NE(Placed, nullptr);
	Placed->GetStaticMeshComponent()->SetStaticMesh(Crate);
	const FString Before = GameSettings();

	ASSERT_TRUE(Play());
	UWorld* World = GEditor->PlayWorld;
	EXPECT_NE(Cast<UQuorvelGameInstance>(World->GetGameInstance()), nullptr) << "the profile's game instance";
	EXPECT_EQ(Utf8(GetDefault<UGameMapsSettings>()->GlobalDefaultGameMode.ToString()), "/Script/Engine.GameModeBase");
	UStaticMesh* PlayedCrate = nullptr;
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
	EXPECT_EQ(Names, TArray<FString>({TEXT("Handle_") + FString(Guid), TEXT("Lid")}));
	EXPECT_EQ(Placed->GetStaticMeshComponent()->GetStaticMesh(), Crate) << "the author's map is unchanged";

	GEditor->EndPlayMap();
	EXPECT_EQ(Utf8(GameSettings()), Utf8(Before));
	EXPECT_EQ(QuorvelPIENames::GetNameMap(), nullptr);
	EXPECT_FALSE(UQuorvelNames::RuntimeObjectResolver.IsBound());
	FGuid ModGuid;
	ASSERT_TRUE(FGuid::Parse(Guid, ModGuid));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Handle"), ModGuid, EQuorvelNameKind::Socket, Crate), FName(TEXT("Handle"))) << "the name map is unregistered";
}
