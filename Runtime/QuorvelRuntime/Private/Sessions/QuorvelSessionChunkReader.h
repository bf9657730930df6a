#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Runnable.h"

class FEvent;
class FRunnableThread;
struct FQuorvelSessionCatalogueEntry;

// Reads the chunks that one transfer server connection sends, from the staged archives, with their
// digests, and reads ahead: once a chunk has been handed out, a thread of its own reads and digests
// the chunk that follows it in the same archive while the connection sends the current one. A
// client that fetches an archive in order therefore finds its next chunk ready when its request
// arrives; a request for any other range is read when it comes. Every read opens the staged file
// afresh and checks its size against the entry, and a digest is always of the bytes read.
//
// At most two chunks are held: the one handed out and the one read ahead. When the thread cannot
// start, every chunk is read when it is asked for.
class FQuorvelSessionChunkReader final
{
public:
	// The thread's name, which tests use to make its creation fail.
	static constexpr const TCHAR* ThreadName = TEXT("QuorvelSessionChunkReader");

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

	// The chunk read ahead. Under Lock: bQueued from Read until the thread takes it, bReady once it
	// is read. The other members belong to the thread between the two.
	struct FAhead
	{
		const FQuorvelSessionCatalogueEntry* Entry = nullptr;
		int64 Offset = 0;
		int32 Count = 0;
		TArray<uint8> Bytes;
		FString Digest;
		bool bRead = false;
	};

	FAhead Ahead;
	FCriticalSection Lock;
	bool bQueued = false;
	bool bPending = false;
	bool bReady = false;
	bool bClosing = false;
	FEvent* Queued = nullptr;
	FEvent* Ready = nullptr;
	FWorker Worker{*this};
	FRunnableThread* Thread = nullptr;
	int64 ReadAheadHits = 0;
};
