#include "Serialization/JsonReader.h"

#include "Containers/StringConv.h"
#include "Serialization/JsonReaderInline.h"
#include "Serialization/JsonStringScan.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
	using UE::Json::Private::IsDigit;

	// The value of the four decimal digits at Units, or -1 when any of them is no digit.
	FORCEINLINE int32 FourDigits(const TCHAR* Units)
	{
		uint64 Word;
		std::memcpy(&Word, Units, sizeof(Word));
		// Each unit is 0x30 to 0x3F, and its low four bits at most 9 (adding 6 then stays below 16).
		const uint64 Low = Word & 0x000F000F000F000Full;
		if ((Word & 0xFFF0FFF0FFF0FFF0ull) != 0x0030003000300030ull || ((Low + 0x0006000600060006ull) & 0x0010001000100010ull) != 0)
		{
			return -1;
		}
		return static_cast<int32>(((Low & 0xF) * 10 + ((Low >> 16) & 0xF)) * 100 + ((Low >> 32) & 0xF) * 10 + (Low >> 48));
	}

	// The value of each hexadecimal digit among the first 256 units, NotHex for every other unit.
	constexpr int32 NotHex = 0x10000;
	constexpr auto HexDigitValues = []()
	{
		std::array<int32, 256> Values{};
		for (int32 Unit = 0; Unit < 256; ++Unit)
		{
			Values[Unit] = Unit >= '0' && Unit <= '9' ? Unit - '0' : Unit >= 'a' && Unit <= 'f' ? Unit - 'a' + 10 : Unit >= 'A' && Unit <= 'F' ? Unit - 'A' + 10 : NotHex;
		}
		return Values;
	}();

	FORCEINLINE int32 HexValue(TCHAR C)
	{
		const int32 Value = C < 256 ? HexDigitValues[C] : NotHex;
		return Value == NotHex ? -1 : Value;
	}

	// The unit that the four hexadecimal digits at Units stand for, or -1 when any of them is no
	// hexadecimal digit. Decodes a "\u" escape without a branch per digit.
	FORCEINLINE int32 FourHexDigits(const TCHAR* Units)
	{
		if ((Units[0] | Units[1] | Units[2] | Units[3]) >= 256)
		{
			return -1;
		}
		// A digit that is no hexadecimal digit sets a bit at or above bit 16 of the result.
		const int32 Value = (HexDigitValues[Units[0]] << 12) | (HexDigitValues[Units[1]] << 8) | (HexDigitValues[Units[2]] << 4) | HexDigitValues[Units[3]];
		return Value < NotHex ? Value : -1;
	}

	// Keys and most values are a few units long: up to sixteen are moved as two overlapping words
	// of fixed size, in line, instead of through a call.
	FORCEINLINE void CopyUnits(TCHAR* Out, const TCHAR* Source, int32 Count)
	{
		const auto Words = [Out, Source, Count](auto Word)
		{
			constexpr int32 Units = static_cast<int32>(sizeof(Word) / sizeof(TCHAR));
			decltype(Word) Last;
			std::memcpy(&Word, Source, sizeof(Word));
			std::memcpy(&Last, Source + Count - Units, sizeof(Last));
			std::memcpy(Out, &Word, sizeof(Word));
			std::memcpy(Out + Count - Units, &Last, sizeof(Last));
		};
		struct FWord16
		{
			uint64 Low;
			uint64 High;
		};
		if (Count > 16)
		{
			std::memcpy(Out, Source, static_cast<size_t>(Count) * sizeof(TCHAR));
		}
		else if (Count >= 8)
		{
			Words(FWord16{});
		}
		else if (Count >= 4)
		{
			Words(uint64{});
		}
		else
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Out[Index] = Source[Index];
			}
		}
	}

	// Out = the Count units at Source, reusing Out's allocation; an empty string gets exactly the
	// room it needs.
	FORCEINLINE void AssignUnits(FString& Out, const TCHAR* Source, int32 Count)
	{
		TArray<TCHAR>& Units = Out.GetCharArray();
		Units.Reserve(Count + 1);
		Units.SetNumUninitialized(Count + 1, false);
		CopyUnits(Units.GetData(), Source, Count);
		Units[Count] = 0;
	}

	using UE::Json::Private::FindStringStop;

	FORCEINLINE bool IsSurrogate(int32 Unit)
	{
		return Unit >= 0xD800 && Unit <= 0xDFFF;
	}

	// Where the decoding of a string that holds escapes stops at the latest, from a Position inside
	// it: at the first control character (never part of a valid escape) or the first quote that
	// does not follow a backslash (an escaped quote always does). A quote after an escaped
	// backslash is passed over, which only makes the bound larger. Eight units at a time.
	FORCEINLINE int32 EscapedStringBound(const TCHAR* Data, int32 Position, int32 Length)
	{
#if JSON_STRING_SCAN_SSE2
		// Bits of a backslash in the last unit of the previous eight, moved to the first unit.
		uint32 Carried = Data[Position - 1] == '\\' ? 0x3 : 0;
		while (Length - Position >= 8)
		{
			const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + Position));
			const uint32 Quotes = static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi16(Chunk, _mm_set1_epi16('"'))));
			const uint32 Backslashes = static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi16(Chunk, _mm_set1_epi16('\\'))));
			const uint32 Controls = static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(Chunk, _mm_set1_epi16(0x1F)), _mm_setzero_si128())));
			const uint32 Stops = Controls | (Quotes & ~((Backslashes << 2) | Carried));
			if (Stops != 0)
			{
				return Position + static_cast<int32>(__builtin_ctz(Stops) / 2);
			}
			Carried = Backslashes >> 14;
			Position += 8;
		}
