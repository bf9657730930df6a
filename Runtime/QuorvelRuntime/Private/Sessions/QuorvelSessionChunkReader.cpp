#include "Sessions/QuorvelSessionChunkReader.h"

#include "QuorvelFiles.h"
#include "Sessions/QuorvelSessionRecords.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "HAL/Event.h"
#include "HAL/GenericPlatformFile.h"
#include "HAL/PlatformProcess.h"
#include "HAL/RunnableThread.h"
#include "Misc/ScopeLock.h"

namespace
{
	// One chunk of a staged archive, read through a handle of its own that is closed after it.
	bool ReadStaged(const FQuorvelSessionCatalogueEntry& Entry, int64 Offset, int32 Count, TArray<uint8>& OutBytes)
	{
		TUniquePtr<IFileHandle> File(QuorvelSessionTransport::PhysicalFile().OpenRead(*Entry.Path));
		OutBytes.SetNumUninitialized(Count, false);
		return File.IsValid() && File->Size() == Entry.Size && File->Seek(Offset) && File->Read(OutBytes.GetData(), Count);
	}
}

FQuorvelSessionChunkReader::FQuorvelSessionChunkReader()
{
	Queued = FPlatformProcess::GetSynchEventFromPool();
	Ready = FPlatformProcess::GetSynchEventFromPool();
	Thread = FRunnableThread::Create(&Worker, ThreadName, 0, TPri_Normal);
}

FQuorvelSessionChunkReader::~FQuorvelSessionChunkReader()
{
	if (Thread != nullptr)
	{
		{
			FScopeLock Guard(&Lock);
			bClosing = true;
		}
		Queued->Trigger();
		Thread->WaitForCompletion();
		delete Thread;
		Thread = nullptr;
	}
	FPlatformProcess::ReturnSynchEventToPool(Queued);
	FPlatformProcess::ReturnSynchEventToPool(Ready);
}

bool FQuorvelSessionChunkReader::Read(const FQuorvelSessionCatalogueEntry& Entry, int64 Offset, int32 Count, TArray<uint8>& OutBytes, FString& OutDigest)
{
	bool bTaken = false;
	if (bPending)
	{
		Lock.Lock();
		while (!bReady)
		{
			Lock.Unlock();
			Ready->Wait();
			Lock.Lock();
		}
		Lock.Unlock();
		bPending = false;
		// A failed read ahead is tried again below: only a read made for the request answers it.
		bTaken = Ahead.bRead && Ahead.Entry == &Entry && Ahead.Offset == Offset && Ahead.Count == Count;
		if (bTaken)
		{
			Swap(OutBytes, Ahead.Bytes);
			OutDigest = MoveTemp(Ahead.Digest);
			++ReadAheadHits;
		}
	}
	if (!bTaken)
	{
		if (!ReadStaged(Entry, Offset, Count, OutBytes))
		{
			return false;
		}
		OutDigest = QuorvelFiles::Sha256Bytes(OutBytes.GetData(), OutBytes.Num());
	}
	const int64 Next = Offset + Count;
	if (Thread != nullptr && Next < Entry.Size)
	{
		Ahead.Entry = &Entry;
		Ahead.Offset = Next;
		Ahead.Count = int32(FMath::Min<int64>(Entry.Size - Next, QuorvelSessionTransport::MaxChunkBytes));
		{
			FScopeLock Guard(&Lock);
			bReady = false;
			bQueued = true;
		}
		bPending = true;
		Queued->Trigger();
	}
	return true;
}

uint32 FQuorvelSessionChunkReader::FWorker::Run()
{
	Owner.RunWorker();
	return 0;
}

void FQuorvelSessionChunkReader::RunWorker()
{
	for (;;)
	{
		Lock.Lock();
		while (!bQueued && !bClosing)
		{
			Lock.Unlock();
			Queued->Wait();
			Lock.Lock();
		}
		if (bClosing)
		{
			Lock.Unlock();
			return;
		}
		bQueued = false;
		Lock.Unlock();
		Ahead.bRead = ReadStaged(*Ahead.Entry, Ahead.Offset, Ahead.Count, Ahead.Bytes);
		Ahead.Digest = Ahead.bRead ? QuorvelFiles::Sha256Bytes(Ahead.Bytes.GetData(), Ahead.Bytes.Num()) : FString();
		{
			FScopeLock Guard(&Lock);
			bReady = true;
		}
		Ready->Trigger();
	}
}
