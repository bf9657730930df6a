#include "QuorvelBridgeTestClients.h"

#include "QuorvelBridgeClient.h"
#include "Transport/QuorvelBridgeMessage.h"
#include "Transport/QuorvelBridgeRunnable.h"

#include "Async/TaskGraphInterfaces.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"

#include <atomic>
#include <thread>
#include <vector>

namespace QuorvelBridgeTest
{
	void RunPumping(const std::function<void()>& Work)
	{
		std::atomic<bool> bDone{false};
		std::thread Worker([&]() { Work(); bDone = true; });
		while (!bDone.load())
		{
			if (FGameThreadTaskQueue::RunPending() == 0)
			{
				std::this_thread::yield();
			}
		}
		Worker.join();
	}

	FExchange RequestPumping(const FString& PipeName, const FString& Request, int32 TimeoutMs)
	{
		FExchange Exchange;
		RunPumping([&]() { Exchange.bOk = FQuorvelBridgeClient::Request(PipeName, Request, Exchange.Response, Exchange.Error, TimeoutMs); });
		return Exchange;
	}

	FRawReply RawRequest(const FString& PipeName, const std::string& Message)
	{
		FRawReply Reply;
		const FString Path = FQuorvelBridgeClient::MakePipeName(PipeName);
		if (!FPlatformNamedPipe::WaitForServer(*Path, 60000, Reply.Error))
		{
			return Reply;
		}
		TUniquePtr<FPlatformNamedPipe> Pipe = FPlatformNamedPipe::OpenClient(*Path, Reply.Error);
		if (!Pipe.IsValid())
		{
			return Reply;
		}
		Pipe->SetReadMode(true);
		uint32 Written = 0;
		if (!Pipe->Write(Message.data(), static_cast<uint32>(Message.size()), Written, Reply.Error))
		{
			return Reply;
		}
		TArray<uint8> Bytes;
		Reply.bReplied = QuorvelBridgeMessage::Read(*Pipe, FPlatformNamedPipe::WaitForever, Bytes, Reply.Error) == QuorvelBridgeMessage::EReadResult::Complete;
		Reply.Bytes.assign(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
		return Reply;
	}

	FScopedClientTimeLimit::FScopedClientTimeLimit(uint32 Milliseconds)
	{
		FQuorvelBridgeRunnable::SetClientTimeLimitForTests(Milliseconds);
	}

	FScopedClientTimeLimit::~FScopedClientTimeLimit()
	{
		FQuorvelBridgeRunnable::SetClientTimeLimitForTests(0);
	}
}
