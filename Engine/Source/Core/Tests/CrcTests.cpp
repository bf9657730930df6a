#include "Misc/Crc.h"
#include "Misc/CString.h"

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

// The case-blind hash folds exactly what the case-insensitive comparison folds (the ASCII
// letters), so texts the comparison calls equal hash alike and the pairs it tells apart do not.
TEST(Crc, StrihashFoldsCaseAsTheComparisonDoes)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* A;
		const TCHAR* B;
		bool bEqual;
	};
	const FCase Cases[] = {
		{"letters", TEXT("Hello/World.Thing"), TEXT("hELLO/wORLD.tHING"), true},
		{"empty", TEXT(""), TEXT(""), true},
		{"the whole alphabet", TEXT("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), TEXT("abcdefghijklmnopqrstuvwxyz"), true},
		{"@ and `", TEXT("@"), TEXT("`"), false},
		{"[ and {", TEXT("x["), TEXT("x{"), false},
		{"accented letters", TEXT("\u00c9"), TEXT("\u00e9"), false},
		{"Cyrillic letters", TEXT("\u0416"), TEXT("\u0436"), false},
		{"one unit more", TEXT("abc"), TEXT("ABCD"), false},
	};
	for (const FCase& Case : Cases)
	{
		const uint32 HashA = FCrc::Strihash_DEPRECATED(FCString::Strlen(Case.A), Case.A);
		const uint32 HashB = FCrc::Strihash_DEPRECATED(FCString::Strlen(Case.B), Case.B);
		EXPECT_EQ(FCString::Stricmp(Case.A, Case.B) == 0, Case.bEqual) << Case.Name;
		EXPECT_EQ(HashA == HashB, Case.bEqual) << Case.Name;
	}
	EXPECT_EQ(FCrc::Strihash_DEPRECATED(3, TEXT("abcXYZ")), FCrc::Strihash_DEPRECATED(3, TEXT("ABC"))) << "only the counted units";
}
