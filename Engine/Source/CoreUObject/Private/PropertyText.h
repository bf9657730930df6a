#pragma once

#include "CoreMinimal.h"
#include "Misc/OutputDevice.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Small readers and writers shared by the export and import text of every property kind.
namespace UE::CoreUObject::PropertyText
{
	inline const TCHAR* SkipWhitespace(const TCHAR* Buffer)
	{
		while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t') || *Buffer == TEXT('\r') || *Buffer == TEXT('\n'))
		{
			++Buffer;
		}
		return Buffer;
	}

	// Characters that end an unquoted value.
	inline bool IsDelimiter(TCHAR Char)
	{
		return Char == 0 || Char == TEXT(',') || Char == TEXT(')') || Char == TEXT('(') || Char == TEXT('=') || Char == TEXT('"') || Char == TEXT(' ') ||
			Char == TEXT('\t') || Char == TEXT('\r') || Char == TEXT('\n');
	}

	// An unquoted value up to the next delimiter (a quoted part of "Class'/P.O'" included).
	inline const TCHAR* ReadToken(const TCHAR* Buffer, FString& Out)
	{
		Out.Reset();
		bool bInSingleQuotes = false;
		while (*Buffer && (bInSingleQuotes || !IsDelimiter(*Buffer)))
		{
			if (*Buffer == TEXT('\''))
			{
				bInSingleQuotes = !bInSingleQuotes;
			}
			Out.AppendChar(*Buffer++);
		}
		return Buffer;
	}

	// Makes room in Out for More characters: exactly that when Out has less, or half again of its
	// room when that is more, so that a megabyte string is held without growth slack and many short
	// pieces appended to one text still grow it geometrically.
	inline void ReserveFor(FString& Out, int64 More)
	{
		const int64 Needed = static_cast<int64>(Out.Len()) + More + 1;
		const int64 Capacity = Out.GetCharArray().Max();
		if (Needed > Capacity)
		{
			Out.Reserve(static_cast<int32>(FMath::Min<int64>(MAX_int32 - 1, FMath::Max(Needed, Capacity + Capacity / 2) - 1)));
		}
	}

	FORCEINLINE bool IsEscaped(TCHAR Char)
	{
		return Char == TEXT('"') || Char == TEXT('\\') || Char == TEXT('\n') || Char == TEXT('\r') || Char == TEXT('\t');
	}

	// The first character from Char on (before End) that a quoted string writes escaped, or End;
	// eight characters per test where the processor allows.
	inline const TCHAR* FindEscaped(const TCHAR* Char, const TCHAR* End)
	{
#if defined(__SSE2__) || defined(_M_X64)
		while (End - Char >= 8)
		{
			const __m128i Eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Char));
			__m128i Hits = _mm_cmpeq_epi16(Eight, _mm_set1_epi16(TEXT('"')));
			Hits = _mm_or_si128(Hits, _mm_cmpeq_epi16(Eight, _mm_set1_epi16(TEXT('\\'))));
			Hits = _mm_or_si128(Hits, _mm_cmpeq_epi16(Eight, _mm_set1_epi16(TEXT('\n'))));
			Hits = _mm_or_si128(Hits, _mm_cmpeq_epi16(Eight, _mm_set1_epi16(TEXT('\r'))));
			Hits = _mm_or_si128(Hits, _mm_cmpeq_epi16(Eight, _mm_set1_epi16(TEXT('\t'))));
			if (const uint32 Mask = static_cast<uint32>(_mm_movemask_epi8(Hits)))
			{
				return Char + __builtin_ctz(Mask) / 2;
			}
			Char += 8;
		}
#endif
		while (Char != End && !IsEscaped(*Char))
		{
			++Char;
		}
		return Char;
	}

	// Plain characters are copied a run at a time: saved strings can be megabytes long. Out grows
	// at most once, for the whole quoted text (each escaped character takes one more).
	inline void AppendQuoted(FString& Out, const FString& Value)
	{
		const TCHAR* Run = *Value;
		const TCHAR* const End = Run + Value.Len();
		int64 Escaped = 0;
		for (const TCHAR* Char = FindEscaped(Run, End); Char != End; Char = FindEscaped(Char + 1, End))
		{
			++Escaped;
		}
		ReserveFor(Out, Value.Len() + Escaped + 2);
		Out.AppendChar(TEXT('"'));
		for (const TCHAR* Char = FindEscaped(Run, End); Char != End; Char = FindEscaped(Char + 1, End))
		{
			Out.AppendChars(Run, static_cast<int32>(Char - Run));
			switch (*Char)
			{
			case TEXT('"'): Out += TEXT("\\\""); break;
			case TEXT('\\'): Out += TEXT("\\\\"); break;
			case TEXT('\n'): Out += TEXT("\\n"); break;
			case TEXT('\r'): Out += TEXT("\\r"); break;
			default: Out += TEXT("\\t"); break;
			}
			Run = Char + 1;
		}
		Out.AppendChars(Run, static_cast<int32>(End - Run));
		Out.AppendChar(TEXT('"'));
	}

	// Reads a quoted string; null when the text is not one (or is unterminated). Runs without an
	// escape are copied at once, each into room made for it and the character after it, so that a
	// long run is held without growth slack.
	inline const TCHAR* ReadQuoted(const TCHAR* Buffer, FString& Out)
	{
		Out.Reset();
		if (*Buffer != TEXT('"'))
		{
			return nullptr;
		}
		++Buffer;
		for (;;)
		{
			const TCHAR* const Run = Buffer;
			while (*Buffer && *Buffer != TEXT('"') && *Buffer != TEXT('\\'))
			{
				++Buffer;
			}
			ReserveFor(Out, Buffer - Run + 1);
			Out.AppendChars(Run, static_cast<int32>(Buffer - Run));
			if (*Buffer != TEXT('\\'))
			{
				break;
			}
			++Buffer;
			switch (*Buffer)
			{
			case TEXT('n'): Out.AppendChar(TEXT('\n')); break;
			case TEXT('r'): Out.AppendChar(TEXT('\r')); break;
			case TEXT('t'): Out.AppendChar(TEXT('\t')); break;
			case TEXT('"'): Out.AppendChar(TEXT('"')); break;
			case TEXT('\\'): Out.AppendChar(TEXT('\\')); break;
			default: return nullptr;
			}
			++Buffer;
		}
		return *Buffer == TEXT('"') ? Buffer + 1 : nullptr;
	}

	// Reads an exact piece of text ("INVTEXT(", "Object=").
	inline const TCHAR* Expect(const TCHAR* Buffer, const TCHAR* Text)
	{
		while (*Text)
		{
			if (*Buffer != *Text)
			{
				return nullptr;
			}
			++Buffer;
			++Text;
		}
		return Buffer;
	}

	inline const TCHAR* Fail(FOutputDevice* ErrorText, const FString& Message)
	{
		if (ErrorText)
		{
			ErrorText->Log(Message);
		}
		return nullptr;
	}
}
