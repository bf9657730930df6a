#pragma once

#include "CoreMinimal.h"
#include "HAL/PlatformProcess.h"
#include "Templates/UniquePtr.h"

class FPlatformNamedPipe;

// Runs the bridge test host in a process of its own and waits, on a control pipe, until its bridge
// serves. The host ends when this object closes the control pipe.
class FQuorvelBridgeTestHostProcess
{
public:
	// HostPath is the host program; Mode is "continuous" or "frame60"; ClientLimitMs is the time its
	// bridge gives a client (0: the product's).
	FQuorvelBridgeTestHostProcess(const FString& HostPath, const FString& BridgeName, int32 ExtraTypes, const TCHAR* Mode = TEXT("continuous"),
		uint32 ClientLimitMs = 0);
	~FQuorvelBridgeTestHostProcess();
	FQuorvelBridgeTestHostProcess(const FQuorvelBridgeTestHostProcess&) = delete;
	FQuorvelBridgeTestHostProcess& operator=(const FQuorvelBridgeTestHostProcess&) = delete;

	// True once the host's bridge served and the host reported in (within a generous bound).
	bool IsReady() const { return bReady; }

	// Gives the host's bridge a new client limit (0: the product's) from its next client on; true once
	// the host confirmed it. A client already being served keeps the limit it started with.
	bool SetClientLimit(uint32 ClientLimitMs);

private:
	FProcHandle Process;
	TUniquePtr<FPlatformNamedPipe> Control;
	bool bReady = false;
};
