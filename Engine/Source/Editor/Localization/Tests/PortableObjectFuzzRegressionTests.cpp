#include "PortableObjectFormatDOM.h"
#include "TestDataFiles.h"

#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// What the PO fuzz target requires of a document it accepts: its text reads back to a document
	// with the same entries that writes the same text.
	void ExpectRoundTrip(const FString& Text, const std::string& Label)
	{
		FPortableObjectFormatDOM Document;
		if (!Document.FromString(Text))
		{
			return;
		}
		const FString Written = Document.ToString();
		FPortableObjectFormatDOM Again;
		FText Error;
		ASSERT_TRUE(Again.FromString(Written, &Error)) << Label << ": " << TCHAR_TO_UTF8(*Error.ToString());
		EXPECT_EQ(Again.GetNumEntries(), Document.GetNumEntries()) << Label;
		EXPECT_TRUE(Again.ToString().Equals(Written, ESearchCase::CaseSensitive)) << Label << ":\n" << TCHAR_TO_UTF8(*Written);
	}
}

// A flag comment whose parts are spaces only names no flag: kept as an empty flag, it was written
// as "#, " and read back as no flag at all.
TEST(PortableObjectFuzzRegression, FlagListsOfSpacesOnlyNameNoFlag)
{
	FPortableObjectFormatDOM Document;
	ASSERT_TRUE(Document.FromString(TEXT("#,, ,\n#, fuzzy, ,\nmsgid \"0\"\nmsgstr \"\"\n")));
	ASSERT_EQ(Document.GetNumEntries(), 1);
	EXPECT_EQ(Document.GetEntries()[0]->Flags, TArray<FString>{TEXT("fuzzy")});
	ExpectRoundTrip(TEXT("#,, ,\nmsgid \"0\"\nmsgstr \"\"\n"), "spaces only");
}

// Every input the PO fuzz target stopped on, as UTF-8 bytes.
TEST(PortableObjectFuzzRegression, ReplaysFuzzInputs)
{
	TestDataFiles::ForEachFile(UTF8_TO_TCHAR(TEST_DATA_DIR "/PortableObjectFuzzRegressions"), [](const std::string& Name, const TArray<uint8>& Bytes)
	{
		const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Bytes.GetData()), Bytes.Num());
		ExpectRoundTrip(FString(Converted.Length(), Converted.Get()), Name);
	});
}
