#include "Sessions/QuorvelSessionChunkWriter.h"

#include "QuorvelFiles.h"
#include "QuorvelSha256.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionRecords.h"

#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/RunnableThread.h"
#include "HAL/GenericPlatformFile.h"
#include "Misc/ScopeLock.h"

FQuorvelSessionChunkWriter::FQuorvelSessionChunkWriter(IFileHandle& InPartial, FQuorvelSessionJob& InJob, int32 InIndex, int64 InOffset, FQuorvelSha256& InWhole)
	: Partial(InPartial), Job(InJob), Index(InIndex), Offset(InOffset), Whole(InWhole)
{
	for (FEvent*& Event : Filled)
	{
		Event = FPlatformProcess::GetSynchEventFromPool();
	}
	Freed = FPlatformProcess::GetSynchEventFromPool();
	for (int32 Stage = 0; Stage < Stages && !bInline; ++Stage)
	{
		Threads[Stage] = FRunnableThread::Create(&StageRunners[Stage], ThreadName, 0, TPri_Normal);
		bInline = Threads[Stage] == nullptr;
	}
	if (bInline)
	{
		StopThreads();
	}
}

FQuorvelSessionChunkWriter::~FQuorvelSessionChunkWriter()
{
	Finish();
	for (FEvent* Event : Filled)
	{
		FPlatformProcess::ReturnSynchEventToPool(Event);
	}
	FPlatformProcess::ReturnSynchEventToPool(Freed);
}

uint8* FQuorvelSessionChunkWriter::Acquire(int32 Count)
{
	Lock.Lock();
	while (Submitted - FMath::Min(Written, Digested) >= Slots && Failure == nullptr && !bDamaged)
	{
		Lock.Unlock();
		Freed->Wait();
		Lock.Lock();
	}
	const bool bFailed = Failure != nullptr || bDamaged;
	FChunk& Chunk = Chunks[Submitted % Slots];
	Lock.Unlock();
	if (bFailed)
	{
		return nullptr;
	}
	// The slot is the receiver's until Submit: the threads never look past the submitted chunks.
	Chunk.Bytes.SetNumUninitialized(Count, false);
	return Chunk.Bytes.GetData();
}

bool FQuorvelSessionChunkWriter::Submit(const FString& Digest)
{
	Lock.Lock();
	FChunk& Chunk = Chunks[Submitted % Slots];
	const bool bFailed = Failure != nullptr || bDamaged;
	Lock.Unlock();
	if (bFailed)
	{
		return false;
	}
	Chunk.Digest = Digest;
	if (bInline)
	{
		if (!IsIntact(Chunk))
		{
			FScopeLock Guard(&Lock);
			bDamaged = true;
			return false;
		}
		Whole.Update(Chunk.Bytes.GetData(), uint64(Chunk.Bytes.Num()));
		const TCHAR* Refusal = Write(Chunk);
		FScopeLock Guard(&Lock);
		++Submitted;
		++Checked;
		++Digested;
		Written += Refusal == nullptr ? 1 : 0;
		Failure = Refusal;
		return Failure == nullptr;
	}
	Lock.Lock();
	++Submitted;
	Lock.Unlock();
	Filled[int32(EStage::Check)]->Trigger();
	Filled[int32(EStage::Digest)]->Trigger();
	return true;
}

const TCHAR* FQuorvelSessionChunkWriter::Finish()
{
	StopThreads();
	FScopeLock Guard(&Lock);
	// Only chunks before the damaged one are written, so a write failure came first.
	return Failure != nullptr ? Failure : bDamaged ? QuorvelSessionMessages::DamagedChunk : nullptr;
}

void FQuorvelSessionChunkWriter::StopThreads()
{
	{
		FScopeLock Guard(&Lock);
		bClosing = true;
	}
	WakeAll();
	for (FRunnableThread*& Thread : Threads)
	{
		if (Thread != nullptr)
		{
			Thread->WaitForCompletion();
			delete Thread;
			Thread = nullptr;
		}
	}
}

void FQuorvelSessionChunkWriter::WakeAll()
{
	for (FEvent* Event : Filled)
	{
		Event->Trigger();
	}
	Freed->Trigger();
}

uint32 FQuorvelSessionChunkWriter::FStage::Run()
{
	if (Stage == EStage::Check)
	{
		Owner.RunCheck();
	}
	else
	{
		Owner.RunStage(Stage);
	}
	return 0;
}

