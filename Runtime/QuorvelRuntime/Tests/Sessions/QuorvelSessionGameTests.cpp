// Mod sessions between two game instances of this process, joined through the engine's game
// connection: admission, the refused client's preparation and rejoin, and the server Mod change.
#include "QuorvelSessionSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelGameInstance.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelSessionControllerComponent.h"
#include "QuorvelSessionTestSockets.h"
#include "QuorvelSessionTestTypes.h"
#include "QuorvelSettings.h"
#include "QuorvelTestSupport.h"
#include "QuorvelWorldFixture.h"
#include "Sessions/QuorvelSessionSubsystemMessages.h"

#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/PlatformTime.h"
#include "Misc/PackageName.h"
#include "Misc/CommandLine.h"
#include "Misc/TestPump.h"
#include "Sockets.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace Messages = QuorvelSessionSubsystemMessages;

namespace
{

	// One game instance of the Mod adapters with the sample game's identity; its Mod lifecycle is
	// Ready without Mods.
	struct FGame
	{
		UGameInstance* GameInstance = nullptr;
		UQuorvelSessionSubsystem* Sessions = nullptr;
		UQuorvelSessionTestListener* Listener = nullptr;

		explicit FGame(FQuorvelWorldFixture& Fixture)
		{
			GameInstance = Fixture.NewGameInstance(UQuorvelGameInstance::StaticClass());
			UQuorvelContract& Contract = FQuorvelWorldFixture::GiveContract(FQuorvelWorldFixture::Subsystem(GameInstance));
			Contract.GameId = TEXT("sample-game");
			Contract.EngineVersion = TEXT("5.0.3");
			Contract.CookProfile = TEXT("Win64-Pak-InlineShaders-v1");
			Sessions = GameInstance->GetSubsystem<UQuorvelSessionSubsystem>();
			Listener = NewObject<UQuorvelSessionTestListener>(GameInstance);
			Listener->Listen(*Sessions);
		}

		UWorld* World() const { return GameInstance->GetWorld(); }
		EQuorvelSessionPhase Phase() const { return Sessions->GetSessionProgress().Phase; }
		std::string Message() const { return ToUtf8(Sessions->GetSessionProgress().Message); }

		EBrowseReturnVal::Type Browse(const FString& Url) const
		{
			FString Error;
			return GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, *Url, TRAVEL_Absolute), Error);
		}
	};

	// A host playing the Arena map as a listen server on the game port, and a client on its own
	// Entry map. Every world's game mode is the Mod game mode; the game port is chosen so that the
	// transfer server's port (game port plus the configured offset) is a free one; the safe lobby
	// is the Lobby map.
	class QuorvelSessionGame : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
			FSocket* Free = QuorvelSessionTestSockets::Listen();
			ASSERT_NE(Free, nullptr);
			GamePort = Free->GetPortNo() - Settings->ModSyncPortOffset;
			QuorvelSessionTestSockets::Destroy(Free);
			// Every map the host plays listens there, as a server told its port.
			FCommandLine::Set(*FString::Printf(TEXT("-port=%d"), GamePort));
			InitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda(
				[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = AQuorvelGameModeBase::StaticClass(); });
			Arena = FQuorvelWorldFixture::UniqueMap(TEXT("Arena"));
			Lobby = FQuorvelWorldFixture::UniqueMap(TEXT("Lobby"));
			Entry = FQuorvelWorldFixture::UniqueMap(TEXT("Entry"));
			for (const FString& Map : {Arena, Lobby, Entry})
			{
				CreatePackage(*Map);
			}
			Settings->SafeMenuMap = FSoftObjectPath(Lobby + TEXT(".") + FPackageName::GetShortName(Lobby));
			Host = MakeUnique<FGame>(Fixture);
			Client = MakeUnique<FGame>(Fixture);
			ASSERT_EQ(Host->Browse(Arena + TEXT("?listen")), EBrowseReturnVal::Success);
			ASSERT_EQ(Client->Browse(Entry), EBrowseReturnVal::Success);
		}

		void TearDown() override
		{
			FWorldDelegates::OnPostWorldInitialization.Remove(InitHandle);
		}

		UNetDriver* HostDriver() const { return Host->World()->GetNetDriver(); }

		bool ClientJoined() const
		{
			const UWorld* World = Client->World();
			return World != nullptr && World->GetNetMode() == NM_Client && World->GetNetDriver()->ServerConnection->GetConnectionState() == USOCK_Open;
		}

		// The set id the host's connection of the one joined client was admitted with.
		FString AdmittedSetId() const
		{
			return HostDriver()->ClientConnections.Num() == 1 ? FString(HostDriver()->ClientConnections[0]->URL.GetOption(TEXT("QuorvelSet="), TEXT(""))) : FString();
		}

		// The refused join, the preparation it starts and the join with the prepared set.
		void JoinPreparingTheSet()
		{
			ASSERT_EQ(Client->Browse(FString::Printf(TEXT("127.0.0.1:%d"), GamePort)), EBrowseReturnVal::Pending);
			ASSERT_TRUE(FTestPump::PumpUntil([this]() { return ClientJoined(); }, 200, 0.1f)) << Client->Message();
		}

		FQuorvelWorldFixture Fixture;
		TUniquePtr<FGame> Host;
		TUniquePtr<FGame> Client;
		FString Arena;
		FString Lobby;
		FString Entry;
		int32 GamePort = 0;
		FDelegateHandle InitHandle;
	};

	// Ticks the core ticker and the engine without waiting for background work, so a client's job
	// can wait for its host while the host moves on. The clock moves a millisecond a tick, and the
	// job's sleeps end only as it moves: a 1 s poll wait takes a thousand ticks, and the job's 180 s
	// wait for a new set outlasts any run of MaxTicks below 180000.
	bool TickUntil(FScopedClockBoundSleep& Clock, const TFunction<bool()>& Condition, int32 MaxTicks)
	{
		for (int32 Tick = 0; Tick < MaxTicks && !Condition(); ++Tick)
		{
			Clock.Advance(0.001);
			FTSTicker::GetCoreTicker().Tick(0.1f);
			GEngine->Tick(0.1f);
		}
		return Condition();
	}
}

