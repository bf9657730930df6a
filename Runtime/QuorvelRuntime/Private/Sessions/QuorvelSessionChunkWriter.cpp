#include "Sessions/QuorvelSessionChunkWriter.h"

#include "QuorvelFiles.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionRecords.h"

#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/RunnableThread.h"
#include "HAL/GenericPlatformFile.h"
#include "Misc/ScopeLock.h"

FQuorvelSessionChunkWriter::FQuorvelSessionChunkWriter(IFileHandle& InPartial, FQuorvelSessionJob& InJob, int32 InIndex, int64 InOffset)
	: Partial(InPartial), Job(InJob), Index(InIndex), Offset(InOffset)
{
	Filled = FPlatformProcess::GetSynchEventFromPool();
	Freed = FPlatformProcess::GetSynchEventFromPool();
	Thread = FRunnableThread::Create(this, ThreadName, 0, TPri_Normal);
}

FQuorvelSessionChunkWriter::~FQuorvelSessionChunkWriter()
{
	Finish();
	FPlatformProcess::ReturnSynchEventToPool(Filled);
	FPlatformProcess::ReturnSynchEventToPool(Freed);
}

uint8* FQuorvelSessionChunkWriter::Acquire(int32 Count)
{
	Lock.Lock();
	while (Pending == Slots && Failure == nullptr)
	{
		Lock.Unlock();
		Freed->Wait();
		Lock.Lock();
	}
	const bool bFailed = Failure != nullptr;
	FChunk& Chunk = Chunks[(NextCheck + Pending) % Slots];
	Lock.Unlock();
	if (bFailed)
	{
		return nullptr;
	}
	// The slot is the receiver's until Submit: the writer never looks past Pending chunks.
	Chunk.Bytes.SetNumUninitialized(Count, false);
	return Chunk.Bytes.GetData();
}

void FQuorvelSessionChunkWriter::Submit(const FString& Digest)
{
	Lock.Lock();
	FChunk& Chunk = Chunks[(NextCheck + Pending) % Slots];
	Chunk.Digest = Digest;
	++Pending;
	Lock.Unlock();
	if (Thread == nullptr)
	{
		Done(Write(Chunk));
		return;
	}
	Filled->Trigger();
}

const TCHAR* FQuorvelSessionChunkWriter::Finish()
{
	if (Thread != nullptr)
	{
		Lock.Lock();
		bClosing = true;
		Lock.Unlock();
		Filled->Trigger();
		Thread->WaitForCompletion();
		delete Thread;
		Thread = nullptr;
	}
	FScopeLock Guard(&Lock);
	return Failure;
}

uint32 FQuorvelSessionChunkWriter::Run()
{
	for (;;)
	{
		Lock.Lock();
		while (Pending == 0 && !bClosing)
		{
			Lock.Unlock();
			Filled->Wait();
			Lock.Lock();
		}
		if (Pending == 0)
		{
			Lock.Unlock();
			return 0;
		}
		FChunk& Chunk = Chunks[NextCheck];
		Lock.Unlock();
		const TCHAR* Refusal = Write(Chunk);
		Done(Refusal);
		if (Refusal != nullptr)
		{
			return 0;
		}
	}
}

const TCHAR* FQuorvelSessionChunkWriter::Write(FChunk& Chunk)
{
	const int32 Count = Chunk.Bytes.Num();
	if (!QuorvelFiles::Sha256Bytes(Chunk.Bytes.GetData(), Count).Equals(Chunk.Digest, ESearchCase::IgnoreCase))
	{
		return QuorvelSessionMessages::DamagedChunk;
	}
	if (!Partial.Write(Chunk.Bytes.GetData(), Count) || !Partial.Flush())
	{
		return QuorvelSessionMessages::WriteFailed;
	}
	Offset += Count;
	Job.DownloadedBytes += Count;
	Job.SetFileState(Index, EQuorvelSessionFileState::Downloading, Offset);
	return nullptr;
}

void FQuorvelSessionChunkWriter::Done(const TCHAR* Refusal)
{
	Lock.Lock();
	if (Refusal == nullptr)
	{
		NextCheck = (NextCheck + 1) % Slots;
		--Pending;
	}
	else
	{
		Failure = Refusal;
	}
	Lock.Unlock();
	Freed->Trigger();
}
