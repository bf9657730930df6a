#pragma once

#include "CoreTypes.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/Function.h"

// The test pump drives everything that waits for time or for the game thread, so tests never
// sleep. One Pump(DeltaSeconds) call, on the game thread:
//   1. advances the engine clock by DeltaSeconds (HAL/PlatformTime.h);
//   2. runs the steps below in ascending order; steps of equal order run in registration order.
// Core's steps:
//   100  ticks the core ticker by DeltaSeconds (Containers/Ticker.h);
//   200  drains the game-thread queue (tasks queued before the drain);
//   300  runs the step-mode background tasks, or waits until the pool is idle (Async/Async.h);
//   400  drains the game-thread queue again, so completions posted by background work run in the
//        same pump.
// In the threads mode step 300 waits for every pool task, so a pool task that waits for the game
// thread never ends there: such tests use the step mode.
// Later layers add their own steps (world ticks, latent actions, timers, streamable completions,
// directory notices) with AddStep, choosing an order relative to the ones above.
struct CORE_API FTestPump
{
	enum EOrder : int32
	{
		TickersOrder = 100,
		GameThreadTasksOrder = 200,
		BackgroundTasksOrder = 300,
		GameThreadCompletionsOrder = 400
	};

	static void Pump(float DeltaSeconds = 0.0f);
	static void PumpTimes(int32 Count, float DeltaSeconds);
	// Pumps until Condition holds (checked before each pump) or MaxPumps ran; returns whether it holds.
	static bool PumpUntil(const TFunction<bool()>& Condition, int32 MaxPumps, float DeltaSeconds);

	static FDelegateHandle AddStep(const TCHAR* Name, int32 Order, TFunction<void(float DeltaSeconds)> Step);
	static bool RemoveStep(FDelegateHandle Handle);
};
