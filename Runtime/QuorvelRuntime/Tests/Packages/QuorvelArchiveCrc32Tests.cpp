#include "Packages/QuorvelArchiveCrc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace
{
	// Restores the carry-less path whatever a test switched.
	struct FCarryLessScope
	{
		~FCarryLessScope()
		{
			QuorvelArchiveCrc32::SetCarryLessAllowed(true);
			QuorvelArchiveCrc32::SetWideAllowed(true);
		}
	};
}

// Every length around the folding steps (256-byte and 64-byte strides, 16-byte tail, byte tail), at
// every alignment, continued from a running value, on every path, against zlib.
TEST(QuorvelArchiveCrc32, MatchesZlibForEveryLengthAndAlignment)
{
	FCarryLessScope Restore;
	std::vector<uint8> Data(4096 + 64);
	uint32 State = 1;
	for (uint8& Byte : Data)
	{
		State = State * 1103515245u + 12345u;
		Byte = uint8(State >> 16);
	}
	struct FPath
	{
		const char* Name;
		bool bCarryLess;
		bool bWide;
	};
	const FPath Paths[] = {{"wide carry-less", true, true}, {"carry-less", true, false}, {"table", false, false}};
	for (const FPath& Path : Paths)
	{
		QuorvelArchiveCrc32::SetCarryLessAllowed(Path.bCarryLess);
		QuorvelArchiveCrc32::SetWideAllowed(Path.bWide);
		for (uint64 Offset = 0; Offset < 16; ++Offset)
		{
			for (uint64 Length = 0; Length <= 1100; ++Length)
			{
				const uint8* Start = Data.data() + Offset;
				const uint32 Expected = uint32(crc32(crc32(0, Start, 7), Start + 7, uInt(Length)));
				const uint32 Actual = QuorvelArchiveCrc32::Update(QuorvelArchiveCrc32::Update(0, Start, 7), Start + 7, Length);
				ASSERT_EQ(Actual, Expected) << "offset " << Offset << ", length " << Length << ", " << Path.Name;
			}
		}
		EXPECT_EQ(QuorvelArchiveCrc32::Update(0, Data.data(), 4096), uint32(crc32(0, Data.data(), 4096)));
	}
	// The standard check value of CRC-32/ISO-HDLC.
	const char* Check = "123456789";
	EXPECT_EQ(QuorvelArchiveCrc32::Update(0, reinterpret_cast<const uint8*>(Check), 9), 0xCBF43926u);
}
