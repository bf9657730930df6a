/*
 * Exercises the catalog file layer on real files in a temporary folder: WriteCatalog and
 * ReadCatalog are called with a contract from the fixture, and the outcome is judged by the return
 * value, the error text and what is left in the output or on disk. The first test makes a round
 * trip and then reads the same file again under wrong cultures and digests. The second feeds
 * hand-written JSON through WriteText, bypassing the writer. The third covers size and path
 * limits. Expected errors are built from the message constants, and in the case tables an empty
 * expected text stands for success.
 */
#include "QuorvelLocalization.h"
#include "Common/QuorvelCommonMessages.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "QuorvelLocalizationFixture.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace QuorvelLocalizationFixture;

namespace
{
	// Stores the characters as raw bytes with no conversion, so a case controls its byte-order
	// mark, escapes and line ends exactly.
	void WriteText(const FString& Path, const std::string& Text)
	{
		WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	}

	const FString Digits = TEXT("0123456789abcdef0123456789abcdef");
}

TEST(QuorvelCatalogFile, WrittenCatalogReadsBackWithItsDigest)
{
	FScopedTempDir Temp;
	UQuorvelContract* Contract = NewContract();
	// Nothing in this test creates the Translations folder, so a successful write also shows that
	// the writer makes the folder it needs.
	const FString Path = Temp / TEXT("Translations/fr.json");
	// The accent, the quotes and the newline have to survive both UTF-8 and JSON escaping; the
	// second row shows that an empty source and translation come back empty.
	const FQuorvelTranslationCatalog Written = Catalog(TEXT("fr"),
		{{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour \u00e0 \"tous\"\n")}, {OwnNamespace(Digits), TEXT("Title"), TEXT(""), TEXT("")}});
	FString Error;
	ASSERT_TRUE(QuorvelLocalization::WriteCatalog(Path, Written, Contract, Error)) << ToDisplay(Error);

	// The engine's pretty printer: keys in order, tabs, CRLF, no byte-order mark.
	const std::vector<uint8> Bytes = ReadBytes(Path);
	const std::string Text(Bytes.begin(), Bytes.end());
	// rfind with position 0 can match only at the very start, so this is a starts-with test: a
	// byte-order mark or a different key order would give a result other than 0.
	EXPECT_EQ(Text.rfind("{\r\n\t\"formatVersion\": 1,\r\n\t\"culture\": \"fr\",\r\n\t\"entries\": [\r\n\t\t{\r\n\t\t\t\"namespace\": \"Game\",\r\n\t\t\t\"key\": \"Greeting\",\r\n", 0), 0u)
		<< Text;

	FString Digest;
	ASSERT_TRUE(QuorvelFiles::Sha256File(Path, Digest, Error));
	FQuorvelTranslationCatalog Read;
	// The culture and the digest are both passed in capitals here, so the read succeeds only if
	// both comparisons ignore case. The culture handed back is the file's own spelling, fr, and
	// not the FR that was asked for.
	ASSERT_TRUE(QuorvelLocalization::ReadCatalog(Path, TEXT("FR"), Contract, Read, Error, Digest.ToUpper())) << ToDisplay(Error);
	EXPECT_EQ(Read.Culture, TEXT("fr"));
	// Stops the test here on a short list, since the loop below indexes both rows.
	ASSERT_EQ(Read.Entries.Num(), 2);
	for (int32 Index = 0; Index < 2; ++Index)
	{
		EXPECT_EQ(Read.Entries[Index].Namespace, Written.Entries[Index].Namespace);
		EXPECT_EQ(Read.Entries[Index].Key, Written.Entries[Index].Key);
		EXPECT_EQ(Read.Entries[Index].Source, Written.Entries[Index].Source);
		EXPECT_EQ(Read.Entries[Index].Translation, Written.Entries[Index].Translation);
	}

	struct FCase
	{
		const char* Name;
		FString Culture;
		FString Digest;
		FString Expected;
	};
	// An empty digest skips the digest check, but an empty culture is no wildcard: it fails like a
	// wrong one. The whole name has to match, so a caller asking for fr-FR does not get the fr
	// file.
	const FCase Cases[] = {
		{"no digest given", TEXT("fr"), TEXT(""), TEXT("")},
		{"digest of zeros", TEXT("fr"), FString::ChrN(64, TEXT('0')), QuorvelLocalization::Messages::DigestMismatch},
		{"other culture", TEXT("de"), Digest, QuorvelLocalization::Messages::BadFormat},
		{"regional culture", TEXT("fr-FR"), Digest, QuorvelLocalization::Messages::BadFormat},
		{"no expected culture", TEXT(""), Digest, QuorvelLocalization::Messages::BadFormat},
	};
	// The first case succeeds and fills Read, so the next one, with the digest of zeros, proves
	// that a refused read also clears what an earlier read left there.
	for (const FCase& Case : Cases)
	{
		Error = TEXT("stale");
		EXPECT_EQ(QuorvelLocalization::ReadCatalog(Path, Case.Culture, Contract, Read, Error, Case.Digest), Case.Expected.IsEmpty()) << Case.Name;
		if (!Case.Expected.IsEmpty())
		{
			EXPECT_EQ(Error, Case.Expected) << Case.Name;
			EXPECT_TRUE(Read.Culture.IsEmpty() && Read.Entries.IsEmpty()) << Case.Name;
		}
	}
}

