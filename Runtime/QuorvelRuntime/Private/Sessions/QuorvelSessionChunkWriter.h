#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Runnable.h"

class FEvent;
class FQuorvelSha256;
class FRunnableThread;
class IFileHandle;
struct FQuorvelSessionJob;

// Takes the received chunks of one archive off the receiving thread, in the order received. The
// receiving thread checks each chunk against the digest its reply announced when it hands the chunk
// over (the server keeps sending meanwhile), and only a good chunk is handed over. Two threads of
// the writer then take it: one appends it to the archive's partial file, the other feeds it to the
// whole archive's digest. The download receives the next chunk meanwhile. A chunk counts (written,
// flushed, added to the job's bytes and file progress) only once it is written; the first chunk
// that fails its digest is never handed over, and nothing after it is written.
//
// The checks sit on the receiving thread and the writes alone on a thread of their own because the
// page-cache writes are the slowest and most variable stage: checking there too made that thread
// the bound of the whole download.
//
// At most three chunks are held at once: one being received and two waiting or being worked on.
// A slot is free again once both threads are done with its chunk. When a thread cannot start, its
// work on each chunk runs on the receiving thread inside Submit.
class FQuorvelSessionChunkWriter final
{
public:
	static constexpr int32 Slots = 3;
	// The largest single write to the partial file.
	static constexpr int32 WritePieceBytes = 256 * 1024;
	// The name of both threads, which tests use to make their creation fail.
	static constexpr const TCHAR* ThreadName = TEXT("QuorvelSessionChunkWriter");

	// Partial is open for appending at Offset; progress goes to Job's file Index; Whole already
	// holds the bytes before Offset.
	FQuorvelSessionChunkWriter(IFileHandle& InPartial, FQuorvelSessionJob& InJob, int32 InIndex, int64 InOffset, FQuorvelSha256& InWhole);
	~FQuorvelSessionChunkWriter();
	FQuorvelSessionChunkWriter(const FQuorvelSessionChunkWriter&) = delete;
	FQuorvelSessionChunkWriter& operator=(const FQuorvelSessionChunkWriter&) = delete;

	// A buffer of Count bytes to receive the next chunk into, waiting while every slot is taken;
	// null once a chunk has failed.
	uint8* Acquire(int32 Count);
	// Checks the buffer last acquired, filled, against the digest its reply announced and hands it
	// over; false, handing over nothing, when it differs or an earlier chunk failed.
	bool Submit(const FString& Digest);
	// Waits until every handed-over chunk is written or refused and digested, and stops the
	// threads. Returns the first failure's text in chunk order ("QV2007: Mod download write failed"
	// for a chunk written before, else "QV2008: Mod chunk is damaged or interrupted" for the chunk
	// refused by Submit), or null when every chunk was written; Whole then holds them all.
	const TCHAR* Finish();

private:
	struct FChunk
	{
		TArray<uint8> Bytes;
	};

	// One of the two threads: the writer, or the archive digest.
	class FStage final : public FRunnable
	{
	public:
		FStage(FQuorvelSessionChunkWriter& InOwner, bool bInDigest) : Owner(InOwner), bDigest(bInDigest) {}
		uint32 Run() override;

	private:
		FQuorvelSessionChunkWriter& Owner;
		const bool bDigest;
	};

	void RunStage(bool bDigest);
	// Writes one chunk; the refusal's text, or null once it counts.
	const TCHAR* Write(FChunk& Chunk);
	// Records that a thread is done with its next chunk, or that the writer refused it.
	void Done(bool bDigest, const TCHAR* Refusal);

	IFileHandle& Partial;
	FQuorvelSessionJob& Job;
	const int32 Index;
	int64 Offset;
	FQuorvelSha256& Whole;

	FChunk Chunks[Slots];
	// Under Lock: chunks are numbered in the order submitted; chunk n lives in Chunks[n % Slots].
	// Submitted chunks 0..Submitted-1; the writer is done with Written of them, the digest with
	// Digested. The receiver fills chunk Submitted once both are within Slots - 1 of it.
	FCriticalSection Lock;
	int64 Submitted = 0;
	int64 Written = 0;
	int64 Digested = 0;
	bool bClosing = false;
	// The first failure of a handed-over chunk (a write), and whether Submit refused one.
	const TCHAR* Failure = nullptr;
	bool bDamaged = false;
	FEvent* WriterFilled = nullptr;
	FEvent* DigestFilled = nullptr;
	FEvent* Freed = nullptr;
	FStage WriterStage{*this, false};
	FStage DigestStage{*this, true};
	FRunnableThread* WriterThread = nullptr;
	FRunnableThread* DigestThread = nullptr;
};
