#include "QuorvelSha256.h"

#include "Common/QuorvelCommonMessages.h"
#include "QuorvelFiles.h"
#include "Common/QuorvelSha256Transform.h"

#include "HAL/FileManager.h"
#include "Serialization/Archive.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "HAL/PlatformMisc.h"

#if PLATFORM_CPU_X86_FAMILY
#include <immintrin.h>

namespace Messages = QuorvelCommonMessages;
#endif

namespace
{
	alignas(64) constexpr uint32 RoundConstants[64] = {
		0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
		0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
		0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
		0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
		0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
		0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
		0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
		0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
	};

	constexpr uint32 InitialState[8] = {
		0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
	};

	FORCEINLINE uint32 Rotr(uint32 Value, int Count)
	{
		return (Value >> Count) | (Value << (32 - Count));
	}

	FORCEINLINE uint32 LoadBigEndian32(const uint8* Bytes)
	{
		return (uint32(Bytes[0]) << 24) | (uint32(Bytes[1]) << 16) | (uint32(Bytes[2]) << 8) | uint32(Bytes[3]);
	}

	FORCEINLINE void StoreBigEndian32(uint8* Bytes, uint32 Value)
	{
		Bytes[0] = uint8(Value >> 24);
		Bytes[1] = uint8(Value >> 16);
		Bytes[2] = uint8(Value >> 8);
		Bytes[3] = uint8(Value);
	}

	// Set by benchmarks and tests that want the portable path on a processor with SHA extensions.
	std::atomic<bool> GShaExtensionsAllowed{true};

	bool DetectVectorSchedule()
	{
		return FPlatformMisc::HasCPUFeature(ECPUFeature::SSSE3) && FPlatformMisc::HasCPUFeature(ECPUFeature::BMI1)
			&& FPlatformMisc::HasCPUFeature(ECPUFeature::BMI2);
	}

	bool DetectVectorSchedulePairs()
	{
		return DetectVectorSchedule() && FPlatformMisc::HasCPUFeature(ECPUFeature::AVX2);
	}

	bool DetectShaExtensions()
	{
		return FPlatformMisc::HasCPUFeature(ECPUFeature::SSSE3) && FPlatformMisc::HasCPUFeature(ECPUFeature::SSE41)
			&& FPlatformMisc::HasCPUFeature(ECPUFeature::SHA);
	}
}

#define QUORVEL_SHA256_S0(X) (Rotr((X), 2) ^ Rotr((X), 13) ^ Rotr((X), 22))
#define QUORVEL_SHA256_S1(X) (Rotr((X), 6) ^ Rotr((X), 11) ^ Rotr((X), 25))
#define QUORVEL_SHA256_G0(X) (Rotr((X), 7) ^ Rotr((X), 18) ^ ((X) >> 3))
#define QUORVEL_SHA256_G1(X) (Rotr((X), 17) ^ Rotr((X), 19) ^ ((X) >> 10))
// One round with the word and constant already summed, in as few operations as the integer units
// allow: Ch as the disjoint halves (E & F) + (~E & G), and Maj as ((A ^ B) & (B ^ C)) ^ B, where
// B ^ C is the A ^ B of the round before (BC in, AB out; the eight-round groups alternate the two).
#define QUORVEL_SHA256_ROUND_WK(A, B, C, D, E, F, G, H, WordPlusConstant, BC, AB) \
	do \
	{ \
		H += (WordPlusConstant); \
		H += (E & F); \
		H += (~E & G); \
		H += QUORVEL_SHA256_S1(E); \
		D += H; \
		AB = A ^ B; \
		H += QUORVEL_SHA256_S0(A); \
		H += (AB & BC) ^ B; \
	} while (false)
