#pragma once

#include "CoreMinimal.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"

#include <atomic>

class FEvent;
class FPlatformNamedPipe;

// One bridge server: one pipe instance, made before its thread starts and kept until the server
// ends, so the name is never free while it serves; and one thread, "QuorvelBridge", that serves one
// client at a time: one request, at most one reply, then the instance is disconnected and waits for
// the next client.
//
// A client has ClientTimeLimitMs to deliver its request and as long again to take the reply;
// otherwise it is dropped without a reply. Stopping cancels whatever pipe call the thread is blocked
// in, so the server ends in every state.
class FQuorvelBridgeRunnable : public FRunnable
{
public:
	// The reply to one request, as message bytes.
	using FHandler = TFunction<TArray<uint8>(const FString& Request)>;

	static constexpr uint32 DefaultClientTimeLimitMs = 10000;
	// Tests shorten (or lengthen) the limit of every server; 0 restores the default.
	static void SetClientTimeLimitForTests(uint32 Milliseconds);

	FQuorvelBridgeRunnable(FString InPipePath, FHandler InHandler);
	// Stops the server and waits for its thread.
	~FQuorvelBridgeRunnable() override;

	// Creates the pipe instance (first instance only, local clients only), then the thread. False with
	// the pipe's error when the name is taken or the thread cannot be made; nothing is left running.
	bool Start(uint32& OutPipeError);

	uint32 Run() override;
	// Requests the stop and cancels the thread's blocked pipe call.
	void Stop() override;

	const FString& GetPipePath() const { return PipePath; }

private:
	void ServeClient();
	static uint32 ClientTimeLimitMs();

	FString PipePath;
	FHandler Handler;
	TUniquePtr<FRunnableThread> Thread;
	TUniquePtr<FPlatformNamedPipe> Pipe;
	std::atomic<int32> bStopRequested{0};
	// Triggered when Run returns.
	FEvent* RunEnded = nullptr;
};
