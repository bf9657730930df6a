/*
 * Computes CRC-32 checksums of raw memory and zero-terminated strings, one byte at a time, through
 * a table built at compile time.
 */
#include "Misc/Crc.h"

#include <array>

namespace
{
	constexpr std::array<uint32, 256> MakeTable()
	{
		std::array<uint32, 256> Table{};
		for (uint32 Index = 0; Index < 256; ++Index)
		{
			uint32 Value = Index;
			for (int32 Bit = 0; Bit < 8; ++Bit)
			{
				Value = (Value & 1) ? (Value >> 1) ^ 0xEDB88320u : Value >> 1;
			}
			Table[Index] = Value;
		}
		return Table;
	}

	constexpr std::array<uint32, 256> CrcTable = MakeTable();

	FORCEINLINE uint32 Step(uint32 CRC, uint8 Byte)
	{
		return (CRC >> 8) ^ CrcTable[(CRC ^ Byte) & 0xFF];
	}

	// Each character feeds four bytes, low byte first, whatever its width, so narrow and wide
	// strings with equal code values get equal checksums. The unsigned cast stops a negative char
	// from filling the upper bytes with ones.
	template <typename CharType>
	uint32 StrCrc32Impl(const CharType* Data, uint32 CRC)
	{
		CRC = ~CRC;
		for (; *Data; ++Data)
		{
			const uint32 Char = static_cast<uint32>(static_cast<std::make_unsigned_t<CharType>>(*Data));
			CRC = Step(CRC, static_cast<uint8>(Char));
			CRC = Step(CRC, static_cast<uint8>(Char >> 8));
			CRC = Step(CRC, static_cast<uint8>(Char >> 16));
			CRC = Step(CRC, static_cast<uint8>(Char >> 24));
		}
		return ~CRC;
	}
}

uint32 FCrc::MemCrc32(const void* Data, int32 Length, uint32 CRC)
{
	// Inverting on entry and exit lets an earlier result be passed back as CRC to continue with
	// the next block.
	CRC = ~CRC;
	const uint8* Bytes = static_cast<const uint8*>(Data);
	for (int32 Index = 0; Index < Length; ++Index)
	{
		CRC = Step(CRC, Bytes[Index]);
	}
	return ~CRC;
}

uint32 FCrc::StrCrc32(const TCHAR* Data, uint32 CRC)
{
	return StrCrc32Impl(Data, CRC);
}

uint32 FCrc::StrCrc32(const ANSICHAR* Data, uint32 CRC)
{
	return StrCrc32Impl(Data, CRC);
}
