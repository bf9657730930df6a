#include "Misc/Base64.h"

namespace
{
	constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

	int32 Sextet(TCHAR C)
	{
		if (C >= 'A' && C <= 'Z')
		{
			return C - 'A';
		}
		if (C >= 'a' && C <= 'z')
		{
			return C - 'a' + 26;
		}
		if (C >= '0' && C <= '9')
		{
			return C - '0' + 52;
		}
		if (C == '+')
		{
			return 62;
		}
		if (C == '/')
		{
			return 63;
		}
		return -1;
	}
}

FString FBase64::Encode(const uint8* Source, uint32 Length)
{
	FString Result;
	Result.Reserve(static_cast<int32>((Length + 2) / 3 * 4));
	uint32 Index = 0;
	for (; Index + 3 <= Length; Index += 3)
	{
		const uint32 Group = (uint32(Source[Index]) << 16) | (uint32(Source[Index + 1]) << 8) | Source[Index + 2];
		Result.AppendChar(Alphabet[(Group >> 18) & 63]);
		Result.AppendChar(Alphabet[(Group >> 12) & 63]);
		Result.AppendChar(Alphabet[(Group >> 6) & 63]);
		Result.AppendChar(Alphabet[Group & 63]);
	}
	const uint32 Rest = Length - Index;
	if (Rest > 0)
	{
		const uint32 Group = (uint32(Source[Index]) << 16) | (Rest == 2 ? uint32(Source[Index + 1]) << 8 : 0u);
		Result.AppendChar(Alphabet[(Group >> 18) & 63]);
		Result.AppendChar(Alphabet[(Group >> 12) & 63]);
		Result.AppendChar(Rest == 2 ? Alphabet[(Group >> 6) & 63] : '=');
		Result.AppendChar('=');
	}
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
	if (Length % 4 != 0)
	{
		return false;
	}
	uint32 Padding = 0;
	if (Length >= 4)
	{
		Padding = Source[Length - 1] == '=' ? (Source[Length - 2] == '=' ? 2 : 1) : 0;
	}
	TArray<uint8> Result;
	Result.Reserve(static_cast<int32>(Length / 4 * 3));
	for (uint32 Index = 0; Index < Length; Index += 4)
	{
		const bool bLast = Index + 4 == Length;
		const uint32 Data = bLast ? 4 - Padding : 4;
		uint32 Group = 0;
		for (uint32 Offset = 0; Offset < 4; ++Offset)
		{
			int32 Value = 0;
			if (Offset < Data)
			{
				Value = Sextet(Source[Index + Offset]);
				if (Value < 0)
				{
					return false;
				}
			}
			Group = (Group << 6) | static_cast<uint32>(Value);
		}
		Result.Add(static_cast<uint8>(Group >> 16));
		if (Data > 2)
		{
			Result.Add(static_cast<uint8>(Group >> 8));
		}
		if (Data > 3)
		{
			Result.Add(static_cast<uint8>(Group));
		}
	}
	Dest = MoveTemp(Result);
	return true;
}