// Eight rounds whose first four words come from First and last four from Second. XorBC must hold
// B ^ C of the current state on entry and holds it again on exit.
#define QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT(First, Second) \
	do \
	{ \
		QUORVEL_SHA256_ROUND_WK(A, B, C, D, E, F, G, H, (First)[0], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(H, A, B, C, D, E, F, G, (First)[1], XorAB, XorBC); \
		QUORVEL_SHA256_ROUND_WK(G, H, A, B, C, D, E, F, (First)[2], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(F, G, H, A, B, C, D, E, (First)[3], XorAB, XorBC); \
		QUORVEL_SHA256_ROUND_WK(E, F, G, H, A, B, C, D, (Second)[0], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(D, E, F, G, H, A, B, C, (Second)[1], XorAB, XorBC); \
		QUORVEL_SHA256_ROUND_WK(C, D, E, F, G, H, A, B, (Second)[2], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(B, C, D, E, F, G, H, A, (Second)[3], XorAB, XorBC); \
	} while (false)
#define QUORVEL_SHA256_EIGHT_ROUNDS_WK(WK) QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT(WK, (WK) + 4)

void QuorvelSha256Transform::Portable(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	for (; NumBlocks > 0; --NumBlocks, Blocks += FQuorvelSha256::BlockSize)
	{
		uint32 W[16];
		for (int Index = 0; Index < 16; ++Index)
		{
			W[Index] = LoadBigEndian32(Blocks + Index * 4);
		}
		uint32 A = State[0], B = State[1], C = State[2], D = State[3];
		uint32 E = State[4], F = State[5], G = State[6], H = State[7];
		uint32 XorBC = B ^ C, XorAB = 0;
		for (int Round = 0; Round < 64; Round += 16)
		{
			if (Round > 0)
			{
				for (int Index = 0; Index < 16; ++Index)
				{
					W[Index] += QUORVEL_SHA256_G1(W[(Index + 14) & 15]) + W[(Index + 9) & 15] + QUORVEL_SHA256_G0(W[(Index + 1) & 15]);
				}
			}
			const uint32* K = RoundConstants + Round;
			const uint32 WK[16] = {
				W[0] + K[0], W[1] + K[1], W[2] + K[2], W[3] + K[3], W[4] + K[4], W[5] + K[5], W[6] + K[6], W[7] + K[7],
				W[8] + K[8], W[9] + K[9], W[10] + K[10], W[11] + K[11], W[12] + K[12], W[13] + K[13], W[14] + K[14], W[15] + K[15],
			};
			QUORVEL_SHA256_EIGHT_ROUNDS_WK(WK);
			QUORVEL_SHA256_EIGHT_ROUNDS_WK(WK + 8);
		}
		State[0] += A;
		State[1] += B;
		State[2] += C;
		State[3] += D;
		State[4] += E;
		State[5] += F;
		State[6] += G;
		State[7] += H;
	}
}


#if PLATFORM_CPU_X86_FAMILY

// Compression with the SHA extensions. The instructions keep the state as two vectors, ABEF and
// CDGH (A in the highest word); each SHA256RNDS2 runs two rounds, and SHA256MSG1/MSG2 extend the
// message schedule four words at a time. The group index of each four rounds is a constant after
// unrolling, so the four schedule vectors stay in registers.
namespace
{
	template <int Group>
	FORCEINLINE PLATFORM_CPU_FEATURES("sha,sse4.1,ssse3") void ShaFourRounds(__m128i& State0, __m128i& State1, __m128i (&Msg)[4])
	{
		__m128i Sum = _mm_add_epi32(Msg[Group % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(RoundConstants + Group * 4)));
		State1 = _mm_sha256rnds2_epu32(State1, State0, Sum);
		if constexpr (Group >= 3 && Group <= 14)
		{
			// Words of group + 1: add W[t-7] and finish with sigma1 of the two groups before.
			const __m128i Shifted = _mm_alignr_epi8(Msg[Group % 4], Msg[(Group + 3) % 4], 4);
			Msg[(Group + 1) % 4] = _mm_add_epi32(Msg[(Group + 1) % 4], Shifted);
			Msg[(Group + 1) % 4] = _mm_sha256msg2_epu32(Msg[(Group + 1) % 4], Msg[Group % 4]);
		}
		Sum = _mm_shuffle_epi32(Sum, 0x0E);
		State0 = _mm_sha256rnds2_epu32(State0, State1, Sum);
		if constexpr (Group >= 1 && Group <= 12)
		{
			// Start the words of group + 3 with sigma0.
			Msg[(Group + 3) % 4] = _mm_sha256msg1_epu32(Msg[(Group + 3) % 4], Msg[Group % 4]);
		}
	}

	template <int... Groups>
	FORCEINLINE PLATFORM_CPU_FEATURES("sha,sse4.1,ssse3") void ShaAllRounds(__m128i& State0, __m128i& State1, __m128i (&Msg)[4], std::integer_sequence<int, Groups...>)
	{
		(ShaFourRounds<Groups>(State0, State1, Msg), ...);
	}
}

PLATFORM_CPU_FEATURES("sha,sse4.1,ssse3") void QuorvelSha256Transform::ShaExtensions(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	const __m128i ByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

	// A B C D / E F G H into ABEF / CDGH.
	__m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(State));
	__m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(State + 4));
	Low = _mm_shuffle_epi32(Low, 0xB1);
	High = _mm_shuffle_epi32(High, 0x1B);
	__m128i State0 = _mm_alignr_epi8(Low, High, 8);
	__m128i State1 = _mm_blend_epi16(High, Low, 0xF0);

	for (; NumBlocks > 0; --NumBlocks, Blocks += FQuorvelSha256::BlockSize)
	{
		const __m128i Saved0 = State0;
		const __m128i Saved1 = State1;
		__m128i Msg[4];
		for (int Index = 0; Index < 4; ++Index)
		{
			Msg[Index] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Blocks + Index * 16)), ByteSwap);
		}
		ShaAllRounds(State0, State1, Msg, std::make_integer_sequence<int, 16>());
		State0 = _mm_add_epi32(State0, Saved0);
		State1 = _mm_add_epi32(State1, Saved1);
	}

	// ABEF / CDGH back into A B C D / E F G H.
	Low = _mm_shuffle_epi32(State0, 0x1B);
	High = _mm_shuffle_epi32(State1, 0xB1);
	_mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_blend_epi16(Low, High, 0xF0));
	_mm_storeu_si128(reinterpret_cast<__m128i*>(State + 4), _mm_alignr_epi8(High, Low, 8));
}


