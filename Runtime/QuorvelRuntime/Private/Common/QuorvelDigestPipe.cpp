/*
 * Passes blocks through a ring to one hashing thread, or hashes them on the calling thread when
 * none runs. Submitted minus Hashed is the number of occupied slots, and both counters change only
 * under Lock. Filled and Freed merely wake a sleeper, which then reads the counters again.
 */
#include "Common/QuorvelDigestPipe.h"

#include "QuorvelSha256.h"

#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/RunnableThread.h"
#include "Misc/ScopeLock.h"

FQuorvelDigestPipe::FQuorvelDigestPipe(FQuorvelSha256& InDigest)
	: Digest(InDigest)
{
	Filled = FPlatformProcess::GetSynchEventFromPool();
	Freed = FPlatformProcess::GetSynchEventFromPool();
}

FQuorvelDigestPipe::~FQuorvelDigestPipe()
{
	// The thread waits on Filled and triggers Freed, so it must have ended before the events go
	// back.
	Finish();
	FPlatformProcess::ReturnSynchEventToPool(Filled);
	FPlatformProcess::ReturnSynchEventToPool(Freed);
}

uint8* FQuorvelDigestPipe::Acquire(int32 Capacity)
{
	checkf(Capacity >= 1 && Capacity <= BlockBytes, TEXT("FQuorvelDigestPipe::Acquire may only be called with 1 to %d bytes"), BlockBytes);
	Lock.Lock();
	const bool bSecondBlock = Submitted >= 1;
	Lock.Unlock();
	if (!bThreadTried && bSecondBlock)
	{
		bThreadTried = true;
		Thread = FRunnableThread::Create(&Hasher, ThreadName, 0, TPri_Normal);
		if (Thread != nullptr)
		{
			Filled->Trigger();
		}
		else
		{
			// With no thread to trigger Freed, hashing here and in Submit keeps the wait below
			// from blocking.
			HashPendingInline();
		}
	}
	Lock.Lock();
	// With 8 submitted and none hashed this waits; once Hashed is 1, block 8 reuses Blocks[0].
	while (Submitted - Hashed >= Slots)
	{
		Lock.Unlock();
		Freed->Wait();
		Lock.Lock();
	}
	FBlock& Block = Blocks[Submitted % Slots];
	Lock.Unlock();
	// The slot is the caller's until Submit: the thread never looks past the submitted blocks.
	if (Block.Bytes.Num() < Capacity)
	{
		Block.Bytes.SetNumUninitialized(Capacity, false);
	}
	return Block.Bytes.GetData();
}

void FQuorvelDigestPipe::Submit(int32 Count)
{
	Lock.Lock();
	FBlock& Block = Blocks[Submitted % Slots];
	checkf(Count >= 0 && Count <= Block.Bytes.Num(), TEXT("FQuorvelDigestPipe::Submit may only be called with at most the acquired bytes"));
	Block.Count = Count;
	++Submitted;
	Lock.Unlock();
	if (Thread != nullptr)
	{
		Filled->Trigger();
	}
	else if (bThreadTried)
	{
		HashPendingInline();
	}
}

void FQuorvelDigestPipe::Finish()
{
	if (Thread == nullptr)
	{
		// Input of a single block is hashed here; a repeated Finish finds nothing pending.
		HashPendingInline();
		return;
	}
	Lock.Lock();
	bClosing = true;
	Lock.Unlock();
	Filled->Trigger();
	Thread->WaitForCompletion();
	delete Thread;
	Thread = nullptr;
}

uint32 FQuorvelDigestPipe::FHasher::Run()
{
	Owner.RunHasher();
	return 0;
}

void FQuorvelDigestPipe::RunHasher()
{
	for (;;)
	{
		Lock.Lock();
		while (Hashed == Submitted && !bClosing)
		{
			Lock.Unlock();
			Filled->Wait();
			Lock.Lock();
		}
		// Closing ends the loop only once every submitted block is hashed.
		if (Hashed == Submitted)
		{
			Lock.Unlock();
			return;
		}
		const FBlock& Block = Blocks[Hashed % Slots];
		Lock.Unlock();
		// Hashed outside Lock so the caller can keep submitting; the slot stays occupied until
		// Hashed advances.
		Digest.Update(Block.Bytes.GetData(), uint64(Block.Count));
		Lock.Lock();
		++Hashed;
		Lock.Unlock();
		Freed->Trigger();
	}
}

void FQuorvelDigestPipe::HashPendingInline()
{
	FScopeLock Guard(&Lock);
	for (; Hashed < Submitted; ++Hashed)
	{
		const FBlock& Block = Blocks[Hashed % Slots];
		Digest.Update(Block.Bytes.GetData(), uint64(Block.Count));
	}
}
