/*
 * Computes a CRC-32 by one of three routes that give the same value, chosen on each call by
 * length, processor features and two process-wide switches. Update turns the finished value into
 * the raw register by inverting it, hands it to a folding or table routine, and inverts the result
 * back. The 512-bit route ends by passing its last register, as four 128-bit lanes, to the 128-bit
 * route. That one in turn leaves a tail of at most 15 bytes to zlib.
 */
#include "Packages/QuorvelArchiveCrc32.h"

#include <zlib.h>

#include <atomic>

#include "HAL/PlatformMisc.h"

#if PLATFORM_CPU_X86_FAMILY
#include <immintrin.h>
#endif

namespace
{
	// zlib's entry point inverts on the way in and out; the folding below works on the raw register.
	uint32 TableRaw(uint32 Raw, const uint8* Data, uint64 Length)
	{
		uint32 Crc = ~Raw;
		while (Length > 0)
		{
			// uInt has 32 bits, so a longer Length would be cut off by the cast. A Length of
			// 0x50000000 is taken as 0x40000000 and then 0x10000000.
			const uInt Piece = Length > 0x40000000 ? 0x40000000u : uInt(Length);
			Crc = uint32(crc32(Crc, Data, Piece));
			Data += Piece;
			Length -= Piece;
		}
		return ~Crc;
	}

#if PLATFORM_CPU_X86_FAMILY
	// Folding with carry-less multiplication: four 128-bit lanes are folded forward by 512 bits per
	// step, then into one lane, then reduced to 32 bits (Barrett). Constants are powers of x modulo
	// the bit-reflected polynomial.
	PLATFORM_CPU_FEATURES("pclmul,sse4.1") inline __m128i Load(const uint8* P)
	{
		return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
	}

	// Multiplies the low halves and the high halves of X and K separately. The XOR of both
	// products equals X moved forward by the distance K stands for, modulo the polynomial, so Next
	// can simply be XORed in.
	PLATFORM_CPU_FEATURES("pclmul,sse4.1") inline __m128i Fold(__m128i X, __m128i K, __m128i Next)
	{
		const __m128i Low = _mm_clmulepi64_si128(X, K, 0x00);
		const __m128i High = _mm_clmulepi64_si128(X, K, 0x11);
		return _mm_xor_si128(_mm_xor_si128(Low, High), Next);
	}

	// Finishes the fold from four 128-bit lanes covering the 64 bytes before Data.
	PLATFORM_CPU_FEATURES("pclmul,sse4.1") uint32 FoldLanes(__m128i X0, __m128i X1, __m128i X2, __m128i X3, const uint8* Data, uint64 Length)
	{
		// _mm_set_epi64x takes the high half first. K1K2 moves a lane 64 bytes ahead and K3K4
		// moves it 16 bytes, so each must be paired with that distance.
		const __m128i K1K2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
		const __m128i K3K4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
		const __m128i K5 = _mm_set_epi64x(0, 0x0163cd6124);
		const __m128i Poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
		const __m128i Mask32 = _mm_set_epi32(0, 0, 0, -1);

		while (Length >= 64)
		{
			X0 = Fold(X0, K1K2, Load(Data));
			X1 = Fold(X1, K1K2, Load(Data + 16));
			X2 = Fold(X2, K1K2, Load(Data + 32));
			X3 = Fold(X3, K1K2, Load(Data + 48));
			Data += 64;
			Length -= 64;
		}
		// X0 covers the earliest bytes, so the lanes are merged in data order, each fold moving
		// the sum 16 bytes on.
		X0 = Fold(X0, K3K4, X1);
		X0 = Fold(X0, K3K4, X2);
		X0 = Fold(X0, K3K4, X3);
		while (Length >= 16)
		{
			X0 = Fold(X0, K3K4, Load(Data));
			Data += 16;
			Length -= 16;
		}

		// 128 to 64 bits, appending 32 zero bits.
		__m128i T = _mm_clmulepi64_si128(K3K4, X0, 0x01);
		// T holds the product of the low half, so the shift drops that half and keeps the high
		// one.
		X0 = _mm_xor_si128(_mm_srli_si128(X0, 8), T);
		// 64 to 32 bits.
		T = _mm_clmulepi64_si128(_mm_and_si128(X0, Mask32), K5, 0x00);
		X0 = _mm_xor_si128(_mm_srli_si128(X0, 4), T);
		// Barrett reduction.
		T = _mm_clmulepi64_si128(_mm_and_si128(X0, Mask32), Poly, 0x10);
		T = _mm_clmulepi64_si128(_mm_and_si128(T, Mask32), Poly, 0x00);
		X0 = _mm_xor_si128(X0, T);
		// The remainder ends up in the second 32-bit element. A tail of 1 to 15 bytes then
		// continues from it as the raw register.
		const uint32 Folded = uint32(_mm_extract_epi32(X0, 1));
		return Length > 0 ? TableRaw(Folded, Data, Length) : Folded;
	}

	// At least 64 bytes.
	PLATFORM_CPU_FEATURES("pclmul,sse4.1") uint32 FoldRaw(uint32 Raw, const uint8* Data, uint64 Length)
	{
		// A CRC is linear, so carrying on from Raw is the same as XORing it into the first four
		// bytes.
		const __m128i X0 = _mm_xor_si128(Load(Data), _mm_cvtsi32_si128(int(Raw)));
		return FoldLanes(X0, Load(Data + 16), Load(Data + 32), Load(Data + 48), Data + 64, Length - 64);
	}

#define QUORVEL_CRC32_WIDE_TARGET PLATFORM_CPU_FEATURES("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")