// Scalar rounds fed by a message schedule computed four words at a time with SSSE3, interleaved so
// that the vector unit works on the next words while the integer units run the rounds; built with
// BMI1/BMI2 so the rotations need no extra moves. Used when the SHA extensions are not.
namespace
{
	FORCEINLINE PLATFORM_CPU_FEATURES("ssse3") __m128i RotateRight(__m128i Value, int Count)
	{
		return _mm_or_si128(_mm_srli_epi32(Value, Count), _mm_slli_epi32(Value, 32 - Count));
	}

	// W[t..t+3] from W[t-16..t-13], W[t-12..t-9], W[t-8..t-5] and W[t-4..t-1].
	FORCEINLINE PLATFORM_CPU_FEATURES("ssse3") __m128i NextWords(__m128i W16, __m128i W12, __m128i W8, __m128i W4)
	{
		const __m128i W15 = _mm_alignr_epi8(W12, W16, 4);
		const __m128i W7 = _mm_alignr_epi8(W4, W8, 4);
		const __m128i Sigma0 = _mm_xor_si128(_mm_xor_si128(RotateRight(W15, 7), RotateRight(W15, 18)), _mm_srli_epi32(W15, 3));
		__m128i Words = _mm_add_epi32(_mm_add_epi32(W16, Sigma0), W7);
		// sigma1 needs the two words before each one: first W[t-2], W[t-1] for the low half ...
		const __m128i Previous = _mm_shuffle_epi32(W4, 0xFE);
		const __m128i SigmaLow = _mm_xor_si128(_mm_xor_si128(RotateRight(Previous, 17), RotateRight(Previous, 19)), _mm_srli_epi32(Previous, 10));
		Words = _mm_add_epi32(Words, _mm_move_epi64(SigmaLow));
		// ... then the two new low words for the high half.
		const __m128i Fresh = _mm_shuffle_epi32(Words, 0x40);
		const __m128i SigmaHigh = _mm_xor_si128(_mm_xor_si128(RotateRight(Fresh, 17), RotateRight(Fresh, 19)), _mm_srli_epi32(Fresh, 10));
		return _mm_add_epi32(Words, _mm_slli_si128(_mm_srli_si128(SigmaHigh, 8), 8));
	}

	FORCEINLINE PLATFORM_CPU_FEATURES("ssse3") void StoreWordsPlusConstants(uint32* Out, __m128i Words, int32 Index)
	{
		_mm_store_si128(reinterpret_cast<__m128i*>(Out + Index), _mm_add_epi32(Words, _mm_load_si128(reinterpret_cast<const __m128i*>(RoundConstants + Index))));
	}
}

PLATFORM_CPU_FEATURES("ssse3,bmi,bmi2") void QuorvelSha256Transform::VectorSchedule(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	const __m128i ByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
	for (; NumBlocks > 0; --NumBlocks, Blocks += FQuorvelSha256::BlockSize)
	{
		alignas(16) uint32 WK[64];
		__m128i M0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Blocks)), ByteSwap);
		__m128i M1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Blocks + 16)), ByteSwap);
		__m128i M2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Blocks + 32)), ByteSwap);
		__m128i M3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Blocks + 48)), ByteSwap);
		StoreWordsPlusConstants(WK, M0, 0);
		StoreWordsPlusConstants(WK, M1, 4);
		StoreWordsPlusConstants(WK, M2, 8);
		StoreWordsPlusConstants(WK, M3, 12);
		uint32 A = State[0], B = State[1], C = State[2], D = State[3];
		uint32 E = State[4], F = State[5], G = State[6], H = State[7];
		uint32 XorBC = B ^ C, XorAB = 0;
		for (int32 Index = 16; Index < 64; Index += 16)
		{
			M0 = NextWords(M0, M1, M2, M3);
			StoreWordsPlusConstants(WK, M0, Index);
			M1 = NextWords(M1, M2, M3, M0);
			StoreWordsPlusConstants(WK, M1, Index + 4);
			QUORVEL_SHA256_EIGHT_ROUNDS_WK(WK + Index - 16);
			M2 = NextWords(M2, M3, M0, M1);
			StoreWordsPlusConstants(WK, M2, Index + 8);
			M3 = NextWords(M3, M0, M1, M2);
			StoreWordsPlusConstants(WK, M3, Index + 12);
			QUORVEL_SHA256_EIGHT_ROUNDS_WK(WK + Index - 8);
		}
		QUORVEL_SHA256_EIGHT_ROUNDS_WK(WK + 48);
		QUORVEL_SHA256_EIGHT_ROUNDS_WK(WK + 56);
		State[0] += A;
		State[1] += B;
		State[2] += C;
		State[3] += D;
		State[4] += E;
		State[5] += F;
		State[6] += G;
		State[7] += H;
	}
}