#endif
		for (; Position < Length; ++Position)
		{
			if (Data[Position] < 0x20 || (Data[Position] == '"' && Data[Position - 1] != '\\'))
			{
				return Position;
			}
		}
		return Length;
	}

	// The end of the run of decimal digits at Position, eight units at a time. When the run holds a
	// digit other than '0', LastNonZero becomes the position of the last such digit.
	FORCEINLINE int32 EndOfDigits(const TCHAR* Data, int32 Position, int32 Length, int32& LastNonZero)
	{
#if JSON_STRING_SCAN_SSE2
		while (Length - Position >= 8)
		{
			const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + Position));
			// A unit below '0' wraps around to a large offset, so one unsigned test covers both ends.
			const __m128i Offset = _mm_sub_epi16(Chunk, _mm_set1_epi16('0'));
			const uint32 Digits = static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(Offset, _mm_set1_epi16(9)), _mm_setzero_si128())));
			const uint32 Zeros = static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi16(Chunk, _mm_set1_epi16('0'))));
			const uint32 Stops = ~Digits & 0xFFFF;
			const uint32 InRun = Stops ? (1u << __builtin_ctz(Stops)) - 1 : 0xFFFF;
			const uint32 NonZero = Digits & ~Zeros & InRun;
			if (NonZero)
			{
				LastNonZero = Position + static_cast<int32>((31 - __builtin_clz(NonZero)) / 2);
			}
			if (Stops)
			{
				return Position + static_cast<int32>(__builtin_ctz(Stops) / 2);
			}
			Position += 8;
		}
#endif
		for (; Position < Length && IsDigit(Data[Position]); ++Position)
		{
			if (Data[Position] != '0')
			{
				LastNonZero = Position;
			}
		}
		return Position;
	}

	// The end of the run of '0' units at Position, eight units at a time.
	FORCEINLINE int32 EndOfZeros(const TCHAR* Data, int32 Position, int32 Length)
	{
#if JSON_STRING_SCAN_SSE2
		while (Length - Position >= 8)
		{
			const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + Position));
			const uint32 Others = ~static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi16(Chunk, _mm_set1_epi16('0')))) & 0xFFFF;
			if (Others)
			{
				return Position + static_cast<int32>(__builtin_ctz(Others) / 2);
			}
			Position += 8;
		}
