/*
 * Plays a listen server and a client game in one process and checks joining, refusal, leaving and
 * calls sent to a remote player. A test calls Join, which browses the client's world context and
 * pumps the engine, and then compares the client's world, the server driver's ClientConnections
 * and the Failures list. Server, Client, Entry, Failures and Pump come from the fixture. Failures
 * adds up through a test unless it is emptied, so an expected count covers the earlier steps too.
 */
#include "Engine/InProcessNetwork.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "Reflected/EngineTestTypes.h"
#include "TwoGameInstancesFixture.h"
#include "UObject/UObjectGlobals.h"

// The two games joined in this process through the in-process network (port 7777).
class NetDriverTest : public FTwoGameInstancesFixture
{
protected:
	void SetUp() override
	{
		FTwoGameInstancesFixture::SetUp();
		// An ASSERT that fails in the base SetUp returns from that function only, so without this
		// check the next line could use a Server that was never set up.
		if (!HasFatalFailure())
		{
			ASSERT_EQ(Server->GetWorld()->GetNetMode(), NM_ListenServer);
		}
	}

	// Browses the client to Url and pumps the engine once, which completes the connection.
	void Join(const TCHAR* Url)
	{
		FString Error;
		// Pending is the right answer even for a join that ends in refusal: Browse only starts the
		// connection, and the outcome shows after the pump.
		ASSERT_EQ(GEngine->Browse(*Client->GetWorldContext(), FURL(nullptr, Url, TRAVEL_Absolute), Error), EBrowseReturnVal::Pending);
		Pump(0.1f);
	}
};

TEST_F(NetDriverTest, ARefusedJoinStaysOffTheMapAndRaisesTheServersText)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Url;
		const TCHAR* Text;
	};
	// Each URL has one reason to fail: the first reaches the listening port without the key, the
	// second brings the key to a port without a server. The first text is the prefix from
	// ATestGameMode::PreLogin followed by the required option.
	const FCase Cases[] = {
		{"refused by the game mode", TEXT("127.0.0.1:7777?Name=Stranger"), TEXT("Join refused: bring Key=open")},
		{"nobody listens on the port", TEXT("127.0.0.1:7000?Key=open"), TEXT("No game server answers at 127.0.0.1:7000")},
	};
	for (const FCase& Case : Cases)
	{
		// Emptied per case, so that the count of 1 below belongs to this case alone.
		Failures.Empty();
		Join(Case.Url);
		EXPECT_EQ(Client->GetWorld(), Entry) << Case.Name;
		EXPECT_EQ(Entry->GetNetMode(), NM_Standalone) << Case.Name;
		EXPECT_FALSE(Client->GetWorldContext()->bPendingNetGame) << Case.Name;
		EXPECT_EQ(ServerDriver()->ClientConnections.Num(), 0) << Case.Name;
		ASSERT_EQ(Failures.Num(), 1) << Case.Name;
		EXPECT_EQ(Failures[0].World, Entry) << Case.Name;
		EXPECT_EQ(Failures[0].Type, ENetworkFailure::PendingConnectionFailure) << Case.Name;
		EXPECT_TRUE(Failures[0].Text.Equals(Case.Text, ESearchCase::CaseSensitive)) << Case.Name << ": " << TCHAR_TO_UTF8(*Failures[0].Text);
		// The expected address is parsed and printed by FURL instead of taken from the literal, so
		// any normalising applies to both sides.
		const FString Requested = FURL(nullptr, Case.Url, TRAVEL_Absolute).ToString();
		EXPECT_TRUE(Failures[0].ServerUrl.Equals(Requested, ESearchCase::CaseSensitive)) << Case.Name << ": " << TCHAR_TO_UTF8(*Failures[0].ServerUrl);
		ASSERT_NE(Failures[0].Driver, nullptr);
		EXPECT_NE(Entry->GetNetDriver(), Failures[0].Driver) << "the client's world keeps its own mode";
	}
}

