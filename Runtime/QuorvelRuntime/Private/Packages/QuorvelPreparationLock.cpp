/*
 * Hands out one reference-counted lock for each kind and digest in use. The constructor finds or
 * makes the slot and counts itself in under the table lock, then waits on the slot's own lock; the
 * destructor undoes this in reverse and drops a slot without users.
 */
#include "Packages/QuorvelPreparationLock.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

struct FQuorvelPreparationLock::FSlot
{
	FCriticalSection Lock;
	// Holders and waiters; the slot leaves the table when the last one is gone.
	int32 Users = 0;
};

namespace
{
	FCriticalSection& TableLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}

	TMap<FString, TUniquePtr<FQuorvelPreparationLock::FSlot>>& Table()
	{
		static TMap<FString, TUniquePtr<FQuorvelPreparationLock::FSlot>> Slots;
		return Slots;
	}

	FQuorvelPreparationLock::FWaitHook& WaitHook()
	{
		static FQuorvelPreparationLock::FWaitHook Hook;
		return Hook;
	}

	const TCHAR* KindPrefix(EQuorvelPreparationLockKind Kind)
	{
		switch (Kind)
		{
		case EQuorvelPreparationLockKind::SourceCache:
			return TEXT("source:");
		case EQuorvelPreparationLockKind::VerifiedCache:
			return TEXT("runtime:");
		case EQuorvelPreparationLockKind::SessionMetadata:
			return TEXT("session:");
		}
		return TEXT("other:");
	}
}

void FQuorvelPreparationLock::SetWaitHook(FWaitHook Hook)
{
	FScopeLock Guard(&TableLock());
	WaitHook() = MoveTemp(Hook);
}

// The digest is lower-cased before the key is built from it, so AB12 and ab12 share the key
// source:ab12.
FQuorvelPreparationLock::FQuorvelPreparationLock(EQuorvelPreparationLockKind InKind, const FString& InDigest)
	: Kind(InKind)
	, Digest(InDigest.ToLower())
	, Key(FString(KindPrefix(InKind)) + Digest)
	, Slot(nullptr)
{
	FWaitHook Hook;
	{
		FScopeLock Guard(&TableLock());
		TUniquePtr<FSlot>& Found = Table().FindOrAdd(Key);
		if (!Found)
		{
			Found = MakeUnique<FSlot>();
		}
		Slot = Found.Get();
		// Counted before waiting, so the current holder cannot remove the slot from under a
		// waiter.
		++Slot->Users;
		Hook = WaitHook();
	}
	// Taken outside the table lock, so waiting for one folder never blocks the others.
	if (Slot->Lock.TryLock())
	{
		return;
	}
	if (Hook)
	{
		Hook(Kind, Digest);
	}
	Slot->Lock.Lock();
}

FQuorvelPreparationLock::~FQuorvelPreparationLock()
{
	// Unlocks while still counted in; after the count drops, another thread may free the slot.
	Slot->Lock.Unlock();
	FScopeLock Guard(&TableLock());
	if (--Slot->Users == 0)
	{
		Table().Remove(Key);
	}
}
