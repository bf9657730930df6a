/*
 * Builds a ZIP archive in memory from entries queued in the order they were added. For each entry,
 * finishing writes a local header and the data to the output while collecting a matching directory
 * record on the side; the directory and the end record then follow the last entry. The caller's
 * buffer is replaced only on success.
 */
#include "ModZipWriter.h"

#include "QuorvelArchiveDeflate.h"

#include <zlib.h>

#include <limits>

namespace
{
	// Years since 1980 start at bit 9, the month at bit 5, the day at bit 0: 0, 1, 1 gives 0x0021,
	// 1 January 1980. A fixed date keeps the build time out of the bytes.
	constexpr uint16_t DosDate1980 = (0 << 9) | (1 << 5) | 1;
	constexpr uint32_t UnixHost = 3;

	// ZIP numbers are little-endian: 0x04034b50 is written as 50 4B 03 04.
	void Put16(std::vector<uint8_t>& Out, uint16_t Value)
	{
		Out.push_back(static_cast<uint8_t>(Value));
		Out.push_back(static_cast<uint8_t>(Value >> 8));
	}

	void Put32(std::vector<uint8_t>& Out, uint32_t Value)
	{
		Put16(Out, static_cast<uint16_t>(Value));
		Put16(Out, static_cast<uint16_t>(Value >> 16));
	}

	bool IsAscii(const std::string& Text)
	{
		for (const char Char : Text)
		{
			// Where char is signed, a byte from 0x80 up would be negative and slip past the
			// comparison without the cast.
			if (static_cast<unsigned char>(Char) >= 0x80)
			{
				return false;
			}
		}
		return true;
	}
}

void FModZipWriter::Add(const std::string& Name, const std::vector<uint8_t>& Data, EMethod Method, uint32_t UnixMode)
{
	Entries.push_back({Name, Data, Method, UnixMode});
}

bool FModZipWriter::Finish(std::vector<uint8_t>& OutBytes, std::string& OutError) const
{
	constexpr uint64_t Limit = std::numeric_limits<uint32_t>::max();
	std::vector<uint8_t> Out;
	std::vector<uint8_t> Central;
	for (const FEntry& Entry : Entries)
	{
		std::vector<uint8_t> Deflated;
		FString DeflateError;
		if (Entry.Method == EMethod::Deflate && !DeflateModArchiveBytes(Entry.Data, Deflated, DeflateError))
		{
			OutError = "QV4905: cannot compress " + Entry.Name + ": " + std::string(TCHAR_TO_UTF8(*DeflateError));
			return false;
		}
		const std::vector<uint8_t>& Stored = Entry.Method == EMethod::Deflate ? Deflated : Entry.Data;
		const uint32_t Crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), Entry.Data.data(), static_cast<uInt>(Entry.Data.size())));
		// Bit 11 declares the name to be UTF-8.
		const uint16_t Flags = IsAscii(Entry.Name) ? 0 : 0x0800;
		// 30 is the size of a local header without its name; the sum keeps Offset and the stored
		// size within 32 bits.
		if (Out.size() + Stored.size() + Entry.Name.size() + 30 >= Limit || Entry.Data.size() >= Limit)
		{
			OutError = "QV4905: package is too large for the Mod archive format: " + Entry.Name;
			return false;
		}
		const uint32_t Offset = static_cast<uint32_t>(Out.size());
		auto Header = [&](std::vector<uint8_t>& To, bool bCentral) {
			Put32(To, bCentral ? 0x02014b50 : 0x04034b50);
			if (bCentral)
			{
				// The high byte tells readers to take the attributes as Unix ones: (3 << 8) | 20
				// is 0x0314.
				Put16(To, static_cast<uint16_t>(Entry.UnixMode != 0 ? (UnixHost << 8) | 20 : 20));
			}
			Put16(To, 20);
			Put16(To, Flags);
			Put16(To, static_cast<uint16_t>(Entry.Method));
			Put16(To, 0);
			Put16(To, DosDate1980);
			Put32(To, Crc);
			Put32(To, static_cast<uint32_t>(Stored.size()));
			Put32(To, static_cast<uint32_t>(Entry.Data.size()));
			Put16(To, static_cast<uint16_t>(Entry.Name.size()));
			Put16(To, 0);
			if (bCentral)
			{
				Put16(To, 0);
				Put16(To, 0);
				Put16(To, 0);
				// The Unix mode fills the upper half: 0100644 (0x81A4) becomes 0x81A40000.
				Put32(To, Entry.UnixMode << 16);
				Put32(To, Offset);
			}
			To.insert(To.end(), Entry.Name.begin(), Entry.Name.end());
		};
		Header(Out, false);
		Out.insert(Out.end(), Stored.begin(), Stored.end());
		Header(Central, true);
	}
	// Taken before the append, while the size still equals the directory's start.
	const uint32_t CentralOffset = static_cast<uint32_t>(Out.size());
	Out.insert(Out.end(), Central.begin(), Central.end());
	Put32(Out, 0x06054b50);
	Put16(Out, 0);
	Put16(Out, 0);
	Put16(Out, static_cast<uint16_t>(Entries.size()));
	Put16(Out, static_cast<uint16_t>(Entries.size()));
	Put32(Out, static_cast<uint32_t>(Central.size()));
	Put32(Out, CentralOffset);
	Put16(Out, 0);
	OutBytes = std::move(Out);
	return true;
}
