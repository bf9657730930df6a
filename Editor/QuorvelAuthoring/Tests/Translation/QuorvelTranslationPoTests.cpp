/*
 * Checks that translation requests survive being written as PO and read back, and that bad files
 * or failed writes change nothing. Most tests build a request or hand-written PO bytes, put them
 * in a temporary folder and pass the path to ReadPo with a Contract that decides which game texts
 * are accepted. Failed reads are given a catalog with known content, which must come back
 * untouched along with an exact error message. The helpers build rows, requests and raw PO
 * entries. Hand-written text goes to disk as bytes, so encoding and line numbers are under the
 * test's control.
 */
#include "Translation/QuorvelTranslationPo.h"

#include "QuorvelContract.h"
#include "QuorvelLocalization.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelTestSupport.h"
#include "QuorvelTranslationRequest.h"

#include "Misc/FileHelper.h"
#include "PortableObjectFormatDOM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace
{
	using namespace QuorvelTranslations;

	// Texts in this namespace are not published by MakeContract, yet ReadPo accepts them, so tests
	// can use new keys here without touching the Contract.
	const FString OwnNamespace = TEXT("QV_0123456789abcdef0123456789abcdef:Menu");

	// A Contract publishing the greeting and a text whose identity and source need PO escaping.
	UQuorvelContract* MakeContract()
	{
		UQuorvelContract* Contract = QuorvelLocalizationFixture::NewContract();
		// The comma in the namespace matters because a PO context joins namespace and key with a
		// comma. Written by hand in the fuzzy test, this identity reads Game\,Menu,Back\\Slash in
		// the file.
		QuorvelLocalizationFixture::Publish(*Contract, TEXT("Game,Menu"), TEXT("Back\\Slash"), TEXT("First line\nsecond \"line\""));
		return Contract;
	}

	// An empty Reference falls back to the source, and an empty Translation marks the row as
	// untranslated. A row that is translated with empty text therefore cannot be built here.
	FQuorvelTranslationRequestRow Row(const FString& Namespace, const FString& Key, const FString& Source, const FString& Translation,
		const FString& Reference = FString())
	{
		FQuorvelTranslationRequestRow Result;
		Result.Namespace = Namespace;
		Result.Key = Key;
		Result.Source = Source;
		Result.Reference = Reference.IsEmpty() ? Source : Reference;
		Result.Translation = Translation;
		Result.bHasTranslation = !Translation.IsEmpty();
		return Result;
	}

	// The three cultures all differ, so a header or comment that took the wrong one would be
	// noticed.
	FQuorvelTranslationRequest Request(TArray<FQuorvelTranslationRequestRow> Rows)
	{
		FQuorvelTranslationRequest Result;
		Result.NativeCulture = TEXT("en");
		Result.ReferenceCulture = TEXT("de");
		Result.TargetCulture = TEXT("fr");
		Result.Rows = MoveTemp(Rows);
		return Result;
	}

	// A catalog that a failed read must leave untouched.
	FQuorvelTranslationCatalog Sentinel()
	{
		return QuorvelLocalizationFixture::Greeting(TEXT("it"), TEXT("Ciao"));
	}

	// The culture "it" is one that no read in these tests asks for, so a partly filled result
	// cannot pass for the sentinel. The ASSERT leaves this helper before the index below could
	// touch an empty array; the calling test goes on.
	void ExpectSentinel(const FQuorvelTranslationCatalog& Catalog, const char* Name)
	{
		EXPECT_EQ(Catalog.Culture, TEXT("it")) << Name;
		ASSERT_EQ(Catalog.Entries.Num(), 1) << Name;
		EXPECT_EQ(Catalog.Entries[0].Translation, TEXT("Ciao")) << Name;
	}

	// Returns the bytes undecoded, so a byte-order mark or an escape sequence stays visible to the
	// checks.
	std::string Utf8File(const FString& Path)
	{
		const std::vector<uint8> Bytes = ReadBytes(Path);
		return std::string(Bytes.begin(), Bytes.end());
	}

	// One PO entry of a translated text, written by hand.
	std::string PoEntry(const std::string& Context, const std::string& Source, const std::string& Translation, const std::string& Extra = std::string())
	{
		// Nothing is escaped here: callers pass text already in PO form. Without Extra an entry
		// takes four lines, the last one blank, and the line numbers in the expected errors count
		// on that. Extra goes first because flag comments precede the entry they mark.
		return Extra + "msgctxt \"" + Context + "\"\nmsgid \"" + Source + "\"\nmsgstr \"" + Translation + "\"\n\n";
	}
}

