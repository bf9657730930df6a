// A game process of its own for the Mod sync tests across processes: the engine stand-in with the
// runtime module, one Mod game instance over a Mods-folder fixture project, and a game thread that
// it pumps with frames no faster than real time.
//
//   QuorvelSessionTestPeer host <project folder>
//       Writes two signed fixture Mods (the second requires the first), waits until they are
//       ready, plays a map as a listen server on a free game port and hosts its Mod set on another
//       free port. Prints "hosting <game port> <sync port> <set id>", then serves until it is ended
//       (at most five minutes, so a peer whose caller died ends too).
//   QuorvelSessionTestPeer profile <project folder> <recovery profile>
//       Starts with "-QuorvelSessionProfile=" and the profile, as a restarted game does, and pumps
//       until its Mod sync is Ready or has failed. Prints "ready <prepared connection URL>", then
//       waits until the game instance has joined the recovered server and prints "joined <map> at
//       <host:port>" and ends with 0; otherwise it prints "failed <phase> <message>" and ends with 1.
// Both join over TCP, as game programs do.
#include "QuorvelGameInstance.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSessionSubsystem.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelWorldFixture.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/SocketGameNetwork.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/CommandLine.h"
#include "Misc/TestPump.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
	constexpr float FrameSeconds = 0.02f;

	// One frame: the engine's virtual clock moves by a frame, and the frame lasts at least as long in
	// real time, so time-outs measured on the virtual clock never run ahead of the peer's socket.
	void Frame()
	{
		const auto Until = std::chrono::steady_clock::now() + std::chrono::duration<double>(FrameSeconds);
		FTestPump::Pump(FrameSeconds);
		std::this_thread::sleep_until(Until);
	}

	void Say(const FString& Line)
	{
		std::printf("%s\n", TCHAR_TO_UTF8(*Line));
		std::fflush(stdout);
	}

	// Game joins over TCP while it lives; its sockets close when it ends, before the engine goes.
	struct FScopedSocketNetwork
	{
		FScopedSocketNetwork() { FSocketGameNetwork::SetEnabled(true); }
		~FScopedSocketNetwork() { FSocketGameNetwork::SetEnabled(false); }
	};

	// Port when nothing listens on it now (0: any such port), found by binding it on the loopback
	// address; 0 when it is taken.
	int32 FreePort(int32 Wanted = 0)
	{
		ISocketSubsystem* Sockets = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		FSocket* Socket = Sockets->CreateSocket(NAME_Stream, TEXT("free port"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Address = Sockets->CreateInternetAddr();
		Address->SetLoopbackAddress();
		Address->SetPort(Wanted);
		const int32 Port = Socket != nullptr && Socket->Bind(*Address) ? Socket->GetPortNo() : 0;
		if (Socket != nullptr)
		{
			Socket->Close();
			Sockets->DestroySocket(Socket);
		}
		return Port;
	}

	int32 Host(const FString& Root)
	{
		FQuorvelFixtureMod First(0x6001, "Synced First");
		FQuorvelFixtureMod Second(0x6002, "Synced Second");
		Second.DependsOn(First);
		FQuorvelWorldFixture Worlds;
		FQuorvelModFolderFixture Project(Root);
		Project.SetCookProfile(FQuorvelModFolderFixture::SessionCookProfile());
		Project.Write(First);
		Project.Write(Second);
		// A free game port whose transfer port, at the configured offset, is free too.
		const int32 Offset = GetDefault<UQuorvelSettings>()->ModSyncPortOffset;
		int32 GamePort = 0;
		for (int32 Attempt = 0; Attempt < 50 && GamePort == 0; ++Attempt)
		{
			const int32 Candidate = FreePort();
			GamePort = Candidate != 0 && Candidate + Offset <= 65535 && FreePort(Candidate + Offset) != 0 ? Candidate : 0;
		}
		const int32 SyncPort = GamePort + Offset;
		const FScopedSocketNetwork Network;
		GetMutableDefault<UQuorvelSettings>()->bEnableModSessionSync = true;
		FWorldDelegates::OnPostWorldInitialization.AddLambda(
			[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = AQuorvelGameModeBase::StaticClass(); });
		const FString Arena = FQuorvelWorldFixture::UniqueMap(TEXT("SyncedArena"));
		CreatePackage(*Arena)->AddToRoot();

		UGameInstance* GameInstance = Worlds.NewGameInstance(UQuorvelGameInstance::StaticClass());
		UQuorvelSubsystem& Mods = FQuorvelWorldFixture::Subsystem(GameInstance);
		UQuorvelSessionSubsystem* Sessions = GameInstance->GetSubsystem<UQuorvelSessionSubsystem>();
		for (int32 Count = 0; Count < 3000 && !Mods.IsReady(); ++Count)
		{
			Frame();
		}
		FString Error;
		FURL Listen(nullptr, *(Arena + TEXT("?listen")), TRAVEL_Absolute);
		Listen.Port = GamePort;
		if (!Mods.IsReady() || GamePort == 0
			|| GEngine->Browse(*GameInstance->GetWorldContext(), Listen, Error) != EBrowseReturnVal::Success)
		{
			Say(TEXT("failed host ") + Mods.GetLastError() + Error);
			return 1;
		}
		for (int32 Count = 0; Count < 3000 && Sessions->GetSessionProgress().Phase != EQuorvelSessionPhase::Hosting
			&& Sessions->GetSessionProgress().Phase != EQuorvelSessionPhase::Failed; ++Count)
		{
			Frame();
		}
		if (Sessions->GetSessionProgress().Phase != EQuorvelSessionPhase::Hosting)
		{
			Say(TEXT("failed host ") + Sessions->GetSessionProgress().Message);
			return 1;
		}
		Say(FString::Printf(TEXT("hosting %d %d %s"), GamePort, SyncPort, *Sessions->GetHostedSetId()));
		const auto End = std::chrono::steady_clock::now() + std::chrono::minutes(5);
		while (std::chrono::steady_clock::now() < End)
		{
			Frame();
		}
		return 0;
	}

	int32 Profile(const FString& Root, const FString& ProfilePath)
	{
		FQuorvelWorldFixture Worlds;
		FQuorvelModFolderFixture Project(Root);
		Project.SetCookProfile(FQuorvelModFolderFixture::SessionCookProfile());
		const FScopedSocketNetwork Network;
		GetMutableDefault<UQuorvelSettings>()->bEnableModSessionSync = true;
		FCommandLine::Set(*FString::Printf(TEXT("-QuorvelSessionProfile=\"%s\""), *ProfilePath));
		UGameInstance* GameInstance = Worlds.NewGameInstance(UQuorvelGameInstance::StaticClass());
		// The game starts once its Mods are Ready, that is once the recovered set is applied.
		GameInstance->StartGameInstance();
		UQuorvelSessionSubsystem* Sessions = GameInstance->GetSubsystem<UQuorvelSessionSubsystem>();
		const auto Settled = [Sessions]()
		{
			const EQuorvelSessionPhase Phase = Sessions->GetSessionProgress().Phase;
			return Phase == EQuorvelSessionPhase::Ready || Phase == EQuorvelSessionPhase::Failed || Phase == EQuorvelSessionPhase::RestartRequired
				|| Phase == EQuorvelSessionPhase::Cancelled;
		};
		for (int32 Count = 0; Count < 6000 && !Settled(); ++Count)
		{
			Frame();
		}
		const FQuorvelSessionProgress Progress = Sessions->GetSessionProgress();
		if (Progress.Phase != EQuorvelSessionPhase::Ready)
		{
			Say(FString::Printf(TEXT("failed %d %s"), static_cast<int32>(Progress.Phase), *Progress.Message));
			return 1;
		}
		Say(TEXT("ready ") + Sessions->GetPreparedConnectionUrl());
		const auto Joined = [GameInstance]()
		{
			const UWorld* World = GameInstance->GetWorld();
			const UNetDriver* Driver = World != nullptr ? World->GetNetDriver() : nullptr;
			return Driver != nullptr && Driver->ServerConnection != nullptr && World->GetNetMode() == NM_Client;
		};
		for (int32 Count = 0; Count < 3000 && !Joined(); ++Count)
		{
			Frame();
		}
		if (!Joined())
		{
			Say(TEXT("failed joining ") + Sessions->GetPreparedConnectionUrl());
			return 1;
		}
		const UWorld* World = GameInstance->GetWorld();
		Say(FString::Printf(TEXT("joined %s at %s"), *World->GetOutermost()->GetName(), *World->GetNetDriver()->ServerConnection->URL.GetHostPortString()));
		return 0;
	}
}

int main(int Argc, char** Argv)
{
	const std::string Mode = Argc > 1 ? Argv[1] : "";
	if (Mode == "host" && Argc == 3)
	{
		return Host(UTF8_TO_TCHAR(Argv[2]));
	}
	if (Mode == "profile" && Argc == 4)
	{
		return Profile(UTF8_TO_TCHAR(Argv[2]), UTF8_TO_TCHAR(Argv[3]));
	}
	std::fprintf(stderr, "usage: QuorvelSessionTestPeer host <project folder> | profile <project folder> <recovery profile>\n");
	return 2;
}
