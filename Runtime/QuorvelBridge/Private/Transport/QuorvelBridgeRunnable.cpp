/*
 * Serves one pipe client after another on a dedicated thread. Start makes the pipe before the
 * thread, so Run can use it without a check. Each turn connects, lets ServeClient read a request
 * and send the handler's reply, and disconnects. The stop flag and the pipe are shared with the
 * stopping thread, which sets the flag first and then cancels the blocked call.
 */
#include "Transport/QuorvelBridgeRunnable.h"

#include "QuorvelBridgeProtocol.h"
#include "Transport/QuorvelBridgeMessage.h"

#include "HAL/Event.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"
#include "HAL/PlatformProcess.h"

#include <chrono>

namespace
{
	// How often a stopping server cancels its thread's pipe call again, for a call that began just
	// after the previous cancel.
	constexpr uint32 StopRetryMs = 20;

	std::atomic<uint32> ClientTimeLimitOverride{0};
}

void FQuorvelBridgeRunnable::SetClientTimeLimitForTests(uint32 Milliseconds)
{
	ClientTimeLimitOverride.store(Milliseconds);
}

uint32 FQuorvelBridgeRunnable::ClientTimeLimitMs()
{
	const uint32 Override = ClientTimeLimitOverride.load();
	return Override != 0 ? Override : DefaultClientTimeLimitMs;
}

FQuorvelBridgeRunnable::FQuorvelBridgeRunnable(FString InPipePath, FHandler InHandler)
	: PipePath(MoveTemp(InPipePath))
	, Handler(MoveTemp(InHandler))
	, RunEnded(FPlatformProcess::GetSynchEventFromPool(true))
{
}

FQuorvelBridgeRunnable::~FQuorvelBridgeRunnable()
{
	if (Thread.IsValid())
	{
		Stop();
		while (!RunEnded->Wait(StopRetryMs))
		{
			Pipe->CancelIo();
		}
		// RunEnded is triggered after Run's last use of the pipe, so the thread can be released
		// here and the pipe destroyed after it.
		Thread.Reset();
	}
	Pipe.Reset();
	FPlatformProcess::ReturnSynchEventToPool(RunEnded);
}

bool FQuorvelBridgeRunnable::Start(uint32& OutPipeError)
{
	checkf(!Thread.IsValid() && !Pipe.IsValid(), TEXT("FQuorvelBridgeRunnable::Start may only be called once"));
	Pipe = FPlatformNamedPipe::CreateServer(*PipePath, FPlatformNamedPipe::FlagFirstInstance | FPlatformNamedPipe::FlagRejectRemoteClients, OutPipeError);
	if (!Pipe.IsValid())
	{
		return false;
	}
	Thread.Reset(FRunnableThread::Create(this, TEXT("QuorvelBridge"), 0, TPri_Normal, FPlatformAffinity::GetNoAffinityMask(), EThreadCreateFlags::None));
	if (!Thread.IsValid())
	{
		Pipe.Reset();
		// The pipe itself was created, so a false result with ERROR_SUCCESS tells the caller that
		// the thread failed.
		OutPipeError = ERROR_SUCCESS;
		return false;
	}
	return true;
}

uint32 FQuorvelBridgeRunnable::Run()
{
	while (bStopRequested.load() == 0)
	{
		uint32 Error = ERROR_SUCCESS;
		// ERROR_PIPE_CONNECTED means that a client opened the pipe before Connect was called; it
		// is served like any other.
		if (Pipe->Connect(Error) || Error == ERROR_PIPE_CONNECTED)
		{
			if (bStopRequested.load() == 0)
			{
				ServeClient();
			}
		}
		// This also follows a failed Connect and ServeClient's early returns, so the instance can
		// take the next client.
		Pipe->Disconnect();
	}
	RunEnded->Trigger();
	return 0;
}

void FQuorvelBridgeRunnable::ServeClient()
{
	// Real time: the limits guard against a client that stalls, whatever the engine clock does.
	using FClock = std::chrono::steady_clock;
	const uint32 Limit = ClientTimeLimitMs();
	TArray<uint8> Bytes;
	uint32 Error = ERROR_SUCCESS;
	if (QuorvelBridgeMessage::Read(*Pipe, Limit, Bytes, Error) != QuorvelBridgeMessage::EReadResult::Complete)
	{
		return;
	}
	const FString Request = QuorvelBridgeProtocol::DecodeMessage(Bytes.GetData(), Bytes.Num());
	const TArray<uint8> ReplyBytes = Handler
		? Handler(Request)
		: QuorvelBridgeProtocol::EncodeMessage(
			QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::HandlerUnavailableText, QuorvelBridgeProtocol::GeneralErrorCode));
	// One limit for taking the whole reply: writing it and waiting until it was read.
	const FClock::time_point Deadline = FClock::now() + std::chrono::milliseconds(Limit);
	uint32 Written = 0;
	if (!Pipe->Write(ReplyBytes.GetData(), static_cast<uint32>(ReplyBytes.Num()), Written, Error, Limit))
	{
		return;
	}
	// With a limit of 10000 ms and a write that took 9400, Flush gets 600. An overrun gives 0,
	// since a negative count would wrap to a huge unsigned wait.
	const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - FClock::now()).count();
	Pipe->Flush(Error, static_cast<uint32>(Left > 0 ? Left : 0));
}

void FQuorvelBridgeRunnable::Stop()
{
	bStopRequested.store(1);
	if (Pipe.IsValid())
	{
		Pipe->CancelIo();
	}
}
