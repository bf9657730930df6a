// A game process that serves the bridge for end-to-end tests and benchmarks: the engine stand-in
// with the runtime and bridge modules, one game instance over a Mods-folder fixture project whose
// Contract publishes the given number of extra types, and a game thread that it pumps.
//
//   QuorvelBridgeTestHost <bridge name> <extra types> <control pipe> [continuous|frame60] [client limit ms]
//
// The host opens the control pipe (a server of the caller) once its bridge runs, and ends when
// that pipe breaks, so it never outlives its caller. Each message the caller sends on it is a new
// client limit in milliseconds, which the host's bridge applies from its next client on; the host
// answers "ok" once it is set. "frame60" pumps once per 1/60 s step instead of continuously.
#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeSubsystem.h"
#include "QuorvelBridgeTestSupport.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSettings.h"
#include "Transport/QuorvelBridgeRunnable.h"

#include "Async/TaskGraphInterfaces.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"
#include "Misc/CommandLine.h"
#include "UObject/UObjectGlobals.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int Argc, char** Argv)
{
	if (Argc < 4)
	{
		std::fprintf(stderr, "usage: QuorvelBridgeTestHost <bridge name> <extra types> <control pipe> [continuous|frame60]\n");
		return 2;
	}
	const FString BridgeName = UTF8_TO_TCHAR(Argv[1]);
	const int32 ExtraTypes = std::atoi(Argv[2]);
	const FString ControlPipe = FQuorvelBridgeClient::MakePipeName(UTF8_TO_TCHAR(Argv[3]));
	const bool bFrameStep = Argc > 4 && std::string(Argv[4]) == "frame60";
	if (Argc > 5)
	{
		FQuorvelBridgeRunnable::SetClientTimeLimitForTests(static_cast<uint32>(std::atoi(Argv[5])));
	}

	FQuorvelModFolderFixture Project;
	QuorvelBridgeTest::AddTypes(*Project.Contract(), ExtraTypes);
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	Settings->bDiscoverOnStartup = false;
	Settings->bEnableBridgeService = true;
	Settings->BridgePipeName = BridgeName;
	FCommandLine::Set(TEXT(""));
	UEngine::CreateGlobalEngine();
	UGameInstance* GameInstance = NewObject<UGameInstance>();
	GameInstance->AddToRoot();
	GameInstance->InitializeStandalone();
	UQuorvelBridgeSubsystem* Bridge = GameInstance->GetSubsystem<UQuorvelBridgeSubsystem>();
	if (Bridge == nullptr || !Bridge->IsBridgeRunning())
	{
		std::fprintf(stderr, "bridge not running\n");
		return 3;
	}

	uint32 Error = 0;
	if (!FPlatformNamedPipe::WaitForServer(*ControlPipe, 60000, Error))
	{
		return 4;
	}
	TUniquePtr<FPlatformNamedPipe> Control = FPlatformNamedPipe::OpenClient(*ControlPipe, Error);
	if (!Control.IsValid())
	{
		return 4;
	}
	std::atomic<bool> bCallerGone{false};
	std::thread Watch([&]()
	{
		Control->SetReadMode(true);
		char Message[32];
		uint32 Count = 0;
		uint32 ReadError = 0;
		while (Control->Read(Message, sizeof(Message) - 1, Count, ReadError))
		{
			Message[Count] = '\0';
			FQuorvelBridgeRunnable::SetClientTimeLimitForTests(static_cast<uint32>(std::strtoul(Message, nullptr, 10)));
			uint32 Written = 0;
			if (!Control->Write("ok", 2, Written, ReadError))
			{
				break;
			}
		}
		bCallerGone = true;
	});

	using FClock = std::chrono::steady_clock;
	const auto Frame = std::chrono::microseconds(16667);
	auto NextFrame = FClock::now() + Frame;
	while (!bCallerGone.load())
	{
		const int32 Ran = FGameThreadTaskQueue::RunPending();
		if (bFrameStep)
		{
			std::this_thread::sleep_until(NextFrame);
			NextFrame += Frame;
		}
		else if (Ran == 0)
		{
			std::this_thread::yield();
		}
	}
	Watch.join();
	GameInstance->Shutdown();
	GameInstance->RemoveFromRoot();
	return 0;
}
