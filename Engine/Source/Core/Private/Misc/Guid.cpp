/*
 * Creates, prints and parses 128-bit identifiers held as four 32-bit words. Parse picks a format
 * from the text's length, while ParseExact takes it from the caller; both end in ParseForm, which
 * moves one position through the text with small readers and stops at the first mismatch. New
 * values come from a replaceable source or a random generator, and one mutex guards both.
 */
#include "Misc/Guid.h"

#include "Misc/AssertionMacros.h"

#include <mutex>
#include <random>

namespace
{
	std::mutex GNewGuidMutex;
	TFunction<FGuid()> GNewGuidSource;

	int32 HexDigit(TCHAR C)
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

	// Reads Count hex digits at Text[Pos]; false unless all are hex digits.
	bool ReadHex(const FString& Text, int32& Pos, int32 Count, uint32& Out)
	{
		// Checked once up front so that the loop can index freely. On failure neither Pos nor Out
		// changes.
		if (Pos + Count > Text.Len())
		{
			return false;
		}
		uint32 Value = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const int32 Digit = HexDigit(Text[Pos + Index]);
			if (Digit < 0)
			{
				return false;
			}
			// Each digit adds four bits, so a Count of up to 8 fits the 32-bit result.
			Value = (Value << 4) | static_cast<uint32>(Digit);
		}
		Pos += Count;
		Out = Value;
		return true;
	}

	bool Expect(const FString& Text, int32& Pos, const TCHAR* Literal)
	{
		// After a mismatch Pos stays at the failing unit, beyond whatever matched, so a caller
		// cannot retry from the old position without saving it.
		for (; *Literal; ++Literal, ++Pos)
		{
			if (Pos >= Text.Len() || Text[Pos] != *Literal)
			{
				return false;
			}
		}
		return true;
	}

	// The hyphenated body, 36 units starting at Pos.
	bool ReadHyphenated(const FString& Text, int32& Pos, FGuid& Out)
	{
		uint32 A, B1, B2, C1, C2, D;
		if (!ReadHex(Text, Pos, 8, A) || !Expect(Text, Pos, TEXT("-")) || !ReadHex(Text, Pos, 4, B1) || !Expect(Text, Pos, TEXT("-"))
			|| !ReadHex(Text, Pos, 4, B2) || !Expect(Text, Pos, TEXT("-")) || !ReadHex(Text, Pos, 4, C1) || !Expect(Text, Pos, TEXT("-"))
			|| !ReadHex(Text, Pos, 4, C2) || !ReadHex(Text, Pos, 8, D))
		{
			return false;
		}
		// Hyphens split the two middle words in half: groups 1234 and 5678 join to 0x12345678.
		Out = FGuid(A, (B1 << 16) | B2, (C1 << 16) | C2, D);
		return true;
	}

	bool ParseForm(const FString& Text, EGuidFormats Format, FGuid& Out)
	{
		int32 Pos = 0;
		// Parsing fills a local value, so Out keeps its old contents when the text fails halfway.
		FGuid Guid;
		bool bOk = false;
		switch (Format)
		{
		case EGuidFormats::Digits:
			bOk = ReadHex(Text, Pos, 8, Guid.A) && ReadHex(Text, Pos, 8, Guid.B) && ReadHex(Text, Pos, 8, Guid.C) && ReadHex(Text, Pos, 8, Guid.D);
			break;
		case EGuidFormats::DigitsWithHyphens:
			bOk = ReadHyphenated(Text, Pos, Guid);
			break;
		case EGuidFormats::DigitsWithHyphensInBraces:
			bOk = Expect(Text, Pos, TEXT("{")) && ReadHyphenated(Text, Pos, Guid) && Expect(Text, Pos, TEXT("}"));
			break;
		case EGuidFormats::DigitsWithHyphensInParentheses:
			bOk = Expect(Text, Pos, TEXT("(")) && ReadHyphenated(Text, Pos, Guid) && Expect(Text, Pos, TEXT(")"));
			break;
		case EGuidFormats::HexValuesInBraces:
		{
			uint32 B1, B2;
			uint32 Bytes[8];
			bOk = Expect(Text, Pos, TEXT("{0x")) && ReadHex(Text, Pos, 8, Guid.A) && Expect(Text, Pos, TEXT(",0x")) && ReadHex(Text, Pos, 4, B1)
				&& Expect(Text, Pos, TEXT(",0x")) && ReadHex(Text, Pos, 4, B2) && Expect(Text, Pos, TEXT(",{"));
			// Reads eight two-digit bytes with a comma before each but the first. The loop ends at
			// the first failure and may leave later entries of Bytes unset, which is why they are
			// combined only when bOk still holds.
			for (int32 Index = 0; bOk && Index < 8; ++Index)
			{
				bOk = (Index == 0 || Expect(Text, Pos, TEXT(","))) && Expect(Text, Pos, TEXT("0x")) && ReadHex(Text, Pos, 2, Bytes[Index]);
			}
			bOk = bOk && Expect(Text, Pos, TEXT("}}"));
			if (bOk)
			{
				Guid.B = (B1 << 16) | B2;
				// The first byte is the highest: 12, 34, 56, 78 become 0x12345678.
				Guid.C = (Bytes[0] << 24) | (Bytes[1] << 16) | (Bytes[2] << 8) | Bytes[3];
				Guid.D = (Bytes[4] << 24) | (Bytes[5] << 16) | (Bytes[6] << 8) | Bytes[7];
			}
			break;
		}
		case EGuidFormats::UniqueObjectGuid:
			bOk = ReadHex(Text, Pos, 8, Guid.A) && Expect(Text, Pos, TEXT("-")) && ReadHex(Text, Pos, 8, Guid.B) && Expect(Text, Pos, TEXT("-"))
				&& ReadHex(Text, Pos, 8, Guid.C) && Expect(Text, Pos, TEXT("-")) && ReadHex(Text, Pos, 8, Guid.D);
			break;
		}
		// The whole text must be used up. This matters most for ParseExact, which does no length
		// check of its own.
		if (!bOk || Pos != Text.Len())
		{
			return false;
		}
		Out = Guid;
		return true;
	}

	FGuid RandomGuid()
	{
		// The generator is shared and has no lock of its own; it relies on NewGuid holding
		// GNewGuidMutex around the call.
		static std::mt19937_64 Engine{std::random_device{}()};
		FGuid Guid;
		// Draws again if the result is one that IsValid rejects, so the invalid value is not
		// handed out as a new identifier.
		while (!Guid.IsValid())
		{
			const uint64 High = Engine();
			const uint64 Low = Engine();
			Guid = FGuid(static_cast<uint32>(High >> 32), static_cast<uint32>(High), static_cast<uint32>(Low >> 32), static_cast<uint32>(Low));
		}
		return Guid;
	}
}

