#include "QuorvelBridgeService.h"

#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeProtocol.h"
#include "QuorvelBridgeTestClients.h"
#include "QuorvelBridgeTestSupport.h"
#include "QuorvelContract.h"
#include "QuorvelTestSupport.h"

#include "Async/TaskGraphInterfaces.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"
#include "Logging/LogCapture.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace QuorvelBridgeTest;

namespace
{
	class QuorvelBridgeServiceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			Contract->GameId = TEXT("service-game");
			Contract->ContractId = TEXT("service-contract");
			Contract->ApiVersion = 1;
			AddTypes(*Contract, 3);
			PipeName = UniquePipeName(TEXT("Service"));
		}

		void TearDown() override
		{
			Service.Stop();
			Contract->RemoveFromRoot();
		}

		bool Start()
		{
			return Service.Start(PipeName, [this]() { ++GetterCalls; return Contract; });
		}

		FString Direct(const TCHAR* Request) const { return QuorvelBridgeProtocol::HandleRequest(Request, Contract); }

		UQuorvelContract* Contract = nullptr;
		FString PipeName;
		FQuorvelBridgeService Service;
		std::atomic<int32> GetterCalls{0};
	};

	FString Stopped() { return QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::ServiceStoppedText, 3000); }
}

TEST_F(QuorvelBridgeServiceTest, AnswersEachRequestOnTheGameThread)
{
	ASSERT_TRUE(Start());
	for (const TCHAR* Request : {TEXT("{\"method\":\"hello\"}"), TEXT("{\"method\":\"get_capabilities\"}"), TEXT("{\"method\":\"nope\"}"), TEXT("[]")})
	{
		const FExchange Exchange = RequestPumping(PipeName, Request);
		EXPECT_TRUE(Exchange.bOk) << ToDisplay(Exchange.Error);
		EXPECT_EQ(Exchange.Response, Direct(Request)) << ToDisplay(Request);
	}
	EXPECT_EQ(GetterCalls.load(), 3) << "a text that is no request object never reaches the game thread";
}

// A request that cannot be read is answered by the pipe thread: the game thread, which does not
// pump here, is never asked, however large the text.
TEST_F(QuorvelBridgeServiceTest, ARefusedRequestIsAnsweredWithoutTheGameThread)
{
	ASSERT_TRUE(Start());
	const FString Refused[] = {
		TEXT("[]"),
		TEXT("{\"method\":\"hello\",\"x\":") + FString::ChrN(64, TEXT('[')) + FString::ChrN(64, TEXT(']')) + TEXT("}"),
		FString::ChrN(1 << 20, TEXT('[')),
	};
	for (const FString& Request : Refused)
	{
		FExchange Exchange;
		Exchange.bOk = FQuorvelBridgeClient::Request(PipeName, Request, Exchange.Response, Exchange.Error, 20000);
		EXPECT_TRUE(Exchange.bOk) << ToDisplay(Exchange.Error);
		EXPECT_EQ(Exchange.Response, QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::InvalidRequestText, 3000)) << ToDisplay(Request.Left(80));
		EXPECT_EQ(FGameThreadTaskQueue::NumPending(), 0);
	}
	EXPECT_EQ(GetterCalls.load(), 0);
}

TEST_F(QuorvelBridgeServiceTest, TakenNameRefusesStartAndReplacesNothing)
{
	uint32 Error = 0;
	TUniquePtr<FPlatformNamedPipe> Squatter = FPlatformNamedPipe::CreateServer(*FQuorvelBridgeClient::MakePipeName(PipeName), Error);
	ASSERT_TRUE(Squatter.IsValid());
	FScopedLogCapture Log;
	EXPECT_FALSE(Start());
	EXPECT_FALSE(Service.IsRunning());
	EXPECT_TRUE(Log.ContainsMessage(FString::Printf(TEXT("Bridge service not started: pipe %s could not be created (5)"),
		*FQuorvelBridgeClient::MakePipeName(PipeName))));
	Squatter.Reset();

	// A second server of a running name is refused too; a restart on its own name works.
	ASSERT_TRUE(Start());
	FQuorvelBridgeService Second;
	EXPECT_FALSE(Second.Start(PipeName, [this]() { return Contract; }));
	ASSERT_TRUE(Start());
	EXPECT_TRUE(RequestPumping(PipeName, TEXT("{\"method\":\"hello\"}")).bOk);
}

