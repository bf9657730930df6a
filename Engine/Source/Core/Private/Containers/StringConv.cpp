#include "Containers/StringConv.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define STRING_CONV_SSE2 1
#else
#define STRING_CONV_SSE2 0
#endif

namespace
{
	constexpr uint32 ReplacementCharacter = 0xFFFD;

	// Length of the run of ASCII units (below U+0080) at the start of Source, found four units at a
	// time: text is mostly ASCII, and a unit-by-unit walk dominates converting large texts.
	FORCEINLINE int32 AsciiRun(const TCHAR* Source, int32 Count)
	{
		static_assert(sizeof(TCHAR) == 2, "four UTF-16 units fill a 64-bit word");
		int32 Index = 0;
		for (; Index + 4 <= Count; Index += 4)
		{
			uint64 Word;
			std::memcpy(&Word, Source + Index, sizeof(Word));
			if ((Word & 0xFF80FF80FF80FF80ull) != 0)
			{
				break;
			}
		}
		while (Index < Count && Source[Index] < 0x80)
		{
			++Index;
		}
		return Index;
	}

#if STRING_CONV_SSE2
	// One bit per unit of the sixteen in Low and High, in order, set when the unit is ASCII.
	FORCEINLINE uint32 AsciiMask16(__m128i Low, __m128i High)
	{
		const __m128i AboveAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
		const __m128i LowAscii = _mm_cmpeq_epi16(_mm_and_si128(Low, AboveAscii), _mm_setzero_si128());
		const __m128i HighAscii = _mm_cmpeq_epi16(_mm_and_si128(High, AboveAscii), _mm_setzero_si128());
		return static_cast<uint32>(_mm_movemask_epi8(_mm_packs_epi16(LowAscii, HighAscii)));
	}
#endif

	// AsciiRun for the length alone, sixteen units a test where the processor has vector registers.
	FORCEINLINE int32 AsciiRunLength(const TCHAR* Source, int32 Count)
	{
		int32 Index = 0;
#if STRING_CONV_SSE2
		for (; Index + 16 <= Count; Index += 16)
		{
			const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Index));
			const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Index + 8));
			const uint32 Mask = AsciiMask16(Low, High);
			if (Mask != 0xFFFF)
			{
				return Index + std::countr_zero(~Mask);
			}
		}
		if (Index < Count && Count >= 16)
		{
			// The last sixteen units, overlapping units already known to be ASCII.
			const int32 Last = Count - 16;
			const uint32 Mask = AsciiMask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Last)),
				_mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Last + 8)));
			return Last + std::countr_zero(~Mask);
		}
#endif
		return Index + AsciiRun(Source + Index, Count - Index);
	}

	// Writes the run of ASCII units at the start of Source to Dest, one byte each, and returns its
	// length. Sixteen units are tested and packed at once where the processor has vector registers:
	// all sixteen bytes are stored even when the run ends among them, which is safe because every
	// unit of Source needs at least one byte of Dest, and the bytes past the run are written over
	// next.
	FORCEINLINE int32 CopyAsciiRun(const TCHAR* Source, int32 Count, UTF8CHAR* Dest)
	{
		int32 Index = 0;
#if STRING_CONV_SSE2
		for (; Index + 16 <= Count; Index += 16)
		{
			const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Index));
			const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Index + 8));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + Index), _mm_packus_epi16(Low, High));
			const uint32 Mask = AsciiMask16(Low, High);
			if (Mask != 0xFFFF)
			{
				return Index + std::countr_zero(~Mask);
			}
		}
		if (Index < Count && Count >= 16)
		{
			// The last sixteen units, overlapping units already known to be ASCII, whose bytes are
			// written again as they were.
			const int32 Last = Count - 16;
			const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Last));
			const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Last + 8));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + Last), _mm_packus_epi16(Low, High));
			return Last + std::countr_zero(~AsciiMask16(Low, High));
		}