#endif
		while (Position < Length && Data[Position] == '0')
		{
			++Position;
		}
		return Position;
	}

	// The exact double of a number whose significant digits form an integer below 2^53 scaled by a
	// power of ten up to 10^22, where one multiplication or division rounds correctly; false for
	// every other number, which goes to the full conversion.
	constexpr double ExactPowersOfTen[] = {
		1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
		1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
	};

	FORCEINLINE bool TryExactDouble(uint64 Digits, int32 Exponent, bool bNegative, double& OutValue)
	{
		if (Digits > (uint64(1) << 53) || Exponent < -22 || Exponent > 22)
		{
			return false;
		}
		double Value = static_cast<double>(Digits);
		Value = Exponent < 0 ? Value / ExactPowersOfTen[-Exponent] : Value * ExactPowersOfTen[Exponent];
		OutValue = bNegative ? -Value : Value;
		return true;
	}

	// Whether long double carries a 64-bit significand in this build and the processor really
	// rounds to it (a 53-bit precision setting of the x87 unit would not).
	bool HasExtendedPrecision()
	{
		if constexpr (std::numeric_limits<long double>::digits != 64)
		{
			return false;
		}
		else
		{
			static const bool bExtended = []()
			{
				volatile long double Odd = 9007199254740993.0L;
				volatile long double One = 1.0L;
				return Odd * One != 9007199254740992.0L;
			}();
			return bExtended;
		}
	}

	// The 64-bit significand of a finite long double, leading bit at the top.
	FORCEINLINE uint64 ExtendedSignificand(long double Value)
	{
#if defined(__x86_64__) || defined(__i386__)
		// The x87 format stores it, with its explicit leading bit, in the low eight bytes.
		uint64 Significand = 0;
		std::memcpy(&Significand, &Value, sizeof(Significand));
		return Significand;
#else
		int Binary = 0;
		return static_cast<uint64>(std::ldexp(std::frexp(Value, &Binary), 64));
#endif
	}

	constexpr long double ExtendedPowersOfTen[] = {
		1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L, 1e11L, 1e12L, 1e13L, 1e14L,
		1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
	};

	// Numbers of up to 19 significant digits (most doubles as the writers print them) scaled by at
	// most 10^27: the digits and the power are exact in a 64-bit significand, so one multiplication
	// or division gives the value within half a unit of that significand. Rounding it to a double is
	// then exact unless the eleven dropped bits sit at the halfway point, which goes to the full
	// conversion.
	FORCEINLINE bool TryExtendedDouble(uint64 Digits, int32 Exponent, bool bNegative, double& OutValue)
	{
		if (Exponent < -27 || Exponent > 27 || !HasExtendedPrecision())
		{
			return false;
		}
		const long double Scaled = Exponent < 0 ? static_cast<long double>(Digits) / ExtendedPowersOfTen[-Exponent] : static_cast<long double>(Digits) * ExtendedPowersOfTen[Exponent];
		if ((ExtendedSignificand(Scaled) & 0x7FF) == 0x400)
		{
			return false;
		}
		const double Value = static_cast<double>(Scaled);
		OutValue = bNegative ? -Value : Value;
		return true;
	}

	// Correctly rounded conversion of a number text (an optional '-', digits, an optional exponent,
	// ended by a zero); out-of-range values go to infinity or zero with their sign, as strtod does.
	double ToDouble(const char* First, const char* Last)
	{
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(First, Last, Value);
		if (Result.ec == std::errc())
		{
			return Value;
		}
		int32 Consumed = 0;
		return UE::Core::Private::ParseDouble(First, static_cast<int32>(Last - First), Consumed);
	}

	// A validated number's parts, as the reader found them.
	struct FNumberText
	{
		int32 Start = 0;
		// Just past the last digit before the exponent.
		int32 MantissaEnd = 0;
		// The decimal point, or INDEX_NONE.
		int32 Dot = INDEX_NONE;
		// The written exponent; past +/-10^15 it stays there, where every value is infinity or zero.
		int64 Exponent = 0;
		// The last digit other than '0' after the first 19 significant digits, or INDEX_NONE.
		int32 LastNonZeroTail = INDEX_NONE;
	};

	// A double lies nearer to one neighbour than to the other unless the number sits exactly on the
	// halfway point between them, and every halfway point has at most 767 significant digits. So
	// the first 800 significant digits and, when a later digit is not zero, one '1' after them
	// round to the same double as all the digits; the rest are only counted. The conversion then
	// costs the same for a number of any length.
	constexpr int32 MaxConvertedDigits = 800;

	double ConvertNumber(const TCHAR* Data, const FNumberText& Number)
	{
		char Buffer[MaxConvertedDigits + 32];
		int32 Out = 0;
		int32 Position = Number.Start;
		if (Data[Position] == '-')
		{
			Buffer[Out++] = '-';
			++Position;
		}
		// Zeros before the first significant digit only move the point.
		for (;;)
		{
			Position = EndOfZeros(Data, Position, Number.MantissaEnd);
			if (Position != Number.Dot)
			{
				break;
			}
			++Position;
		}
		if (Position == Number.MantissaEnd)
		{
			Buffer[Out++] = '0';
			Buffer[Out] = 0;
			return ToDouble(Buffer, Buffer + Out);
		}
		int32 Kept = 0;
		for (; Position < Number.MantissaEnd && Kept < MaxConvertedDigits; ++Position)
		{
			if (Position != Number.Dot)
			{
				Buffer[Out++] = static_cast<char>(Data[Position]);
				++Kept;
			}
		}
		// The digits kept stand for an integer; each digit after the point divides it by ten and
		// each digit left out multiplies it by ten.
		const int64 FractionDigits = Number.Dot != INDEX_NONE ? Number.MantissaEnd - Number.Dot - 1 : 0;
		const int64 Dropped = (Number.MantissaEnd - Position) - (Number.Dot >= Position ? 1 : 0);
		int64 Scale = Number.Exponent - FractionDigits + Dropped;
		if (Number.LastNonZeroTail >= Position)
		{
			Buffer[Out++] = '1';
			--Scale;
		}
		// At least one and at most 801 digits: beyond these bounds every value is infinity or zero.
		constexpr int64 ScaleLimit = 100000;
		Scale = Scale < -ScaleLimit ? -ScaleLimit : Scale > ScaleLimit ? ScaleLimit : Scale;
		Buffer[Out++] = 'e';
		Out = static_cast<int32>(std::to_chars(Buffer + Out, Buffer + sizeof(Buffer) - 1, Scale).ptr - Buffer);
		Buffer[Out] = 0;
		return ToDouble(Buffer, Buffer + Out);
	}
}

