/*
 * Converts between bytes and padded Base64 text, three bytes to four characters. Both directions
 * compute the exact output size first and then write through a raw pointer, so the size formulas
 * and the write loops must agree. Decoding works in a local array that is moved to Dest only on
 * success, so a failure leaves Dest empty.
 */
#include "Misc/Base64.h"

#include <array>

namespace
{
	constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

	// The value of each character below 128 in the alphabet; -1 for the others.
	constexpr std::array<int8, 128> Sextets = []
	{
		std::array<int8, 128> Table{};
		for (int8& Value : Table)
		{
			Value = -1;
		}
		for (int8 Value = 0; Value < 64; ++Value)
		{
			Table[static_cast<uint8>(Alphabet[Value])] = Value;
		}
		return Table;
	}();

	FORCEINLINE int32 Sextet(TCHAR C)
	{
		// The bound is tested first because the table has only 128 entries.
		return C < 128 ? Sextets[C] : -1;
	}
}

// Both directions write into storage sized once: a save record's payload is megabytes of text.
FString FBase64::Encode(const uint8* Source, uint32 Length)
{
	FString Result;
	// Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
	const uint32 Chars = (Length + 2) / 3 * 4;
	if (Chars == 0)
	{
		return Result;
	}
	TArray<TCHAR>& Units = Result.GetCharArray();
	// Reserved first: growing by a count would add slack to a block of megabytes.
	Units.Reserve(static_cast<int32>(Chars) + 1);
	// The extra unit holds the terminating zero written at the end.
	Units.SetNumUninitialized(static_cast<int32>(Chars) + 1);
	TCHAR* Out = Units.GetData();
	uint32 Index = 0;
	for (; Index + 3 <= Length; Index += 3)
	{
		// Bytes 77, 97, 110 form 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
		const uint32 Group = (uint32(Source[Index]) << 16) | (uint32(Source[Index + 1]) << 8) | Source[Index + 2];
		Out[0] = Alphabet[(Group >> 18) & 63];
		Out[1] = Alphabet[(Group >> 12) & 63];
		Out[2] = Alphabet[(Group >> 6) & 63];
		Out[3] = Alphabet[Group & 63];
		Out += 4;
	}
	const uint32 Rest = Length - Index;
	if (Rest > 0)
	{
		// One leftover byte gives two characters and "==", two give three and "=". Byte 77 alone
		// splits into 19 and 16, so it becomes "TQ==".
		const uint32 Group = (uint32(Source[Index]) << 16) | (Rest == 2 ? uint32(Source[Index + 1]) << 8 : 0u);
		Out[0] = Alphabet[(Group >> 18) & 63];
		Out[1] = Alphabet[(Group >> 12) & 63];
		Out[2] = Rest == 2 ? Alphabet[(Group >> 6) & 63] : '=';
		Out[3] = '=';
		Out += 4;
	}
	*Out = 0;
	return Result;
}

FString FBase64::Encode(const TArray<uint8>& Source)
{
	return Encode(Source.GetData(), static_cast<uint32>(Source.Num()));
}

bool FBase64::Decode(const FString& Source, TArray<uint8>& Dest)
{
	return Decode(*Source, static_cast<uint32>(Source.Len()), Dest);
}

bool FBase64::Decode(const TCHAR* Source, uint32 Length, TArray<uint8>& Dest)
{
	Dest.Reset();
	// Unpadded text is rejected here, and blanks or line breaks are not skipped.
	if (Length % 4 != 0)
	{
		return false;
	}
	uint32 Padding = 0;
	if (Length >= 4)
	{
		// Only the last two characters can count as padding; an '=' elsewhere has no sextet and
		// fails below. "TQ==" has padding 2 and so yields 1 * 3 - 2 = 1 byte.
		Padding = Source[Length - 1] == '=' ? (Source[Length - 2] == '=' ? 2 : 1) : 0;
	}
	const uint32 Groups = Length / 4;
	TArray<uint8> Result;
	Result.Reserve(static_cast<int32>(Groups * 3 - Padding));
	Result.SetNumUninitialized(static_cast<int32>(Groups * 3 - Padding));
	uint8* Out = Result.GetData();
	// Every group but a padded last one carries three bytes.
	const uint32 FullGroups = Padding > 0 ? Groups - 1 : Groups;
	for (uint32 Group = 0; Group < FullGroups; ++Group)
	{
		const TCHAR* In = Source + Group * 4;
		const int32 A = Sextet(In[0]);
		const int32 B = Sextet(In[1]);
		const int32 C = Sextet(In[2]);
		const int32 D = Sextet(In[3]);
		// -1 has all bits set, so a single invalid character makes the whole OR negative.
		if ((A | B | C | D) < 0)
		{
			return false;
		}
		const uint32 Bits = (uint32(A) << 18) | (uint32(B) << 12) | (uint32(C) << 6) | uint32(D);
		Out[0] = static_cast<uint8>(Bits >> 16);
		Out[1] = static_cast<uint8>(Bits >> 8);
		Out[2] = static_cast<uint8>(Bits);
		Out += 3;
	}
	if (Padding > 0)
	{
		const TCHAR* In = Source + FullGroups * 4;
		const int32 A = Sextet(In[0]);
		const int32 B = Sextet(In[1]);
		const int32 C = Padding == 1 ? Sextet(In[2]) : 0;
		if ((A | B | C) < 0)
		{
			return false;
		}
		const uint32 Bits = (uint32(A) << 18) | (uint32(B) << 12) | (uint32(C) << 6);
		Out[0] = static_cast<uint8>(Bits >> 16);
		if (Padding == 1)
		{
			Out[1] = static_cast<uint8>(Bits >> 8);
		}
	}
	Dest = MoveTemp(Result);
	return true;
}
