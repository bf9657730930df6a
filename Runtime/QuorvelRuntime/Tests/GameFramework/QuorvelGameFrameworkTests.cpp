/*
 * Tests how the start of a game waits for its mods. With mods still preparing, the game instance
 * shows a loading map and travels to the first map one core tick after they are ready, while the
 * game mode holds back StartPlay until the ready broadcast. Further tests cover logins and the
 * conditions under which mod sync is asked to host. The tests set readiness directly in the
 * subsystem's start-up state and read the outcome from the current map, the match state and the
 * test entry's log.
 */
#include "QuorvelGameInstance.h"
#include "GameFramework/QuorvelGameFrameworkMessages.h"
#include "QuorvelGameModeBase.h"

#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSessionControllerComponent.h"
#include "QuorvelSessionSubsystem.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "Logging/LogCapture.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/CommandLine.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	const FString ModA = TEXT("mod.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

	// A game instance of the Mod adapters, worlds whose game mode is the Mod game mode, and a
	// loading map and a game map that exist.
	class QuorvelGameFramework : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The log and the flag are static and outlive a test, so they are reset both here and
			// in TearDown.
			UQuorvelTestEntry::Log.Empty();
			UQuorvelTestEntry::bDestroyGameModeInStart = false;
			// Has to be in place before a world is initialized, including those created by map
			// travel, because it chooses their game mode. The delegate is global, so TearDown
			// removes the handler again.
			InitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda(
				[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = AQuorvelGameModeBase::StaticClass(); });
			LoadingMap = FQuorvelWorldFixture::UniqueMap(TEXT("Loading"));
			GameMap = FQuorvelWorldFixture::UniqueMap(TEXT("Arena"));
			// A package in memory is enough for travel to find the map, so the tests need no map
			// asset on disk.
			CreatePackage(*LoadingMap);
			CreatePackage(*GameMap);
			GameInstance = Fixture.NewGameInstance(UQuorvelGameInstance::StaticClass());
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			FQuorvelWorldFixture::RegisterType(*Subsystem, UQuorvelTestEntry::StaticClass(), FString());
			// The entry logs "start" and "stop" with the mod id, which is how the tests see when
			// the mod is activated.
			FQuorvelWorldFixture::AddMod(*Subsystem, ModA, EQuorvelState::Mounted).Manifest.EntryClass = UQuorvelTestEntry::StaticClass()->GetPathName();
		}

		void TearDown() override
		{
			FWorldDelegates::OnPostWorldInitialization.Remove(InitHandle);
			UQuorvelTestEntry::Log.Empty();
			UQuorvelTestEntry::bDestroyGameModeInStart = false;
		}

		// Stores the state before broadcasting, so that a listener that reads it during the
		// broadcast already sees Ready. Other states are set silently.
		void SetReadiness(EQuorvelReadiness State)
		{
			FAccess::Startup(*Subsystem).Progress.State = State;
			if (State == EQuorvelReadiness::Ready)
			{
				Subsystem->OnReadyNative.Broadcast();
			}
		}

		// Gives an empty string when there is no world, as after a loading map that failed to
		// load.
		FString CurrentMap() const
		{
			const UWorld* World = GameInstance->GetWorld();
			return World ? World->GetOutermostPackageName() : FString();
		}

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		FDelegateHandle InitHandle;
		FString LoadingMap;
		FString GameMap;
	};
}

TEST_F(QuorvelGameFramework, ReadyModsGoStraightToTheFirstMap)
{
	// A loading map is configured here too, so skipping it is due to the mods being ready.
	// LoadingMap is a package name, and the suffix makes it an object path.
	GetMutableDefault<UQuorvelSettings>()->StartupLoadingMap = FSoftObjectPath(LoadingMap + TEXT(".Loading"));
	FCommandLine::Set(*GameMap);
	GameInstance->StartGameInstance();
	EXPECT_EQ(CurrentMap(), GameMap);
	EXPECT_FALSE(Cast<UQuorvelGameInstance>(GameInstance)->IsStartupQueued());
	EXPECT_FALSE(GameInstance->DelayPendingNetGameTravel());
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("start ") + ModA}));
}

