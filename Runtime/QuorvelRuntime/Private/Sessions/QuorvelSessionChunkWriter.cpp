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
	WriterFilled = FPlatformProcess::GetSynchEventFromPool();
	DigestFilled = FPlatformProcess::GetSynchEventFromPool();
	Freed = FPlatformProcess::GetSynchEventFromPool();
	WriterThread = FRunnableThread::Create(&WriterStage, ThreadName, 0, TPri_Normal);
	DigestThread = FRunnableThread::Create(&DigestStage, ThreadName, 0, TPri_Normal);
}

FQuorvelSessionChunkWriter::~FQuorvelSessionChunkWriter()
{
	Finish();
	FPlatformProcess::ReturnSynchEventToPool(WriterFilled);
	FPlatformProcess::ReturnSynchEventToPool(DigestFilled);
	FPlatformProcess::ReturnSynchEventToPool(Freed);
}

uint8* FQuorvelSessionChunkWriter::Acquire(int32 Count)
{
	Lock.Lock();
	while (Submitted - FMath::Min(Written, Digested) >= Slots && Failure == nullptr)
	{
		Lock.Unlock();
		Freed->Wait();
		Lock.Lock();
	}
	const bool bFailed = Failure != nullptr;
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
	const bool bFailed = Failure != nullptr;
	Lock.Unlock();
	if (bFailed)
	{
		return false;
	}
	if (!QuorvelFiles::Sha256Bytes(Chunk.Bytes.GetData(), Chunk.Bytes.Num()).Equals(Digest, ESearchCase::IgnoreCase))
	{
		Lock.Lock();
		bDamaged = true;
		Lock.Unlock();
		return false;
	}
	Lock.Lock();
	++Submitted;
	Lock.Unlock();
	if (DigestThread == nullptr)
	{
		Whole.Update(Chunk.Bytes.GetData(), uint64(Chunk.Bytes.Num()));
		Done(true, nullptr);
	}
	else
	{
		DigestFilled->Trigger();
	}
	if (WriterThread == nullptr)
	{
		Done(false, Write(Chunk));
	}
	else
	{
		WriterFilled->Trigger();
	}
	FScopeLock Guard(&Lock);
	return Failure == nullptr;
}

const TCHAR* FQuorvelSessionChunkWriter::Finish()
{
	Lock.Lock();
	bClosing = true;
	Lock.Unlock();
	for (FRunnableThread** Thread : {&WriterThread, &DigestThread})
	{
		if (*Thread != nullptr)
		{
			WriterFilled->Trigger();
			DigestFilled->Trigger();
			(*Thread)->WaitForCompletion();
			delete *Thread;
			*Thread = nullptr;
		}
	}
	FScopeLock Guard(&Lock);
	// A write failure came before the refused chunk: every chunk handed over precedes it.
	return Failure != nullptr ? Failure : bDamaged ? QuorvelSessionMessages::DamagedChunk : nullptr;
}

uint32 FQuorvelSessionChunkWriter::FStage::Run()
{
	Owner.RunStage(bDigest);
	return 0;
}

void FQuorvelSessionChunkWriter::RunStage(bool bDigest)
{
	int64& Next = bDigest ? Digested : Written;
	FEvent* Filled = bDigest ? DigestFilled : WriterFilled;
	for (;;)
	{
		Lock.Lock();
		// After a refused chunk the archive's digest is of no use, and the writer has stopped.
		while (Next == Submitted && !bClosing && Failure == nullptr)
		{
			Lock.Unlock();
			Filled->Wait();
			Lock.Lock();
		}
		if (Failure != nullptr || Next == Submitted)
		{
			Lock.Unlock();
			return;
		}
		FChunk& Chunk = Chunks[Next % Slots];
		Lock.Unlock();
		if (bDigest)
		{
			Whole.Update(Chunk.Bytes.GetData(), uint64(Chunk.Bytes.Num()));
			Done(true, nullptr);
			continue;
		}
		const TCHAR* Refusal = Write(Chunk);
		Done(false, Refusal);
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

void FQuorvelSessionChunkWriter::Done(bool bDigest, const TCHAR* Refusal)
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
		++(bDigest ? Digested : Written);
	}
	Lock.Unlock();
	Freed->Trigger();
	if (Refusal != nullptr)
	{
		DigestFilled->Trigger();
	}
}
