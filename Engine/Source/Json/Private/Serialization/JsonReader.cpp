#include "Serialization/JsonReader.h"

#include "Containers/StringConv.h"

#include <charconv>
#include <cstring>
#include <string>

namespace
{
	FORCEINLINE bool IsJsonWhitespace(TCHAR C)
	{
		return C == ' ' || C == '\t' || C == '\n' || C == '\r';
	}

	FORCEINLINE bool IsDigit(TCHAR C)
	{
		return C >= '0' && C <= '9';
	}

	FORCEINLINE int32 HexValue(TCHAR C)
	{
		if (C >= '0' && C <= '9')
		{
			return C - '0';
		}
		if (C >= 'a' && C <= 'f')
		{
			return C - 'a' + 10;
		}
		if (C >= 'A' && C <= 'F')
		{
			return C - 'A' + 10;
		}
		return -1;
	}

	// Out = the Count units at Source, reusing Out's allocation.
	FORCEINLINE void AssignUnits(FString& Out, const TCHAR* Source, int32 Count)
	{
		TArray<TCHAR>& Units = Out.GetCharArray();
		Units.SetNumUninitialized(Count + 1, false);
		std::memcpy(Units.GetData(), Source, static_cast<size_t>(Count) * sizeof(TCHAR));
		Units[Count] = 0;
	}

	// Correctly rounded conversion of a validated JSON number; out-of-range values go to infinity
	// or zero with their sign, as strtod does.
	double ToDouble(const char* First, const char* Last)
	{
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(First, Last, Value);
		if (Result.ec == std::errc())
		{
			return Value;
		}
		const std::string Copy(First, Last);
		int32 Consumed = 0;
		return UE::Core::Private::ParseDouble(Copy.c_str(), static_cast<int32>(Copy.size()), Consumed);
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

FORCEINLINE void TJsonReader<TCHAR>::SkipWhitespace()
{
	while (Position < Length && IsJsonWhitespace(Data[Position]))
	{
		++Position;
	}
}

void TJsonReader<TCHAR>::AfterValue()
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
			Identifier.Reset();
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
		Identifier.Reset();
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
	while (Position < Length)
	{
		const TCHAR C = Data[Position];
		if (C == '"')
		{
			AssignUnits(Out, Data + RunStart, Position - RunStart);
			++Position;
			return true;
		}
		if (C == '\\' || C < 0x20)
		{
			break;
		}
		++Position;
	}
	Out.Reset();
	for (;;)
	{
		if (Position >= Length)
		{
			return Fail(TEXT("Unterminated string"));
		}
		const TCHAR C = Data[Position];
		if (C == '"')
		{
			Out.Append(Data + RunStart, Position - RunStart);
			++Position;
			return true;
		}
		if (C < 0x20)
		{
			return Fail(TEXT("Unescaped control character in a string"));
		}
		if (C != '\\')
		{
			++Position;
			continue;
		}

		Out.Append(Data + RunStart, Position - RunStart);
		++Position;
		if (Position >= Length)
		{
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
			uint32 Unit = 0;
			if (!ReadEscapedUnit(Unit))
			{
				return false;
			}
			if (Unit >= 0xDC00 && Unit <= 0xDFFF)
			{
				Position -= 6;
				return Fail(TEXT("Escaped low surrogate without a high surrogate"));
			}
			if (Unit >= 0xD800 && Unit <= 0xDBFF)
			{
				uint32 Low = 0;
				if (Length - Position < 2 || Data[Position] != '\\' || Data[Position + 1] != 'u')
				{
					return Fail(TEXT("Escaped high surrogate without a low surrogate"));
				}
				++Position;
				if (!ReadEscapedUnit(Low))
				{
					return false;
				}
				if (Low < 0xDC00 || Low > 0xDFFF)
				{
					Position -= 6;
					return Fail(TEXT("Escaped high surrogate without a low surrogate"));
				}
				Out.AppendChar(static_cast<TCHAR>(Unit));
				Out.AppendChar(static_cast<TCHAR>(Low));
			}
			else
			{
				Out.AppendChar(static_cast<TCHAR>(Unit));
			}
			RunStart = Position;
			continue;
		}
		default:
			return Fail(TEXT("Invalid escape in a string"));
		}
		Out.AppendChar(Decoded);
		++Position;
		RunStart = Position;
	}
}

bool TJsonReader<TCHAR>::ReadNumber()
{
	const int32 Start = Position;
	if (Data[Position] == '-')
	{
		++Position;
	}
	if (Position >= Length || !IsDigit(Data[Position]))
	{
		return Fail(TEXT("Invalid number"));
	}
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
		while (Position < Length && IsDigit(Data[Position]))
		{
			++Position;
		}
	}
	if (Position < Length && Data[Position] == '.')
	{
		++Position;
		if (Position >= Length || !IsDigit(Data[Position]))
		{
			return Fail(TEXT("Invalid number"));
		}
		while (Position < Length && IsDigit(Data[Position]))
		{
			++Position;
		}
	}
	if (Position < Length && (Data[Position] == 'e' || Data[Position] == 'E'))
	{
		++Position;
		if (Position < Length && (Data[Position] == '+' || Data[Position] == '-'))
		{
			++Position;
		}
		if (Position >= Length || !IsDigit(Data[Position]))
		{
			return Fail(TEXT("Invalid number"));
		}
		while (Position < Length && IsDigit(Data[Position]))
		{
			++Position;
		}
	}

	const int32 Count = Position - Start;
	NumberStart = Start;
	bNumberTextPending = true;
	char Small[64];
	std::string Large;
	char* Buffer = Small;
	if (Count >= static_cast<int32>(sizeof(Small)))
	{
		Large.resize(static_cast<size_t>(Count));
		Buffer = Large.data();
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Buffer[Index] = static_cast<char>(Data[Start + Index]);
	}
	NumberValue = ToDouble(Buffer, Buffer + Count);
	NumberEnd = Position;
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