TJsonReader<TCHAR>::TJsonReader(const FString& InText)
	: Text(InText)
{
	Data = *Text;
	Length = Text.Len();
}

TJsonReader<TCHAR>::TJsonReader(FString&& InText)
	: Text(MoveTemp(InText))
{
	Data = *Text;
	Length = Text.Len();
}

TJsonReader<TCHAR>::TJsonReader(const UTF8CHAR* Bytes, int32 Count)
{
	// ASCII bytes are copied as they are; each run of other bytes goes through Core's decoder. No
	// ASCII byte can belong to a multi-byte sequence, so cutting the input at ASCII bytes decodes
	// exactly as decoding it whole would.
	checkf(Count >= 0 && Count < MAX_int32, TEXT("TJsonReader may only read a byte count from 0 to %d, not %d"), MAX_int32 - 1, Count);
	TArray<TCHAR>& Units = Text.GetCharArray();
	Units.SetNumUninitialized(Count + 1);
	TCHAR* Out = Units.GetData();
	int32 Index = 0;
	while (Index < Count)
	{
		// Sixteen ASCII bytes at a time: one test for the high bits, then a widening copy that the
		// compiler turns into vector instructions.
		if (Count - Index >= 16)
		{
#if JSON_STRING_SCAN_SSE2
			const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Index));
			if (_mm_movemask_epi8(Chunk) == 0)
			{
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm_unpacklo_epi8(Chunk, _mm_setzero_si128()));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8), _mm_unpackhi_epi8(Chunk, _mm_setzero_si128()));
				Out += 16;
				Index += 16;
				continue;
			}
#else
			uint64 Low = 0;
			uint64 High = 0;
			std::memcpy(&Low, Bytes + Index, sizeof(Low));
			std::memcpy(&High, Bytes + Index + 8, sizeof(High));
			if (((Low | High) & 0x8080808080808080ull) == 0)
			{
				for (int32 Offset = 0; Offset < 16; ++Offset)
				{
					Out[Offset] = static_cast<TCHAR>(Bytes[Index + Offset]);
				}
				Out += 16;
				Index += 16;
				continue;
			}
#endif
		}
		if (Bytes[Index] < 0x80)
		{
			*Out++ = static_cast<TCHAR>(Bytes[Index++]);
			continue;
		}
		const int32 RunStart = Index;
		while (Index < Count && Bytes[Index] >= 0x80)
		{
			++Index;
		}
		Out += UE::Core::Private::Utf8ToUtf16(Bytes + RunStart, Index - RunStart, Out);
	}
	const int32 Written = static_cast<int32>(Out - Units.GetData());
	Units.SetNum(Written + 1, false);
	Units[Written] = 0;
	Data = *Text;
	Length = Text.Len();
}

