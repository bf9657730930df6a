#pragma once

#include "CoreTypes.h"
#include "Templates/Function.h"

namespace ENamedThreads
{
	enum Type : int32
	{
		UnusedAnchor = -1,
		RHIThread = 0,
		GameThread = 1,
		ActualRenderingThread = 2,
		AnyThread = 0xff,
		AnyHiPriThreadNormalTask = 0x100,
		AnyHiPriThreadHiPriTask = 0x101,
		AnyNormalThreadNormalTask = 0x102,
		AnyNormalThreadHiPriTask = 0x103,
		AnyBackgroundThreadNormalTask = 0x104,
		AnyBackgroundHiPriTask = 0x105,
		GameThread_Local = 0x201
	};
}

// The game thread's task queue. Tasks posted here run, in posting order, when the game thread
// drains the queue: the engine loop does so once per frame, tests through the test pump. A drain
// runs the tasks queued when it starts; tasks they post wait for the next drain.
struct CORE_API FGameThreadTaskQueue
{
	static void Enqueue(TUniqueFunction<void()> Task);
	// Runs the pending tasks on the calling thread (checks it is the game thread); returns how many ran.
	static int32 RunPending();
	static int32 NumPending();
};