// The same rounds for two blocks at a time: AVX2 computes the message schedules of both blocks at
// once (the first block in the low 128-bit lane, the second in the high one, since the byte shifts
// and shuffles work per lane), interleaved with the rounds of the first block; the second block's
// rounds then read their finished words with no schedule work left.
namespace
{
	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") __m256i RotateRight2(__m256i Value, int Count)
	{
		return _mm256_or_si256(_mm256_srli_epi32(Value, Count), _mm256_slli_epi32(Value, 32 - Count));
	}

	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") __m256i NextWords2(__m256i W16, __m256i W12, __m256i W8, __m256i W4)
	{
		const __m256i W15 = _mm256_alignr_epi8(W12, W16, 4);
		const __m256i W7 = _mm256_alignr_epi8(W4, W8, 4);
		const __m256i Sigma0 = _mm256_xor_si256(_mm256_xor_si256(RotateRight2(W15, 7), RotateRight2(W15, 18)), _mm256_srli_epi32(W15, 3));
		__m256i Words = _mm256_add_epi32(_mm256_add_epi32(W16, Sigma0), W7);
		const __m256i Previous = _mm256_shuffle_epi32(W4, 0xFE);
		const __m256i SigmaLow = _mm256_xor_si256(_mm256_xor_si256(RotateRight2(Previous, 17), RotateRight2(Previous, 19)), _mm256_srli_epi32(Previous, 10));
		Words = _mm256_add_epi32(Words, _mm256_blend_epi32(SigmaLow, _mm256_setzero_si256(), 0xCC));
		const __m256i Fresh = _mm256_shuffle_epi32(Words, 0x40);
		const __m256i SigmaHigh = _mm256_xor_si256(_mm256_xor_si256(RotateRight2(Fresh, 17), RotateRight2(Fresh, 19)), _mm256_srli_epi32(Fresh, 10));
		return _mm256_add_epi32(Words, _mm256_blend_epi32(SigmaHigh, _mm256_setzero_si256(), 0x33));
	}

	// Stores words Index..Index+3 of both blocks plus their constants as one group of eight: the
	// first block's four words, then the second block's.
	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") void StorePairPlusConstants(uint32* Out, __m256i Words, int32 Index)
	{
		const __m256i Constants = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(RoundConstants + Index)));
		_mm256_store_si256(reinterpret_cast<__m256i*>(Out + Index * 2), _mm256_add_epi32(Words, Constants));
		// The rounds read the sums back from memory (one load folded into an add) instead of letting
		// the compiler extract them from the vector register, which takes two operations per word.
		std::atomic_signal_fence(std::memory_order_seq_cst);
	}

	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") __m256i LoadPair(const uint8* First, const uint8* Second, __m256i ByteSwap)
	{
		const __m256i Both = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(First))), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Second)), 1);
		return _mm256_shuffle_epi8(Both, ByteSwap);
	}
}

