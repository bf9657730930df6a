/*
 * Serves time in ticks of 100 nanoseconds from a virtual clock, which moves only when AdvanceClock
 * or SetVirtualCycles changes it, or from the machine's own clocks once the real clock is switched
 * on. Seconds and Cycles64 read the same tick count in different units, and virtual UTC is that
 * count plus an offset. HostSeconds has its own switch and can be held at a fixed value.
 */
#include "HAL/PlatformTime.h"

#include "Misc/AssertionMacros.h"
#include "Misc/DateTime.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace
{
	// The virtual clock starts at a nonzero time so that "zero" never looks like "unset", and its
	// wall clock at a fixed date.
	constexpr int64 VirtualStartTicks = 1000 * ETimespan::TicksPerSecond;

	std::atomic<int64> GVirtualTicks{VirtualStartTicks};
	std::atomic<int64> GVirtualUtcOffset{0};
	std::atomic<bool> GUseRealClock{false};
	std::atomic<bool> GUseHostClock{false};
	std::atomic<bool> GHostSecondsHeld{false};
	std::atomic<double> GHeldHostSeconds{0.0};

	int64 DefaultUtcOffset()
	{
		// Taking off the start value makes virtual UTC read exactly 1 January 2026 while the clock
		// still stands at its start.
		return FDateTime(2026, 1, 1).GetTicks() - VirtualStartTicks;
	}

	struct FInitUtcOffset
	{
		FInitUtcOffset() { GVirtualUtcOffset.store(DefaultUtcOffset()); }
	} GInitUtcOffset;

	int64 RealSteadyTicks()
	{
		using namespace std::chrono;
		return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
	}

	int64 ClockTicks()
	{
		return GUseRealClock.load(std::memory_order_relaxed) ? RealSteadyTicks() : GVirtualTicks.load(std::memory_order_acquire);
	}
}

double FPlatformTime::Seconds()
{
	return static_cast<double>(ClockTicks()) / ETimespan::TicksPerSecond;
}

uint64 FPlatformTime::Cycles64()
{
	return static_cast<uint64>(ClockTicks());
}

int64 FPlatformTime::UtcTicks()
{
	if (GUseRealClock.load(std::memory_order_relaxed))
	{
		using namespace std::chrono;
		const int64 UnixTicks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
		return FDateTime::FromUnixTimestamp(0).GetTicks() + UnixTicks;
	}
	return GVirtualTicks.load(std::memory_order_acquire) + GVirtualUtcOffset.load(std::memory_order_acquire);
}

void FPlatformTime::AdvanceClock(double DeltaSeconds)
{
	checkf(DeltaSeconds >= 0.0 && std::isfinite(DeltaSeconds), TEXT("AdvanceClock may only be called with a finite, non-negative step (%f)"), DeltaSeconds);
	// Rounded to the nearest tick: 0.016 s adds 160,000 ticks, while a step under 50 ns adds
	// nothing.
	GVirtualTicks.fetch_add(static_cast<int64>(std::llround(DeltaSeconds * ETimespan::TicksPerSecond)), std::memory_order_acq_rel);
}

void FPlatformTime::SetVirtualUtcTicks(int64 Ticks)
{
	// Only the offset moves, so Seconds and Cycles64 do not jump when the date is set.
	GVirtualUtcOffset.store(Ticks - GVirtualTicks.load(std::memory_order_acquire), std::memory_order_release);
}

void FPlatformTime::SetVirtualCycles(uint64 Cycles)
{
	// The offset stays as it is, so virtual UTC jumps by the same amount, and backwards if Cycles
	// is lower than the current count.
	GVirtualTicks.store(static_cast<int64>(Cycles), std::memory_order_release);
}

void FPlatformTime::SetUseRealClock(bool bReal)
{
	GUseRealClock.store(bReal, std::memory_order_relaxed);
}

bool FPlatformTime::IsUsingRealClock()
{
	return GUseRealClock.load(std::memory_order_relaxed);
}

double FPlatformTime::HostSeconds()
{
	// A held value wins over the host clock, and without either the result follows Seconds.
	if (GHostSecondsHeld.load(std::memory_order_acquire))
	{
		return GHeldHostSeconds.load(std::memory_order_acquire);
	}
	if (GUseHostClock.load(std::memory_order_relaxed))
	{
		return static_cast<double>(RealSteadyTicks()) / ETimespan::TicksPerSecond;
	}
	return Seconds();
}

void FPlatformTime::SetUseHostClock(bool bHost)
{
	GUseHostClock.store(bHost, std::memory_order_relaxed);
}

void FPlatformTime::SetHostSecondsForTesting(double Seconds)
{
	// The value goes in before the flag, so a reader that sees the flag also sees this value.
	GHeldHostSeconds.store(Seconds, std::memory_order_release);
	GHostSecondsHeld.store(true, std::memory_order_release);
}

void FPlatformTime::ClearHostSecondsForTesting()
{
	GHostSecondsHeld.store(false, std::memory_order_release);
}
