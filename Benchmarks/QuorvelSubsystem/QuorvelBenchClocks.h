#pragma once

#include <chrono>
#include <ctime>

// The clocks the Mod subsystem's benchmarks time their steps with.
namespace QuorvelBenchClocks
{
	using FClock = std::chrono::steady_clock;

	inline double SecondsSince(FClock::time_point Start)
	{
		return std::chrono::duration<double>(FClock::now() - Start).count();
	}

	// This thread's processor time: on a shared machine it compares two steps better than the wall.
	inline double ThreadSeconds()
	{
		timespec Now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
		return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
	}
}
