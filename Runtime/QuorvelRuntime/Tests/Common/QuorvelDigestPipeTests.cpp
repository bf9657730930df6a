/*
 * Checks that hashing through FQuorvelDigestPipe gives the same SHA-256 as hashing the bytes in
 * one call. PipeDigest copies the input into buffers from Acquire, hands each over with Submit,
 * ends with Finish, and reads the digest only after the pipe is gone. FThreadRequests hooks thread
 * creation while a case runs, so each case is tried with the worker thread allowed and refused.
 */
#include "Common/QuorvelDigestPipe.h"

#include "QuorvelFiles.h"
#include "QuorvelSha256.h"
#include "QuorvelTestSupport.h"

#include "HAL/RunnableThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
	constexpr int32 Block = FQuorvelDigestPipe::BlockBytes;

	// The fixed seed makes a failing digest repeatable, and the varied bytes make swapped or lost
	// blocks change the hash.
	std::vector<uint8> Pattern(size_t Count)
	{
		std::vector<uint8> Bytes(Count);
		uint32 State = 0x9E3779B9u;
		for (uint8& Byte : Bytes)
		{
			State = State * 1664525u + 1013904223u;
			Byte = uint8(State >> 24);
		}
		return Bytes;
	}

	// Feeds Bytes through a pipe in pieces of at most Piece bytes and returns the digest.
	FString PipeDigest(const std::vector<uint8>& Bytes, int32 Piece)
	{
		FQuorvelSha256 Digest;
		{
			FQuorvelDigestPipe Pipe(Digest);
			for (size_t Offset = 0; Offset < Bytes.size();)
			{
				// The last piece may be shorter: 100000 bytes in pieces of 999 give 100 full
				// pieces and one of 100.
				const int32 Count = int32(std::min<size_t>(Bytes.size() - Offset, size_t(Piece)));
				std::memcpy(Pipe.Acquire(Piece), Bytes.data() + Offset, size_t(Count));
				Pipe.Submit(Count);
				Offset += size_t(Count);
			}
			Pipe.Finish();
		}
		uint8 Out[FQuorvelSha256::DigestSize];
		Digest.Final(Out);
		return BytesToHexLower(Out, FQuorvelSha256::DigestSize);
	}

	// Counts the pipe's thread requests; refuses them when asked.
	struct FThreadRequests
	{
		std::shared_ptr<std::atomic<int32>> Count = std::make_shared<std::atomic<int32>>(0);

		explicit FThreadRequests(bool bRefuse)
		{
			// The hook holds its own share of the counter. Returning true makes the creation fail;
			// threads with other names are neither counted nor refused.
			FRunnableThread::SetCreateFailureHook([Count = Count, bRefuse](const FString& Name) {
				if (Name == FQuorvelDigestPipe::ThreadName)
				{
					++*Count;
					return bRefuse;
				}
				return false;
			});
		}
		~FThreadRequests() { FRunnableThread::SetCreateFailureHook(nullptr); }
	};
}

TEST(QuorvelDigestPipe, DigestsEveryBlockInOrderWithOrWithoutItsThread)
{
	struct FCase
	{
		const char* Name;
		size_t Size;
		int32 Piece;
		// Whether the pipe asks for its thread: only from the second block on.
		bool bThread;
	};
	const FCase Cases[] = {
		{"nothing", 0, Block, false},
		{"one short block", 1000, Block, false},
		{"one full block", size_t(Block), Block, false},
		{"two blocks", size_t(Block) + 1, Block, true},
		{"more blocks than slots", size_t(Block) * (FQuorvelDigestPipe::Slots * 2 + 1) + 7, Block, true},
		{"many small pieces", 100000, 999, true},
	};
	for (const FCase& Case : Cases)
	{
		const std::vector<uint8> Bytes = Pattern(Case.Size);
		const FString Expected = QuorvelFiles::Sha256Bytes(Bytes.data(), int64(Bytes.size()));
		for (const bool bRefuse : {false, true})
		{
			SCOPED_TRACE(bRefuse ? "thread refused" : "thread allowed");
			FThreadRequests Requests(bRefuse);
			EXPECT_EQ(ToUtf8(PipeDigest(Bytes, Case.Piece)), ToUtf8(Expected)) << Case.Name;
			// One request even when it is refused: the pipe must not ask again for later blocks.
			EXPECT_EQ(Requests.Count->load(), Case.bThread ? 1 : 0) << Case.Name;
		}
	}
}

TEST(QuorvelDigestPipe, StopsItsThreadWhenLeftUnfinished)
{
	// A caller that gives up halfway (a refused entry) only destroys the pipe: the blocks handed
	// over are hashed and the thread is joined.
	FQuorvelSha256 Digest;
	const std::vector<uint8> Bytes = Pattern(size_t(Block) * 3);
	{
		// There is no Finish here; the inner scope destroys the pipe before Final reads the digest
		// it feeds.
		FQuorvelDigestPipe Pipe(Digest);
		for (int32 Index = 0; Index < 3; ++Index)
		{
			std::memcpy(Pipe.Acquire(Block), Bytes.data() + size_t(Index) * size_t(Block), size_t(Block));
			Pipe.Submit(Block);
		}
	}
	uint8 Out[FQuorvelSha256::DigestSize];
	Digest.Final(Out);
	EXPECT_EQ(ToUtf8(BytesToHexLower(Out, FQuorvelSha256::DigestSize)), ToUtf8(QuorvelFiles::Sha256Bytes(Bytes.data(), int64(Bytes.size()))));
}
