/*
 * Checks the SHA-256 code against fixed digests, OpenSSL and its own alternative block functions.
 * Two tests run their assertions through ForEachCompression, which flips a switch in
 * FQuorvelSha256 to cover the portable path and, where the processor has them, the SHA extensions.
 * Another calls the block functions directly and compares their states. The rest cover text
 * conversion, file reading and refused calls. The switch is shared state, so tests that change it
 * end with extensions allowed.
 */
#include "QuorvelFiles.h"
#include "Common/QuorvelCommonMessages.h"
#include "QuorvelSha256.h"
#include "Common/QuorvelSha256Transform.h"
#include "QuorvelTestSupport.h"

#include "Logging/LogCapture.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
	std::vector<uint8> RandomBytes(size_t Count, uint32 Seed)
	{
		std::mt19937 Generator(Seed);
		std::vector<uint8> Bytes(Count);
		for (uint8& Byte : Bytes)
		{
			Byte = static_cast<uint8>(Generator());
		}
		return Bytes;
	}

	FString OpenSslHex(const uint8* Data, size_t Length)
	{
		uint8 Digest[SHA256_DIGEST_LENGTH];
		SHA256(Data, Length, Digest);
		return BytesToHexLower(Digest, SHA256_DIGEST_LENGTH);
	}

	// Runs Body once per compression available on this processor, restoring the default after.
	template <typename BodyType>
	void ForEachCompression(BodyType Body)
	{
		const bool bPaths[] = {false, true};
		for (const bool bShaExtensions : bPaths)
		{
			if (bShaExtensions && !QuorvelSha256Transform::HasShaExtensions())
			{
				continue;
			}
			FQuorvelSha256::SetShaExtensionsAllowed(bShaExtensions);
			SCOPED_TRACE(bShaExtensions ? "SHA extensions" : "portable");
			Body();
		}
		// Needed even after the last pass: without SHA extensions that pass is skipped, and the
		// switch would stay at false for later tests.
		FQuorvelSha256::SetShaExtensionsAllowed(true);
	}
}

