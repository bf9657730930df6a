#pragma once

#include "CoreTypes.h"

// One clock for FPlatformTime and FDateTime::UtcNow/Now.
//
// The clock starts virtual: it stands still until someone advances it (the test pump, a test, or
// the engine loop), so timings and time-outs are deterministic. Launch code of a real program
// switches to the real clock. A cycle is 100 ns, the same unit as FDateTime ticks.
struct CORE_API FPlatformTime
{
	static double Seconds();
	static uint32 Cycles() { return static_cast<uint32>(Cycles64()); }
	static uint64 Cycles64();

	static double GetSecondsPerCycle() { return 1.0e-7; }
	static double GetSecondsPerCycle64() { return 1.0e-7; }
	static double ToSeconds(uint32 Cycles) { return Cycles * 1.0e-7; }
	static double ToSeconds64(uint64 Cycles) { return static_cast<double>(Cycles) * 1.0e-7; }
	static double ToMilliseconds(uint32 Cycles) { return Cycles * 1.0e-4; }
	static double ToMilliseconds64(uint64 Cycles) { return static_cast<double>(Cycles) * 1.0e-4; }

	// Universal time in 100 ns ticks since 0001-01-01, read from the same clock.
	static int64 UtcTicks();

	// Virtual clock control. AdvanceClock refuses (check) a negative step; it has no effect on the
	// real clock.
	static void AdvanceClock(double DeltaSeconds);
	// Sets the virtual wall-clock time that corresponds to the current Seconds().
	static void SetVirtualUtcTicks(int64 Ticks);
	// Sets the virtual clock to a reading of Cycles64 taken earlier, wall-clock time with it: a test
	// harness sets back what a test advanced, so the next test starts where this one did.
	static void SetVirtualCycles(uint64 Cycles);
	static void SetUseRealClock(bool bReal);
	static bool IsUsingRealClock();

	// Monotonic seconds of the host, for time a person waits through (how long an export ran).
	// The virtual clock is no measure of that: a program's engine loop moves it by whole frames as
	// fast as it runs, and a scripted run moves it further. A program's entry switches this to the
	// host's clock; until then it reads the virtual clock, so tests never read the wall clock.
	static double HostSeconds();
	static void SetUseHostClock(bool bHost);
	// Holds HostSeconds at a value a test sets and moves itself; Clear returns to the clock.
	static void SetHostSecondsForTesting(double Seconds);
	static void ClearHostSecondsForTesting();
};
