/*
 * Checks IsCulture against a table of accepted and refused names. Accepted names have a first part
 * of 2 to 8 letters, then parts of 1 to 8 ASCII letters or digits joined by single hyphens, 64
 * characters at most.
 */
#include "QuorvelLocalization.h"

#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

TEST(QuorvelLocalization, IsCultureAcceptsLanguageTagsOnly)
{
	// "en", fifteen "-abc" and "-x": 64 characters.
	FString SixtyFour = TEXT("en");
	for (int32 Part = 0; Part < 15; ++Part)
	{
		SixtyFour += TEXT("-abc");
	}
	SixtyFour += TEXT("-x");
	// Lengthens the last part from x to xh, which is fine in itself, so the total length alone is
	// at fault.
	const FString SixtyFive = SixtyFour + TEXT("h");
	ASSERT_EQ(SixtyFour.Len(), 64);
	struct FCase
	{
		FString Text;
		bool bCulture;
	};
	const FCase Cases[] = {
		{TEXT("en"), true},
		{TEXT("zh-Hans"), true},
		{TEXT("fr-FR"), true},
		{TEXT("sr-Latn-RS"), true},
		{TEXT("es-419"), true},
		{TEXT("abcdefgh"), true},
		{TEXT("en-a-1"), true},
		{SixtyFour, true},
		{SixtyFive, false},
		{TEXT(""), false},
		{TEXT("e"), false},
		{TEXT("abcdefghi"), false},
		{TEXT("../fr"), false},
		{TEXT("en-"), false},
		{TEXT("-en"), false},
		{TEXT("en--US"), false},
		{TEXT("en_US"), false},
		{TEXT("e1"), false},
		{TEXT("12"), false},
		{TEXT("en-abcdefghi"), false},
		{TEXT("en-U S"), false},
		{TEXT("fr\u00e9"), false},
		{TEXT("fr.json"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelLocalization::IsCulture(Case.Text), Case.bCulture) << ToDisplay(Case.Text);
	}
}