uint32 TJsonReader<TCHAR>::GetLineNumber() const
{
	uint32 Line = 1;
	for (int32 Index = 0; Index < Position && Index < Length; ++Index)
	{
		Line += Data[Index] == '\n' ? 1 : 0;
	}
	return Line;
}

uint32 TJsonReader<TCHAR>::GetCharacterNumber() const
{
	int32 LineStart = 0;
	for (int32 Index = 0; Index < Position && Index < Length; ++Index)
	{
		if (Data[Index] == '\n')
		{
			LineStart = Index + 1;
		}
	}
	return static_cast<uint32>(Position - LineStart + 1);
}

bool TJsonReader<TCHAR>::Fail(const TCHAR* Message)
{
	if (State != EState::Failed)
	{
		State = EState::Failed;
		ErrorMessage = FString::Printf(TEXT("%s at line %u, character %u"), Message, GetLineNumber(), GetCharacterNumber());
	}
	return false;
}

bool TJsonReader<TCHAR>::FailToken(EJsonNotation& Notation, const TCHAR* Message)
{
	Fail(Message);
	Notation = EJsonNotation::Error;
	Identifier.Reset();
	return true;
}

void TJsonReader<TCHAR>::Rewind()
{
	Position = 0;
	Stack.Reset();
	State = EState::Root;
	Identifier.Reset();
	StringValue.Reset();
	bNumberTextPending = false;
	NumberStart = 0;
	NumberEnd = 0;
	NumberValue = 0.0;
	bBoolValue = false;
	ErrorMessage.Reset();
}

// Tokens without a key usually find the identifier empty already (the deserialiser takes keys).
FORCEINLINE void TJsonReader<TCHAR>::ClearIdentifier()
{
	if (!Identifier.IsEmpty())
	{
		Identifier.Reset();
	}
}

FORCEINLINE void TJsonReader<TCHAR>::AfterValue()
{
	State = Stack.Num() ? EState::AfterItem : EState::Done;
}

bool TJsonReader<TCHAR>::ReadNext(EJsonNotation& Notation)
{
	if (State == EState::Failed)
	{
		Notation = EJsonNotation::Error;
		return false;
	}
	SkipWhitespace();
	if (State == EState::Done)
	{
		if (Position >= Length)
		{
			return false;
		}
		return FailToken(Notation, TEXT("Unexpected input after the root value"));
	}
	if (Position >= Length)
	{
		return FailToken(Notation, TEXT("Unexpected end of input"));
	}

	if (State == EState::AfterItem || State == EState::FirstItem)
	{
		const TCHAR C = Data[Position];
		const bool bInObject = Stack.Last();
		if (C == (bInObject ? '}' : ']'))
		{
			++Position;
			Stack.Pop();
			ClearIdentifier();
			Notation = bInObject ? EJsonNotation::ObjectEnd : EJsonNotation::ArrayEnd;
			AfterValue();
			return true;
		}
		if (State == EState::AfterItem)
		{
			if (C != ',')
			{
				return FailToken(Notation, bInObject ? TEXT("Expected ',' or '}'") : TEXT("Expected ',' or ']'"));
			}
			++Position;
			SkipWhitespace();
			State = EState::NextItem;
		}
	}

	if (Stack.Num() && Stack.Last())
	{
		if (Position >= Length)
		{
			return FailToken(Notation, TEXT("Unexpected end of input"));
		}
		if (Data[Position] != '"')
		{
			return FailToken(Notation, State == EState::NextItem && Data[Position] == '}' ? TEXT("Trailing comma") : TEXT("Expected a quoted key"));
		}
		if (!ReadString(Identifier))
		{
			Notation = EJsonNotation::Error;
			Identifier.Reset();
			return true;
		}
		SkipWhitespace();
		if (Position >= Length || Data[Position] != ':')
		{
			return FailToken(Notation, TEXT("Expected ':' after the key"));
		}
		++Position;
		SkipWhitespace();
	}
	else
	{
		ClearIdentifier();
	}
	ReadValueToken(Notation);
	if (Notation == EJsonNotation::Error)
	{
		Identifier.Reset();
	}
	return true;
}

