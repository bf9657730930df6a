/*
 * Follows game instances from start to shutdown: choosing the first map, browsing, joining a
 * server, client and seamless travel, play-in-editor copies, and engine-wide events and lookups.
 * SetUp registers two maps, Entry and Arena, and the tests reach them by command line or URL.
 * Travel is requested first and carried out by a later Pump, so tests check the world both before
 * and after that tick. The shared EngineTestLog shows the order in which actors and subsystems end
 * and begin, and it is emptied just before the step being measured.
 */
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "EngineTestFixture.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Reflected/EngineTestTypes.h"
#include "UObject/UObjectGlobals.h"

class GameInstanceTest : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		EngineTestLog().Empty();
		EngineTestScenario() = TEXT("World");
		UTestWorldSubsystem::StaticClass();
		// Only these two maps are added, which is why browsing to a map named Missing fails.
		AddMap(TEXT("/Game/Maps/Entry"));
		AddMap(TEXT("/Game/Maps/Arena"));
	}
	void TearDown() override
	{
		// The base tears down first, so the scenario text is still set during that work and is
		// emptied only afterwards.
		FEngineTestFixture::TearDown();
		EngineTestScenario().Empty();
	}
};

TEST_F(GameInstanceTest, StartsOnTheCommandLineMapOrTheDefaultMap)
{
	struct FCase
	{
		const TCHAR* CommandLine;
		const TCHAR* MapName;
	};
	// Neither an empty command line nor one with only a switch names a map, so both start on
	// Entry. In the last row the map name ends at the question mark, so the result is Arena
	// without its options.
	const FCase Cases[] = {{TEXT(""), TEXT("Entry")}, {TEXT("-NoSound"), TEXT("Entry")}, {TEXT("/Game/Maps/Arena?Name=Bob -NoSound"), TEXT("Arena")}};
	for (const FCase& Case : Cases)
	{
		FCommandLine::Set(Case.CommandLine);
		UTestGameInstance* GameInstance = Cast<UTestGameInstance>(CreateGameInstance(UTestGameInstance::StaticClass()));
		GameInstance->StartGameInstance();
		UWorld* World = GameInstance->GetWorld();
		ASSERT_NE(World, nullptr) << TCHAR_TO_UTF8(Case.CommandLine);
		EXPECT_TRUE(World->GetMapName().Equals(Case.MapName, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(Case.CommandLine);
		EXPECT_TRUE(World->HasBegunPlay());
		EXPECT_EQ(World->GetGameInstance(), GameInstance);
		EXPECT_EQ(GWorld, World);
		// StartGameInstance must reach the instance's own start hook exactly once.
		EXPECT_EQ(GameInstance->Starts, 1);
		APlayerController* Local = GameInstance->GetFirstLocalPlayerController();
		ASSERT_NE(Local, nullptr);
		EXPECT_TRUE(Local->IsLocalController());
		// Each row starts a new instance, so the old one is shut down before GWorld is checked
		// again.
		GameInstance->Shutdown();
	}
}

TEST_F(GameInstanceTest, BrowseAnswersFailureWithATextAndRecordsIt)
{
	UGameInstance* GameInstance = CreateGameInstance();
	FString Error;
	EXPECT_EQ(GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, TEXT("/Game/Maps/Missing"), TRAVEL_Absolute), Error), EBrowseReturnVal::Failure);
	EXPECT_TRUE(Error.Equals(TEXT("Failed to load map '/Game/Maps/Missing'"), ESearchCase::CaseSensitive));
	// The port 99999 is above the largest possible one, 65535, so the URL is refused as invalid
	// before any map is looked for.
	EXPECT_EQ(GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, TEXT("127.0.0.1:99999"), TRAVEL_Absolute), Error), EBrowseReturnVal::Failure);
	EXPECT_TRUE(Error.StartsWith(TEXT("Invalid URL: "), ESearchCase::CaseSensitive));
	// Neither failure may leave a half-made world behind, yet both attempts are recorded.
	EXPECT_EQ(GameInstance->GetWorld(), nullptr);
	const TArray<FEngineTravelRecord>& Records = GEngine->GetTravelRecords();
	ASSERT_EQ(Records.Num(), 2);
	EXPECT_TRUE(Records[0].Error.Equals(TEXT("Failed to load map '/Game/Maps/Missing'"), ESearchCase::CaseSensitive));
}

