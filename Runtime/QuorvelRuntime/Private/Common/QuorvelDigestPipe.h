#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Runnable.h"

class FEvent;
class FQuorvelSha256;
class FRunnableThread;

// Feeds one SHA-256 digest from a thread of its own, block by block in the order submitted, while
// the caller produces the next block (reading, inflating). The caller fills a block it acquired,
// hands it over with Submit and may then touch it no more; Finish waits until the digest holds
// every submitted block.
//
// At most Slots blocks of at most BlockBytes are held. The thread starts only when a second block
// is acquired, so input of one block is hashed on the caller's thread and costs no thread. When the
// thread cannot start, every block is hashed inside Submit. The digest is the same in every case.
class FQuorvelDigestPipe final
{
public:
	static constexpr int32 Slots = 8;
	static constexpr int32 BlockBytes = 256 * 1024;
	// The thread's name, which tests use to make its creation fail or to see that it was asked for.
	static constexpr const TCHAR* ThreadName = TEXT("QuorvelDigestPipe");

	explicit FQuorvelDigestPipe(FQuorvelSha256& InDigest);
	// Finishes: the thread never outlives the pipe.
	~FQuorvelDigestPipe();
	FQuorvelDigestPipe(const FQuorvelDigestPipe&) = delete;
	FQuorvelDigestPipe& operator=(const FQuorvelDigestPipe&) = delete;

	// A block with room for Capacity bytes (1 to BlockBytes), waiting while every slot is still to
	// be hashed.
	uint8* Acquire(int32 Capacity);
	// Hands over the block last acquired, its first Count bytes filled.
	void Submit(int32 Count);
	// Waits until every submitted block is in the digest and stops the thread.
	void Finish();

private:
	struct FBlock
	{
		TArray<uint8> Bytes;
		int32 Count = 0;
	};

	class FHasher final : public FRunnable
	{
	public:
		explicit FHasher(FQuorvelDigestPipe& InOwner) : Owner(InOwner) {}
		uint32 Run() override;

	private:
		FQuorvelDigestPipe& Owner;
	};

	void RunHasher();
	// Hashes the submitted blocks not yet hashed on the calling thread; only while no thread runs.
	void HashPendingInline();

	FQuorvelSha256& Digest;
	FBlock Blocks[Slots];
	// Under Lock: blocks are numbered in the order submitted; block n lives in Blocks[n % Slots].
	FCriticalSection Lock;
	int64 Submitted = 0;
	int64 Hashed = 0;
	bool bClosing = false;
	// The caller's only: the thread was asked for (and runs when Thread is set).
	bool bThreadTried = false;
	FEvent* Filled = nullptr;
	FEvent* Freed = nullptr;
	FHasher Hasher{*this};
	FRunnableThread* Thread = nullptr;
};