TEST_F(QuorvelSessionGame, TheHostServesItsSetOnceItsWorldPlays)
{
	EXPECT_EQ(Host->World()->GetNetMode(), NM_ListenServer);
	EXPECT_EQ(Host->Phase(), EQuorvelSessionPhase::Verifying) << "the listen world's start of play starts the transfer server";
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Host->Phase() == EQuorvelSessionPhase::Hosting; }, 200, 0.1f)) << Host->Message();
	EXPECT_EQ(Host->Sessions->GetHostedSetId().Len(), 64);
	EXPECT_EQ(Client->Phase(), EQuorvelSessionPhase::Idle) << "a standalone world hosts nothing";
}

TEST_F(QuorvelSessionGame, ARefusedClientPreparesTheSetAndIsAdmittedWithIt)
{
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Host->Phase() == EQuorvelSessionPhase::Hosting; }, 200, 0.1f)) << Host->Message();
	const FString SetId = Host->Sessions->GetHostedSetId();
	JoinPreparingTheSet();

	// The first join was refused with the text that makes a client prepare the set.
	TArray<FString> Joins;
	for (const FEngineTravelRecord& Record : GEngine->GetTravelRecords())
	{
		if (Record.Kind == FEngineTravelRecord::EKind::NetGameConnected && Record.ContextHandle == Client->GameInstance->GetWorldContext()->ContextHandle)
		{
			Joins.Add(Record.Error);
		}
	}
	EXPECT_EQ(Joins, TArray<FString>({Messages::PrepareFirst, FString()}));
	EXPECT_EQ(Client->Phase(), EQuorvelSessionPhase::Ready);
	EXPECT_TRUE(Client->Sessions->GetPreparedConnectionUrl().Contains(TEXT("QuorvelSet=") + SetId)) << ToUtf8(Client->Sessions->GetPreparedConnectionUrl());
	EXPECT_EQ(Client->World()->GetOutermostPackageName(), Arena);
	EXPECT_EQ(AdmittedSetId(), SetId);
	EXPECT_FALSE(Client->Sessions->IsPreparingConnection());
	// The host's copy of the player carries the session component.
	APlayerController* Remote = HostDriver()->ClientConnections[0]->PlayerController;
	ASSERT_NE(Remote, nullptr);
	EXPECT_NE(Remote->FindComponentByClass<UQuorvelSessionControllerComponent>(), nullptr);
}