TEST_F(GameInstanceTest, PendingServerConnectionWaitsWhileTheInstanceDelaysIt)
{
	// The server: another game instance of this process listening on the default port.
	FString Error;
	UGameInstance* Host = CreateGameInstance();
	// The host must be listening before the client browses, since the client's connection is made
	// to it within this process.
	ASSERT_EQ(GEngine->Browse(*Host->GetWorldContext(), FURL(nullptr, TEXT("/Game/Maps/Arena?listen"), TRAVEL_Absolute), Error), EBrowseReturnVal::Success);
	UTestGameInstance* GameInstance = Cast<UTestGameInstance>(CreateGameInstance(UTestGameInstance::StaticClass()));
	// While this is set, the instance holds back the pending connection. It has to be set before
	// Browse for the first tick to see it.
	GameInstance->bDelayTravel = true;
	EXPECT_EQ(GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, TEXT("10.0.0.5:7777/Game/Maps/Arena?PartySet=abc"), TRAVEL_Absolute), Error),
		EBrowseReturnVal::Pending);
	// Two ticks pass without a world, which shows that the delay is asked about again and not just
	// once.
	Pump(0.1f);
	Pump(0.1f);
	EXPECT_EQ(GameInstance->GetWorld(), nullptr);
	GameInstance->bDelayTravel = false;
	// One tick after the delay ends is enough to finish the join.
	Pump(0.1f);
	UWorld* World = GameInstance->GetWorld();
	ASSERT_NE(World, nullptr);
	EXPECT_EQ(World->GetNetMode(), NM_Client);
	UNetConnection* Server = World->GetNetDriver()->ServerConnection;
	ASSERT_NE(Server, nullptr);
	// The connection keeps the full URL, including the PartySet option.
	EXPECT_TRUE(Server->URL.ToString().Equals(TEXT("10.0.0.5:7777/Game/Maps/Arena?PartySet=abc"), ESearchCase::CaseSensitive));
	APlayerController* Local = GameInstance->GetFirstLocalPlayerController();
	ASSERT_NE(Local, nullptr);
	EXPECT_EQ(Local->GetNetConnection(), Server);
}

TEST_F(GameInstanceTest, ClientTravelHappensOnTheNextTick)
{
	UGameInstance* GameInstance = CreateGameInstance();
	GameInstance->StartGameInstance();
	UWorld* Entry = GameInstance->GetWorld();
	APlayerController* Local = GameInstance->GetFirstLocalPlayerController();
	ASSERT_NE(Local, nullptr);
	Local->ClientTravel(TEXT("/Game/Maps/Arena"), TRAVEL_Absolute, false);
	// The request alone changes nothing; the world is replaced in the tick below.
	EXPECT_EQ(GameInstance->GetWorld(), Entry);
	// Emptied here so that a Deinitialize line can only come from the travel itself.
	EngineTestLog().Empty();
	Pump(0.1f);
	ASSERT_NE(GameInstance->GetWorld(), Entry);
	EXPECT_TRUE(GameInstance->GetWorld()->GetMapName().Equals(TEXT("Arena"), ESearchCase::CaseSensitive));
	EXPECT_FALSE(IsValid(Entry));
	EXPECT_TRUE(EngineTestLog().Contains(TEXT("WorldSubsystem.Deinitialize")));
	// The record is searched for by kind, so the test does not depend on how many other records
	// come before it.
	const FEngineTravelRecord* Travel = GEngine->GetTravelRecords().FindByPredicate(
		[](const FEngineTravelRecord& Record) { return Record.Kind == FEngineTravelRecord::EKind::ClientTravel; });
	ASSERT_NE(Travel, nullptr);
	EXPECT_FALSE(Travel->bSeamless);
	EXPECT_EQ(Travel->TravelType, TRAVEL_Absolute);
}

