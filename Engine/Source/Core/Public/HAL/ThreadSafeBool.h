/*
 * Lets threads share a flag without a lock, as loads, stores and exchanges are atomic with
 * sequentially consistent order.
 */
#pragma once

#include "CoreTypes.h"

#include <atomic>

class FThreadSafeBool
{
public:
	FThreadSafeBool(bool bValue = false) : Value(bValue) {}
	FThreadSafeBool(const FThreadSafeBool& Other) : Value(Other.Value.load()) {}

	operator bool() const { return Value.load(); }
	FThreadSafeBool& operator=(bool bNewValue)
	{
		Value.store(bNewValue);
		return *this;
	}
	FThreadSafeBool& operator=(const FThreadSafeBool& Other)
	{
		// Load and store are separate steps, so a change to Other between them is missed.
		Value.store(Other.Value.load());
		return *this;
	}
	// Returns the previous value.
	bool AtomicSet(bool bNewValue) { return Value.exchange(bNewValue); }

private:
	std::atomic<bool> Value;
};
