/*
 * Counts bindings in one atomic; Next returns the new number, GetLast the newest.
 */
#include "Delegates/HookSlot.h"

#include <atomic>

namespace
{
	std::atomic<uint64> LastBinding{0};
}

uint64 FHookSlotSequence::GetLast()
{
	return LastBinding.load(std::memory_order_relaxed);
}

uint64 FHookSlotSequence::Next()
{
	return LastBinding.fetch_add(1, std::memory_order_relaxed) + 1;
}
