/*
 * Ties an FCriticalSection to a block of code: FScopeLock holds it from construction until
 * destruction or an earlier Unlock call, and FScopeUnlock gives it up for a stretch inside such a
 * hold.
 */
#pragma once

#include "HAL/CriticalSection.h"
#include "Misc/AssertionMacros.h"

class FScopeLock
{
public:
	explicit FScopeLock(FCriticalSection* InSynchObject)
		: SynchObject(InSynchObject)
	{
		checkf(SynchObject != nullptr, TEXT("FScopeLock may only be made with a critical section"));
		SynchObject->Lock();
	}
	~FScopeLock() { Unlock(); }
	FScopeLock(const FScopeLock&) = delete;
	FScopeLock& operator=(const FScopeLock&) = delete;

	void Unlock()
	{
		if (SynchObject)
		{
			SynchObject->Unlock();
			// Cleared so that the destructor, or a second Unlock call, does not release the
			// section again.
			SynchObject = nullptr;
		}
	}

private:
	FCriticalSection* SynchObject;
};

// Releases a held lock for its lifetime and takes it again at the end.
class FScopeUnlock
{
public:
	explicit FScopeUnlock(FCriticalSection* InSynchObject)
		: SynchObject(InSynchObject)
	{
		if (SynchObject)
		{
			SynchObject->Unlock();
		}
	}
	~FScopeUnlock()
	{
		if (SynchObject)
		{
			SynchObject->Lock();
		}
	}
	FScopeUnlock(const FScopeUnlock&) = delete;
	FScopeUnlock& operator=(const FScopeUnlock&) = delete;

private:
	FCriticalSection* SynchObject;
};