PLATFORM_CPU_FEATURES("avx2,bmi,bmi2") void QuorvelSha256Transform::VectorSchedulePairs(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	const __m256i ByteSwap = _mm256_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL, 0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
	constexpr int32 Size = FQuorvelSha256::BlockSize;
	for (; NumBlocks >= 2; NumBlocks -= 2, Blocks += 2 * Size)
	{
		// Group g of eight words holds words 4g..4g+3 of the first block, then of the second.
		alignas(32) uint32 WK[128];
		__m256i M0 = LoadPair(Blocks, Blocks + Size, ByteSwap);
		__m256i M1 = LoadPair(Blocks + 16, Blocks + Size + 16, ByteSwap);
		__m256i M2 = LoadPair(Blocks + 32, Blocks + Size + 32, ByteSwap);
		__m256i M3 = LoadPair(Blocks + 48, Blocks + Size + 48, ByteSwap);
		StorePairPlusConstants(WK, M0, 0);
		StorePairPlusConstants(WK, M1, 4);
		StorePairPlusConstants(WK, M2, 8);
		StorePairPlusConstants(WK, M3, 12);
		uint32 A = State[0], B = State[1], C = State[2], D = State[3];
		uint32 E = State[4], F = State[5], G = State[6], H = State[7];
		uint32 XorBC = B ^ C, XorAB = 0;
		// Fully unrolled so that every word sits at a fixed offset and the state stays in registers.
#pragma GCC unroll 3
		for (int32 Index = 16; Index < 64; Index += 16)
		{
			M0 = NextWords2(M0, M1, M2, M3);
			StorePairPlusConstants(WK, M0, Index);
			M1 = NextWords2(M1, M2, M3, M0);
			StorePairPlusConstants(WK, M1, Index + 4);
			QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT(WK + (Index - 16) * 2, WK + (Index - 12) * 2);
			M2 = NextWords2(M2, M3, M0, M1);
			StorePairPlusConstants(WK, M2, Index + 8);
			M3 = NextWords2(M3, M0, M1, M2);
			StorePairPlusConstants(WK, M3, Index + 12);
			QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT(WK + (Index - 8) * 2, WK + (Index - 4) * 2);
		}
		QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT(WK + 96, WK + 104);
		QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT(WK + 112, WK + 120);
		State[0] = A += State[0];
		State[1] = B += State[1];
		State[2] = C += State[2];
		State[3] = D += State[3];
		State[4] = E += State[4];
		State[5] = F += State[5];
		State[6] = G += State[6];
		State[7] = H += State[7];
		XorBC = B ^ C;

#pragma GCC unroll 8
		for (int32 Index = 0; Index < 128; Index += 16)
		{
			QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT(WK + Index + 4, WK + Index + 12);
		}
		State[0] += A;
		State[1] += B;
		State[2] += C;
		State[3] += D;
		State[4] += E;
		State[5] += F;
		State[6] += G;
		State[7] += H;
	}
	if (NumBlocks > 0)
	{
		VectorSchedule(State, Blocks, NumBlocks);
	}
}


// The same rounds for groups of eight blocks. The message schedule runs on all eight blocks at once:
// a 256-bit register holds one word of each block (lane b belongs to block b), so every word of the
// schedule is a handful of plain vector operations with no shuffles. The schedule of the next group
// is computed during the rounds of the current one (six words per block, one after each of its first
// six steps of eight rounds), so the vector unit works while the integer units run the rounds; the
// rounds read their word sums from memory.
namespace
{
	constexpr int32 GroupBlocks = 8;

	// Word Round of block b sits at Words[Round * GroupBlocks + b].
	struct FGroupSchedule
	{
		alignas(32) uint32 Words[64 * GroupBlocks];
		alignas(32) uint32 WordsPlusConstants[2][64 * GroupBlocks];
	};

	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") __m256i LoadLanes(const uint32* Words, int32 Round)
	{
		return _mm256_load_si256(reinterpret_cast<const __m256i*>(Words + Round * GroupBlocks));
	}

	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") void StoreLanes(uint32* Words, uint32* WordsPlusConstants, int32 Round, __m256i Value)
	{
		_mm256_store_si256(reinterpret_cast<__m256i*>(Words + Round * GroupBlocks), Value);
		const __m256i Constant = _mm256_set1_epi32(int32(RoundConstants[Round]));
		_mm256_store_si256(reinterpret_cast<__m256i*>(WordsPlusConstants + Round * GroupBlocks), _mm256_add_epi32(Value, Constant));
	}