	QUORVEL_CRC32_WIDE_TARGET inline __m512i FoldWide(__m512i X, __m512i K, __m512i Next)
	{
		const __m512i Low = _mm512_clmulepi64_epi128(X, K, 0x00);
		const __m512i High = _mm512_clmulepi64_epi128(X, K, 0x11);
		return _mm512_xor_si512(_mm512_xor_si512(Low, High), Next);
	}

	// The same fold on 512-bit registers: four of them advance 256 bytes per step, then fold into one,
	// whose four 128-bit lanes continue on the narrow path. At least 256 bytes.
	QUORVEL_CRC32_WIDE_TARGET uint32 FoldRawWide(uint32 Raw, const uint8* Data, uint64 Length)
	{
		const __m512i K2048 = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a,
			0x01322d1430, 0x011542778a);
		const __m512i K512 = _mm512_set_epi64(0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4,
			0x01c6e41596, 0x0154442bd4);

		// The zero-extending conversion matters: a plain cast leaves the upper 384 bits undefined,
		// and they would be XORed into the data.
		__m512i Z0 = _mm512_xor_si512(_mm512_loadu_si512(Data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(Raw))));
		__m512i Z1 = _mm512_loadu_si512(Data + 64);
		__m512i Z2 = _mm512_loadu_si512(Data + 128);
		__m512i Z3 = _mm512_loadu_si512(Data + 192);
		Data += 256;
		Length -= 256;
		while (Length >= 256)
		{
			Z0 = FoldWide(Z0, K2048, _mm512_loadu_si512(Data));
			Z1 = FoldWide(Z1, K2048, _mm512_loadu_si512(Data + 64));
			Z2 = FoldWide(Z2, K2048, _mm512_loadu_si512(Data + 128));
			Z3 = FoldWide(Z3, K2048, _mm512_loadu_si512(Data + 192));
			Data += 256;
			Length -= 256;
		}
		// Neighbouring registers lie 64 bytes apart, hence K512 here instead of the 256-byte step
		// of K2048.
		Z1 = FoldWide(Z0, K512, Z1);
		Z2 = FoldWide(Z1, K512, Z2);
		Z3 = FoldWide(Z2, K512, Z3);
		alignas(64) uint8 Lanes[64];
		_mm512_store_si512(Lanes, Z3);
		return FoldLanes(Load(Lanes), Load(Lanes + 16), Load(Lanes + 32), Load(Lanes + 48), Data, Length);
	}
#undef QUORVEL_CRC32_WIDE_TARGET

	bool HasCarryLess()
	{
		return FPlatformMisc::HasCPUFeature(ECPUFeature::PCLMUL) && FPlatformMisc::HasCPUFeature(ECPUFeature::SSE41);
	}

	bool HasWideCarryLess()
	{
		// Checks the features named in QUORVEL_CRC32_WIDE_TARGET; one that is absent would make
		// FoldRawWide fault on an illegal instruction.
		return HasCarryLess() && FPlatformMisc::HasCPUFeature(ECPUFeature::AVX512F) && FPlatformMisc::HasCPUFeature(ECPUFeature::AVX512BW)
			&& FPlatformMisc::HasCPUFeature(ECPUFeature::AVX512VL) && FPlatformMisc::HasCPUFeature(ECPUFeature::VPCLMULQDQ);
	}
#endif

	// Relaxed access is enough for both switches: they publish no other data, and a call that sees
	// an old value still returns the same CRC.
	std::atomic<bool> GCarryLessAllowed{true};
	std::atomic<bool> GWideAllowed{true};
}

uint32 QuorvelArchiveCrc32::Update(uint32 Crc, const uint8* Data, uint64 Length)
{
#if PLATFORM_CPU_X86_FAMILY
	// The limits are the preconditions of the folding routines, which load their first 256 or 64
	// bytes unconditionally. 255 bytes take the 128-bit route and 63 the table.
	if (Length >= 256 && UsesWideCarryLess())
	{
		return ~FoldRawWide(~Crc, Data, Length);
	}
	if (Length >= 64 && UsesCarryLess())
	{
		return ~FoldRaw(~Crc, Data, Length);
	}
#endif
	return Length == 0 ? Crc : ~TableRaw(~Crc, Data, Length);
}

void QuorvelArchiveCrc32::SetCarryLessAllowed(bool bAllowed)
{
	GCarryLessAllowed.store(bAllowed, std::memory_order_relaxed);
}

bool QuorvelArchiveCrc32::UsesCarryLess()
{
#if PLATFORM_CPU_X86_FAMILY
	static const bool bHas = HasCarryLess();
	return bHas && GCarryLessAllowed.load(std::memory_order_relaxed);
#else
	return false;
#endif
}

void QuorvelArchiveCrc32::SetWideAllowed(bool bAllowed)
{
	GWideAllowed.store(bAllowed, std::memory_order_relaxed);
}

bool QuorvelArchiveCrc32::UsesWideCarryLess()
{
#if PLATFORM_CPU_X86_FAMILY
	static const bool bHas = HasWideCarryLess();
	// Disallowing carry-less multiplication also turns off the wide route, because UsesCarryLess
	// is part of the condition.
	return bHas && UsesCarryLess() && GWideAllowed.load(std::memory_order_relaxed);
#else
	return false;
#endif
}