TEST_F(QuorvelSessionGame, AServerModChangeSendsTheClientToItsLobbyAndBackWithTheNewSet)
{
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Host->Phase() == EQuorvelSessionPhase::Hosting; }, 200, 0.1f)) << Host->Message();
	const FString OldSetId = Host->Sessions->GetHostedSetId();
	JoinPreparingTheSet();
	ASSERT_EQ(AdmittedSetId(), OldSetId);

	FString Error;
	FScopedClockBoundSleep Clock;
	ASSERT_TRUE(Host->Sessions->BeginServerModChange(Error)) << ToUtf8(Error);
	// The notice reaches the client on the next tick; the client prepares the next set, waits in
	// its own lobby, and the host, alone, travels into its lobby.
	ASSERT_TRUE(TickUntil(Clock, [this]() { return Host->Listener->Count(TEXT("released")) == 1 && Host->World()->GetOutermostPackageName() == Lobby; }, 1000));
	EXPECT_EQ(Client->World()->GetOutermostPackageName(), Lobby);
	EXPECT_TRUE(Client->Sessions->IsPreparingConnection());
	APlayerController* Local = Client->GameInstance->GetFirstLocalPlayerController();
	ASSERT_NE(Local, nullptr);

	// The host publishes its new set; the waiting client takes it and comes back with it.
	ASSERT_TRUE(Host->Sessions->CompleteServerModChange(Error)) << ToUtf8(Error);
	ASSERT_TRUE(TickUntil(Clock, [this]() { return Host->Phase() == EQuorvelSessionPhase::Hosting && ClientJoined(); }, 150000))
		<< "host: " << Host->Message() << ", client: " << Client->Message();
	const FString NewSetId = Host->Sessions->GetHostedSetId();
	EXPECT_NE(NewSetId, OldSetId);
	EXPECT_EQ(AdmittedSetId(), NewSetId);
	EXPECT_EQ(Client->World()->GetOutermostPackageName(), Lobby);
	EXPECT_EQ(Client->Sessions->GetSessionProgress().SetId, NewSetId);
}

TEST_F(QuorvelSessionGame, APlayerStillConnectedAfterThirtySecondsIsDisconnected)
{
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Host->Phase() == EQuorvelSessionPhase::Hosting; }, 200, 0.1f)) << Host->Message();
	const FString SetId = Host->Sessions->GetHostedSetId();
	// A player that ignores the notice: it joined with the set but has no session component.
	FString Error;
	UNetConnection* Stubborn = HostDriver()->AcceptConnection(FString::Printf(TEXT("127.0.0.1:%d?QuorvelSet=%s"), GamePort, *SetId), TEXT("10.0.0.7"), FUniqueNetIdRepl(TEXT("Stubborn")), Error);
	ASSERT_NE(Stubborn, nullptr) << ToUtf8(Error);
	Stubborn->PlayerController->FindComponentByClass<UQuorvelSessionControllerComponent>()->DestroyComponent();

	ASSERT_TRUE(Host->Sessions->BeginServerModChange(Error)) << ToUtf8(Error);
	FTestPump::PumpTimes(29, 1.0f);
	EXPECT_EQ(Stubborn->GetConnectionState(), USOCK_Open);
	EXPECT_EQ(Host->World()->GetOutermostPackageName(), Arena);
	FTestPump::PumpTimes(2, 1.0f);
	EXPECT_EQ(Stubborn->GetConnectionState(), USOCK_Closed);
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Host->World()->GetOutermostPackageName() == Lobby; }, 20, 0.1f));
	EXPECT_EQ(Host->Listener->Count(TEXT("released")), 1);
	EXPECT_EQ(Host->World()->GetNetMode(), NM_ListenServer) << "the lobby listens again";

	// In its lobby with Ready Mods the host publishes a new set.
	ASSERT_TRUE(Host->Sessions->CompleteServerModChange(Error)) << ToUtf8(Error);
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Host->Phase() == EQuorvelSessionPhase::Hosting; }, 200, 0.1f)) << Host->Message();
	EXPECT_NE(Host->Sessions->GetHostedSetId(), SetId);
	EXPECT_TRUE(Host->Sessions->ValidatePeerOptions(TEXT("?QuorvelSet=") + Host->Sessions->GetHostedSetId(), Error)) << ToUtf8(Error);
}

TEST_F(QuorvelSessionGame, LeavingTheSessionCancelsAndKeepsTheOwnProfile)
{
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Host->Phase() == EQuorvelSessionPhase::Hosting; }, 200, 0.1f)) << Host->Message();
	JoinPreparingTheSet();
	FString Error;
	EXPECT_TRUE(Client->Sessions->LeaveModSession(Error)) << ToUtf8(Error);
	EXPECT_EQ(Client->Phase(), EQuorvelSessionPhase::Cancelled);
	EXPECT_EQ(Client->Listener->Count(TEXT("cancelled")), 1);
	EXPECT_EQ(Client->Listener->Count(TEXT("restart")), 0);
	EXPECT_TRUE(Client->Sessions->GetPreparedConnectionUrl().IsEmpty());
}