TEST_F(QuorvelGameFramework, PreparingModsShowTheLoadingMapAndTheFirstMapOneTickAfterReady)
{
	GetMutableDefault<UQuorvelSettings>()->StartupLoadingMap = FSoftObjectPath(LoadingMap + TEXT(".Loading"));
	FCommandLine::Set(*GameMap);
	SetReadiness(EQuorvelReadiness::Preparing);
	GameInstance->StartGameInstance();
	EXPECT_EQ(CurrentMap(), LoadingMap);
	EXPECT_TRUE(GameInstance->GetWorld()->HasBegunPlay()) << "the loading map plays while Mods prepare";
	EXPECT_TRUE(GameInstance->DelayPendingNetGameTravel());
	// The one travel record is the trip to the loading map. A second start while the first is held
	// must not add another.
	GameInstance->StartGameInstance();
	EXPECT_EQ(GEngine->GetTravelRecords().Num(), 1) << "a held start is not started twice";
	EXPECT_TRUE(UQuorvelTestEntry::Log.IsEmpty()) << "the loading map activates no Mod";

	// Ready Mods start in the world that is current, the loading map, and stop with it.
	SetReadiness(EQuorvelReadiness::Ready);
	EXPECT_EQ(CurrentMap(), LoadingMap) << "never inside the ready broadcast";
	// The travel waits for the core ticker rather than for time to pass, so a tick of zero seconds
	// is enough.
	FTSTicker::GetCoreTicker().Tick(0.0f);
	EXPECT_EQ(CurrentMap(), GameMap);
	EXPECT_FALSE(Cast<UQuorvelGameInstance>(GameInstance)->IsStartupQueued());
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("start ") + ModA, TEXT("stop ") + ModA, TEXT("start ") + ModA}));
	EXPECT_EQ(FAccess::WorldScopes(*Subsystem).ActivatedWorld.Get(), GameInstance->GetWorld());
}

TEST_F(QuorvelGameFramework, AFailedLoadingMapIsLoggedAndTheStartStillWaitsForReady)
{
	GetMutableDefault<UQuorvelSettings>()->StartupLoadingMap = FSoftObjectPath(TEXT("/Game/Maps/Missing.Missing"));
	FCommandLine::Set(*GameMap);
	SetReadiness(EQuorvelReadiness::Preparing);
	{
		FScopedLogCapture Capture;
		GameInstance->StartGameInstance();
		EXPECT_TRUE(Capture.ContainsMessage(FString::Printf(QuorvelGameFrameworkMessages::LoadingMapFailedLog, TEXT("Failed to load map '/Game/Maps/Missing'"))));
	}
	// The failure leaves the game instance without a world, yet the held start survives and
	// reaches the game map from there.
	EXPECT_EQ(GameInstance->GetWorld(), nullptr);
	SetReadiness(EQuorvelReadiness::Ready);
	FTSTicker::GetCoreTicker().Tick(0.0f);
	EXPECT_EQ(CurrentMap(), GameMap);
}

TEST_F(QuorvelGameFramework, GameModeStartsPlayOnceAfterReadyWithModsActivatedFirst)
{
	SetReadiness(EQuorvelReadiness::Preparing);
	UWorld* World = Fixture.NewWorld(GameInstance);
	AQuorvelGameModeBase* GameMode = Cast<AQuorvelGameModeBase>(World->GetAuthGameMode());
	ASSERT_NE(GameMode, nullptr);
	// BeginPlay on the world goes through the game mode's StartPlay. That holds back while mods
	// prepare, so neither the match nor the world starts.
	World->BeginPlay();
	EXPECT_FALSE(GameMode->HasMatchStarted());
	EXPECT_FALSE(World->HasBegunPlay());

	// Unlike the map travel, play starts inside the ready broadcast, with no tick in between.
	SetReadiness(EQuorvelReadiness::Ready);
	EXPECT_TRUE(GameMode->HasMatchStarted());
	EXPECT_TRUE(World->HasBegunPlay());
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("start ") + ModA}));
	// A direct call and a repeated broadcast are the two ways back into StartPlay, and neither may
	// activate the mod again.
	GameMode->StartPlay();
	Subsystem->OnReadyNative.Broadcast();
	EXPECT_EQ(UQuorvelTestEntry::Log.Num(), 1) << "StartPlay runs once per world";
}

