#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Runnable.h"

class FEvent;
class FRunnableThread;
class IFileHandle;
struct FQuorvelSessionJob;

// Checks received chunks against the digests their replies announced and appends the good ones to
// an archive's partial file, in the order received, on a thread of its own: the download receives
// the next chunk meanwhile, so the chunk digests cost no time on the receiving thread. A chunk
// counts (written, flushed, added to the job's bytes and file progress) only once its digest
// matched; the first chunk that fails stops the writer, and nothing after it is written.
//
// At most three chunks are held at once: one being received, one waiting and one being checked.
// When its thread cannot start, Submit checks and writes each chunk before it returns.
class FQuorvelSessionChunkWriter final : public FRunnable
{
public:
	static constexpr int32 Slots = 3;
	// The writer thread's name, which tests use to make its creation fail.
	static constexpr const TCHAR* ThreadName = TEXT("QuorvelSessionChunkWriter");

	// Partial is open for appending at Offset; progress goes to Job's file Index.
	FQuorvelSessionChunkWriter(IFileHandle& InPartial, FQuorvelSessionJob& InJob, int32 InIndex, int64 InOffset);
	~FQuorvelSessionChunkWriter() override;
	FQuorvelSessionChunkWriter(const FQuorvelSessionChunkWriter&) = delete;
	FQuorvelSessionChunkWriter& operator=(const FQuorvelSessionChunkWriter&) = delete;

	// A buffer of Count bytes to receive the next chunk into, waiting while every slot is taken;
	// null once a chunk has failed.
	uint8* Acquire(int32 Count);
	// Hands over the buffer last acquired, filled, with the digest its reply announced.
	void Submit(const FString& Digest);
	// Waits until every submitted chunk is written or refused and stops the thread. Returns the
	// first failure's text ("QV2008: Mod chunk is damaged or interrupted" or "QV2007: Mod download
	// write failed"), or null when every chunk was written.
	const TCHAR* Finish();

	uint32 Run() override;

private:
	struct FChunk
	{
		TArray<uint8> Bytes;
		FString Digest;
	};

	// Checks and writes one chunk; the refusal's text, or null once it counts.
	const TCHAR* Write(FChunk& Chunk);
	void Done(const TCHAR* Refusal);

	IFileHandle& Partial;
	FQuorvelSessionJob& Job;
	const int32 Index;
	int64 Offset;

	FChunk Chunks[Slots];
	// Under Lock: the receiver fills Chunks[(NextCheck + Pending) % Slots]; the writer checks
	// Chunks[NextCheck].
	FCriticalSection Lock;
	int32 NextCheck = 0;
	int32 Pending = 0;
	bool bClosing = false;
	const TCHAR* Failure = nullptr;
	FEvent* Filled = nullptr;
	FEvent* Freed = nullptr;
	FRunnableThread* Thread = nullptr;
};