TEST(QuorvelTranslationPo, ExportedTextsComeBackExactly)
{
	UQuorvelContract* Contract = MakeContract();
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("fr.po");
	// The first row needs escaping and has a different reference, the second is untranslated with
	// a reference that differs in case alone, and the third has no reference of its own.
	const FQuorvelTranslationRequest Exported = Request({
		Row(TEXT("Game,Menu"), TEXT("Back\\Slash"), TEXT("First line\nsecond \"line\""), TEXT("Première ligne\nseconde « ligne »"), TEXT("Erste Zeile")),
		Row(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT(""), TEXT("HELLO")),
		Row(OwnNamespace, TEXT("Play"), TEXT("Play"), TEXT("Jouer")),
	});
	FString Error;
	ASSERT_TRUE(WritePo(Path, Exported, Error)) << ToDisplay(Error);

	const std::string Text = Utf8File(Path);
	// rfind with position 0 can match only at the start of the text, so any result other than 0
	// means that the file does not begin with the mark.
	EXPECT_NE(Text.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
	// Only a reference that differs beyond letter case is commented, escaped for PO.
	EXPECT_NE(Text.find("#. Reference (de): Erste Zeile\n"), std::string::npos) << Text;
	EXPECT_EQ(Text.find("Reference (de): HELLO"), std::string::npos) << Text;
	EXPECT_NE(Text.find("#. Key:\tGreeting\n"), std::string::npos) << Text;

	// Parsing the file with Unreal's own PO classes checks it independently of ReadPo, which could
	// share a mistake with WritePo.
	FPortableObjectFormatDOM Document;
	FString Loaded;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Path));
	ASSERT_TRUE(Document.FromString(Loaded));
	EXPECT_EQ(Document.GetLanguage(), TEXT("fr"));
	EXPECT_EQ(Document.Header.GetEntryValue(TEXT("Project-Id-Version")), TEXT("Quorvel"));
	EXPECT_EQ(Document.Header.GetEntryValue(TEXT("X-Quorvel-Native-Culture")), TEXT("en"));
	EXPECT_EQ(Document.Header.GetEntryValue(TEXT("X-Quorvel-Reference-Culture")), TEXT("de"));
	EXPECT_EQ(Document.GetNumEntries(), 3) << "untranslated rows are exported too";

	// The untranslated greeting stays out; the others come back with their native source.
	FQuorvelTranslationCatalog Imported;
	ASSERT_TRUE(ReadPo(Path, TEXT("FR"), Contract, Imported, Error)) << ToDisplay(Error);
	EXPECT_EQ(Imported.Culture, TEXT("FR"));
	ASSERT_EQ(Imported.Entries.Num(), 2);
	// Picks the entry by namespace, so this test does not depend on the order in which ReadPo
	// returns entries.
	const FQuorvelTranslationEntry& Escaped = Imported.Entries[0].Namespace == TEXT("Game,Menu") ? Imported.Entries[0] : Imported.Entries[1];
	EXPECT_EQ(Escaped.Namespace, TEXT("Game,Menu"));
	EXPECT_EQ(Escaped.Key, TEXT("Back\\Slash"));
	EXPECT_EQ(Escaped.Source, TEXT("First line\nsecond \"line\""));
	EXPECT_EQ(Escaped.Translation, TEXT("Première ligne\nseconde « ligne »"));
}

