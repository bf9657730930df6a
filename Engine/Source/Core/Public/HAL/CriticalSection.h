#pragma once

#include "CoreTypes.h"

#include <mutex>
#include <shared_mutex>

// A re-entrant lock, as the engine's critical section is. The spin count is accepted and ignored.
class FCriticalSection
{
public:
	FCriticalSection() = default;
	explicit FCriticalSection(uint32 SpinCount) { (void)SpinCount; }
	FCriticalSection(const FCriticalSection&) = delete;
	FCriticalSection& operator=(const FCriticalSection&) = delete;

	void Lock() { Mutex.lock(); }
	bool TryLock() { return Mutex.try_lock(); }
	void Unlock() { Mutex.unlock(); }

private:
	std::recursive_mutex Mutex;
};

// A read-write lock: many readers or one writer. Not re-entrant (locking it twice on one thread
// deadlocks, as in the engine).
class FRWLock
{
public:
	FRWLock() = default;
	explicit FRWLock(uint32 Level) { (void)Level; }
	FRWLock(const FRWLock&) = delete;
	FRWLock& operator=(const FRWLock&) = delete;

	void ReadLock() { Mutex.lock_shared(); }
	void ReadUnlock() { Mutex.unlock_shared(); }
	void WriteLock() { Mutex.lock(); }
	void WriteUnlock() { Mutex.unlock(); }
	bool TryReadLock() { return Mutex.try_lock_shared(); }
	bool TryWriteLock() { return Mutex.try_lock(); }

private:
	std::shared_mutex Mutex;
};