uint32& FGuid::operator[](int32 Index)
{
	checkf(Index >= 0 && Index < 4, TEXT("FGuid component index may only be 0 to 3, not %d"), Index);
	return Index == 0 ? A : Index == 1 ? B : Index == 2 ? C : D;
}

const uint32& FGuid::operator[](int32 Index) const
{
	checkf(Index >= 0 && Index < 4, TEXT("FGuid component index may only be 0 to 3, not %d"), Index);
	return Index == 0 ? A : Index == 1 ? B : Index == 2 ? C : D;
}

FString FGuid::ToString(EGuidFormats Format) const
{
	switch (Format)
	{
	case EGuidFormats::DigitsWithHyphens:
		// The last group has twelve digits: the low half of C followed directly by all of D.
		// ReadHyphenated reads it back in the same two pieces.
		return FString::Printf(TEXT("%08X-%04X-%04X-%04X-%04X%08X"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
	case EGuidFormats::DigitsWithHyphensInBraces:
		return FString::Printf(TEXT("{%08X-%04X-%04X-%04X-%04X%08X}"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
	case EGuidFormats::DigitsWithHyphensInParentheses:
		return FString::Printf(TEXT("(%08X-%04X-%04X-%04X-%04X%08X)"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
	case EGuidFormats::HexValuesInBraces:
		return FString::Printf(TEXT("{0x%08X,0x%04X,0x%04X,{0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X}}"), A, B >> 16, B & 0xFFFF,
			C >> 24, (C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF, D >> 24, (D >> 16) & 0xFF, (D >> 8) & 0xFF, D & 0xFF);
	case EGuidFormats::UniqueObjectGuid:
		return FString::Printf(TEXT("%08X-%08X-%08X-%08X"), A, B, C, D);
	case EGuidFormats::Digits:
		break;
	}
	// The plain form is the one names and paths are made of: written digit by digit, without the
	// formatter.
	TCHAR Digits[32];
	const uint32 Words[4] = {A, B, C, D};
	for (int32 Word = 0; Word < 4; ++Word)
	{
		for (int32 Nibble = 0; Nibble < 8; ++Nibble)
		{
			// The highest four bits come first: for 0x12AB0000, Nibble 2 shifts by 20 and picks A.
			Digits[Word * 8 + Nibble] = TEXT("0123456789ABCDEF")[(Words[Word] >> (28 - Nibble * 4)) & 0xF];
		}
	}
	// Digits has no terminator, so the length must be given.
	return FString(32, Digits);
}

bool FGuid::Parse(const FString& GuidString, FGuid& OutGuid)
{
	// The five lengths tell the formats apart: 32 digits alone, 35 with three hyphens, 36 with
	// four, 38 with brackets added, and 68 for the 0x form. Only the two bracketed forms share a
	// length.
	const int32 Len = GuidString.Len();
	if (Len == 32)
	{
		return ParseForm(GuidString, EGuidFormats::Digits, OutGuid);
	}
	if (Len == 36)
	{
		return ParseForm(GuidString, EGuidFormats::DigitsWithHyphens, OutGuid);
	}
	if (Len == 38)
	{
		// Anything other than an opening parenthesis is tried as braces, and ParseForm then
		// refuses it unless it really is a brace.
		return ParseForm(GuidString, GuidString[0] == '(' ? EGuidFormats::DigitsWithHyphensInParentheses : EGuidFormats::DigitsWithHyphensInBraces, OutGuid);
	}
	if (Len == 35)
	{
		return ParseForm(GuidString, EGuidFormats::UniqueObjectGuid, OutGuid);
	}
	if (Len == 68)
	{
		return ParseForm(GuidString, EGuidFormats::HexValuesInBraces, OutGuid);
	}
	return false;
}

bool FGuid::ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid)
{
	return ParseForm(GuidString, Format, OutGuid);
}

FGuid FGuid::NewGuid()
{
	// The lock is held while the source runs, so a source must not call NewGuid or
	// SetNewGuidSource itself: the mutex is not recursive.
	std::lock_guard<std::mutex> Lock(GNewGuidMutex);
	return GNewGuidSource ? GNewGuidSource() : RandomGuid();
}

// Passing an empty function brings back the random generator, since NewGuid tests the source on
// each call.
void FGuid::SetNewGuidSource(TFunction<FGuid()> Source)
{
	std::lock_guard<std::mutex> Lock(GNewGuidMutex);
	GNewGuidSource = MoveTemp(Source);
}