TEST_F(NetDriverTest, AJoinPlaysTheServersMapAndEitherSideEndsTheConnection)
{
	// The URL names the map Elsewhere, yet the client has to land on Arena: the server's map
	// decides, not the path the client asks for.
	Join(TEXT("127.0.0.1:7777/Game/Maps/Elsewhere?Key=open?Name=Guest"));
	UWorld* Joined = Client->GetWorld();
	ASSERT_NE(Joined, Entry);
	EXPECT_EQ(Joined->GetNetMode(), NM_Client);
	EXPECT_TRUE(Joined->GetMapName().Equals(TEXT("Arena"), ESearchCase::CaseSensitive));
	UNetConnection* ToServer = Joined->GetNetDriver()->ServerConnection;
	ASSERT_EQ(ServerDriver()->ClientConnections.Num(), 1);
	UNetConnection* ToClient = ServerDriver()->ClientConnections[0];
	EXPECT_EQ(FInProcessNetwork::GetPeer(ToServer), ToClient);
	EXPECT_EQ(FInProcessNetwork::GetPeer(ToClient), ToServer);
	// The options of the client's URL travel with the join, so the server can read Name from its
	// own end of the connection.
	EXPECT_TRUE(FString(ToClient->URL.GetOption(TEXT("Name="), TEXT(""))).Equals(TEXT("Guest"), ESearchCase::CaseSensitive));
	APlayerController* Remote = ToClient->PlayerController;
	ASSERT_NE(Remote, nullptr);
	EXPECT_FALSE(Remote->IsLocalController());
	EXPECT_TRUE(Failures.IsEmpty());

	// The server closes the connection: the client hears of it and stays where it is.
	ToClient->Close();
	// No pump lies between Close and this check: in process, the other end closes within the call
	// itself.
	EXPECT_EQ(ToServer->GetConnectionState(), USOCK_Closed);
	ASSERT_EQ(Failures.Num(), 1);
	EXPECT_EQ(Failures[0].World, Joined);
	EXPECT_EQ(Failures[0].Type, ENetworkFailure::ConnectionLost);
	EXPECT_EQ(Client->GetWorld(), Joined);

	// The client travels away: the server's side closes and its player leaves.
	Join(TEXT("127.0.0.1:7777?Key=open"));
	// The connection closed above has left the list, so the single entry is the new one.
	ASSERT_EQ(ServerDriver()->ClientConnections.Num(), 1);
	UNetConnection* Second = ServerDriver()->ClientConnections[0];
	// Fetched before the travel, so that the controller can still be checked once its connection
	// has closed.
	APlayerController* SecondRemote = Second->PlayerController;
	Client->GetFirstLocalPlayerController()->ClientTravel(TEXT("/Game/Maps/Entry"), TRAVEL_Absolute);
	Pump(0.1f);
	EXPECT_EQ(Client->GetWorld()->GetNetMode(), NM_Standalone);
	EXPECT_EQ(Second->GetConnectionState(), USOCK_Closed);
	EXPECT_EQ(ServerDriver()->ClientConnections.Num(), 0);
	EXPECT_TRUE(SecondRemote->IsActorBeingDestroyed());
	// The 1 is the ConnectionLost from the server's close above; a second entry would mean that
	// the travel was reported too.
	EXPECT_EQ(Failures.Num(), 1) << "leaving is no failure";
}

TEST_F(NetDriverTest, ClientCallsReachTheClientsCounterpartInOrderOnTheNextTick)
{
	Join(TEXT("127.0.0.1:7777?Key=open"));
	UNetConnection* ToClient = ServerDriver()->ClientConnections[0];
	APlayerController* Remote = ToClient->PlayerController;
	// The component is created on the server's copy of the controller only. The client has none
	// until the first call is delivered.
	UTestNoteComponent* OnServer = NewObject<UTestNoteComponent>(Remote, TEXT("Notes"));
	Remote->AddInstanceComponent(OnServer);
	OnServer->RegisterComponent();

	OnServer->ClientNote(TEXT("first"), 1);
	OnServer->ClientNote(TEXT("second"), 2);
	EXPECT_TRUE(OnServer->Notes.IsEmpty()) << "a remote player's call does not run on the server";
	// Both calls wait on the connection to this player until the next pump.
	EXPECT_EQ(FInProcessNetwork::GetQueuedCallCount(ToClient), 2);
	APlayerController* Local = Client->GetFirstLocalPlayerController();
	EXPECT_EQ(Local->FindComponentByClass<UTestNoteComponent>(), nullptr);

	Pump(0.1f);
	UTestNoteComponent* OnClient = Local->FindComponentByClass<UTestNoteComponent>();
	ASSERT_NE(OnClient, nullptr);
	// The client's component takes the name of the server's one, which ties the two together.
	EXPECT_EQ(OnClient->GetFName(), FName(TEXT("Notes")));
	EXPECT_EQ(OnClient->Notes, TArray<FString>({TEXT("first 1"), TEXT("second 2")}));
	EXPECT_EQ(FInProcessNetwork::GetQueuedCallCount(ToClient), 0);

	// The same component receives later calls; a closed connection drops them.
	OnServer->ClientNote(TEXT("third"), 3);
	Pump(0.1f);
	EXPECT_EQ(OnClient->Notes.Num(), 3);
	EXPECT_EQ(Local->FindComponentByClass<UTestNoteComponent>(), OnClient);
	// The call is queued and the connection closes before a pump could deliver it, so the client's
	// count has to stay at 3.
	OnServer->ClientNote(TEXT("lost"), 4);
	ToClient->Close();
	Pump(0.1f);
	EXPECT_EQ(OnClient->Notes.Num(), 3);

	// Without a remote player the call runs where it is made.
	UTestNoteComponent* Standalone = NewObject<UTestNoteComponent>(Server->GetFirstLocalPlayerController(), TEXT("Own"));
	// The outer is the server's own local player, so the note is there at once, without a pump.
	Standalone->ClientNote(TEXT("here"), 5);
	EXPECT_EQ(Standalone->Notes, TArray<FString>({TEXT("here 5")}));
}
