#pragma once

#include "CoreTypes.h"
#include "Math/NumericLimits.h"
#include "Misc/Timespan.h"

#include <condition_variable>
#include <mutex>

// A synchronisation event. A manual-reset event stays signalled until Reset; an auto-reset event
// releases one waiter and clears itself. Waits use real time (not the engine clock).
class CORE_API FEvent
{
public:
	FEvent() = default;
	virtual ~FEvent();
	FEvent(const FEvent&) = delete;
	FEvent& operator=(const FEvent&) = delete;

	virtual bool Create(bool bInIsManualReset = false);
	virtual bool IsManualReset() const { return bManualReset; }
	virtual void Trigger();
	virtual void Reset();
	// Returns true when the event was signalled before the time ran out. MAX_uint32 waits forever.
	virtual bool Wait(uint32 WaitTimeMs, bool bIgnoreThreadIdleStats = false);
	bool Wait() { return Wait(MAX_uint32); }
	bool Wait(const FTimespan& WaitTime)
	{
		const double Ms = WaitTime.GetTotalMilliseconds();
		return Wait(Ms <= 0.0 ? 0u : (Ms >= static_cast<double>(MAX_uint32) ? MAX_uint32 : static_cast<uint32>(Ms)));
	}

private:
	std::mutex Mutex;
	std::condition_variable Condition;
	bool bManualReset = false;
	bool bTriggered = false;
};

// Pooled events. An event from the pool is not signalled; give it back with ReturnSynchEventToPool
// (never delete it). FPlatformProcess::GetSynchEventFromPool/ReturnSynchEventToPool forward here.
struct CORE_API FEventPool
{
	static FEvent* GetSynchEventFromPool(bool bIsManualReset = false);
	static void ReturnSynchEventToPool(FEvent* Event);
	// Events waiting in the pool (for tests).
	static int32 GetNumPooled(bool bIsManualReset);
};