#endif
		const int32 Run = Index + AsciiRun(Source + Index, Count - Index);
		for (; Index < Run; ++Index)
		{
			Dest[Index] = static_cast<UTF8CHAR>(Source[Index]);
		}
		return Run;
	}

	// Decodes one step at Source[Index]: a character, or U+FFFD for one maximal invalid subpart.
	// Advances Index past what it used.
	FORCEINLINE uint32 DecodeOne(const UTF8CHAR* Source, int32 Count, int32& Index)
	{
		const uint8 Lead = static_cast<uint8>(Source[Index++]);
		if (Lead < 0x80)
		{
			return Lead;
		}
		int32 Needed;
		uint32 CodePoint;
		uint8 Low = 0x80;
		uint8 High = 0xBF;
		if (Lead >= 0xC2 && Lead <= 0xDF)
		{
			Needed = 1;
			CodePoint = Lead & 0x1F;
		}
		else if (Lead >= 0xE0 && Lead <= 0xEF)
		{
			Needed = 2;
			CodePoint = Lead & 0x0F;
			// E0 needs A0-BF (no overlong forms); ED needs 80-9F (no surrogates).
			Low = Lead == 0xE0 ? 0xA0 : 0x80;
			High = Lead == 0xED ? 0x9F : 0xBF;
		}
		else if (Lead >= 0xF0 && Lead <= 0xF4)
		{
			Needed = 3;
			CodePoint = Lead & 0x07;
			// F0 needs 90-BF (no overlong forms); F4 needs 80-8F (nothing above U+10FFFF).
			Low = Lead == 0xF0 ? 0x90 : 0x80;
			High = Lead == 0xF4 ? 0x8F : 0xBF;
		}
		else
		{
			return ReplacementCharacter;
		}
		for (int32 Got = 0; Got < Needed; ++Got)
		{
			if (Index >= Count)
			{
				return ReplacementCharacter;
			}
			const uint8 Next = static_cast<uint8>(Source[Index]);
			if (Next < Low || Next > High)
			{
				// The offending byte starts the next step.
				return ReplacementCharacter;
			}
			CodePoint = (CodePoint << 6) | (Next & 0x3F);
			++Index;
			Low = 0x80;
			High = 0xBF;
		}
		return CodePoint;
	}

	FORCEINLINE bool IsHighSurrogate(uint32 Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }
	FORCEINLINE bool IsLowSurrogate(uint32 Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

	// Eight bytes at Source[Index] are ASCII: one unit each, nothing to decode.
	FORCEINLINE bool EightAscii(const UTF8CHAR* Source, int32 Count, int32 Index)
	{
		if (Count - Index < 8)
		{
			return false;
		}
		uint64 Word;
		std::memcpy(&Word, Source + Index, sizeof(Word));
		return (Word & 0x8080808080808080ull) == 0;
	}
}

namespace UE::Core::Private
{
	int32 Utf8ToUtf16Length(const UTF8CHAR* Source, int32 Count)
	{
		int32 Units = 0;
		for (int32 Index = 0; Index < Count;)
		{
			if (EightAscii(Source, Count, Index))
			{
				Units += 8;
				Index += 8;
				continue;
			}
			Units += DecodeOne(Source, Count, Index) >= 0x10000 ? 2 : 1;
		}
		return Units;
	}

	int32 Utf8ToUtf16(const UTF8CHAR* Source, int32 Count, TCHAR* Dest)
	{
		TCHAR* Out = Dest;
		for (int32 Index = 0; Index < Count;)
		{
			if (EightAscii(Source, Count, Index))
			{
				for (int32 Byte = 0; Byte < 8; ++Byte)
				{
					*Out++ = static_cast<TCHAR>(Source[Index + Byte]);
				}
				Index += 8;
				continue;
			}
			const uint32 CodePoint = DecodeOne(Source, Count, Index);
			if (CodePoint >= 0x10000)
			{
				*Out++ = static_cast<TCHAR>(0xD800 + ((CodePoint - 0x10000) >> 10));
				*Out++ = static_cast<TCHAR>(0xDC00 + ((CodePoint - 0x10000) & 0x3FF));
			}
			else
			{
				*Out++ = static_cast<TCHAR>(CodePoint);
			}
		}
		return static_cast<int32>(Out - Dest);
	}