TEST(QuorvelTranslationPo, FuzzyAndEmptyEntriesAreLeftOut)
{
	UQuorvelContract* Contract = MakeContract();
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("fr.po");
	// Of the four entries after the header, only Quit survives. Greeting is fuzzy and Back\Slash
	// has an empty msgstr. Play is dropped for "Fuzzy-match", so the flag is recognised in second
	// place, with a capital and with a suffix.
	const std::string Text = "msgid \"\"\nmsgstr \"Language: de\\n\"\n\n" + PoEntry("Game,Greeting", "Hello", "Bonjour", "#, fuzzy\n")
		+ PoEntry("Game\\,Menu,Back\\\\Slash", "First line\\nsecond \\\"line\\\"", "") + PoEntry(ToUtf8(OwnNamespace) + ",Play", "Play", "Jouer", "#, c-format, Fuzzy-match\n")
		+ PoEntry(ToUtf8(OwnNamespace) + ",Quit", "Quit", "Quitter");
	WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	FQuorvelTranslationCatalog Catalog;
	FString Error;
	ASSERT_TRUE(ReadPo(Path, TEXT("fr"), Contract, Catalog, Error)) << ToDisplay(Error);
	EXPECT_EQ(Catalog.Culture, TEXT("fr")) << "the caller's culture, not the header's";
	ASSERT_EQ(Catalog.Entries.Num(), 1);
	EXPECT_EQ(Catalog.Entries[0].Key, TEXT("Quit"));
	EXPECT_EQ(Catalog.Entries[0].Translation, TEXT("Quitter"));
}

