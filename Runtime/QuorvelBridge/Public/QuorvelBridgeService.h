#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"

class FQuorvelBridgeRunnable;
class UQuorvelContract;
struct FQuorvelBridgeServiceState;

// The bridge server for a host that supplies the Contract itself (a developer tool, a test host).
// It serves the same pipe and protocol as a game instance's bridge; every request is answered on
// the game thread with the Contract that the getter returns then.
class QUORVELBRIDGE_API FQuorvelBridgeService
{
public:
	using FContractGetter = TFunction<const UQuorvelContract*()>;

	FQuorvelBridgeService();
	~FQuorvelBridgeService();
	FQuorvelBridgeService(const FQuorvelBridgeService&) = delete;
	FQuorvelBridgeService& operator=(const FQuorvelBridgeService&) = delete;

	// Stops a running server, then serves the short name PipeName. False, with nothing running, when
	// the pipe name is taken (by any process) or the thread cannot be made. The getter must be bound.
	[[nodiscard]] bool Start(const FString& PipeName, FContractGetter ContractGetter);
	// Ends the server in every state: a request that waits for the game thread is answered
	// "QV3002: developer bridge stopped" within about 100 ms. Safe when not started.
	void Stop();

	bool IsRunning() const { return Runnable.IsValid(); }

private:
	TSharedPtr<FQuorvelBridgeServiceState> State;
	TUniquePtr<FQuorvelBridgeRunnable> Runnable;
};
