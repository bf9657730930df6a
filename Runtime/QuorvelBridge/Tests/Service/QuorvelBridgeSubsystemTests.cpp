#include "QuorvelBridgeSubsystem.h"

#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeProtocol.h"
#include "QuorvelBridgeTestClients.h"
#include "QuorvelBridgeTestSupport.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSettings.h"
#include "QuorvelTestSupport.h"

#include "Async/TaskGraphInterfaces.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace QuorvelBridgeTest;

namespace
{
	// A game over the Mods-folder fixture's project, whose Contract the Mod subsystem loads; the bridge
	// settings are put back afterwards.
	class QuorvelBridgeSubsystemTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Settings = GetMutableDefault<UQuorvelSettings>();
			Saved = {Settings->bEnableBridgeService, Settings->BridgePipeName, Settings->bDiscoverOnStartup};
			Settings->bDiscoverOnStartup = false;
			Settings->BridgePipeName = UniquePipeName(TEXT("Game"));
			FCommandLine::Set(TEXT(""));
			UEngine::CreateGlobalEngine();
		}

		void TearDown() override
		{
			if (GameInstance != nullptr)
			{
				ShutDown();
			}
			UEngine::DestroyGlobalEngine();
			Settings->bEnableBridgeService = Saved.bEnable;
			Settings->BridgePipeName = Saved.Name;
			Settings->bDiscoverOnStartup = Saved.bDiscover;
		}

		UQuorvelBridgeSubsystem* StartGame()
		{
			GameInstance = NewObject<UGameInstance>();
			GameInstance->AddToRoot();
			GameInstance->InitializeStandalone();
			return GameInstance->GetSubsystem<UQuorvelBridgeSubsystem>();
		}

		void ShutDown()
		{
			GameInstance->Shutdown();
			GameInstance->RemoveFromRoot();
			GameInstance = nullptr;
		}

		struct FSaved
		{
			bool bEnable;
			FString Name;
			bool bDiscover;
		};
		FQuorvelModFolderFixture Project;
		UQuorvelSettings* Settings = nullptr;
		FSaved Saved{};
		UGameInstance* GameInstance = nullptr;
	};
}

TEST_F(QuorvelBridgeSubsystemTest, ServesTheContractOfItsGameInstance)
{
	UQuorvelBridgeSubsystem* Bridge = StartGame();
	ASSERT_NE(Bridge, nullptr);
	EXPECT_TRUE(Bridge->IsBridgeRunning());
	EXPECT_EQ(Bridge->GetPipeName(), Settings->BridgePipeName);
	const FExchange Exchange = RequestPumping(Settings->BridgePipeName, TEXT("{\"method\":\"hello\"}"));
	EXPECT_TRUE(Exchange.bOk) << ToDisplay(Exchange.Error);
	EXPECT_EQ(Exchange.Response, QuorvelBridgeProtocol::HandleRequest(TEXT("{\"method\":\"hello\"}"), Project.Contract()));
	EXPECT_TRUE(Exchange.Response.Contains(TEXT("\"ok\": true")));

	ShutDown();
	EXPECT_FALSE(Bridge->IsBridgeRunning());
	uint32 Error = 0;
	EXPECT_FALSE(FPlatformNamedPipe::WaitForServer(*FQuorvelBridgeClient::MakePipeName(Saved.Name.IsEmpty() ? Settings->BridgePipeName : Settings->BridgePipeName), 1, Error));
	EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
}

TEST_F(QuorvelBridgeSubsystemTest, DisabledServiceKeepsItsNameAndNoPipe)
{
	Settings->bEnableBridgeService = false;
	UQuorvelBridgeSubsystem* Bridge = StartGame();
	EXPECT_FALSE(Bridge->IsBridgeRunning());
	EXPECT_EQ(Bridge->GetPipeName(), Settings->BridgePipeName);
	uint32 Error = 0;
	EXPECT_FALSE(FPlatformNamedPipe::WaitForServer(*FQuorvelBridgeClient::MakePipeName(Settings->BridgePipeName), 1, Error));
	EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
	ShutDown();

	Settings->BridgePipeName.Reset();
	EXPECT_EQ(StartGame()->GetPipeName(), TEXT("QuorvelBridge"));
}

TEST_F(QuorvelBridgeSubsystemTest, SquatterMakesTheGameReportNotRunning)
{
	const FString Path = FQuorvelBridgeClient::MakePipeName(Settings->BridgePipeName);
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> Squatter = FPlatformNamedPipe::CreateServer(*Path, Error);
	ASSERT_TRUE(Squatter.IsValid());
	FScopedLogCapture Log;
	UQuorvelBridgeSubsystem* Bridge = StartGame();
	EXPECT_FALSE(Bridge->IsBridgeRunning());
	EXPECT_TRUE(Log.ContainsMessage(FString::Printf(TEXT("Bridge service not started: pipe %s could not be created (5)"), *Path)));
	EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Error), 1);
}

TEST_F(QuorvelBridgeSubsystemTest, DeinitializeAnswersAWaitingRequest)
{
	ASSERT_TRUE(StartGame()->IsBridgeRunning());
	FExchange Exchange;
	std::thread Client([&]()
	{
		Exchange.bOk = FQuorvelBridgeClient::Request(Settings->BridgePipeName, TEXT("{\"method\":\"hello\"}"), Exchange.Response, Exchange.Error, 60000);
	});
	while (FGameThreadTaskQueue::NumPending() == 0)
	{
		std::this_thread::yield();
	}
	const auto Before = std::chrono::steady_clock::now();
	ShutDown();
	const auto Took = std::chrono::steady_clock::now() - Before;
	Client.join();
	EXPECT_TRUE(Exchange.bOk) << ToDisplay(Exchange.Error);
	EXPECT_EQ(Exchange.Response, QuorvelBridgeProtocol::MakeError(TEXT("QV3002: bridge owner is no longer valid"), 3000));
	// About 100 ms: one wait step, with a generous bound for a loaded machine.
	EXPECT_LT(Took, std::chrono::seconds(5));
	// The task left behind answers on its own record.
	FGameThreadTaskQueue::RunPending();
}