	int32 Utf16ToUtf8Length(const TCHAR* Source, int32 Count)
	{
		int32 Bytes = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const int32 Ascii = AsciiRunLength(Source + Index, Count - Index);
			Bytes += Ascii;
			Index += Ascii;
			if (Index == Count)
			{
				break;
			}
			const uint32 Unit = Source[Index];
			if (Unit < 0x80)
			{
				Bytes += 1;
			}
			else if (Unit < 0x800)
			{
				Bytes += 2;
			}
			else if (IsHighSurrogate(Unit) && Index + 1 < Count && IsLowSurrogate(Source[Index + 1]))
			{
				Bytes += 4;
				++Index;
			}
			else
			{
				// Includes a lone surrogate, written as U+FFFD.
				Bytes += 3;
			}
		}
		return Bytes;
	}

	int32 Utf16ToUtf8(const TCHAR* Source, int32 Count, UTF8CHAR* Dest)
	{
		UTF8CHAR* Out = Dest;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const int32 Ascii = CopyAsciiRun(Source + Index, Count - Index, Out);
			Out += Ascii;
			Index += Ascii;
			if (Index == Count)
			{
				break;
			}
			uint32 CodePoint = Source[Index];
			if (IsHighSurrogate(CodePoint) && Index + 1 < Count && IsLowSurrogate(Source[Index + 1]))
			{
				CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + (static_cast<uint32>(Source[Index + 1]) - 0xDC00);
				++Index;
			}
			else if (IsHighSurrogate(CodePoint) || IsLowSurrogate(CodePoint))
			{
				CodePoint = ReplacementCharacter;
			}

			if (CodePoint < 0x80)
			{
				*Out++ = static_cast<UTF8CHAR>(CodePoint);
			}
			else if (CodePoint < 0x800)
			{
				*Out++ = static_cast<UTF8CHAR>(0xC0 | (CodePoint >> 6));
				*Out++ = static_cast<UTF8CHAR>(0x80 | (CodePoint & 0x3F));
			}
			else if (CodePoint < 0x10000)
			{
				*Out++ = static_cast<UTF8CHAR>(0xE0 | (CodePoint >> 12));
				*Out++ = static_cast<UTF8CHAR>(0x80 | ((CodePoint >> 6) & 0x3F));
				*Out++ = static_cast<UTF8CHAR>(0x80 | (CodePoint & 0x3F));
			}
			else
			{
				*Out++ = static_cast<UTF8CHAR>(0xF0 | (CodePoint >> 18));
				*Out++ = static_cast<UTF8CHAR>(0x80 | ((CodePoint >> 12) & 0x3F));
				*Out++ = static_cast<UTF8CHAR>(0x80 | ((CodePoint >> 6) & 0x3F));
				*Out++ = static_cast<UTF8CHAR>(0x80 | (CodePoint & 0x3F));
			}
		}
		return static_cast<int32>(Out - Dest);
	}

	bool IsValidUtf8(const UTF8CHAR* Source, int32 Count)
	{
		for (int32 Index = 0; Index < Count;)
		{
			const int32 Start = Index;
			if (DecodeOne(Source, Count, Index) == ReplacementCharacter)
			{
				// U+FFFD itself is fine when it was written out in full (EF BF BD).
				if (Index - Start != 3 || static_cast<uint8>(Source[Start]) != 0xEF || static_cast<uint8>(Source[Start + 1]) != 0xBF ||
					static_cast<uint8>(Source[Start + 2]) != 0xBD)
				{
					return false;
				}
			}
		}
		return true;
	}
}