bool TJsonReader<TCHAR>::ReadValueToken(EJsonNotation& Notation)
{
	if (Position >= Length)
	{
		return FailToken(Notation, TEXT("Unexpected end of input"));
	}
	switch (Data[Position])
	{
	case '{':
		++Position;
		Stack.Add(true);
		State = EState::FirstItem;
		Notation = EJsonNotation::ObjectStart;
		return true;
	case '[':
		++Position;
		Stack.Add(false);
		State = EState::FirstItem;
		Notation = EJsonNotation::ArrayStart;
		return true;
	case '"':
		bNumberTextPending = false;
		if (!ReadString(StringValue))
		{
			Notation = EJsonNotation::Error;
			return true;
		}
		Notation = EJsonNotation::String;
		AfterValue();
		return true;
	case 't':
		if (!ReadLiteral("true", 4))
		{
			return FailToken(Notation, TEXT("Invalid literal"));
		}
		bBoolValue = true;
		Notation = EJsonNotation::Boolean;
		AfterValue();
		return true;
	case 'f':
		if (!ReadLiteral("false", 5))
		{
			return FailToken(Notation, TEXT("Invalid literal"));
		}
		bBoolValue = false;
		Notation = EJsonNotation::Boolean;
		AfterValue();
		return true;
	case 'n':
		if (!ReadLiteral("null", 4))
		{
			return FailToken(Notation, TEXT("Invalid literal"));
		}
		Notation = EJsonNotation::Null;
		AfterValue();
		return true;
	default:
		if (Data[Position] == '-' || IsDigit(Data[Position]))
		{
			if (!ReadNumber())
			{
				Notation = EJsonNotation::Error;
				return true;
			}
			Notation = EJsonNotation::Number;
			AfterValue();
			return true;
		}
		if (State == EState::NextItem && (Data[Position] == ']' || Data[Position] == '}'))
		{
			return FailToken(Notation, TEXT("Trailing comma"));
		}
		return FailToken(Notation, TEXT("Invalid JSON token"));
	}
}

bool TJsonReader<TCHAR>::ReadLiteral(const char* Word, int32 WordLen)
{
	if (Length - Position < WordLen)
	{
		return false;
	}
	for (int32 Index = 0; Index < WordLen; ++Index)
	{
		if (Data[Position + Index] != static_cast<TCHAR>(Word[Index]))
		{
			return false;
		}
	}
	Position += WordLen;
	return true;
}

bool TJsonReader<TCHAR>::ReadEscapedUnit(uint32& OutUnit)
{
	// Position is at the "u" of "\u".
	if (Length - Position < 5)
	{
		Position = Length;
		return Fail(TEXT("Unexpected end of input in a \\u escape"));
	}
	uint32 Unit = 0;
	for (int32 Index = 1; Index <= 4; ++Index)
	{
		const int32 Digit = HexValue(Data[Position + Index]);
		if (Digit < 0)
		{
			Position += Index;
			return Fail(TEXT("Invalid \\u escape"));
		}
		Unit = Unit * 16 + static_cast<uint32>(Digit);
	}
	Position += 5;
	OutUnit = Unit;
	return true;
}

