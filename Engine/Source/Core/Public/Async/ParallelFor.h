#pragma once

#include "CoreTypes.h"
#include "Templates/Function.h"

// Runs Body(Index) once for every Index in [0, Num) and returns when all have run. Body may run on
// several threads at once, in any order; it must be safe for that. The indices are handed out in
// batches of at least MinBatchSize.
//
// In the threads mode (Async/Async.h) the calling thread takes batches together with helper
// threads of this call's own, one per further logical processor and at least
// FAsyncTaskRunner::NumWorkerThreads(), which are joined before it returns: nothing of it outlives
// the call, and the pool, the test pump and FAsyncPumpPolicy::IsBusy never see it. In the inline and step modes, when one batch covers Num,
// or when bForceSingleThread is set, every index runs on the calling thread in ascending order,
// so tests that choose those modes see a plain loop.
CORE_API void ParallelFor(int32 Num, TFunctionRef<void(int32)> Body, bool bForceSingleThread = false);
CORE_API void ParallelFor(const TCHAR* DebugName, int32 Num, int32 MinBatchSize, TFunctionRef<void(int32)> Body);
