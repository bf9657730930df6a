/*
 * Decodes UTF-8 strictly into UTF-16 text, and tests whether a text would survive the way back.
 * The decoder tries sixteen ASCII bytes at once where SSE2 is available, then eight, then a single
 * byte, and reaches the multi-byte path only with a lead byte of 0x80 or more. EncodesExactly
 * looks for zeros and unpaired surrogates, and RoundTrips adds the check for a leading byte-order
 * mark.
 */
#include "Common/QuorvelUtf8.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

bool QuorvelUtf8::DecodeStrict(const uint8* Bytes, int32 Count, FString& OutText)
{
	// Every byte gives at most one UTF-16 unit, except four-byte sequences, which give two.
	TArray<TCHAR>& Chars = OutText.GetCharArray();
	// The extra slot is for the terminator. No sequence gives more units than it has bytes, so the
	// writes through Out need no bounds check.
	Chars.SetNumUninitialized(Count + 1);
	TCHAR* Out = Chars.GetData();
	int32 Index = 0;
	while (Index < Count)
	{
#if defined(__SSE2__) || defined(_M_X64)
		// Runs of ASCII, sixteen bytes per test, widened to UTF-16 units with two stores.
		if (Count - Index >= 16)
		{
			const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Index));
			if (_mm_movemask_epi8(Sixteen) == 0)
			{
				const __m128i Zero = _mm_setzero_si128();
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm_unpacklo_epi8(Sixteen, Zero));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8), _mm_unpackhi_epi8(Sixteen, Zero));
				Out += 16;
				Index += 16;
				continue;
			}
		}
#endif
		// Runs of ASCII, eight bytes per test.
		uint64 Eight = 0;
		// The mask tests the top bit of each byte, so the processor's byte order does not matter.
		if (Count - Index >= 8 && (std::memcpy(&Eight, Bytes + Index, 8), (Eight & 0x8080808080808080ull) == 0))
		{
			for (int32 Byte = 0; Byte < 8; ++Byte)
			{
				Out[Byte] = TCHAR(Bytes[Index + Byte]);
			}
			Out += 8;
			Index += 8;
			continue;
		}
		const uint8 Lead = Bytes[Index];
		if (Lead < 0x80)
		{
			*Out++ = TCHAR(Lead);
			++Index;
			continue;
		}
		int32 Trail = 0;
		uint32 CodePoint = 0;
		uint8 Low = 0x80;
		uint8 High = 0xBF;
		// 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
		// 0x80.
		if (Lead >= 0xC2 && Lead <= 0xDF)
		{
			Trail = 1;
			CodePoint = Lead & 0x1F;
		}
		else if (Lead >= 0xE0 && Lead <= 0xEF)
		{
			Trail = 2;
			CodePoint = Lead & 0x0F;
			// After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F
			// would give a surrogate.
			Low = Lead == 0xE0 ? 0xA0 : 0x80;
			High = Lead == 0xED ? 0x9F : 0xBF;
		}
		else if (Lead >= 0xF0 && Lead <= 0xF4)
		{
			Trail = 3;
			CodePoint = Lead & 0x07;
			// F0 90 starts at U+10000 and F4 8F ends at U+10FFFF.
			Low = Lead == 0xF0 ? 0x90 : 0x80;
			High = Lead == 0xF4 ? 0x8F : 0xBF;
		}
		else
		{
			return false;
		}
		if (Count - Index - 1 < Trail)
		{
			return false;
		}
		for (int32 Next = 1; Next <= Trail; ++Next)
		{
			const uint8 Byte = Bytes[Index + Next];
			if (Byte < (Next == 1 ? Low : 0x80) || Byte > (Next == 1 ? High : 0xBF))
			{
				return false;
			}
			CodePoint = (CodePoint << 6) | (Byte & 0x3F);
		}
		if (CodePoint < 0x10000)
		{
			*Out++ = TCHAR(CodePoint);
		}
		else
		{
			// U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
			// 0x200, give 0xDE00.
			CodePoint -= 0x10000;
			*Out++ = TCHAR(0xD800 + (CodePoint >> 10));
			*Out++ = TCHAR(0xDC00 + (CodePoint & 0x3FF));
		}
		Index += Trail + 1;
	}
	*Out++ = TCHAR(0);
	Chars.SetNum(int32(Out - Chars.GetData()), false);
	if (Chars.Num() == 1)
	{
		Chars.Empty();
	}
	return true;
}

bool QuorvelUtf8::RoundTrips(const FString& Text)
{
	return !(Text.Len() > 0 && Text[0] == TCHAR(0xFEFF)) && EncodesExactly(Text);
}

bool QuorvelUtf8::EncodesExactly(const FString& Text)
{
	const TCHAR* Units = *Text;
	const int32 Count = Text.Len();
	for (int32 Index = 0; Index < Count; ++Index)
	{
#if defined(__SSE2__) || defined(_M_X64)
		// Runs of eight units that are neither zero nor surrogates, eight per test: a record is
		// megabytes of Base64.
		while (Count - Index >= 8)
		{
			const __m128i Eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + Index));
			const __m128i Zero = _mm_cmpeq_epi16(Eight, _mm_setzero_si128());
			// All surrogates, 0xD800 to 0xDFFF, share their top five bits, so one masked
			// comparison finds both halves.
			const __m128i Surrogate = _mm_cmpeq_epi16(_mm_and_si128(Eight, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
			if (_mm_movemask_epi8(_mm_or_si128(Zero, Surrogate)) != 0)
			{
				break;
			}
			Index += 8;
		}
		// The loop above may have consumed the text exactly to its end.
		if (Index >= Count)
		{
			break;
		}
#endif
		const uint32 Unit = Units[Index];
		if (Unit == 0 || (Unit >= 0xDC00 && Unit <= 0xDFFF))
		{
			return false;
		}
		if (Unit >= 0xD800 && Unit <= 0xDBFF)
		{
			if (Index + 1 >= Count || Units[Index + 1] < 0xDC00 || Units[Index + 1] > 0xDFFF)
			{
				return false;
			}
			++Index;
		}
	}
	return true;
}