TEST(QuorvelTranslationPo, HostileFilesAreRefusedWithTheirText)
{
	UQuorvelContract* Contract = MakeContract();
	const std::string Own = ToUtf8(OwnNamespace);
	const FString Prefix = Messages::CannotReadPo;
	const struct
	{
		const char* Name;
		std::string Text;
		FString Error;
	} Cases[] = {
		{"escape cut short", "msgctxt \"Game,Greeting\"\nmsgid \"Hello\"\nmsgstr \"Bonjour\\\"\n", Prefix + TEXT("Line 3: a field's value is not a quoted string")},
		{"unterminated string", "msgctxt \"Game,Greeting\"\nmsgid \"Hello\nmsgstr \"Bonjour\"\n", Prefix + TEXT("Line 2: a field's value is not a quoted string")},
		{"two msgstr", "msgctxt \"Game,Greeting\"\nmsgid \"Hello\"\nmsgstr \"Bonjour\"\nmsgstr \"Salut\"\n", Prefix + TEXT("Line 4: plural forms out of order")},
		{"plural source", "msgctxt \"Game,Greeting\"\nmsgid \"Hello\"\nmsgid_plural \"Hellos\"\nmsgstr[0] \"Bonjour\"\n", Messages::PoNotSingular},
		{"plural translations", "msgctxt \"Game,Greeting\"\nmsgid \"Hello\"\nmsgstr[0] \"Bonjour\"\nmsgstr[1] \"Bonjours\"\n", Messages::PoNotSingular},
		{"context without key", PoEntry("Game", "Hello", "Bonjour"), FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::")},
		{"no context", "msgid \"Hello\"\nmsgstr \"Bonjour\"\n", FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("::")},
		{"unpublished text", PoEntry("Game,Farewell", "Bye", "Salut"), FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::Farewell")},
		{"changed source", PoEntry("Game,Greeting", "Hi", "Salut"), FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::Greeting")},
		{"one context, two sources", PoEntry(Own + ",Play", "Play", "Jouer") + PoEntry(Own + ",Play", "PLAY", "JOUER"),
			FString(QuorvelLocalization::Messages::BadIdentity) + OwnNamespace + TEXT("::Play")},
		// Another encoding is refused, whatever charset the header declares, rather than read with
		// replacement characters; the first line with such bytes is named.
		{"Latin-1 text", "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n" + PoEntry(Own + ",Play", "Play", "Bonjour \xE9t\xE9"),
			Prefix + TEXT("Line 7: the text is not UTF-8; save the file as UTF-8")},
		{"cut sequence at the end", PoEntry(Own + ",Play", "Play", "Jouer") + "\xC3", Prefix + TEXT("Line 5: the text is not UTF-8; save the file as UTF-8")},
		{"overlong form", "\xC0\xAF" + PoEntry(Own + ",Play", "Play", "Jouer"), Prefix + TEXT("Line 1: the text is not UTF-8; save the file as UTF-8")},
		{"encoded surrogate", PoEntry(Own + ",Play", "Play", "\xED\xA0\x80"), Prefix + TEXT("Line 3: the text is not UTF-8; save the file as UTF-8")},
	};
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("fr.po");
	for (const auto& Case : Cases)
	{
		WriteBytes(Path, std::vector<uint8>(Case.Text.begin(), Case.Text.end()));
		// A fresh sentinel for each case keeps one case's damage from being blamed on the next.
		FQuorvelTranslationCatalog Catalog = Sentinel();
		FString Error;
		EXPECT_FALSE(ReadPo(Path, TEXT("fr"), Contract, Catalog, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
		ExpectSentinel(Catalog, Case.Name);
	}
}

// UTF-8 with or without its byte-order mark is read as it stands; obsolete entries, which merges
// keep, are left out like comments, and an exported file still comes back exactly.
TEST(QuorvelTranslationPo, ReadsUtf8WithItsMarkAndSkipsObsoleteEntries)
{
	UQuorvelContract* Contract = MakeContract();
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("fr.po");
	const std::string Own = ToUtf8(OwnNamespace);
	// The fuzzy flag stands on an obsolete entry directly before Quit. If it carried over to the
	// next live entry, Quit would be dropped and one entry would be left instead of two.
	const std::string Live = PoEntry(Own + ",Play", "Play", "Bonjour \xC3\xA9t\xC3\xA9") + "#~ msgctxt \"" + Own + ",Old\"\n#~ msgid \"Old\"\n#~ msgstr \"Vieux\"\n\n"
		+ "#, fuzzy\n#~ msgid \"Gone\"\n#~ msgstr \"Parti\"\n\n" + PoEntry(Own + ",Quit", "Quit", "Quitter");
	for (const std::string& Text : {Live, "\xEF\xBB\xBF" + Live})
	{
		WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
		FQuorvelTranslationCatalog Catalog;
		FString Error;
		ASSERT_TRUE(ReadPo(Path, TEXT("fr"), Contract, Catalog, Error)) << ToDisplay(Error);
		ASSERT_EQ(Catalog.Entries.Num(), 2);
		EXPECT_EQ(Catalog.Entries[0].Translation, TEXT("Bonjour \u00e9t\u00e9"));
		EXPECT_EQ(Catalog.Entries[1].Key, TEXT("Quit"));
	}

	// Obsolete entries appended to an exported file change nothing of what it imports.
	const FQuorvelTranslationRequest Exported = Request({Row(OwnNamespace, TEXT("Play"), TEXT("Play"), TEXT("Jouer \u00e9t\u00e9")),
		Row(TEXT("Game,Menu"), TEXT("Back\\Slash"), TEXT("First line\nsecond \"line\""), TEXT("Ligne"))});
	FString Error;
	ASSERT_TRUE(WritePo(Path, Exported, Error)) << ToDisplay(Error);
	// Plain is read before the obsolete lines are appended and serves as the baseline. The
	// comparison goes index by index, so the order of entries must also stay the same.
	FQuorvelTranslationCatalog Plain, Merged;
	ASSERT_TRUE(ReadPo(Path, TEXT("fr"), Contract, Plain, Error)) << ToDisplay(Error);
	const std::string Obsolete = Utf8File(Path) + "\n#~ msgctxt \"" + Own + ",Old\"\n#~ msgid \"Old\"\n#~ msgstr \"Vieux\"\n";
	WriteBytes(Path, std::vector<uint8>(Obsolete.begin(), Obsolete.end()));
	ASSERT_TRUE(ReadPo(Path, TEXT("fr"), Contract, Merged, Error)) << ToDisplay(Error);
	ASSERT_EQ(Merged.Entries.Num(), Plain.Entries.Num());
	for (int32 Index = 0; Index < Plain.Entries.Num(); ++Index)
	{
		EXPECT_EQ(Merged.Entries[Index].Namespace, Plain.Entries[Index].Namespace);
		EXPECT_EQ(Merged.Entries[Index].Key, Plain.Entries[Index].Key);
		EXPECT_EQ(Merged.Entries[Index].Source, Plain.Entries[Index].Source);
		EXPECT_EQ(Merged.Entries[Index].Translation, Plain.Entries[Index].Translation);
	}
}

TEST(QuorvelTranslationPo, SizeIsCheckedBeforeReading)
{
	UQuorvelContract* Contract = MakeContract();
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("fr.po");
	// Exactly 16 MiB: one entry, then blank lines of spaces (4 KiB each, so the reader splits a few
	// thousand lines rather than millions).
	std::string Text = PoEntry("Game,Greeting", "Hello", "Bonjour");
	// The last filler line is shortened so the size lands exactly on the limit. The entry takes 56
	// bytes, so 4095 full lines of 4096 bytes leave 4040 for the last one. Line is at least 1
	// inside the loop, so Line - 1 cannot wrap around.
	while (Text.size() < static_cast<size_t>(MaxPoBytes))
	{
		const size_t Line = std::min<size_t>(4096, static_cast<size_t>(MaxPoBytes) - Text.size());
		Text.append(Line - 1, ' ');
		Text += '\n';
	}
	WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	FQuorvelTranslationCatalog Catalog;
	FString Error;
	// The limit is inclusive: a file of exactly MaxPoBytes is still read.
	ASSERT_TRUE(ReadPo(Path, TEXT("fr"), Contract, Catalog, Error)) << ToDisplay(Error);
	EXPECT_EQ(Catalog.Entries.Num(), 1);

	const struct
	{
		const char* Name;
		uintmax_t Size;
	} Cases[] = {{"one byte over", static_cast<uintmax_t>(MaxPoBytes) + 1}, {"sparse 1 GiB", uintmax_t(1) << 30}};
	for (const auto& Case : Cases)
	{
		// Growing the file keeps the valid entry at its start and fills the rest with zero bytes,
		// without the test having to build 1 GiB in memory. The expected error is the bare message
		// with no line detail, unlike the errors for malformed text.
		std::filesystem::resize_file(ToUtf8(Path), Case.Size);
		Catalog = Sentinel();
		EXPECT_FALSE(ReadPo(Path, TEXT("fr"), Contract, Catalog, Error)) << Case.Name;
		EXPECT_EQ(Error, Messages::CannotReadPo) << Case.Name;
		ExpectSentinel(Catalog, Case.Name);
	}
	Catalog = Sentinel();
	EXPECT_FALSE(ReadPo(Temp / TEXT("missing.po"), TEXT("fr"), Contract, Catalog, Error));
	EXPECT_EQ(Error, Messages::CannotReadPo);
	ExpectSentinel(Catalog, "missing");
}

TEST(QuorvelTranslationPo, FailedExportsLeaveTheTargetAsItWas)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("fr.po");
	FFileHelper::SaveStringToFile(TEXT("previous"), *Path);
	FString Error;
	// Both rows share namespace, key and source and differ only in translation, so they would
	// produce the same PO context twice.
	const FQuorvelTranslationRequest Duplicated = Request({Row(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")),
		Row(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Salut"))});
	EXPECT_FALSE(WritePo(Path, Duplicated, Error));
	EXPECT_EQ(Error, Messages::DuplicatePoIdentity);
	EXPECT_EQ(Utf8File(Path), "previous");

	// A target that cannot be replaced keeps what it held, and no partial file is left beside it.
	const FString Blocked = Temp / TEXT("blocked.po");
	// A directory at the target path makes the final write fail even though the request itself is
	// valid.
	std::filesystem::create_directory(ToUtf8(Blocked));
	EXPECT_FALSE(WritePo(Blocked, Request({Row(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"))}), Error));
	EXPECT_EQ(Error, Messages::CannotWritePo);
	EXPECT_TRUE(std::filesystem::is_directory(ToUtf8(Blocked)));
	// The listing covers the whole folder, so a temporary file left by either failed export would
	// show up as an extra name.
	EXPECT_EQ(ListFolder(Temp.Path()), (std::vector<std::string>{"blocked.po", "fr.po"}));
}