bool FQuorvelSessionChunkWriter::IsIntact(const FChunk& Chunk)
{
	return QuorvelFiles::Sha256Bytes(Chunk.Bytes.GetData(), Chunk.Bytes.Num()).Equals(Chunk.Digest, ESearchCase::IgnoreCase);
}

void FQuorvelSessionChunkWriter::RunCheck()
{
	for (;;)
	{
		Lock.Lock();
		while (Checked == Submitted && !bClosing && Failure == nullptr)
		{
			Lock.Unlock();
			Filled[int32(EStage::Check)]->Wait();
			Lock.Lock();
		}
		// After a failed write nothing more is written, so checking more is of no use.
		if (Failure != nullptr || Checked == Submitted)
		{
			Lock.Unlock();
			return;
		}
		const FChunk& Chunk = Chunks[Checked % Slots];
		Lock.Unlock();
		const bool bIntact = IsIntact(Chunk);
		Lock.Lock();
		if (bIntact)
		{
			++Checked;
		}
		else
		{
			bDamaged = true;
		}
		Lock.Unlock();
		// The write and digest threads take the chunk, or stop before a damaged one; a receiver
		// waiting for a slot learns of the damage.
		WakeAll();
		if (!bIntact)
		{
			return;
		}
	}
}

void FQuorvelSessionChunkWriter::RunStage(EStage Stage)
{
	const bool bDigest = Stage == EStage::Digest;
	int64& Next = bDigest ? Digested : Written;
	// The digest takes a chunk as soon as it is submitted, beside its check: a damaged chunk fails
	// the archive anyway, and its digest is then dropped. The writer takes only checked chunks.
	const int64& Ready = bDigest ? Submitted : Checked;
	FEvent* Event = Filled[int32(Stage)];
	for (;;)
	{
		Lock.Lock();
		// No chunk comes after a damaged one, nor once the writer closes and every chunk is checked.
		while (Next == Ready && Failure == nullptr && !bDamaged && !(bClosing && Checked == Submitted))
		{
			Lock.Unlock();
			Event->Wait();
			Lock.Lock();
		}
		// After a failed write or a damaged chunk the archive's digest is of no use, and the writer
		// has stopped.
		if (Failure != nullptr || Next == Ready || (bDigest && bDamaged))
		{
			Lock.Unlock();
			return;
		}
		FChunk& Chunk = Chunks[Next % Slots];
		Lock.Unlock();
		if (bDigest)
		{
			Whole.Update(Chunk.Bytes.GetData(), uint64(Chunk.Bytes.Num()));
			Done(Stage, nullptr);
			continue;
		}
		const TCHAR* Refusal = Write(Chunk);
		Done(Stage, Refusal);
		if (Refusal != nullptr)
		{
			return;
		}
	}
}

const TCHAR* FQuorvelSessionChunkWriter::Write(FChunk& Chunk)
{
	const int32 Count = Chunk.Bytes.Num();
	// The chunk goes to the file in pieces: a write of a whole 1 MiB chunk makes the page cache
	// take it as one large block, which a busy host often has to compact or fault in first and
	// which then costs several times what the same bytes cost in smaller writes.
	for (int32 Done = 0; Done < Count; Done += WritePieceBytes)
	{
		if (!Partial.Write(Chunk.Bytes.GetData() + Done, FMath::Min(Count - Done, WritePieceBytes)))
		{
			return QuorvelSessionMessages::WriteFailed;
		}
	}
	if (!Partial.Flush())
	{
		return QuorvelSessionMessages::WriteFailed;
	}
	Offset += Count;
	Job.DownloadedBytes += Count;
	Job.SetFileState(Index, EQuorvelSessionFileState::Downloading, Offset);
	return nullptr;
}

void FQuorvelSessionChunkWriter::Done(EStage Stage, const TCHAR* Refusal)
{
	Lock.Lock();
	if (Refusal != nullptr)
	{
		if (Failure == nullptr)
		{
			Failure = Refusal;
		}
	}
	else
	{
		++(Stage == EStage::Digest ? Digested : Written);
	}
	Lock.Unlock();
	if (Refusal != nullptr)
	{
		WakeAll();
	}
	else
	{
		Freed->Trigger();
	}
}
