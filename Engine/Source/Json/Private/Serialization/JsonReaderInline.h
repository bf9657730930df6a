#pragma once

#include "Serialization/JsonReader.h"
#include "Serialization/JsonStringScan.h"

// The reader's parts that its token loop and its single pass over a whole document share.
namespace UE::Json::Private
{
	FORCEINLINE bool IsJsonWhitespace(TCHAR C)
	{
		return C == ' ' || C == '\t' || C == '\n' || C == '\r';
	}

	FORCEINLINE bool IsDigit(TCHAR C)
	{
		return C >= '0' && C <= '9';
	}

#if JSON_STRING_SCAN_SSE2
	// Bit 2i (and 2i+1) set when unit i of the eight at Units is white space.
	FORCEINLINE uint32 WhitespaceMask(const TCHAR* Units)
	{
		const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units));
		const __m128i Space = _mm_cmpeq_epi16(Chunk, _mm_set1_epi16(' '));
		const __m128i Tab = _mm_cmpeq_epi16(Chunk, _mm_set1_epi16('\t'));
		const __m128i NewLine = _mm_cmpeq_epi16(Chunk, _mm_set1_epi16('\n'));
		const __m128i Return = _mm_cmpeq_epi16(Chunk, _mm_set1_epi16('\r'));
		return static_cast<uint32>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(Space, Tab), _mm_or_si128(NewLine, Return))));
	}
#endif
}

FORCEINLINE void TJsonReader<TCHAR>::SkipWhitespace()
{
	using UE::Json::Private::IsJsonWhitespace;
	// Most tokens follow no white space or a single blank; runs of indentation go eight at a time.
	if (Position >= Length || !IsJsonWhitespace(Data[Position]))
	{
		return;
	}
	++Position;
#if JSON_STRING_SCAN_SSE2
	while (Length - Position >= 8)
	{
		const uint32 Mask = UE::Json::Private::WhitespaceMask(Data + Position);
		if (Mask != 0xFFFF)
		{
			Position += static_cast<int32>(__builtin_ctz(~Mask) / 2);
			return;
		}
		Position += 8;
	}
#endif
	while (Position < Length && IsJsonWhitespace(Data[Position]))
	{
		++Position;
	}
}

FORCEINLINE bool TJsonReader<TCHAR>::ReadMemberKey(FString& Key)
{
	if (Position >= Length || Data[Position] != '"' || !ReadString(Key))
	{
		return false;
	}
	SkipWhitespace();
	if (Position >= Length || Data[Position] != ':')
	{
		return false;
	}
	++Position;
	SkipWhitespace();
	return true;
}

// The same grammar as the token loop, walked without its per-token state: a value is read where
// one must stand, and after it the loop closes containers until a comma leads to the next value.
// Anything else ends the pass with false; the caller then rewinds and reads token by token, which
// reports the error with its text and position.
template <typename SinkType>
bool TJsonReader<TCHAR>::ReadWholeValue(SinkType& Sink)
{
	using UE::Json::Private::IsDigit;
	SkipWhitespace();
	for (;;)
	{
		if (Position >= Length)
		{
			return false;
		}
		const TCHAR C = Data[Position];
		if (C == '{' || C == '[')
		{
			const bool bObject = C == '{';
			++Position;
			Stack.Add(bObject);
			Sink.Open(bObject);
			SkipWhitespace();
			if (Position >= Length || Data[Position] != (bObject ? '}' : ']'))
			{
				if (bObject && !ReadMemberKey(Sink.Key()))
				{
					return false;
				}
				continue;
			}
			++Position;
			Stack.Pop(false);
			Sink.Close();
		}
		else if (C == '"')
		{
			bNumberTextPending = false;
			if (!ReadString(StringValue))
			{
				return false;
			}
			Sink.String(StringValue);
		}
		else if (C == '-' || IsDigit(C))
		{
			if (!ReadNumber())
			{
				return false;
			}
			Sink.Number(NumberValue);
		}
		else if (C == 't' && ReadLiteral("true", 4))
		{
			bBoolValue = true;
			Sink.Boolean(true);
		}
		else if (C == 'f' && ReadLiteral("false", 5))
		{
			bBoolValue = false;
			Sink.Boolean(false);
		}
		else if (C == 'n' && ReadLiteral("null", 4))
		{
			Sink.Null();
		}
		else
		{
			return false;
		}

		for (;;)
		{
			SkipWhitespace();
			if (Stack.Num() == 0)
			{
				if (Position != Length)
				{
					return false;
				}
				State = EState::Done;
				return true;
			}
			if (Position >= Length)
			{
				return false;
			}
			const bool bInObject = Stack.Last();
			if (Data[Position] == ',')
			{
				++Position;
				SkipWhitespace();
				if (bInObject && !ReadMemberKey(Sink.Key()))
				{
					return false;
				}
				break;
			}
			if (Data[Position] != (bInObject ? '}' : ']'))
			{
				return false;
			}
			++Position;
			Stack.Pop(false);
			Sink.Close();
		}
	}
}

template <typename SinkType>
bool TJsonReader<TCHAR>::ReadWhole(SinkType& Sink)
{
	if (Position != 0 || State != EState::Root)
	{
		return false;
	}
	if (ReadWholeValue(Sink))
	{
		return true;
	}
	Rewind();
	return false;
}
