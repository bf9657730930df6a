/*
 * Tests the game mode, connections and server travel on a world that is already listening and
 * playing. SetUp creates the world with ATestGameMode, opens it for connections and begins play,
 * in that order. The tests then act as remote players by calling AcceptConnection on the net
 * driver, and read the outcome from its connection lists, the controllers, the shared log and the
 * engine's travel records.
 */
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "EngineTestFixture.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "Reflected/EngineTestTypes.h"

class GameFrameworkTest : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		// The log is shared between tests, so it is emptied before the world can write to it.
		EngineTestLog().Empty();
		World = CreatePlayWorld(EWorldType::Game, ATestGameMode::StaticClass());
		FURL ListenURL;
		// Listening comes before play; the tests take their net driver from this world.
		World->Listen(ListenURL);
		World->BeginPlay();
	}
	UWorld* World = nullptr;
};

TEST_F(GameFrameworkTest, StartPlayRunsOnceAndBeginsTheActors)
{
	ASSERT_NE(World->GetAuthGameMode<ATestGameMode>(), nullptr);
	// SetUp has already begun play, so this is the second call and must not start the game mode
	// again.
	World->BeginPlay();
	EXPECT_EQ(EngineTestLog().FilterByPredicate([](const FString& Line) { return Line == TEXT("GameMode.StartPlay"); }).Num(), 1);
	EXPECT_TRUE(World->GetAuthGameMode()->HasMatchStarted());
	EXPECT_TRUE(World->GetAuthGameMode()->HasActorBegunPlay());
}

TEST_F(GameFrameworkTest, PreLoginEventRefusesJoinsWithItsText)
{
	int32 Asked = 0;
	// The handler refuses a join by filling Error; leaving it empty lets the player in.
	FGameModeEvents::GameModePreLoginEvent.AddLambda([&Asked](AGameModeBase* GameMode, const FUniqueNetIdRepl& UniqueId, FString& Error) {
		++Asked;
		EXPECT_NE(GameMode, nullptr);
		if (UniqueId.ToString() == TEXT("Stranger"))
		{
			Error = TEXT("QV9999: not welcome");
		}
	});
	UNetDriver* Driver = World->GetNetDriver();
	FString Error;
	// A refusal returns null with the handler's exact text and leaves neither a connection nor a
	// controller behind.
	EXPECT_EQ(Driver->AcceptConnection(TEXT("127.0.0.1/Game/Arena?Name=S"), TEXT("10.0.0.9"), FUniqueNetIdRepl(TEXT("Stranger")), Error), nullptr);
	EXPECT_TRUE(Error.Equals(TEXT("QV9999: not welcome"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Driver->ClientConnections.Num(), 0);
	EXPECT_EQ(World->GetNumPlayerControllers(), 0);

	// Error still holds the first refusal here, so accepting the second player must also clear it.
	UNetConnection* Connection = Driver->AcceptConnection(TEXT("127.0.0.1/Game/Arena?Name=F"), TEXT("10.0.0.8"), FUniqueNetIdRepl(TEXT("Friend")), Error);
	ASSERT_NE(Connection, nullptr);
	EXPECT_TRUE(Error.IsEmpty());
	EXPECT_EQ(Asked, 2);
	APlayerController* Remote = Connection->PlayerController;
	ASSERT_NE(Remote, nullptr);
	EXPECT_FALSE(Remote->IsLocalController());
	EXPECT_EQ(Remote->GetNetConnection(), Connection);
	EXPECT_TRUE(FString(Connection->URL.GetOption(TEXT("Name="), TEXT(""))).Equals(TEXT("F"), ESearchCase::CaseSensitive));
	EXPECT_EQ(World->GetFirstPlayerController(), Remote);
}

TEST_F(GameFrameworkTest, ClosedConnectionsAreRecordedAndTheirControllersDestroyed)
{
	UNetDriver* Driver = World->GetNetDriver();
	FString Error;
	UNetConnection* First = Driver->AcceptConnection(TEXT("127.0.0.1/A"), TEXT("10.0.0.1"), FUniqueNetIdRepl(TEXT("One")), Error);
	UNetConnection* Second = Driver->AcceptConnection(TEXT("127.0.0.1/A"), TEXT("10.0.0.2"), FUniqueNetIdRepl(TEXT("Two")), Error);
	ASSERT_NE(First, nullptr);
	ASSERT_NE(Second, nullptr);
	APlayerController* FirstController = First->PlayerController;
	EXPECT_EQ(World->GetNumPlayerControllers(), 2);
	// Closing twice must move the connection to the closed list only once.
	First->Close();
	First->Close();
	const TArray<UNetConnection*> Open = {Second};
	const TArray<UNetConnection*> Closed = {First};
	EXPECT_EQ(Driver->ClientConnections, Open);
	EXPECT_EQ(Driver->ClosedConnections, Closed);
	EXPECT_EQ(First->GetConnectionState(), USOCK_Closed);
	EXPECT_TRUE(FirstController->IsActorBeingDestroyed());
	EXPECT_EQ(World->GetNumPlayerControllers(), 1);
}

TEST_F(GameFrameworkTest, ServerTravelIsRecordedAndRefusedWhenInvalidOrPending)
{
	EXPECT_FALSE(World->ServerTravel(TEXT("bad map"), true));
	EXPECT_TRUE(World->ServerTravel(TEXT("/Game/Maps/Lobby?listen"), true));
	EXPECT_FALSE(World->ServerTravel(TEXT("/Game/Maps/Other"), true)) << "a travel is already pending";
	// Refused attempts are recorded as well, so three calls give three records: invalid, accepted,
	// and refused because one is pending.
	const TArray<FEngineTravelRecord>& Records = GEngine->GetTravelRecords();
	ASSERT_EQ(Records.Num(), 3);
	for (const FEngineTravelRecord& Record : Records)
	{
		EXPECT_EQ(Record.Kind, FEngineTravelRecord::EKind::ServerTravel);
	}
	EXPECT_TRUE(Records[0].Error.Equals(TEXT("Invalid URL: bad map"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Records[1].Result, EBrowseReturnVal::Success);
	EXPECT_TRUE(Records[1].URL.Equals(TEXT("/Game/Maps/Lobby?listen"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Records[2].Result, EBrowseReturnVal::Failure);
}
