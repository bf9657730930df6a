#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Runnable.h"

class FEvent;
class FRunnableThread;
struct FQuorvelSessionCatalogueEntry;

// Reads the chunks that one transfer server connection sends, from the staged archives, with their
// digests, and reads ahead: once a chunk has been handed out, a thread of its own reads and digests
// the chunks that follow it in the same archive, up to Depth of them, while the connection sends.
// A client that fetches an archive in order therefore finds its next chunk ready when its request
// arrives, and the thread goes on to the one after without waiting for the connection to take it;
// a request for any other range drops what was read ahead and is read when it comes. Every read
// opens the staged file afresh and checks its size against the entry, and a digest is always of
// the bytes read.
//
// At most Depth + 1 chunks are held: the one handed out and those read ahead. When the thread
// cannot start, every chunk is read when it is asked for.
class FQuorvelSessionChunkReader final
{
public:
	// The thread's name, which tests use to make its creation fail.
	static constexpr const TCHAR* ThreadName = TEXT("QuorvelSessionChunkReader");
	// The chunks read ahead at most.
	static constexpr int32 Depth = 2;

	FQuorvelSessionChunkReader();
	~FQuorvelSessionChunkReader();
	FQuorvelSessionChunkReader(const FQuorvelSessionChunkReader&) = delete;
	FQuorvelSessionChunkReader& operator=(const FQuorvelSessionChunkReader&) = delete;

	// Count bytes at Offset of Entry's staged file into OutBytes and their SHA-256 into OutDigest;
	// false when the file is missing, has another size than Entry's, or cannot be read there.
	// OutBytes may come back as another buffer than it went in; the reader keeps the one it gave
	// up for its next read ahead. Entry must outlive the reader.
	[[nodiscard]] bool Read(const FQuorvelSessionCatalogueEntry& Entry, int64 Offset, int32 Count, TArray<uint8>& OutBytes, FString& OutDigest);

	// Chunks handed out from the read ahead, for tests.
	int64 GetReadAheadHits() const { return ReadAheadHits; }

private:
	class FWorker final : public FRunnable
	{
	public:
		explicit FWorker(FQuorvelSessionChunkReader& InOwner) : Owner(InOwner) {}
		uint32 Run() override;

	private:
		FQuorvelSessionChunkReader& Owner;
	};

	void RunWorker();
	// Waits until the thread is done with the chunk it reads and forgets every chunk read ahead.
	// Called with Lock held.
	void DropAhead();

	// One chunk read ahead: its range is set under Lock when the thread takes it up; the bytes,
	// digest and bRead belong to the thread until Finished counts it.
	struct FAhead
	{
		const FQuorvelSessionCatalogueEntry* Entry = nullptr;
		int64 Offset = 0;
		int32 Count = 0;
		TArray<uint8> Bytes;
		FString Digest;
		bool bRead = false;
	};

	// Under Lock: the chunks of the read ahead are numbered in the order the thread takes them up;
	// chunk n lives in Ahead[n % Depth]. Taken of them were handed out or dropped, Started were
	// taken up and Finished read. The thread takes up the chunk at NextOffset of StreamEntry while
	// fewer than Depth wait to be handed out; a null StreamEntry stops it.
	FAhead Ahead[Depth];
	FCriticalSection Lock;
	int64 Taken = 0;
	int64 Started = 0;
	int64 Finished = 0;
	const FQuorvelSessionCatalogueEntry* StreamEntry = nullptr;
	int64 NextOffset = 0;
	bool bClosing = false;
	FEvent* Queued = nullptr;
	FEvent* Ready = nullptr;
	FWorker Worker{*this};
	FRunnableThread* Thread = nullptr;
	int64 ReadAheadHits = 0;
};
