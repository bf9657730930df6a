#include "Sessions/QuorvelSessionChunkReader.h"

#include "QuorvelFiles.h"
#include "QuorvelSessionTestOffer.h"
#include "QuorvelTestSupport.h"
#include "Sessions/QuorvelSessionRecords.h"

#include "HAL/RunnableThread.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
	constexpr int32 MiB = 1024 * 1024;

	// One staged archive of two and a half chunks.
	struct FStaged
	{
		FScopedTempDir Temp;
		std::vector<uint8> Bytes = Pattern(2 * MiB + MiB / 2, 7);
		FQuorvelSessionCatalogueEntry Entry;

		FStaged()
		{
			Entry.Path = Temp / TEXT("staged.umod");
			Entry.Size = int64(Bytes.size());
			WriteBytes(Entry.Path, Bytes);
		}

		std::vector<uint8> Slice(int64 Offset, int32 Count) const { return std::vector<uint8>(Bytes.begin() + Offset, Bytes.begin() + Offset + Count); }
	};
}

TEST(QuorvelSessionChunkReader, HandsOutTheRangeAskedForWithItsDigestInOrderOrNot)
{
	FStaged Staged;
	struct FRead
	{
		const char* Name;
		int64 Offset;
		int32 Count;
		bool bReadAhead;
	};
	// In order, each chunk after the first comes from the read ahead; any other range is read when
	// it is asked for, drops what was read ahead, and the read ahead follows it.
	const FRead Reads[] = {
		{"first chunk", 0, MiB, false},
		{"second chunk", MiB, MiB, true},
		{"short last chunk", 2 * MiB, MiB / 2, true},
		{"back to the start", 0, 10, false},
		{"the chunk after the jump", 10, MiB, true},
		{"the same range again", 10, MiB, false},
		{"a shorter range where the next one starts", MiB + 10, 5, false},
		{"the last byte", 2 * MiB + MiB / 2 - 1, 1, false},
		{"from the start again", 0, MiB, false},
		// Both chunks after the first may be read ahead; only the next one is handed out from there.
		{"skipping a chunk", 2 * MiB, MiB / 2, false},
		{"back to the skipped chunk", MiB, MiB, false},
		{"the chunk after it", 2 * MiB, MiB / 2, true},
	};
	for (const bool bThread : {true, false})
	{
		FRunnableThread::SetCreateFailureHook([bThread](const FString& Name) { return !bThread && Name == FQuorvelSessionChunkReader::ThreadName; });
		FQuorvelSessionChunkReader Reader;
		FRunnableThread::SetCreateFailureHook(nullptr);
		TArray<uint8> Out;
		int64 Hits = 0;
		for (const FRead& Read : Reads)
		{
			const std::string Name = std::string(Read.Name) + (bThread ? "" : " (no thread)");
			FString Digest;
			ASSERT_TRUE(Reader.Read(Staged.Entry, Read.Offset, Read.Count, Out, Digest)) << Name;
			const std::vector<uint8> Expected = Staged.Slice(Read.Offset, Read.Count);
			EXPECT_EQ(std::vector<uint8>(Out.GetData(), Out.GetData() + Out.Num()), Expected) << Name;
			EXPECT_EQ(Digest, Hex(Expected)) << Name;
			Hits += bThread && Read.bReadAhead ? 1 : 0;
			EXPECT_EQ(Reader.GetReadAheadHits(), Hits) << Name;
		}
	}
}

TEST(QuorvelSessionChunkReader, AStagedFileOfAnotherSizeOrGoneIsNotRead)
{
	FStaged Staged;
	FQuorvelSessionChunkReader Reader;
	TArray<uint8> Out;
	FString Digest;
	WriteBytes(Staged.Entry.Path, Staged.Slice(0, MiB));
	EXPECT_FALSE(Reader.Read(Staged.Entry, 0, 10, Out, Digest)) << "shorter than its entry";
	std::filesystem::remove(ToUtf8(Staged.Entry.Path));
	EXPECT_FALSE(Reader.Read(Staged.Entry, 0, 10, Out, Digest)) << "gone";

	// Once the staged file is back the same reader serves it, in order from the read ahead.
	WriteBytes(Staged.Entry.Path, Staged.Bytes);
	ASSERT_TRUE(Reader.Read(Staged.Entry, 0, MiB, Out, Digest));
	ASSERT_TRUE(Reader.Read(Staged.Entry, MiB, MiB, Out, Digest));
	EXPECT_EQ(Digest, Hex(Staged.Slice(MiB, MiB)));
	EXPECT_EQ(Reader.GetReadAheadHits(), 1);
}