TEST_F(QuorvelBridgeServiceTest, StopAnswersAWaitingRequestAndEnds)
{
	ASSERT_TRUE(Start());
	FExchange Exchange;
	std::thread Client([&]() { Exchange.bOk = FQuorvelBridgeClient::Request(PipeName, TEXT("{\"method\":\"hello\"}"), Exchange.Response, Exchange.Error, 60000); });
	// The request now waits for the game thread, which does not pump.
	while (FGameThreadTaskQueue::NumPending() == 0)
	{
		std::this_thread::yield();
	}
	const auto Before = std::chrono::steady_clock::now();
	Service.Stop();
	const auto Took = std::chrono::steady_clock::now() - Before;
	Client.join();
	EXPECT_TRUE(Exchange.bOk) << ToDisplay(Exchange.Error);
	EXPECT_EQ(Exchange.Response, Stopped());
	// About 100 ms: one wait step, with a generous bound for a loaded machine.
	EXPECT_LT(Took, std::chrono::seconds(5));
	// The task still runs safely afterwards and never asks for the Contract.
	FGameThreadTaskQueue::RunPending();
	EXPECT_EQ(GetterCalls.load(), 0);
	// The name is free again.
	uint32 Error = 0;
	EXPECT_FALSE(FPlatformNamedPipe::WaitForServer(*FQuorvelBridgeClient::MakePipeName(PipeName), 1, Error));
	EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
}

TEST_F(QuorvelBridgeServiceTest, StopEndsAnIdleOrBusyServer)
{
	// Idle: the thread waits for a client.
	ASSERT_TRUE(Start());
	Service.Stop();
	EXPECT_FALSE(Service.IsRunning());
	FString Response;
	FString Error;
	EXPECT_FALSE(FQuorvelBridgeClient::Request(PipeName, TEXT("{}"), Response, Error, 1));
	EXPECT_EQ(Error, FString::Printf(FQuorvelBridgeClient::UnavailableFormat, *FQuorvelBridgeClient::MakePipeName(PipeName)));

	// Busy: a client holds the instance and sends nothing.
	ASSERT_TRUE(Start());
	uint32 PipeError = 0;
	const FString Path = FQuorvelBridgeClient::MakePipeName(PipeName);
	ASSERT_TRUE(FPlatformNamedPipe::WaitForServer(*Path, 60000, PipeError));
	TUniquePtr<FPlatformNamedPipe> Silent = FPlatformNamedPipe::OpenClient(*Path, PipeError);
	ASSERT_TRUE(Silent.IsValid());
	Service.Stop();
	uint32 Count = 0;
	char Byte = 0;
	EXPECT_FALSE(Silent->Read(&Byte, 1, Count, PipeError, 60000));
	EXPECT_EQ(PipeError, ERROR_BROKEN_PIPE);
}

TEST_F(QuorvelBridgeServiceTest, HostileClientsAreDroppedAndTheNextIsServed)
{
	// Generous: the largest requests must arrive whole on a loaded machine.
	const FScopedClientTimeLimit Limit(120000);
	ASSERT_TRUE(Start());
	const FString Hello = TEXT("{\"method\":\"hello\"}");
	const auto ExpectServed = [&](const char* After)
	{
		const FExchange Next = RequestPumping(PipeName, Hello);
		EXPECT_TRUE(Next.bOk) << After << ": " << ToDisplay(Next.Error);
		EXPECT_EQ(Next.Response, Direct(*Hello)) << After;
	};

	// Over the limit: no reply at all, and the client reports the broken pipe.
	FExchange Large;
	RunPumping([&]()
	{
		Large.bOk = FQuorvelBridgeClient::Request(PipeName, FString::ChrN(16 * 1024 * 1024 + 1, TEXT(' ')), Large.Response, Large.Error, 60000);
	});
	EXPECT_FALSE(Large.bOk);
	EXPECT_EQ(Large.Error, TEXT("QV3105: failed to read bridge response (109)"));
	ExpectServed("16 MiB + 1");
	// Exactly the limit is read (and refused as JSON).
	FExchange Largest;
	RunPumping([&]()
	{
		Largest.bOk = FQuorvelBridgeClient::Request(PipeName, FString::ChrN(16 * 1024 * 1024, TEXT(' ')), Largest.Response, Largest.Error, 60000);
	});
	EXPECT_TRUE(Largest.bOk) << ToDisplay(Largest.Error);
	EXPECT_EQ(Largest.Response, QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::InvalidRequestText, 3000));

	struct FCase
	{
		const char* Name;
		std::string Bytes;
		FString Expected;
	};
	const FCase Cases[] = {
		{"invalid UTF-8 in the method", "{\"method\":\"h\xC0llo\"}",
			QuorvelBridgeProtocol::MakeError(FString(TEXT("QV3205: unsupported bridge method 'h")) + TCHAR(0xFFFD) + TEXT("llo'"), 3000)},
		{"invalid UTF-8 outside a string", "{\xFF\"method\":\"hello\"}", QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::InvalidRequestText, 3000)},
		{"malformed JSON", "{\"method\":", QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::InvalidRequestText, 3000)},
		{"cut at the zero byte", std::string("{\"method\":\"get_capabilities\"}\0garbage", 38), Direct(TEXT("{\"method\":\"get_capabilities\"}"))},
		{"unknown method", "{\"method\":\"format_disk\"}", QuorvelBridgeProtocol::MakeError(TEXT("QV3205: unsupported bridge method 'format_disk'"), 3000)},
	};
	for (const FCase& Case : Cases)
	{
		FRawReply Reply;
		RunPumping([&]() { Reply = RawRequest(PipeName, Case.Bytes); });
		EXPECT_TRUE(Reply.bReplied) << Case.Name << " " << Reply.Error;
		EXPECT_EQ(Reply.Bytes, Utf8(Case.Expected)) << Case.Name;
		ExpectServed(Case.Name);
	}

	// One that leaves before sending anything.
	{
		uint32 Error = 0;
		const FString Path = FQuorvelBridgeClient::MakePipeName(PipeName);
		ASSERT_TRUE(FPlatformNamedPipe::WaitForServer(*Path, 60000, Error));
		FPlatformNamedPipe::OpenClient(*Path, Error).Reset();
		ExpectServed("a client that left");
	}
}

