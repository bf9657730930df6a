#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Runnable.h"

class FEvent;
class FQuorvelSha256;
class FRunnableThread;
class IFileHandle;
struct FQuorvelSessionJob;

// Takes the received chunks of one archive off the receiving thread, in the order received. Three
// threads of the writer take each chunk: one checks it against the digest its reply announced and,
// at the same time, one feeds it to the whole archive's digest; once it is good, one appends it to
// the archive's partial file. The receiving thread only receives, and the two digests of a chunk
// run side by side, so the download runs at the pace of its slowest stage, not of their sum. A chunk counts (written, flushed, added to the job's bytes
// and file progress) only once it is written; the first chunk that fails its digest is never
// written, and nothing after it is.
//
// The page-cache writes are the most variable stage, so they have their thread to themselves.
//
// At most four chunks are held at once: one being received and three waiting or being worked on.
// A slot is free again once every thread is done with its chunk. A damaged chunk is seen by the
// receiving thread at its next Acquire or Submit (a chunk or two later than when it arrived); the
// texts and what is written do not change. When any thread cannot start, the writer stops the
// others and does all of the work on the receiving thread inside Submit.
class FQuorvelSessionChunkWriter final
{
public:
	static constexpr int32 Slots = 4;
	// The largest single write to the partial file.
	static constexpr int32 WritePieceBytes = 256 * 1024;
	// The name of the three threads, which tests use to make their creation fail.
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
	// Hands over the buffer last acquired, filled, with the digest its reply announced; false when a
	// chunk failed (this one when it is checked here, or an earlier one).
	bool Submit(const FString& Digest);
	// Waits until every handed-over chunk is written or refused and digested, and stops the
	// threads. Returns the first failure's text in chunk order ("QV2007: Mod download write failed"
	// for a chunk written before, else "QV2008: Mod chunk is damaged or interrupted" for the chunk
	// unlike its digest), or null when every chunk was written; Whole then holds them all.
	const TCHAR* Finish();

private:
	struct FChunk
	{
		TArray<uint8> Bytes;
		FString Digest;
	};

	enum class EStage : uint8
	{
		Check,
		Write,
		Digest,
	};
	static constexpr int32 Stages = 3;

	class FStage final : public FRunnable
	{
	public:
		FStage(FQuorvelSessionChunkWriter& InOwner, EStage InStage) : Owner(InOwner), Stage(InStage) {}
		uint32 Run() override;

	private:
		FQuorvelSessionChunkWriter& Owner;
		const EStage Stage;
	};

	void RunCheck();
	void RunStage(EStage Stage);
	// Whether a chunk is the bytes its reply announced.
	static bool IsIntact(const FChunk& Chunk);
	// Writes one chunk; the refusal's text, or null once it counts.
	const TCHAR* Write(FChunk& Chunk);
	// Records that the write or digest thread is done with its next chunk, or that the write failed.
	void Done(EStage Stage, const TCHAR* Refusal);
	// Stops and deletes the threads that run.
	void StopThreads();
	// Wakes every thread and a receiver waiting for a slot.
	void WakeAll();

	IFileHandle& Partial;
	FQuorvelSessionJob& Job;
	const int32 Index;
	int64 Offset;
	FQuorvelSha256& Whole;

	FChunk Chunks[Slots];
	// Under Lock: chunks are numbered in the order submitted; chunk n lives in Chunks[n % Slots].
	// Submitted chunks 0..Submitted-1; the first Checked of them are intact; the writer is done with
	// Written of them (it only takes checked chunks), the digest with Digested. The receiver fills
	// chunk Submitted once Written and Digested are within Slots - 1 of it.
	FCriticalSection Lock;
	int64 Submitted = 0;
	int64 Checked = 0;
	int64 Written = 0;
	int64 Digested = 0;
	bool bClosing = false;
	// The first failure of a checked chunk (a write), and whether chunk Checked is unlike its digest.
	const TCHAR* Failure = nullptr;
	bool bDamaged = false;
	// Every stage runs inside Submit: a thread could not start.
	bool bInline = false;
	FEvent* Filled[Stages] = {};
	FEvent* Freed = nullptr;
	FStage StageRunners[Stages] = {{*this, EStage::Check}, {*this, EStage::Write}, {*this, EStage::Digest}};
	FRunnableThread* Threads[Stages] = {};
};
