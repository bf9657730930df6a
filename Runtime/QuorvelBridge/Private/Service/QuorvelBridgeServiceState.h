#pragma once

#include "CoreMinimal.h"
#include "QuorvelBridgeService.h"

#include <atomic>

// Shared by a service, its pipe thread's handler and every game-thread task it posted.
struct FQuorvelBridgeServiceState
{
	// Cleared by Stop before the server is joined.
	TSharedRef<std::atomic<bool>> bAlive = MakeShared<std::atomic<bool>>(true);
	FQuorvelBridgeService::FContractGetter ContractGetter;
};
