/*
 * Runs one table of option strings through HasOption, ParseOption and GetIntOption, so that the
 * three lookups are held to the same idea of where a key starts and ends.
 */
#include "Kismet/GameplayStatics.h"

#include <gtest/gtest.h>

TEST(GameplayStatics, ParsesOptionsByWholeKey)
{
	struct FCase
	{
		const TCHAR* Options;
		const TCHAR* Key;
		bool bHas;
		const TCHAR* Value;
		int32 IntValue;
	};
	// The integer fallback passed below is 7, so 7 in the last column means the value was absent,
	// empty or no usable int32: 78x has trailing text and 99999999999 is above 2147483647.
	const FCase Cases[] = {
		{TEXT("?PartySet=abc?Name=Bob"), TEXT("partyset"), true, TEXT("abc"), 7},
		{TEXT("?Names=Bob"), TEXT("Name"), false, TEXT(""), 7},
		{TEXT("?listen?Port=7800"), TEXT("Port"), true, TEXT("7800"), 7800},
		{TEXT("?listen"), TEXT("listen"), true, TEXT(""), 7},
		{TEXT("?Port=78x"), TEXT("Port"), true, TEXT("78x"), 7},
		{TEXT("?Port=99999999999"), TEXT("Port"), true, TEXT("99999999999"), 7},
		{TEXT("?A==b"), TEXT("A"), true, TEXT("=b"), 7},
		{TEXT(""), TEXT("A"), false, TEXT(""), 7},
	};
	for (const FCase& Case : Cases)
	{
		const std::string Name = std::string(TCHAR_TO_UTF8(Case.Options)) + " " + TCHAR_TO_UTF8(Case.Key);
		EXPECT_EQ(UGameplayStatics::HasOption(Case.Options, Case.Key), Case.bHas) << Name;
		EXPECT_TRUE(UGameplayStatics::ParseOption(Case.Options, Case.Key).Equals(Case.Value, ESearchCase::CaseSensitive)) << Name;
		EXPECT_EQ(UGameplayStatics::GetIntOption(Case.Options, Case.Key, 7), Case.IntValue) << Name;
	}
}