TEST(QuorvelCatalogFile, ReaderRefusesMalformedFilesWithTheirText)
{
	FScopedTempDir Temp;
	UQuorvelContract* Contract = NewContract();
	const std::string Row = R"({"namespace":"Game","key":"Greeting","source":"Hello","translation":"Bonjour"})";
	// Wraps row text in an otherwise valid fr catalog, so that what a case reports comes from the
	// row.
	auto Rows = [](const std::string& Element) { return R"({"formatVersion":1,"culture":"fr","entries":[)" + Element + "]}"; };
	std::string Full = R"({"formatVersion":1,"culture":"fr","entries":[)";
	// Keys k0, k1 and so on keep the rows distinct, because a repeated identity would be refused
	// for its own sake and hide the count limit.
	for (int32 Index = 0; Index < QuorvelLocalization::MaxEntries; ++Index)
	{
		Full += (Index > 0 ? "," : "") + std::string(R"({"namespace":"QV_0123456789abcdef0123456789abcdef:","key":"k)") + std::to_string(Index)
			+ R"(","source":"","translation":""})";
	}
	// Full has no closing brackets yet at this point; the extra row has to be joined on before the
	// next statement closes the list.
	const std::string OneMore = Full + R"(,{"namespace":"QV_0123456789abcdef0123456789abcdef:","key":"x","source":"","translation":""}]})";
	Full += "]}";
	const std::string LongKey(1025, 'k');
	const FString Format = QuorvelLocalization::Messages::BadFormat;
	const FString BadRow = QuorvelLocalization::Messages::BadRow;
	const FString Path = Temp / TEXT("fr.json");
	struct FCase
	{
		const char* Name;
		std::string Text;
		FString Expected;
	};
	// The expected texts separate the kinds of fault: broken JSON, wrong catalog fields, rows of
	// the wrong shape, and rows the contract does not allow. So an empty key is a bad row, while
	// an empty namespace with key k is a well-formed row that is refused by its identity, ::k.
	const FCase Cases[] = {
		{"valid", Rows(Row), TEXT("")},
		{"with a byte-order mark", "\xEF\xBB\xBF" + Rows(Row), TEXT("")},
		{"empty namespace, source and translation", Rows(R"({"namespace":"","key":"k","source":"","translation":""})"), QuorvelLocalization::Messages::BadIdentity + FString(TEXT("::k"))},
		{"format version 2", R"({"formatVersion":2,"culture":"fr","entries":[]})", Format},
		{"format version as text", R"({"formatVersion":"1","culture":"fr","entries":[]})", TEXT("")},
		{"no format version", R"({"culture":"fr","entries":[]})", Format},
		{"no entries", R"({"formatVersion":1,"culture":"fr"})", Format},
		{"entries not an array", R"({"formatVersion":1,"culture":"fr","entries":{}})", Format},
		{"culture of 65 characters", R"({"formatVersion":1,"culture":")" + std::string(65, 'f') + R"(","entries":[]})", Format},
		{"exactly 65536 entries", Full, TEXT("")},
		{"65537 entries", OneMore, Format},
		{"element a string", Rows(R"("row")"), BadRow},
		{"key empty", Rows(R"({"namespace":"Game","key":"","source":"Hello","translation":"x"})"), BadRow},
		{"key of 1025 characters", Rows(R"({"namespace":"Game","key":")" + LongKey + R"(","source":"Hello","translation":"x"})"), BadRow},
		{"translation missing", Rows(R"({"namespace":"Game","key":"Greeting","source":"Hello"})"), BadRow},
		// Rows are taken as they are read; a bad one is still refused only after the text and the
		// catalog's own fields.
		{"a bad row, then a syntax fault", R"({"formatVersion":1,"culture":"fr","entries":["row"],})", QuorvelCommonMessages::JsonFileInvalid + Path},
		{"a bad row in format version 2", R"({"formatVersion":2,"culture":"fr","entries":["row"]})", Format},
		{"a bad row, then the culture", R"({"formatVersion":1,"entries":["row"],"culture":"de"})", Format},
		{"entries named in capitals", R"({"formatVersion":1,"culture":"fr","ENTRIES":[)" + Row + "]}", TEXT("")},
		{"an inner list named entries", R"({"formatVersion":1,"culture":"fr","x":{"entries":["row"]},"entries":[)" + Row + "]}", TEXT("")},
		// The strict JSON reader already refuses an escaped lone surrogate.
		{"unpaired surrogate", Rows(R"({"namespace":"Game","key":"Greeting","source":"Hello","translation":"\ud800"})"), QuorvelCommonMessages::JsonFileInvalid + Path},
		{"private text", Rows(R"({"namespace":"Game","key":"Private","source":"Hello","translation":"x"})"),
			QuorvelLocalization::Messages::BadIdentity + FString(TEXT("Game::Private"))},
	};
	for (const FCase& Case : Cases)
	{
		// Each case overwrites the same file, while Read and Error start empty, so a success has
		// to leave Error empty too.
		WriteText(Path, Case.Text);
		FQuorvelTranslationCatalog Read;
		FString Error;
		EXPECT_EQ(QuorvelLocalization::ReadCatalog(Path, TEXT("fr"), Contract, Read, Error), Case.Expected.IsEmpty()) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		if (!Case.Expected.IsEmpty())
		{
			EXPECT_TRUE(Read.Entries.IsEmpty()) << Case.Name;
		}
	}

	// A row's fields are found ignoring the case of their names, and a field that is not a string
	// reads as the text the document gives it.
	WriteText(Path, Rows(R"({"namespace":"QV_0123456789abcdef0123456789abcdef:","KEY":12,"source":"","Translation":true},)" + Row));
	FQuorvelTranslationCatalog Read;
	FString Error;
	ASSERT_TRUE(QuorvelLocalization::ReadCatalog(Path, TEXT("fr"), Contract, Read, Error)) << ToDisplay(Error);
	ASSERT_EQ(Read.Entries.Num(), 2);
	EXPECT_EQ(Read.Entries[0].Key, TEXT("12"));
	EXPECT_EQ(Read.Entries[0].Translation, TEXT("true"));
	// The plain row after the odd one is compared as one joined string, which shows that nothing
	// from the first row carried over into it.
	const FQuorvelTranslationEntry& Greeting = Read.Entries[1];
	EXPECT_EQ(Greeting.Namespace + TEXT("|") + Greeting.Key + TEXT("|") + Greeting.Source + TEXT("|") + Greeting.Translation, TEXT("Game|Greeting|Hello|Bonjour"));
}