bool TJsonReader<TCHAR>::ReadString(FString& Out)
{
	// Position is at the opening quote. Most strings hold no escape: scan to the closing quote and
	// copy once.
	++Position;
	int32 RunStart = Position;
	Position = FindStringStop(Data, Position, Length);
	if (Position < Length && Data[Position] == '"')
	{
		AssignUnits(Out, Data + RunStart, Position - RunStart);
		++Position;
		return true;
	}
	// The string holds escapes. Its decoded form is never longer than its text, so find a bound of
	// its end first, size Out once for that and decode straight into it.
	const int32 End = EscapedStringBound(Data, Position, Length);
	TArray<TCHAR>& Units = Out.GetCharArray();
	Units.Reset();
	Units.Reserve(End - RunStart + 1);
	Units.SetNumUninitialized(End - RunStart + 1, false);
	TCHAR* const First = Units.GetData();
	TCHAR* Write = First;
	auto Finish = [&Units, First, &Write]()
	{
		*Write = 0;
		Units.SetNumUninitialized(static_cast<int32>(Write - First) + 1, false);
	};
	auto CopyRun = [this, &Write, &RunStart]()
	{
		// Escapes often follow one another with nothing between them.
		if (Position > RunStart)
		{
			std::memcpy(Write, Data + RunStart, static_cast<size_t>(Position - RunStart) * sizeof(TCHAR));
			Write += Position - RunStart;
		}
	};
	for (;;)
	{
		if (Position >= Length)
		{
			Finish();
			return Fail(TEXT("Unterminated string"));
		}
		const TCHAR C = Data[Position];
		if (C == '"')
		{
			CopyRun();
			Finish();
			++Position;
			return true;
		}
		if (C < 0x20)
		{
			Finish();
			return Fail(TEXT("Unescaped control character in a string"));
		}
		if (C != '\\')
		{
			Position = FindStringStop(Data, Position + 1, Length);
			continue;
		}

		CopyRun();
		++Position;
		if (Position >= Length)
		{
			Finish();
			return Fail(TEXT("Unterminated string"));
		}
		const TCHAR Escape = Data[Position];
		TCHAR Decoded = 0;
		switch (Escape)
		{
		case '"': Decoded = '"'; break;
		case '\\': Decoded = '\\'; break;
		case '/': Decoded = '/'; break;
		case 'b': Decoded = '\b'; break;
		case 'f': Decoded = '\f'; break;
		case 'n': Decoded = '\n'; break;
		case 'r': Decoded = '\r'; break;
		case 't': Decoded = '\t'; break;
		case 'u':
		{
			// Most escapes stand for one unit that is no surrogate, and often come in runs: such a
			// run is decoded in one loop. Anything else takes the checks below.
			int32 Fast = Length - Position >= 5 ? FourHexDigits(Data + Position + 1) : -1;
			if (Fast >= 0 && !IsSurrogate(Fast))
			{
				for (;;)
				{
					*Write++ = static_cast<TCHAR>(Fast);
					Position += 5;
					if (Length - Position < 6 || Data[Position] != '\\' || Data[Position + 1] != 'u')
					{
						break;
					}
					Fast = FourHexDigits(Data + Position + 2);
					if (Fast < 0 || IsSurrogate(Fast))
					{
						break;
					}
					++Position;
				}
				RunStart = Position;
				continue;
			}
			uint32 Unit = 0;
			if (!ReadEscapedUnit(Unit))
			{
				Finish();
				return false;
			}
			if (Unit >= 0xDC00 && Unit <= 0xDFFF)
			{
				Finish();
				Position -= 6;
				return Fail(TEXT("Escaped low surrogate without a high surrogate"));
			}
			if (Unit >= 0xD800 && Unit <= 0xDBFF)
			{
				uint32 Low = 0;
				if (Length - Position < 2 || Data[Position] != '\\' || Data[Position + 1] != 'u')
				{
					Finish();
					return Fail(TEXT("Escaped high surrogate without a low surrogate"));
				}
				++Position;
				if (!ReadEscapedUnit(Low))
				{
					Finish();
					return false;
				}
				if (Low < 0xDC00 || Low > 0xDFFF)
				{
					Finish();
					Position -= 6;
					return Fail(TEXT("Escaped high surrogate without a low surrogate"));
				}
				*Write++ = static_cast<TCHAR>(Unit);
				*Write++ = static_cast<TCHAR>(Low);
			}
			else
			{
				*Write++ = static_cast<TCHAR>(Unit);
			}
			RunStart = Position;
			continue;
		}
		default:
			Finish();
			return Fail(TEXT("Invalid escape in a string"));
		}
		*Write++ = Decoded;
		++Position;
		RunStart = Position;
	}
}

