/*
 * Counts across threads without a lock, each update being one atomic read-modify-write, so none is
 * lost.
 */
#pragma once

#include "CoreTypes.h"

#include <atomic>

// Increment/Decrement return the new value; Add/Subtract/Set return the old one.
template <typename T>
class TThreadSafeCounterBase
{
public:
	TThreadSafeCounterBase() = default;
	explicit TThreadSafeCounterBase(T InValue) : Counter(InValue) {}
	TThreadSafeCounterBase(const TThreadSafeCounterBase& Other) : Counter(Other.GetValue()) {}
	TThreadSafeCounterBase& operator=(const TThreadSafeCounterBase& Other)
	{
		// Not atomic as a whole: an Increment here between the load and the store is overwritten.
		Counter.store(Other.GetValue());
		return *this;
	}

	T Increment() { return ++Counter; }
	// Decide on this result, not a later GetValue: when two threads decrement from 2, exactly one
	// gets 0.
	T Decrement() { return --Counter; }
	T Add(T Amount) { return Counter.fetch_add(Amount); }
	T Subtract(T Amount) { return Counter.fetch_sub(Amount); }
	T Set(T Value) { return Counter.exchange(Value); }
	T Reset() { return Counter.exchange(0); }
	T GetValue() const { return Counter.load(); }

private:
	std::atomic<T> Counter{0};
};

using FThreadSafeCounter = TThreadSafeCounterBase<int32>;
using FThreadSafeCounter64 = TThreadSafeCounterBase<int64>;