TEST_F(QuorvelBridgeServiceTest, ManyClientsAtOnceEachGetTheirWholeReply)
{
	ASSERT_TRUE(Start());
	constexpr int32 Clients = 32;
	constexpr int32 Requests = 50;
	const FString Expected = Direct(TEXT("{\"method\":\"hello\"}"));
	std::atomic<int32> Whole{0};
	std::atomic<int32> Lost{0};
	std::atomic<int32> Finished{0};
	std::vector<std::thread> Threads;
	for (int32 Index = 0; Index < Clients; ++Index)
	{
		Threads.emplace_back([&]()
		{
			for (int32 Request = 0; Request < Requests; ++Request)
			{
				// Concurrent callers may lose the race for the free instance; they ask again.
				for (;;)
				{
					FString Response;
					FString Error;
					if (FQuorvelBridgeClient::Request(PipeName, TEXT("{\"method\":\"hello\"}"), Response, Error, 60000))
					{
						(Response == Expected ? Whole : Lost).fetch_add(1);
						break;
					}
					if (!Error.StartsWith(TEXT("QV3102: failed to open bridge pipe (231)")) && !Error.StartsWith(TEXT("QV3101")))
					{
						Lost.fetch_add(1);
						break;
					}
				}
			}
			Finished.fetch_add(1);
		});
	}
	while (Finished.load() < Clients)
	{
		if (FGameThreadTaskQueue::RunPending() == 0)
		{
			std::this_thread::yield();
		}
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(Whole.load(), Clients * Requests);
	EXPECT_EQ(Lost.load(), 0);
}

TEST_F(QuorvelBridgeServiceTest, SlowClientsLoseTheirTurnAfterTheTimeLimit)
{
	// The limit is shortened so the test does not wait ten seconds per slow client.
	const FScopedClientTimeLimit Limit(1000);
	// About 2 MiB of reply, far more than the pipe holds unread.
	AddTypes(*Contract, 2400);
	ASSERT_TRUE(Start());
	const FString Path = FQuorvelBridgeClient::MakePipeName(PipeName);
	const FString Capabilities = TEXT("{\"method\":\"get_capabilities\"}");
	uint32 Error = 0;

	// A client that holds the instance and sends nothing.
	ASSERT_TRUE(FPlatformNamedPipe::WaitForServer(*Path, 60000, Error));
	TUniquePtr<FPlatformNamedPipe> Silent = FPlatformNamedPipe::OpenClient(*Path, Error);
	ASSERT_TRUE(Silent.IsValid());
	FExchange Next = RequestPumping(PipeName, Capabilities);
	EXPECT_TRUE(Next.bOk) << ToDisplay(Next.Error);
	EXPECT_EQ(Next.Response, Direct(*Capabilities));
	uint32 Count = 0;
	char Byte = 0;
	EXPECT_FALSE(Silent->Read(&Byte, 1, Count, Error, 60000));
	EXPECT_EQ(Error, ERROR_BROKEN_PIPE) << "dropped without a reply";

	// A client that asks for the Contract and never reads the reply.
	TUniquePtr<FPlatformNamedPipe> Reader;
	RunPumping([&]()
	{
		ASSERT_TRUE(FPlatformNamedPipe::WaitForServer(*Path, 60000, Error));
		Reader = FPlatformNamedPipe::OpenClient(*Path, Error);
		ASSERT_TRUE(Reader.IsValid());
		const std::string Hello = "{\"method\":\"hello\"}";
		uint32 Written = 0;
		ASSERT_TRUE(Reader->Write(Hello.data(), static_cast<uint32>(Hello.size()), Written, Error));
	});
	// The wait covers making the large reply on the game thread too.
	Next = RequestPumping(PipeName, Capabilities, 600000);
	EXPECT_TRUE(Next.bOk) << ToDisplay(Next.Error);
	EXPECT_EQ(Next.Response, Direct(*Capabilities));
}
