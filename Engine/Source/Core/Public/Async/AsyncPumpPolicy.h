#pragma once

#include "CoreTypes.h"

// How the pump treats background work in the threads mode (Misc/TestPump.h, Async/Async.h).
// Tests keep the default: each pump waits until the pool is idle, so it finishes the work it
// started. A program's engine loop turns the wait off: its frames go on while long pool tasks run,
// and the game thread follows their progress on its tickers.
struct CORE_API FAsyncPumpPolicy
{
	static void SetWaitForIdle(bool bWait);
	static bool WaitsForIdle();
	// Whether a pool task or an Async thread is queued or running.
	static bool IsBusy();
};
