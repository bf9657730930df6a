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
	bool bNext = false;
	bool bTaken = false;
	if (Thread != nullptr)
	{
		Lock.Lock();
		// The next chunk of the read ahead is either taken up already or the one the thread takes
		// up next.
		const FAhead& First = Ahead[Taken % Depth];
		const bool bFollows = StreamEntry == &Entry && NextOffset == Offset && Offset < Entry.Size
			&& Count == FMath::Min<int64>(Entry.Size - Offset, QuorvelSessionTransport::MaxChunkBytes);
		bNext = Taken < Started ? First.Entry == &Entry && First.Offset == Offset && First.Count == Count : bFollows;
		if (bNext)
		{
			while (Finished == Taken)
			{
				Lock.Unlock();
				Ready->Wait();
				Lock.Lock();
			}
			// A failed read ahead is tried again below: only a read made for the request answers it.
			FAhead& Chunk = Ahead[Taken % Depth];
			bTaken = Chunk.bRead;
			if (bTaken)
			{
				Swap(OutBytes, Chunk.Bytes);
				OutDigest = MoveTemp(Chunk.Digest);
				++ReadAheadHits;
			}
			++Taken;
		}
		else
		{
			DropAhead();
		}
		Lock.Unlock();
	}
	if (!bTaken)
	{
		if (!ReadStaged(Entry, Offset, Count, OutBytes))
		{
			return false;
		}
		OutDigest = QuorvelFiles::Sha256Bytes(OutBytes.GetData(), OutBytes.Num());
	}
	if (Thread != nullptr)
	{
		if (!bNext)
		{
			// The read ahead follows the range just read.
			FScopeLock Guard(&Lock);
			StreamEntry = &Entry;
			NextOffset = Offset + Count;
		}
		Queued->Trigger();
	}
	return true;
}

void FQuorvelSessionChunkReader::DropAhead()
{
	StreamEntry = nullptr;
	while (Finished < Started)
	{
		Lock.Unlock();
		Ready->Wait();
		Lock.Lock();
	}
	Taken = Started;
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
		while (!bClosing && (StreamEntry == nullptr || NextOffset >= StreamEntry->Size || Started - Taken >= Depth))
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
		// The slot's earlier chunk was handed out or dropped, and its buffer is the reader's again.
		FAhead& Chunk = Ahead[Started % Depth];
		Chunk.Entry = StreamEntry;
		Chunk.Offset = NextOffset;
		Chunk.Count = int32(FMath::Min<int64>(StreamEntry->Size - NextOffset, QuorvelSessionTransport::MaxChunkBytes));
		NextOffset += Chunk.Count;
		++Started;
		Lock.Unlock();
		Chunk.bRead = ReadStaged(*Chunk.Entry, Chunk.Offset, Chunk.Count, Chunk.Bytes);
		Chunk.Digest = Chunk.bRead ? QuorvelFiles::Sha256Bytes(Chunk.Bytes.GetData(), Chunk.Bytes.Num()) : FString();
		{
			FScopeLock Guard(&Lock);
			++Finished;
		}
		Ready->Trigger();
	}
}