TEST(QuorvelCatalogFile, FileSizeAndPathLimits)
{
	FScopedTempDir Temp;
	UQuorvelContract* Contract = NewContract();
	FString Error;
	FQuorvelTranslationCatalog Read;

	// One byte over 16 MiB stops in the JSON reader.
	const FString Big = Temp / TEXT("big.json");
	std::string Text = R"({"formatVersion":1,"culture":"fr","entries":[],"pad":")";
	// The closing quote and brace take 2 bytes, so with S bytes already in Text the padding is the
	// limit + 1 - S - 2 and the total is the limit + 1. The pad field keeps the JSON valid,
	// leaving size as the fault under test.
	Text += std::string(QuorvelLocalization::MaxCatalogBytes + 1 - Text.size() - 2, 'x') + "\"}";
	ASSERT_EQ(Text.size(), static_cast<size_t>(QuorvelLocalization::MaxCatalogBytes + 1));
	WriteText(Big, Text);
	EXPECT_FALSE(QuorvelLocalization::ReadCatalog(Big, TEXT("fr"), Contract, Read, Error));
	EXPECT_TRUE(Error.StartsWith(TEXT("QV1002"))) << ToDisplay(Error);

	// A text over 16 MiB is not written.
	FQuorvelTranslationCatalog Huge = Catalog(TEXT("fr"), {});
	// 300 translations of 60000 one-byte characters make 18,000,000 bytes, above 16 MiB
	// (16,777,216) even before keys and punctuation are counted. The number of rows stays far
	// below MaxEntries, so the refusal is about the size of the text.
	for (int32 Index = 0; Index < 300; ++Index)
	{
		Huge.Entries.Emplace(OwnNamespace(Digits), FString::FromInt(Index), TEXT(""), FString::ChrN(60000, TEXT('x')));
	}
	EXPECT_FALSE(QuorvelLocalization::WriteCatalog(Temp / TEXT("huge.json"), Huge, Contract, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::TooLarge);

	// Behind a junction: the reader says nothing, the writer names the path.
	const FString Real = Temp / TEXT("real");
	std::filesystem::create_directory(ToUtf8(Real));
	WriteText(Real / TEXT("fr.json"), R"({"formatVersion":1,"culture":"fr","entries":[]})");
	// Both filesystem calls throw on failure, which fails the test. On Windows, creating a
	// symbolic link needs the matching privilege or developer mode.
	std::filesystem::create_directory_symlink(ToUtf8(Real), ToUtf8(Temp / TEXT("junction")));
	// Clears the TooLarge text of the previous step, so that an empty Error afterwards means the
	// reader reported nothing.
	Error.Empty();
	EXPECT_FALSE(QuorvelLocalization::ReadCatalog(Temp / TEXT("junction/fr.json"), TEXT("fr"), Contract, Read, Error));
	EXPECT_EQ(Error, TEXT(""));
	// A catalog without rows is valid in itself, so the refusal comes from the path.
	EXPECT_FALSE(QuorvelLocalization::WriteCatalog(Temp / TEXT("junction/de.json"), Catalog(TEXT("de"), {}), Contract, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::UnsafeOutput);

	// A refused catalog is not written, and an existing file stays.
	const FString Kept = Real / TEXT("fr.json");
	const std::vector<uint8> Before = ReadBytes(Kept);
	EXPECT_FALSE(QuorvelLocalization::WriteCatalog(Kept, Catalog(TEXT("fr"), {{TEXT("Game"), TEXT("Private"), TEXT("x"), TEXT("y")}}), Contract, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::BadIdentity + FString(TEXT("Game::Private")));
	// Equal bytes show that the refused write neither truncated nor replaced the file.
	EXPECT_EQ(ReadBytes(Kept), Before);
}
