#include "Misc/Crc.h"

#include <gtest/gtest.h>

TEST(Crc, StrCrc32Vectors)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		uint32 Expected;
	};
	// Each character fed as four bytes, low byte first (computed independently as the common
	// CRC-32 over those bytes).
	const FCase Cases[] = {
		{"empty", TEXT(""), 0x00000000u},
		{"a", TEXT("a"), 0xA2DE4F7Au},
		{"abc", TEXT("abc"), 0x737F1923u},
		{"e acute", TEXT("\u00e9"), 0x8A33D1AEu},
		{"two CJK characters", TEXT("\u4e2d\u6587"), 0x2DF72183u},
		{"host path", TEXT("/Game/Maps/Host.Host"), 0xAF6A16AFu},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FCrc::StrCrc32(Case.Text), Case.Expected) << Case.Name;
	}
	EXPECT_EQ(FCrc::StrCrc32("abc"), 0x737F1923u) << "narrow text gives the same value";
}

TEST(Crc, MemCrc32IsTheCommonCrc32AndContinues)
{
	const char Check[] = "123456789";
	EXPECT_EQ(FCrc::MemCrc32(Check, 9), 0xCBF43926u);
	EXPECT_EQ(FCrc::MemCrc32(Check, 0), 0u);
	EXPECT_EQ(FCrc::MemCrc32(Check + 4, 5, FCrc::MemCrc32(Check, 4)), 0xCBF43926u);
}