TEST_F(GameInstanceTest, PlayInEditorInstancesLoadPrefixedCopiesSideBySide)
{
	// The second argument is the play-in-editor number, which returns in the package prefix: 0
	// gives UEDPIE_0_Arena and 1 gives UEDPIE_1_Arena. The different prefixes let two copies of
	// one map be loaded together.
	UGameInstance* Server = CreateGameInstance(nullptr, 0);
	UGameInstance* Client = CreateGameInstance(nullptr, 1);
	FCommandLine::Set(TEXT("/Game/Maps/Arena"));
	Server->StartGameInstance();
	Client->StartGameInstance();
	ASSERT_NE(Server->GetWorld(), nullptr);
	ASSERT_NE(Client->GetWorld(), nullptr);
	EXPECT_TRUE(Server->GetWorld()->GetOutermostPackageName().Equals(TEXT("/Game/Maps/UEDPIE_0_Arena"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Client->GetWorld()->GetOutermostPackageName().Equals(TEXT("/Game/Maps/UEDPIE_1_Arena"), ESearchCase::CaseSensitive));
	// GetMapName leaves the prefix out, so both copies answer with the plain map name.
	EXPECT_TRUE(Client->GetWorld()->GetMapName().Equals(TEXT("Arena"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Client->GetWorld()->IsPlayInEditor());
	EXPECT_EQ(GEngine->GetWorldContextFromWorld(Client->GetWorld()), Client->GetWorldContext());
}

TEST_F(GameInstanceTest, ShutdownEndsTheWorldBeforeTheSubsystems)
{
	UGameInstance* GameInstance = CreateGameInstance();
	GameInstance->StartGameInstance();
	UWorld* World = GameInstance->GetWorld();
	ATestActor* Actor = World->SpawnActor<ATestActor>(FActorSpawnParameters());
	ASSERT_NE(Actor, nullptr);
	// Drops the lines from starting and spawning, because the whole log is compared below.
	EngineTestLog().Empty();
	GameInstance->Shutdown();
	// The actor's line must come before the subsystem's, and nothing else may be logged. The
	// number after the name is the end reason, as ATestActor writes it.
	const TArray<FString> Expected = {FString::Printf(TEXT("Actor.EndPlay %s 4"), *Actor->GetName()), TEXT("WorldSubsystem.Deinitialize")};
	EXPECT_EQ(EngineTestLog(), Expected) << EngineTestLogText();
	EXPECT_EQ(GameInstance->GetWorldContext(), nullptr);
	EXPECT_EQ(GEngine->GetWorldContexts().Num(), 0);
	EXPECT_EQ(GWorld, nullptr);
}

TEST_F(GameInstanceTest, NetworkFailuresReachTheEngineEvent)
{
	UGameInstance* GameInstance = CreateGameInstance();
	GameInstance->StartGameInstance();
	TArray<FString> Seen;
	// Each event becomes one line: map name, 1 or 0 for whether there is a driver, the failure
	// type as a number, and the text. The call below passes a null driver, hence Entry 0 5 and the
	// message.
	GEngine->OnNetworkFailure().AddLambda([&Seen](UWorld* World, UNetDriver* Driver, ENetworkFailure::Type Type, const FString& Text) {
		Seen.Add(FString::Printf(TEXT("%s %d %d %s"), World ? *World->GetMapName() : TEXT("None"), Driver ? 1 : 0, static_cast<int32>(Type), *Text));
	});
	GEngine->BroadcastNetworkFailure(GameInstance->GetWorld(), nullptr, ENetworkFailure::FailureReceived, TEXT("QV2035: prepare the set"));
	const TArray<FString> Expected = {TEXT("Entry 0 5 QV2035: prepare the set")};
	EXPECT_EQ(Seen, Expected);
}

TEST_F(GameInstanceTest, WorldFromContextObject)
{
	UGameInstance* GameInstance = CreateGameInstance();
	GameInstance->StartGameInstance();
	UWorld* World = GameInstance->GetWorld();
	ATestActor* Actor = World->SpawnActor<ATestActor>(FActorSpawnParameters());
	EXPECT_EQ(GEngine->GetWorldFromContextObject(Actor, EGetWorldErrorMode::ReturnNull), World);
	EXPECT_EQ(GEngine->GetWorldFromContextObject(GameInstance, EGetWorldErrorMode::ReturnNull), World);
	EXPECT_EQ(GEngine->GetWorldFromContextObject(nullptr, EGetWorldErrorMode::ReturnNull), nullptr);
	// Capturing starts here, and the transient package has no world to offer. The quiet mode must
	// leave the error count at 0, and the logging mode must raise it to exactly 1.
	FScopedLogCapture Capture;
	EXPECT_EQ(GEngine->GetWorldFromContextObject(GetTransientPackage(), EGetWorldErrorMode::ReturnNull), nullptr);
	EXPECT_EQ(Capture.CountByVerbosity(ELogVerbosity::Error), 0);
	EXPECT_EQ(GEngine->GetWorldFromContextObject(GetTransientPackage(), EGetWorldErrorMode::LogAndReturnNull), nullptr);
	EXPECT_EQ(Capture.CountByVerbosity(ELogVerbosity::Error), 1);
	EXPECT_EQ(GEngine->GetWorldContextFromWorld(World), GameInstance->GetWorldContext());
}

TEST_F(GameInstanceTest, SeamlessTravelMovesTheListedActorsBeforeTheOldWorldEnds)
{
	// Bound before the instance starts, so that the first world also gets ATestGameMode; the cast
	// further down depends on it.
	const FDelegateHandle InitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda(
		[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = ATestGameMode::StaticClass(); });
	FCommandLine::Set(TEXT("/Game/Maps/Entry"));
	UGameInstance* GameInstance = CreateGameInstance(UTestGameInstance::StaticClass());
	GameInstance->StartGameInstance();
	UWorld* OldWorld = GameInstance->GetWorld();
	ATestActor* Kept = OldWorld->SpawnActor<ATestActor>();
	ATestActor* Left = OldWorld->SpawnActor<ATestActor>();
	// The game mode's list decides who travels: Kept is on it and Left is not.
	Cast<ATestGameMode>(OldWorld->GetAuthGameMode())->SeamlessActors.Add(Kept);
	UWorld* KeptWorldAtCleanup = nullptr;
	// The lambda writes to locals of this test through references, so it has to be removed before
	// they go out of scope.
	const FDelegateHandle CleanupHandle = FWorldDelegates::OnWorldCleanup.AddLambda([&](UWorld* World) {
		if (World == OldWorld)
		{
			// Notes where the actor is at the moment the old world is cleaned up, which could not
			// be told apart once the travel is over.
			KeptWorldAtCleanup = Kept->GetWorld();
		}
	});
	// Emptied after both actors were spawned, so every line from here on belongs to the travel.
	EngineTestLog().Empty();

	ASSERT_TRUE(OldWorld->SeamlessTravel(TEXT("/Game/Maps/Arena"), true));
	EXPECT_EQ(GameInstance->GetWorld(), OldWorld) << "travel waits for the engine tick";
	Pump(0.1f);

	UWorld* NewWorld = GameInstance->GetWorld();
	ASSERT_NE(NewWorld, OldWorld);
	EXPECT_TRUE(NewWorld->GetMapName().Equals(TEXT("Arena"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(NewWorld->HasBegunPlay());
	EXPECT_EQ(KeptWorldAtCleanup, NewWorld) << "the listed actor is in the destination while the old world ends";
	EXPECT_EQ(Kept->GetWorld(), NewWorld);
	EXPECT_TRUE(NewWorld->PersistentLevel->Actors.Contains(Kept));
	EXPECT_FALSE(Kept->IsActorBeingDestroyed());
	EXPECT_TRUE(Left->IsActorBeingDestroyed());
	const TArray<FString>& Log = EngineTestLog();
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Actor.EndPlay %s %d"), *Left->GetName(), static_cast<int32>(EEndPlayReason::LevelTransition))));
	// No line may name the kept actor: it neither ends play nor begins it a second time, unlike
	// Left, which ends with LevelTransition.
	EXPECT_FALSE(Log.ContainsByPredicate([&](const FString& Line) { return Line.Contains(Kept->GetName()); }));
	// Both lines must exist before their positions are compared, because a missing one gives
	// INDEX_NONE, which is -1 and would count as earlier.
	const int32 Deinitialized = Log.IndexOfByKey(FString(TEXT("WorldSubsystem.Deinitialize")));
	const int32 Begun = Log.IndexOfByKey(FString(TEXT("WorldSubsystem.OnWorldBeginPlay")));
	EXPECT_TRUE(Deinitialized != INDEX_NONE && Begun != INDEX_NONE && Deinitialized < Begun) << "the old world ends before the new one begins";
	// The travel is the latest thing recorded, so its record is the last one.
	const FEngineTravelRecord& Record = GEngine->GetTravelRecords()[GEngine->GetTravelRecords().Num() - 1];
	EXPECT_EQ(Record.Kind, FEngineTravelRecord::EKind::ServerTravel);
	EXPECT_TRUE(Record.bSeamless);

	// These delegates are static and outlast the test, so both handlers are taken off by their
	// handles.
	FWorldDelegates::OnWorldCleanup.Remove(CleanupHandle);
	FWorldDelegates::OnPostWorldInitialization.Remove(InitHandle);
	GameInstance->Shutdown();
}