bool TJsonReader<TCHAR>::ReadNumber()
{
	// Validates the number while gathering its first 19 significant digits, so that most numbers
	// convert exactly without the general conversion.
	FNumberText Number;
	Number.Start = Position;
	const bool bNegative = Data[Position] == '-';
	if (bNegative)
	{
		++Position;
	}
	if (Position >= Length || !IsDigit(Data[Position]))
	{
		return Fail(TEXT("Invalid number"));
	}
	uint64 Digits = 0;
	int32 DigitCount = 0;
	int64 Scale = 0;
	bool bExact = true;
	// Takes the run of digits at Position and returns its length. Once a significant digit was
	// taken, every further digit counts, so four at a time go in at once while they still fit;
	// digits past the nineteenth are only stepped over, eight at a time.
	auto TakeDigits = [this, &Digits, &DigitCount, &bExact, &Number]()
	{
		const int32 RunStart = Position;
		for (;;)
		{
			if (Digits != 0 && DigitCount <= 15 && Length - Position >= 4)
			{
				const int32 Four = FourDigits(Data + Position);
				if (Four >= 0)
				{
					Digits = Digits * 10000 + static_cast<uint64>(Four);
					DigitCount += 4;
					Position += 4;
					continue;
				}
			}
			if (Position >= Length || !IsDigit(Data[Position]))
			{
				return Position - RunStart;
			}
			if (Digits == 0 && Data[Position] == '0')
			{
				// Zeros before the first significant digit only move the point.
				Position = EndOfZeros(Data, Position, Length);
				continue;
			}
			if (DigitCount == 19)
			{
				bExact = false;
				Position = EndOfDigits(Data, Position, Length, Number.LastNonZeroTail);
				return Position - RunStart;
			}
			Digits = Digits * 10 + static_cast<uint64>(Data[Position] - '0');
			DigitCount += Digits != 0 ? 1 : 0;
			++Position;
		}
	};
	if (Data[Position] == '0')
	{
		++Position;
		if (Position < Length && IsDigit(Data[Position]))
		{
			return Fail(TEXT("Leading zero in a number"));
		}
	}
	else
	{
		TakeDigits();
	}
	if (Position < Length && Data[Position] == '.')
	{
		Number.Dot = Position;
		++Position;
		if (Position >= Length || !IsDigit(Data[Position]))
		{
			return Fail(TEXT("Invalid number"));
		}
		Scale -= TakeDigits();
	}
	Number.MantissaEnd = Position;
	if (Position < Length && (Data[Position] == 'e' || Data[Position] == 'E'))
	{
		++Position;
		bool bNegativeExponent = false;
		if (Position < Length && (Data[Position] == '+' || Data[Position] == '-'))
		{
			bNegativeExponent = Data[Position] == '-';
			++Position;
		}
		if (Position >= Length || !IsDigit(Data[Position]))
		{
			return Fail(TEXT("Invalid number"));
		}
		constexpr int64 ExponentLimit = 1000000000000000;
		int64 Exponent = 0;
		Position = EndOfZeros(Data, Position, Length);
		while (Position < Length && IsDigit(Data[Position]))
		{
			if (Exponent >= ExponentLimit)
			{
				int32 Unused = INDEX_NONE;
				Position = EndOfDigits(Data, Position, Length, Unused);
				break;
			}
			Exponent = Exponent * 10 + (Data[Position] - '0');
			++Position;
		}
		Number.Exponent = bNegativeExponent ? -Exponent : Exponent;
		Scale += Number.Exponent;
	}

	NumberStart = Number.Start;
	NumberEnd = Position;
	bNumberTextPending = true;
	// Outside +/-27 neither exact way applies; the bound keeps the power in an int32.
	if (bExact && Scale >= -27 && Scale <= 27
		&& (TryExactDouble(Digits, static_cast<int32>(Scale), bNegative, NumberValue) || TryExtendedDouble(Digits, static_cast<int32>(Scale), bNegative, NumberValue)))
	{
		return true;
	}
	NumberValue = ConvertNumber(Data, Number);
	return true;
}

const FString& TJsonReader<TCHAR>::GetValueAsString() const
{
	if (bNumberTextPending)
	{
		// The literal of the current number token, made only when asked for.
		AssignUnits(StringValue, Data + NumberStart, NumberEnd - NumberStart);
		bNumberTextPending = false;
	}
	return StringValue;
}

bool TJsonReader<TCHAR>::SkipObject()
{
	return SkipArray();
}

bool TJsonReader<TCHAR>::SkipArray()
{
	int32 Depth = 1;
	EJsonNotation Notation;
	while (Depth > 0 && ReadNext(Notation))
	{
		switch (Notation)
		{
		case EJsonNotation::ObjectStart:
		case EJsonNotation::ArrayStart:
			++Depth;
			break;
		case EJsonNotation::ObjectEnd:
		case EJsonNotation::ArrayEnd:
			--Depth;
			break;
		case EJsonNotation::Error:
			return false;
		default:
			break;
		}
	}
	return Depth == 0;
}