TEST_F(QuorvelGameFramework, AGameModeDestroyedWhileModsStartDoesNotStartPlay)
{
	// The entry destroys the game mode from within its own StartPlay, so the game mode has to
	// check itself after activating mods and before starting the match.
	UQuorvelTestEntry::bDestroyGameModeInStart = true;
	UWorld* World = Fixture.NewWorld(GameInstance);
	AQuorvelGameModeBase* GameMode = Cast<AQuorvelGameModeBase>(World->GetAuthGameMode());
	ASSERT_NE(GameMode, nullptr);
	// Activation runs from the game mode: nothing activated the world before.
	GameMode->StartPlay();
	EXPECT_EQ(UQuorvelTestEntry::Log, TArray<FString>({TEXT("start ") + ModA}));
	EXPECT_FALSE(GameMode->HasMatchStarted());
	EXPECT_FALSE(World->HasBegunPlay());
}

TEST_F(QuorvelGameFramework, LoginsGetOneSessionComponentAndRemotePlayersAreRefused)
{
	UWorld* World = Fixture.NewWorld(GameInstance);
	World->BeginPlay();
	FString Error;
	APlayerController* Local = World->SpawnPlayActor(World->URL, FUniqueNetIdRepl(), Error, true);
	ASSERT_NE(Local, nullptr) << ToUtf8(Error);
	TArray<UQuorvelSessionControllerComponent*> Components;
	Local->GetComponents(Components);
	EXPECT_EQ(Components.Num(), 1);
	// SpawnPlayActor has already run the login, so this is a second PostLogin for the same
	// controller.
	World->GetAuthGameMode()->PostLogin(Local);
	Local->GetComponents(Components);
	EXPECT_EQ(Components.Num(), 1) << "a controller that has one gets no second";

	UNetConnection* Connection = NewObject<UNetConnection>(GetTransientPackage());
	// The local flag and the connection are what differ from the accepted login above, so the
	// refusal comes from the player being remote.
	EXPECT_EQ(World->SpawnPlayActor(World->URL, FUniqueNetIdRepl(), Error, false, Connection), nullptr);
}

TEST_F(QuorvelGameFramework, ModSyncIsAskedToServeOnlyTheCurrentWorldWithReadyMods)
{
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	// The settings object is the shared class default, so the old value is kept and put back at
	// the end.
	const bool bSync = Settings->bEnableModSessionSync;
	Settings->bEnableModSessionSync = true;
	struct FCase
	{
		const char* Name;
		EQuorvelReadiness State;
		bool bLoadingMap;
		bool bCurrentWorld;
		bool bAsked;
	};
	const FCase Cases[] = {
		{"ready, the current world", EQuorvelReadiness::Ready, false, true, true},
		{"ready, a world that is not the current one", EQuorvelReadiness::Ready, false, false, false},
		{"preparing, the start-up loading map", EQuorvelReadiness::Preparing, true, true, false},
	};
	for (const FCase& Case : Cases)
	{
		UGameInstance* Game = Fixture.NewGameInstance(UQuorvelGameInstance::StaticClass());
		UQuorvelSubsystem& Mods = FQuorvelWorldFixture::Subsystem(Game);
		FAccess::Startup(Mods).Progress.State = Case.State;
		UWorld* World = Fixture.NewWorld(Game, EWorldType::Game, Case.bCurrentWorld);
		// The loading-map case names its own world, whose package name is known only after
		// creation. The other cases clear the setting.
		Settings->StartupLoadingMap = Case.bLoadingMap ? FSoftObjectPath(World->GetOutermostPackageName()) : FSoftObjectPath();
		FURL Url = World->URL;
		ASSERT_NE(World->Listen(Url), nullptr) << Case.Name;
		AGameModeBase* GameMode = World->GetAuthGameMode();
		ASSERT_NE(GameMode, nullptr) << Case.Name;
		GameMode->StartPlay();
		// Play starts in all three cases, even with mods still preparing, because that world is
		// the loading map. A missing sync request is therefore not just a held StartPlay.
		EXPECT_TRUE(GameMode->HasMatchStarted()) << Case.Name;
		// Without a Contract the server refuses to start, which shows that it was asked to.
		const UQuorvelSessionSubsystem* Sessions = Game->GetSubsystem<UQuorvelSessionSubsystem>();
		ASSERT_NE(Sessions, nullptr) << Case.Name;
		EXPECT_EQ(Sessions->GetSessionProgress().Phase != EQuorvelSessionPhase::Idle, Case.bAsked)
			<< Case.Name << ": " << ToUtf8(Sessions->GetSessionProgress().Message);
	}
	Settings->StartupLoadingMap.Reset();
	Settings->bEnableModSessionSync = bSync;
}