TEST(QuorvelSha256, MatchesStandardVectors)
{
	struct FCase
	{
		const char* Name;
		std::string Message;
		const TCHAR* Expected;
	};
	// Padding adds one 0x80 byte and an 8-byte length: 56 + 9 = 65 exceeds 64, so that message
	// needs two blocks, while 112 + 9 = 121 fits in two. One million bytes are exactly 15625
	// blocks, so the padding takes a block of its own.
	const FCase Cases[] = {
		{"empty", "", TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
		{"abc", "abc", TEXT("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
		{"56 bytes, two final blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
			TEXT("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1")},
		{"112 bytes", "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
			TEXT("cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1")},
		{"one million a", std::string(1000000, 'a'), TEXT("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")},
	};
	ForEachCompression([&] {
		for (const FCase& Case : Cases)
		{
			const uint8* Data = reinterpret_cast<const uint8*>(Case.Message.data());
			EXPECT_EQ(QuorvelFiles::Sha256Bytes(Data, int64(Case.Message.size())), FString(Case.Expected)) << Case.Name;
			EXPECT_EQ(QuorvelFiles::Sha256Text(FString(Case.Message.c_str())), FString(Case.Expected)) << Case.Name;
		}
	});
}

// Every length around the padding boundaries (55 needs one final block, 56 two), fed whole and in
// uneven pieces, against OpenSSL.
TEST(QuorvelSha256, AnyLengthAndSplitMatchesOpenSsl)
{
	const std::vector<uint8> Bytes = RandomBytes(300, 7);
	ForEachCompression([&] {
		for (size_t Length = 0; Length <= Bytes.size(); ++Length)
		{
			const FString Expected = OpenSslHex(Bytes.data(), Length);
			// Length 0 goes in with a null pointer, which must be accepted and give the digest of
			// the empty message.
			EXPECT_EQ(QuorvelFiles::Sha256Bytes(Length ? Bytes.data() : nullptr, int64(Length)), Expected) << "length " << Length;

			// The pieces sit around the 64-byte block size, so partial blocks must be carried
			// between updates. With length 100 and piece 63 the updates are 63 and 37 bytes: the
			// second completes the first block with 1 byte and leaves 36 over.
			for (const size_t Piece : {size_t(1), size_t(13), size_t(63), size_t(64), size_t(65)})
			{
				FQuorvelSha256 Digest;
				for (size_t Offset = 0; Offset < Length; Offset += Piece)
				{
					Digest.Update(Bytes.data() + Offset, std::min(Piece, Length - Offset));
				}
				uint8 Out[FQuorvelSha256::DigestSize];
				Digest.Final(Out);
				EXPECT_EQ(BytesToHexLower(Out, FQuorvelSha256::DigestSize), Expected) << "length " << Length << " in pieces of " << Piece;
			}
		}
	});
}

TEST(QuorvelSha256, CompressionsGiveIdenticalStates)
{
	typedef void (*FCompression)(uint32*, const uint8*, uint64);
	struct FCase
	{
		const char* Name;
		bool bAvailable;
		FCompression Compression;
	};
	const FCase Cases[] = {
		{"vector schedule", QuorvelSha256Transform::HasVectorSchedule(), &QuorvelSha256Transform::VectorSchedule},
		{"paired vector schedule", QuorvelSha256Transform::HasVectorSchedulePairs(), &QuorvelSha256Transform::VectorSchedulePairs},
		{"grouped vector schedule", QuorvelSha256Transform::HasVectorSchedulePairs(), &QuorvelSha256Transform::VectorScheduleGroups},
		{"SHA extensions", QuorvelSha256Transform::HasShaExtensions(), &QuorvelSha256Transform::ShaExtensions},
	};
	// Up to four groups of eight blocks and a remainder; the bytes start off any vector alignment.
	const std::vector<uint8> Bytes = RandomBytes(64 * 37 + 1, 11);
	const uint8* Blocks = Bytes.data() + 1;
	int32 Compared = 0;
	for (const FCase& Case : Cases)
	{
		if (!Case.bAvailable)
		{
			continue;
		}
		// Counts below, at and above a group of eight: 16 is two groups, 36 is four groups and 4
		// blocks, and 37 leaves 5 and uses the buffer to its end.
		for (const uint64 NumBlocks : {uint64(1), uint64(2), uint64(3), uint64(8), uint64(16), uint64(36), uint64(37)})
		{
			// Any eight words serve as a starting state, since only agreement is tested; the last
			// one makes additions wrap modulo 2^32. The functions update the state in place, so
			// the copy must be taken before the portable one runs.
			uint32 Portable[8] = {1, 2, 3, 4, 5, 6, 7, 0xffffffffu};
			uint32 Other[8];
			std::memcpy(Other, Portable, sizeof(Portable));
			QuorvelSha256Transform::Portable(Portable, Blocks, NumBlocks);
			Case.Compression(Other, Blocks, NumBlocks);
			for (int Index = 0; Index < 8; ++Index)
			{
				EXPECT_EQ(Portable[Index], Other[Index]) << Case.Name << ", " << NumBlocks << " blocks, word " << Index;
			}
		}
		++Compared;
	}
	// With no alternative to compare, the loop asserts nothing, so the test is reported as skipped
	// instead of passed.
	if (Compared == 0)
	{
		GTEST_SKIP() << "this processor offers only the portable compression";
	}
}

TEST(QuorvelSha256, SwitchForcesPortablePath)
{
	FQuorvelSha256::SetShaExtensionsAllowed(false);
	EXPECT_FALSE(FQuorvelSha256::UsesShaExtensions());
	FQuorvelSha256::SetShaExtensionsAllowed(true);
	EXPECT_EQ(FQuorvelSha256::UsesShaExtensions(), QuorvelSha256Transform::HasShaExtensions());
}

TEST(QuorvelSha256, TextIsHashedAsUtf8UpToItsFirstZero)
{
	// "中文" is E4 B8 AD E6 96 87 in UTF-8.
	const uint8 Utf8[] = {0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87};
	EXPECT_EQ(QuorvelFiles::Sha256Text(FString(TEXT("\u4e2d\u6587"))), OpenSslHex(Utf8, sizeof(Utf8)));

	// The expected digest is that of "abc", so neither the zero nor the 'd' behind it may reach
	// the hash.
	const TCHAR WithZero[] = {TEXT('a'), TEXT('b'), TEXT('c'), 0, TEXT('d')};
	EXPECT_EQ(QuorvelFiles::Sha256Text(FString(5, WithZero)), FString(TEXT("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")));
}

TEST(QuorvelSha256, FileDigestEqualsBytesDigestAcrossChunkBoundaries)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("payload.bin");
	// Sizes fall just below, on and just above 1048576 bytes; the last is three times that and a
	// 5-byte tail. Size 0 must succeed with the empty digest.
	for (const size_t Size : {size_t(0), size_t(1), size_t(1048575), size_t(1048576), size_t(1048577), size_t(3 * 1048576 + 5)})
	{
		const std::vector<uint8> Bytes = RandomBytes(Size, uint32(Size));
		WriteBytes(Path, Bytes);
		FString Digest, Error;
		ASSERT_TRUE(QuorvelFiles::Sha256File(Path, Digest, Error)) << Size << ": " << ToDisplay(Error);
		EXPECT_EQ(Digest, QuorvelFiles::Sha256Bytes(Bytes.data(), int64(Bytes.size()))) << Size << " bytes";
		EXPECT_TRUE(Error.IsEmpty());
	}
}

TEST(QuorvelSha256, MissingFileFailsAndKeepsTheDigest)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("missing.bin");
	FString Digest = TEXT("unchanged"), Error;
	EXPECT_FALSE(QuorvelFiles::Sha256File(Path, Digest, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(QuorvelCommonMessages::PayloadOpen) + Path));
	EXPECT_EQ(Digest, FString(TEXT("unchanged")));
}

TEST(QuorvelSha256, ReadErrorsFailAndKeepTheDigest)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("payload.bin");
	// The file is three times the 1048576-byte limit given below, so the failing read comes after
	// some data was read, and no partial digest may reach the caller.
	WriteBytes(Path, RandomBytes(3 * 1048576, 5));
	struct FCase
	{
		const char* Name;
		FScopedReadDisturbance::EMode Mode;
	};
	// An unknown size is a failed read, not an empty file.
	const FCase Cases[] = {
		{"read fails after the first chunk", FScopedReadDisturbance::EMode::FailAfterBytes},
		{"size cannot be told", FScopedReadDisturbance::EMode::SizeUnknown},
	};
	for (const FCase& Case : Cases)
	{
		FScopedReadDisturbance Disturbance(TEXT("/payload.bin"), Case.Mode, 1048576);
		FString Digest = TEXT("unchanged"), Error;
		EXPECT_FALSE(QuorvelFiles::Sha256File(Path, Digest, Error)) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(QuorvelCommonMessages::PayloadRead) + Path)) << Case.Name;
		EXPECT_EQ(Digest, FString(TEXT("unchanged"))) << Case.Name;
	}
}

TEST(QuorvelSha256, BytesRefuseCallsOutsideTheirPreconditions)
{
	const uint8 Byte = 0;
	struct FCase
	{
		const char* Name;
		const uint8* Data;
		int64 Length;
	};
	// Each case breaks one rule: the length may not be negative, and a null pointer is accepted
	// only with length 0.
	const FCase Cases[] = {
		{"negative length", &Byte, -1},
		{"no data for a length above 0", nullptr, 1},
	};
	for (const FCase& Case : Cases)
	{
		FFatalErrorInfo Info;
		// The violation is a fatal error, not an error return, so the call runs inside a capture
		// that lets the test go on and read the message.
		EXPECT_TRUE(FScopedFatalCapture::Run([&Case] { QuorvelFiles::Sha256Bytes(Case.Data, Case.Length); }, Info)) << Case.Name;
		EXPECT_TRUE(Info.Message.Contains(TEXT("QuorvelFiles::Sha256Bytes may only be called"))) << Case.Name << ": " << ToDisplay(Info.Message);
	}
}
