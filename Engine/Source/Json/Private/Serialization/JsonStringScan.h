#pragma once

#include "CoreTypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define JSON_STRING_SCAN_SSE2 1
#else
#define JSON_STRING_SCAN_SSE2 0
#endif

// The units that end a plain run of a JSON string are the same for the reader and the writer: a
// quote, a backslash or a control character (below U+0020). Both look for them eight units at a
// time.
namespace UE::Json::Private
{
	FORCEINLINE bool EndsStringRun(TCHAR C)
	{
		return C == '"' || C == '\\' || C < 0x20;
	}

#if JSON_STRING_SCAN_SSE2
	// Bit 2i (and 2i+1) set when unit i of the eight at Units ends a plain run.
	FORCEINLINE uint32 StringStopMask(const TCHAR* Units)
	{
		const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units));
		const __m128i Quote = _mm_cmpeq_epi16(Chunk, _mm_set1_epi16('"'));
		const __m128i Backslash = _mm_cmpeq_epi16(Chunk, _mm_set1_epi16('\\'));
		const __m128i Control = _mm_cmpeq_epi16(_mm_subs_epu16(Chunk, _mm_set1_epi16(0x1F)), _mm_setzero_si128());
		return static_cast<uint32>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(Quote, Backslash), Control)));
	}
#endif

	// Index of the first unit at or after Position that ends a plain run, or Length.
	FORCEINLINE int32 FindStringStop(const TCHAR* Data, int32 Position, int32 Length)
	{
#if JSON_STRING_SCAN_SSE2
		while (Length - Position >= 8)
		{
			const uint32 Mask = StringStopMask(Data + Position);
			if (Mask != 0)
			{
				return Position + static_cast<int32>(__builtin_ctz(Mask) / 2);
			}
			Position += 8;
		}
#endif
		while (Position < Length && !EndsStringRun(Data[Position]))
		{
			++Position;
		}
		return Position;
	}
}
