/*
 * Runs joins, refusals and departures between a listen server and a client over real TCP sockets
 * on the loopback address, and adds peers that connect without making a proper request.
 * BeforeGames turns the socket network on and puts a free port on the command line, which has to
 * happen before the server starts to listen; TearDown takes both back. Data needs time to cross a
 * socket, so joins and closes are awaited by pumping until a condition holds, not by a single
 * pump.
 */
#include "Engine/SocketGameNetwork.h"

#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "TwoGameInstancesFixture.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "IPAddress.h"
#include "Misc/CommandLine.h"
#include "Misc/TestPump.h"
#include "Reflected/EngineTestTypes.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <vector>

namespace
{
	ISocketSubsystem& Sockets()
	{
		return *ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	}

	// Closes the socket before returning it to the subsystem that made it, and accepts null.
	void Destroy(FSocket* Socket)
	{
		if (Socket != nullptr)
		{
			Socket->Close();
			Sockets().DestroySocket(Socket);
		}
	}

	// A loopback port nothing listens on now.
	int32 FreePort()
	{
		FSocket* Socket = Sockets().CreateSocket(NAME_Stream, TEXT("free port"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Address = Sockets().CreateInternetAddr();
		Address->SetLoopbackAddress();
		// Port 0 asks the system to pick an unused port; GetPortNo then tells which one it chose.
		Address->SetPort(0);
		// A result of 0 means that the bind failed, which BeforeGames checks for.
		const int32 Port = Socket->Bind(*Address) ? Socket->GetPortNo() : 0;
		// From here on nothing reserves the port, so it is free for the server to bind.
		Destroy(Socket);
		return Port;
	}
}

// The two games joined over TCP: the server listens on a free port given by "-port=".
class SocketGameNetworkTest : public FTwoGameInstancesFixture
{
protected:
	void BeforeGames() override
	{
		FSocketGameNetwork::SetEnabled(true);
		Port = FreePort();
		ASSERT_NE(Port, 0);
		FCommandLine::Set(*FString::Printf(TEXT("-port=%d"), Port));
	}

	void SetUp() override
	{
		FTwoGameInstancesFixture::SetUp();
		if (HasFatalFailure())
		{
			return;
		}
		// Proves that the port from the command line reached the server's URL; the clients' URLs
		// are built from the same number.
		ASSERT_EQ(Server->GetWorld()->URL.Port, Port);
		// Gives the server a tick in which to open its socket, without moving game time forward.
		Pump(0.0f);
		ASSERT_TRUE(FSocketGameNetwork::HasOpenSockets()) << "the listening world listens";
	}

	void TearDown() override
	{
		// The games shut down first, while the network they use is still enabled.
		FTwoGameInstancesFixture::TearDown();
		FSocketGameNetwork::SetEnabled(false);
		FCommandLine::Set(TEXT(""));
	}

	FString ServerUrl(const TCHAR* Options) const { return FString::Printf(TEXT("127.0.0.1:%d%s"), Port, Options); }

	// Browses the client to Url and pumps until the join has an outcome.
	void Join(const FString& Url)
	{
		FString Error;
		ASSERT_EQ(GEngine->Browse(*Client->GetWorldContext(), FURL(nullptr, *Url, TRAVEL_Absolute), Error), EBrowseReturnVal::Pending);
		// bPendingNetGame is cleared by success and refusal alike, so Join returns in both cases
		// and the caller checks which it was. Steps of 0 seconds leave game time where it is.
		ASSERT_TRUE(FTestPump::PumpUntil([this]() { return !Client->GetWorldContext()->bPendingNetGame; }, 2000, 0.0f));
	}

	int32 Port = 0;
};

TEST_F(SocketGameNetworkTest, ARefusedJoinStaysOffTheMapAndRaisesTheServersText)
{
	// The server already holds Port, so the system hands out a different number here, one that has
	// no listener.
	const int32 Nobody = FreePort();
	struct FCase
	{
		const char* Name;
		FString Url;
		FString Text;
	};
	// The texts are built at run time, because both port numbers are known only then.
	const FCase Cases[] = {
		{"refused by the game mode", ServerUrl(TEXT("?Name=Stranger")), TEXT("Join refused: bring Key=open")},
		{"nobody listens on the port", FString::Printf(TEXT("127.0.0.1:%d?Key=open"), Nobody), FString::Printf(TEXT("No game server answers at 127.0.0.1:%d"), Nobody)},
	};
	for (const FCase& Case : Cases)
	{
		Failures.Empty();
		Join(Case.Url);
		EXPECT_EQ(Client->GetWorld(), Entry) << Case.Name;
		EXPECT_EQ(Entry->GetNetMode(), NM_Standalone) << Case.Name;
		// A refused connection must not stay behind in the server's list.
		EXPECT_EQ(ServerDriver()->ClientConnections.Num(), 0) << Case.Name;
		ASSERT_EQ(Failures.Num(), 1) << Case.Name;
		EXPECT_EQ(Failures[0].World, Entry) << Case.Name;
		EXPECT_EQ(Failures[0].Type, ENetworkFailure::PendingConnectionFailure) << Case.Name;
		EXPECT_TRUE(Failures[0].Text.Equals(Case.Text, ESearchCase::CaseSensitive)) << Case.Name << ": " << TCHAR_TO_UTF8(*Failures[0].Text);
		EXPECT_TRUE(Failures[0].ServerUrl.Equals(FURL(nullptr, *Case.Url, TRAVEL_Absolute).ToString(), ESearchCase::CaseSensitive)) << Case.Name;
	}
}

TEST_F(SocketGameNetworkTest, AJoinPlaysTheServersMapAndEitherSideEndsTheConnection)
{
	Join(ServerUrl(TEXT("/Game/Maps/Elsewhere?Key=open?Name=Guest")));
	UWorld* Joined = Client->GetWorld();
	ASSERT_NE(Joined, Entry);
	EXPECT_EQ(Joined->GetNetMode(), NM_Client);
	EXPECT_TRUE(Joined->GetMapName().Equals(TEXT("Arena"), ESearchCase::CaseSensitive));
	UNetConnection* ToServer = Joined->GetNetDriver()->ServerConnection;
	ASSERT_EQ(ServerDriver()->ClientConnections.Num(), 1);
	UNetConnection* ToClient = ServerDriver()->ClientConnections[0];
	EXPECT_TRUE(FString(ToClient->URL.GetOption(TEXT("Name="), TEXT(""))).Equals(TEXT("Guest"), ESearchCase::CaseSensitive));
	// Only the host part is compared, since the system chooses the port on the client's side.
	EXPECT_TRUE(ToClient->RemoteAddress.StartsWith(TEXT("127.0.0.1:"))) << TCHAR_TO_UTF8(*ToClient->RemoteAddress);
	ASSERT_NE(ToClient->PlayerController, nullptr);
	EXPECT_TRUE(Failures.IsEmpty());

	// The server closes the connection: the client hears of it on a later tick and stays.
	ToClient->Close();
	ASSERT_TRUE(FTestPump::PumpUntil([ToServer]() { return ToServer->GetConnectionState() == USOCK_Closed; }, 2000, 0.0f));
	ASSERT_EQ(Failures.Num(), 1);
	EXPECT_EQ(Failures[0].World, Joined);
	EXPECT_EQ(Failures[0].Type, ENetworkFailure::ConnectionLost);
	EXPECT_EQ(Client->GetWorld(), Joined);

	// The client travels away: the server's side closes and its player leaves.
	Join(ServerUrl(TEXT("?Key=open")));
	ASSERT_EQ(ServerDriver()->ClientConnections.Num(), 1);
	UNetConnection* Second = ServerDriver()->ClientConnections[0];
	APlayerController* SecondRemote = Second->PlayerController;
	Client->GetFirstLocalPlayerController()->ClientTravel(TEXT("/Game/Maps/Entry"), TRAVEL_Absolute);
	// Waits for the server's end of the connection, because the server learns of the departure
	// only through the socket.
	ASSERT_TRUE(FTestPump::PumpUntil([Second]() { return Second->GetConnectionState() == USOCK_Closed; }, 2000, 0.0f));
	EXPECT_EQ(Client->GetWorld()->GetNetMode(), NM_Standalone);
	// No further pump follows: once the state reads closed, the list and the player must be
	// cleaned up as well.
	EXPECT_EQ(ServerDriver()->ClientConnections.Num(), 0);
	EXPECT_TRUE(SecondRemote->IsActorBeingDestroyed());
	EXPECT_EQ(Failures.Num(), 1) << "leaving is no failure";
}

TEST_F(SocketGameNetworkTest, APeerThatSendsNoRequestIsClosedWithoutAnAnswer)
{
	struct FCase
	{
		const char* Name;
		// Sent as they are, right after connecting; an empty vector makes a peer that stays
		// silent.
		std::vector<uint8> Bytes;
		float WaitSeconds;
	};
	// The four bytes form a length with the highest byte first: {0, 1, 0, 1} is 1 * 65536 + 1 =
	// 65537. The bad lengths must end the connection without a wait, silence only after the time
	// has passed.
	const FCase Cases[] = {
		{"length 0", {0, 0, 0, 0}, 0.0f},
		{"length 65537", {0, 1, 0, 1}, 0.0f},
		{"silent for 31 s", {}, 31.0f},
	};
	for (const FCase& Case : Cases)
	{
		FSocket* Peer = Sockets().CreateSocket(NAME_Stream, TEXT("peer"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Address = Sockets().CreateInternetAddr();
		Address->SetLoopbackAddress();
		Address->SetPort(Port);
		ASSERT_TRUE(Peer->Connect(*Address)) << Case.Name;
		int32 Sent = 0;
		// The silent peer skips Send altogether, as there is nothing to hand over.
		ASSERT_TRUE(Case.Bytes.empty() || Peer->Send(Case.Bytes.data(), int32(Case.Bytes.size()), Sent)) << Case.Name;
		// The first pump lets the server take in the connection, so that the seconds of the second
		// one count against it. The 31 s are passed in as pump time.
		Pump(0.0f);
		Pump(Case.WaitSeconds);
		// The server closed its end: the peer reads the end of the stream, not an answer.
		ASSERT_TRUE(Peer->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(10))) << Case.Name;
		uint8 Byte = 0;
		int32 Read = 0;
		// Recv fails with 0 bytes at the end of a stream. An answer from the server would have
		// made it succeed with a byte.
		EXPECT_FALSE(Peer->Recv(&Byte, 1, Read)) << Case.Name;
		EXPECT_EQ(Read, 0) << Case.Name;
		EXPECT_EQ(ServerDriver()->ClientConnections.Num(), 0) << Case.Name;
		Destroy(Peer);
	}
}
