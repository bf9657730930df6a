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

FQuorvelPreparationLock::FQuorvelPreparationLock(EQuorvelPreparationLockKind Kind, const FString& Digest)
	: Key(FString(KindPrefix(Kind)) + Digest.ToLower())
	, Slot(nullptr)
{
	{
		FScopeLock Guard(&TableLock());
		TUniquePtr<FSlot>& Found = Table().FindOrAdd(Key);
		if (!Found)
		{
			Found = MakeUnique<FSlot>();
		}
		Slot = Found.Get();
		++Slot->Users;
	}
	// Taken outside the table lock, so waiting for one folder never blocks the others.
	Slot->Lock.Lock();
}

FQuorvelPreparationLock::~FQuorvelPreparationLock()
{
	Slot->Lock.Unlock();
	FScopeLock Guard(&TableLock());
	if (--Slot->Users == 0)
	{
		Table().Remove(Key);
	}
}