	// Words First..First+7 of eight consecutive blocks, byte-swapped and turned from one row per block
	// into one row per word.
	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") void LoadGroupWords(const uint8* Blocks, int32 First, uint32* Words, uint32* WordsPlusConstants)
	{
		const __m256i ByteSwap = _mm256_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL, 0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
		__m256i Rows[GroupBlocks];
		for (int32 Block = 0; Block < GroupBlocks; ++Block)
		{
			const __m256i Row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Blocks + Block * FQuorvelSha256::BlockSize + First * 4));
			Rows[Block] = _mm256_shuffle_epi8(Row, ByteSwap);
		}
		// Pairs of blocks interleaved word by word, then quadruples, then the 128-bit halves swapped
		// into place: Out[w] holds word First + w of blocks 0..7.
		const __m256i Pair01Low = _mm256_unpacklo_epi32(Rows[0], Rows[1]), Pair01High = _mm256_unpackhi_epi32(Rows[0], Rows[1]);
		const __m256i Pair23Low = _mm256_unpacklo_epi32(Rows[2], Rows[3]), Pair23High = _mm256_unpackhi_epi32(Rows[2], Rows[3]);
		const __m256i Pair45Low = _mm256_unpacklo_epi32(Rows[4], Rows[5]), Pair45High = _mm256_unpackhi_epi32(Rows[4], Rows[5]);
		const __m256i Pair67Low = _mm256_unpacklo_epi32(Rows[6], Rows[7]), Pair67High = _mm256_unpackhi_epi32(Rows[6], Rows[7]);
		const __m256i Quad0[4] = {
			_mm256_unpacklo_epi64(Pair01Low, Pair23Low), _mm256_unpackhi_epi64(Pair01Low, Pair23Low),
			_mm256_unpacklo_epi64(Pair01High, Pair23High), _mm256_unpackhi_epi64(Pair01High, Pair23High),
		};
		const __m256i Quad4[4] = {
			_mm256_unpacklo_epi64(Pair45Low, Pair67Low), _mm256_unpackhi_epi64(Pair45Low, Pair67Low),
			_mm256_unpacklo_epi64(Pair45High, Pair67High), _mm256_unpackhi_epi64(Pair45High, Pair67High),
		};
		for (int32 Word = 0; Word < 4; ++Word)
		{
			StoreLanes(Words, WordsPlusConstants, First + Word, _mm256_permute2x128_si256(Quad0[Word], Quad4[Word], 0x20));
			StoreLanes(Words, WordsPlusConstants, First + Word + 4, _mm256_permute2x128_si256(Quad0[Word], Quad4[Word], 0x31));
		}
	}

	// Word Round (16 or more) of all eight blocks from the words before it.
	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") void ScheduleGroupWord(uint32* Words, uint32* WordsPlusConstants, int32 Round)
	{
		const __m256i W2 = LoadLanes(Words, Round - 2);
		const __m256i W15 = LoadLanes(Words, Round - 15);
		const __m256i Sigma1 = _mm256_xor_si256(_mm256_xor_si256(RotateRight2(W2, 17), RotateRight2(W2, 19)), _mm256_srli_epi32(W2, 10));
		const __m256i Sigma0 = _mm256_xor_si256(_mm256_xor_si256(RotateRight2(W15, 7), RotateRight2(W15, 18)), _mm256_srli_epi32(W15, 3));
		const __m256i Earlier = _mm256_add_epi32(LoadLanes(Words, Round - 16), LoadLanes(Words, Round - 7));
		StoreLanes(Words, WordsPlusConstants, Round, _mm256_add_epi32(Earlier, _mm256_add_epi32(Sigma0, Sigma1)));
	}

	FORCEINLINE PLATFORM_CPU_FEATURES("avx2") void ScheduleGroup(const uint8* Blocks, uint32* Words, uint32* WordsPlusConstants)
	{
		LoadGroupWords(Blocks, 0, Words, WordsPlusConstants);
		LoadGroupWords(Blocks, 8, Words, WordsPlusConstants);
		for (int32 Round = 16; Round < 64; ++Round)
		{
			ScheduleGroupWord(Words, WordsPlusConstants, Round);
		}
	}
}

// Eight rounds reading their word sums Stride words apart, starting at WK.
#define QUORVEL_SHA256_EIGHT_ROUNDS_STRIDED(WK, Stride) \
	do \
	{ \
		QUORVEL_SHA256_ROUND_WK(A, B, C, D, E, F, G, H, (WK)[0 * (Stride)], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(H, A, B, C, D, E, F, G, (WK)[1 * (Stride)], XorAB, XorBC); \
		QUORVEL_SHA256_ROUND_WK(G, H, A, B, C, D, E, F, (WK)[2 * (Stride)], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(F, G, H, A, B, C, D, E, (WK)[3 * (Stride)], XorAB, XorBC); \
		QUORVEL_SHA256_ROUND_WK(E, F, G, H, A, B, C, D, (WK)[4 * (Stride)], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(D, E, F, G, H, A, B, C, (WK)[5 * (Stride)], XorAB, XorBC); \
		QUORVEL_SHA256_ROUND_WK(C, D, E, F, G, H, A, B, (WK)[6 * (Stride)], XorBC, XorAB); \
		QUORVEL_SHA256_ROUND_WK(B, C, D, E, F, G, H, A, (WK)[7 * (Stride)], XorAB, XorBC); \
	} while (false)

PLATFORM_CPU_FEATURES("avx2,bmi,bmi2") void QuorvelSha256Transform::VectorScheduleGroups(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	constexpr int32 GroupBytes = GroupBlocks * FQuorvelSha256::BlockSize;
	if (NumBlocks >= uint64(GroupBlocks))
	{
		FGroupSchedule Schedule;
		ScheduleGroup(Blocks, Schedule.Words, Schedule.WordsPlusConstants[0]);
		for (int32 Current = 0; NumBlocks >= uint64(GroupBlocks); NumBlocks -= GroupBlocks, Blocks += GroupBytes, Current ^= 1)
		{
			const uint32* WordsPlusConstants = Schedule.WordsPlusConstants[Current];
			uint32* NextWordsPlusConstants = Schedule.WordsPlusConstants[Current ^ 1];
			// The next group's first sixteen words come straight from its bytes; the other 48 are spread
			// over the blocks of this group, six per block.
			const bool bNextGroup = NumBlocks >= uint64(2 * GroupBlocks);
			if (bNextGroup)
			{
				LoadGroupWords(Blocks + GroupBytes, 0, Schedule.Words, NextWordsPlusConstants);
				LoadGroupWords(Blocks + GroupBytes, 8, Schedule.Words, NextWordsPlusConstants);
			}
			for (int32 Block = 0; Block < GroupBlocks; ++Block)
			{
				const uint32* WK = WordsPlusConstants + Block;
				const int32 NextRound = 16 + Block * 6;
				uint32 A = State[0], B = State[1], C = State[2], D = State[3];
				uint32 E = State[4], F = State[5], G = State[6], H = State[7];
				uint32 XorBC = B ^ C, XorAB = 0;
				// Unrolled, so that every word sum is read at a fixed offset.
#pragma GCC unroll 6
				for (int32 Step = 0; Step < 6; ++Step)
				{
					QUORVEL_SHA256_EIGHT_ROUNDS_STRIDED(WK + Step * 8 * GroupBlocks, GroupBlocks);
					if (bNextGroup)
					{
						ScheduleGroupWord(Schedule.Words, NextWordsPlusConstants, NextRound + Step);
					}
				}
				QUORVEL_SHA256_EIGHT_ROUNDS_STRIDED(WK + 48 * GroupBlocks, GroupBlocks);
				QUORVEL_SHA256_EIGHT_ROUNDS_STRIDED(WK + 56 * GroupBlocks, GroupBlocks);
				State[0] += A;
				State[1] += B;
				State[2] += C;
				State[3] += D;
				State[4] += E;
				State[5] += F;
				State[6] += G;
				State[7] += H;
			}
		}
	}
	if (NumBlocks > 0)
	{
		VectorSchedulePairs(State, Blocks, NumBlocks);
	}
}

#undef QUORVEL_SHA256_EIGHT_ROUNDS_STRIDED
#else

void QuorvelSha256Transform::ShaExtensions(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	checkf(false, TEXT("Internal error: SHA extensions are not available on this processor"));
	Portable(State, Blocks, NumBlocks);
}

void QuorvelSha256Transform::VectorSchedule(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	checkf(false, TEXT("Internal error: the vector schedule is not available on this processor"));
	Portable(State, Blocks, NumBlocks);
}


void QuorvelSha256Transform::VectorSchedulePairs(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	checkf(false, TEXT("Internal error: the paired vector schedule is not available on this processor"));
	Portable(State, Blocks, NumBlocks);
}

void QuorvelSha256Transform::VectorScheduleGroups(uint32* State, const uint8* Blocks, uint64 NumBlocks)
{
	checkf(false, TEXT("Internal error: the grouped vector schedule is not available on this processor"));
	Portable(State, Blocks, NumBlocks);
}

#endif

#undef QUORVEL_SHA256_EIGHT_ROUNDS_SPLIT
#undef QUORVEL_SHA256_EIGHT_ROUNDS_WK
#undef QUORVEL_SHA256_ROUND_WK
#undef QUORVEL_SHA256_G1
#undef QUORVEL_SHA256_G0
#undef QUORVEL_SHA256_S1
#undef QUORVEL_SHA256_S0

bool QuorvelSha256Transform::HasVectorSchedule()
{
	static const bool bHasVectorSchedule = DetectVectorSchedule();
	return bHasVectorSchedule;
}

bool QuorvelSha256Transform::HasVectorSchedulePairs()
{
	static const bool bHasVectorSchedulePairs = DetectVectorSchedulePairs();
	return bHasVectorSchedulePairs;
}

bool QuorvelSha256Transform::HasShaExtensions()
{
	static const bool bHasShaExtensions = DetectShaExtensions();
	return bHasShaExtensions;
}

FQuorvelSha256::FQuorvelSha256()
{
	std::memcpy(State, InitialState, sizeof(State));
	std::memset(Buffer, 0, sizeof(Buffer));
}

bool FQuorvelSha256::UsesShaExtensions()
{
	return QuorvelSha256Transform::HasShaExtensions() && GShaExtensionsAllowed.load(std::memory_order_relaxed);
}

void FQuorvelSha256::SetShaExtensionsAllowed(bool bAllowed)
{
	GShaExtensionsAllowed.store(bAllowed, std::memory_order_relaxed);
}

void FQuorvelSha256::TransformBlocks(const uint8* Blocks, uint64 NumBlocks)
{
	if (UsesShaExtensions())
	{
		QuorvelSha256Transform::ShaExtensions(State, Blocks, NumBlocks);
	}
	else if (NumBlocks >= 8 && QuorvelSha256Transform::HasVectorSchedulePairs())
	{
		QuorvelSha256Transform::VectorScheduleGroups(State, Blocks, NumBlocks);
	}
	else if (NumBlocks >= 2 && QuorvelSha256Transform::HasVectorSchedulePairs())
	{
		QuorvelSha256Transform::VectorSchedulePairs(State, Blocks, NumBlocks);
	}
	else if (QuorvelSha256Transform::HasVectorSchedule())
	{
		QuorvelSha256Transform::VectorSchedule(State, Blocks, NumBlocks);
	}
	else
	{
		QuorvelSha256Transform::Portable(State, Blocks, NumBlocks);
	}
}

void FQuorvelSha256::Transform(const uint8* Block)
{
	TransformBlocks(Block, 1);
}

void FQuorvelSha256::Update(const uint8* Data, uint64 Length)
{
	checkf(Data != nullptr || Length == 0, TEXT("FQuorvelSha256::Update may only be called with data when the length is above 0"));
	TotalBytes += Length;
	if (BufferedBytes > 0)
	{
		const uint64 Room = BlockSize - BufferedBytes;
		const uint64 Piece = Length < Room ? Length : Room;
		std::memcpy(Buffer + BufferedBytes, Data, Piece);
		BufferedBytes += uint32(Piece);
		Data += Piece;
		Length -= Piece;
		if (BufferedBytes < BlockSize)
		{
			return;
		}
		TransformBlocks(Buffer, 1);
		BufferedBytes = 0;
	}
	// Whole blocks go straight from the caller's bytes; only a tail is buffered.
	const uint64 WholeBlocks = Length / BlockSize;
	if (WholeBlocks > 0)
	{
		TransformBlocks(Data, WholeBlocks);
		Data += WholeBlocks * BlockSize;
		Length -= WholeBlocks * BlockSize;
	}
	if (Length > 0)
	{
		std::memcpy(Buffer, Data, Length);
		BufferedBytes = uint32(Length);
	}
}

void FQuorvelSha256::Final(uint8* Out)
{
	const uint64 BitCount = TotalBytes * 8;
	Buffer[BufferedBytes++] = 0x80;
	if (BufferedBytes > 56)
	{
		std::memset(Buffer + BufferedBytes, 0, BlockSize - BufferedBytes);
		TransformBlocks(Buffer, 1);
		BufferedBytes = 0;
	}
	std::memset(Buffer + BufferedBytes, 0, 56 - BufferedBytes);
	StoreBigEndian32(Buffer + 56, uint32(BitCount >> 32));
	StoreBigEndian32(Buffer + 60, uint32(BitCount));
	TransformBlocks(Buffer, 1);
	BufferedBytes = 0;
	for (int Index = 0; Index < 8; ++Index)
	{
		StoreBigEndian32(Out + Index * 4, State[Index]);
	}
}

FString QuorvelFiles::Sha256Bytes(const uint8* Data, int64 Length)
{
	checkf(Length >= 0 && (Data != nullptr || Length == 0), TEXT("QuorvelFiles::Sha256Bytes may only be called with a non-negative length and data for a length above 0"));
	FQuorvelSha256 Digest;
	Digest.Update(Data, uint64(Length));
	uint8 Out[FQuorvelSha256::DigestSize];
	Digest.Final(Out);
	return BytesToHexLower(Out, FQuorvelSha256::DigestSize);
}

FString QuorvelFiles::Sha256Text(const FString& Text)
{
	const FTCHARToUTF8 Utf8(*Text, FCString::Strlen(*Text));
	return Sha256Bytes(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
}

bool QuorvelFiles::Sha256File(const FString& Path, FString& OutDigest, FString& OutError)
{
	// One reused buffer, so that payloads of several GiB need no more memory than this.
	constexpr int64 ChunkSize = 1024 * 1024;
	const TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path, FILEREAD_Silent));
	if (!Reader)
	{
		OutError = FString(Messages::PayloadOpen) + Path;
		return false;
	}
	// A size the reader cannot tell is a read failure, not an empty file.
	const int64 TotalSize = Reader->TotalSize();
	if (TotalSize < 0 || Reader->IsError())
	{
		Reader->Close();
		OutError = FString(Messages::PayloadRead) + Path;
		return false;
	}
	TArray<uint8> Chunk;
	Chunk.SetNumUninitialized(int32(TotalSize < ChunkSize ? (TotalSize > 0 ? TotalSize : 0) : ChunkSize));
	FQuorvelSha256 Digest;
	for (int64 Offset = 0; Offset < TotalSize;)
	{
		const int64 Piece = TotalSize - Offset < ChunkSize ? TotalSize - Offset : ChunkSize;
		Reader->Serialize(Chunk.GetData(), Piece);
		if (Reader->IsError())
		{
			Reader->Close();
			OutError = FString(Messages::PayloadRead) + Path;
			return false;
		}
		Digest.Update(Chunk.GetData(), uint64(Piece));
		Offset += Piece;
	}
	Reader->Close();
	uint8 Out[FQuorvelSha256::DigestSize];
	Digest.Final(Out);
	OutDigest = BytesToHexLower(Out, FQuorvelSha256::DigestSize);
	return true;
}
