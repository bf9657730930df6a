/*
 * Checks that PO documents survive writing and reading and that malformed text is refused with a
 * line number. One test builds entries from engine texts, writes them and reads the result into a
 * second document. The others start from literal PO text and so pin how the reader treats its
 * syntax. Where entries are fetched by index, the checks rely on them keeping the order of the
 * text.
 */
#include "PortableObjectFormatDOM.h"

#include "Containers/StringConv.h"

#include <gtest/gtest.h>

namespace
{
	// The std::string is built within the return statement because the buffer behind TCHAR_TO_UTF8
	// lives only until that full expression ends.
	std::string Utf8(const FString& Value)
	{
		return TCHAR_TO_UTF8(*Value);
	}
}

// Namespace and key survive the msgctxt form, PO escaping and a parse, whatever they contain.
TEST(PortableObjectFormatDOM, BasicEntriesRoundTripThroughText)
{
	struct FCase
	{
		const TCHAR* Namespace;
		const TCHAR* Key;
		const TCHAR* Source;
		const TCHAR* Translation;
	};
	// The first two cases carry the characters that msgctxt itself escapes. "Game,Menu" with
	// "Start" becomes Game\,Menu,Start, which tells the inner comma from the separator. The
	// backslash in Back\slash is doubled for msgctxt and doubled again by PO escaping, so four
	// stand in the file.
	const FCase Cases[] = {
		{TEXT("Game,Menu"), TEXT("Start"), TEXT("Start game"), TEXT("Jeu")},
		{TEXT("Game"), TEXT("Back\\slash"), TEXT("Say \"hi\""), TEXT("Dis \"salut\"")},
		{TEXT(""), TEXT("Lines"), TEXT("one\ntwo\r\n\tthree"), TEXT("un\ndeux")},
		{TEXT("Uni"), TEXT("Code"), TEXT("\u00e9t\u00e9 \u4e2d\u6587"), TEXT("")},
		{TEXT("Game"), TEXT("Carriage\rReturn\nKey"), TEXT("Text"), TEXT("Texte")},
	};
	FPortableObjectFormatDOM Document(TEXT("fr"), TEXT("Sample"));
	Document.CreateNewHeader();
	Document.Header.SetEntryValue(TEXT("X-Native-Culture"), TEXT("en"));
	for (const FCase& Case : Cases)
	{
		TSharedRef<FPortableObjectEntry> Entry = MakeShared<FPortableObjectEntry>();
		PortableObjectPipeline::PopulateBasicPOFileEntry(*Entry, Case.Namespace, Case.Key, Case.Source, Case.Translation);
		ASSERT_TRUE(Document.AddEntry(Entry)) << Utf8(Case.Key);
	}
	// Sorting goes by msgctxt, where a comma comes before a backslash, so the Game,Carriage entry
	// now precedes Game\,Menu,Start although it was added last. The checks below therefore find
	// entries by identity, not by position.
	Document.SortEntries();
	const FString Text = Document.ToString();

	FPortableObjectFormatDOM Read;
	FText Error;
	ASSERT_TRUE(Read.FromString(Text, &Error)) << Utf8(Error.ToString()) << "\n" << Utf8(Text);
	EXPECT_EQ(Read.GetLanguage(), TEXT("fr"));
	EXPECT_EQ(Read.GetProjectName(), TEXT("Sample"));
	EXPECT_EQ(Read.Header.GetEntryValue(TEXT("X-Native-Culture")), TEXT("en"));
	ASSERT_EQ(Read.GetNumEntries(), UE_ARRAY_COUNT(Cases));
	for (const FCase& Case : Cases)
	{
		const FPortableObjectEntryKey Key(Case.Source, FString(), PortableObjectPipeline::ConditionIdentityForPOMsgCtxt(Case.Namespace, Case.Key));
		TSharedPtr<FPortableObjectEntry> Entry = Read.FindEntry(Key);
		ASSERT_TRUE(Entry.IsValid()) << Utf8(Case.Key);
		FString Namespace, KeyText, Source, Translation;
		ASSERT_TRUE(PortableObjectPipeline::ParseBasicPOFileEntry(*Entry, Namespace, KeyText, Source, Translation));
		EXPECT_EQ(Namespace, Case.Namespace);
		EXPECT_EQ(KeyText, Case.Key);
		EXPECT_EQ(Source, Case.Source);
		EXPECT_EQ(Translation, Case.Translation);
		// A PO comment ends with its line, so the key that contains a carriage return and a line
		// feed matches here only if its breaks were not written raw.
		EXPECT_EQ(Entry->ExtractedComments, TArray<FString>{TEXT("Key:\t") + FString(Case.Key)});
	}
	// Writing what was read also compares the header and the entry order, which the lookups above
	// do not cover.
	EXPECT_EQ(Read.ToString(), Text);
}

TEST(PortableObjectFormatDOM, KeepsFlagsPluralsAndRefusesDuplicates)
{
	// The first entry is taken as the header and not counted, so one entry remains. Its msgid
	// continues over two more lines that join without a separator: "one " and "file" give "one
	// file".
	const TCHAR* Text = TEXT("msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\n#, fuzzy, c-format\n#: Source/A.cpp:3\nmsgctxt \"NS,K\"\nmsgid \"\"\n\"one \"\n\"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"eine Datei\"\nmsgstr[1] \"Dateien\"\n");
	FPortableObjectFormatDOM Document;
	FText Error;
	ASSERT_TRUE(Document.FromString(Text, &Error)) << Utf8(Error.ToString());
	ASSERT_EQ(Document.GetNumEntries(), 1);
	const FPortableObjectEntry& Entry = *Document.GetEntries()[0];
	EXPECT_TRUE(Entry.HasFlag(TEXT("fuzzy")));
	EXPECT_EQ(Entry.MsgId, TEXT("one file"));
	EXPECT_EQ(Entry.MsgIdPlural, TEXT("files"));
	EXPECT_EQ(Entry.MsgStr, (TArray<FString>{TEXT("eine Datei"), TEXT("Dateien")}));
	EXPECT_EQ(Entry.ReferenceComments, TArray<FString>{TEXT("Source/A.cpp:3")});
	EXPECT_EQ(Document.GetLanguage(), TEXT("de"));
	TSharedRef<FPortableObjectEntry> Same = MakeShared<FPortableObjectEntry>();
	Same->MsgCtxt = TEXT("NS,K");
	Same->MsgId = TEXT("one file");
	Same->MsgIdPlural = TEXT("files");
	EXPECT_FALSE(Document.AddEntry(Same));
	// The refused entry was not stored, so its identity may still change. Without the plural it is
	// a new identity and is accepted; from then on the three identity fields must stay as they
	// are, because lookups use their hash.
	Same->MsgIdPlural.Empty();
	EXPECT_TRUE(Document.AddEntry(Same));
	// Identities compare case-sensitively, and sorting keeps every entry findable.
	TSharedRef<FPortableObjectEntry> Lower = MakeShared<FPortableObjectEntry>();
	Lower->MsgCtxt = TEXT("ns,k");
	Lower->MsgId = TEXT("one file");
	EXPECT_TRUE(Document.AddEntry(Lower));
	Document.SortEntries();
	EXPECT_EQ(Document.FindEntry(FPortableObjectEntryKey(TEXT("one file"), FString(), TEXT("NS,K"))), TSharedPtr<FPortableObjectEntry>(Same));
	EXPECT_EQ(Document.FindEntry(FPortableObjectEntryKey(TEXT("one file"), FString(), TEXT("ns,k"))), TSharedPtr<FPortableObjectEntry>(Lower));
	EXPECT_FALSE(Document.FindEntry(FPortableObjectEntryKey(TEXT("one file"), FString(), TEXT("Ns,K"))).IsValid());
	// A document read again holds only what it read.
	ASSERT_TRUE(Document.FromString(TEXT("msgctxt \"A,B\"\nmsgid \"x\"\nmsgstr \"y\"\n")));
	// This lookup would still succeed if the hash map kept entries from before the second read.
	EXPECT_FALSE(Document.FindEntry(FPortableObjectEntryKey(TEXT("one file"), FString(), TEXT("NS,K"))).IsValid());
	EXPECT_TRUE(Document.FindEntry(FPortableObjectEntryKey(TEXT("x"), FString(), TEXT("A,B"))).IsValid());
}

// Obsolete entries ("#~" lines, kept by merges) are comments to the reader: the live entries
// around them are read as if they were not there, with their own comments and flags.
TEST(PortableObjectFormatDOM, SkipsObsoleteEntries)
{
	// Obsolete lines stand right after a live entry, right before one with no blank line between,
	// and at the end of the text. The fuzzy flag precedes such a block, so comments collected
	// before it must be dropped, or Quit would inherit the flag.
	const TCHAR* Text = TEXT("msgid \"\"\nmsgstr \"\"\n\"Language: fr\\n\"\n\n")
		TEXT("#. Key:\tA\nmsgctxt \"NS,A\"\nmsgid \"Play\"\nmsgstr \"Jouer\"\n")
		TEXT("#~ msgctxt \"NS,Old\"\n#~ msgid \"Old\"\n#~ msgstr \"\"\n#~ \"Vieux\"\n\n")
		TEXT("#, fuzzy\n#~| msgid \"Older\"\n#~ msgid \"Gone\"\n#~ msgstr \"Parti\"\n")
		TEXT("msgctxt \"NS,B\"\nmsgid \"Quit\"\nmsgstr \"Quitter\"\n\n#~ msgid \"Last\"\n#~ msgstr \"Dernier\"\n");
	FPortableObjectFormatDOM Document;
	FText Error;
	ASSERT_TRUE(Document.FromString(Text, &Error)) << Utf8(Error.ToString());
	EXPECT_EQ(Document.GetLanguage(), TEXT("fr"));
	ASSERT_EQ(Document.GetNumEntries(), 2);
	const FPortableObjectEntry& Play = *Document.GetEntries()[0];
	EXPECT_EQ(Play.MsgCtxt, TEXT("NS,A"));
	EXPECT_EQ(Play.MsgStr, TArray<FString>{TEXT("Jouer")});
	EXPECT_EQ(Play.ExtractedComments, TArray<FString>{TEXT("Key:\tA")});
	const FPortableObjectEntry& Quit = *Document.GetEntries()[1];
	EXPECT_EQ(Quit.MsgCtxt, TEXT("NS,B"));
	EXPECT_EQ(Quit.MsgStr, TArray<FString>{TEXT("Quitter")});
	EXPECT_FALSE(Quit.HasFlag(TEXT("fuzzy"))) << "the obsolete entry's flag stays with it";
	EXPECT_TRUE(Quit.TranslatorComments.IsEmpty());

	// Without the obsolete lines the same document reads the same and writes the same text.
	FPortableObjectFormatDOM Live;
	ASSERT_TRUE(Live.FromString(TEXT("msgid \"\"\nmsgstr \"\"\n\"Language: fr\\n\"\n\n#. Key:\tA\nmsgctxt \"NS,A\"\nmsgid \"Play\"\nmsgstr \"Jouer\"\n\n")
									TEXT("msgctxt \"NS,B\"\nmsgid \"Quit\"\nmsgstr \"Quitter\"\n")));
	EXPECT_EQ(Document.ToString(), Live.ToString());
}

TEST(PortableObjectFormatDOM, MalformedTextFailsWithItsLine)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		const char* Error;
	};
	const FCase Cases[] = {
		{"unknown keyword", TEXT("msgid \"a\"\nmsgstr \"b\"\nbogus \"c\"\n"), "Line 3: unknown keyword"},
		{"unquoted value", TEXT("msgid a\n"), "Line 1: a field's value is not a quoted string"},
		{"stray string", TEXT("\"a\"\n"), "Line 1: a string continues no field"},
		{"msgstr first", TEXT("msgstr \"b\"\n"), "Line 1: msgstr without msgid"},
		{"missing msgstr", TEXT("msgid \"a\"\n\n"), "Line 1: entry without msgid or msgstr"},
		{"unescaped quote", TEXT("msgid \"a\"b\"\n"), "Line 1: a field's value is not a quoted string"},
		{"plural gap", TEXT("msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[1] \"c\"\n"), "Line 3: plural forms out of order"},
		{"duplicate", TEXT("msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n"), "Line 4: duplicate entry"},
		{"dangling escape", TEXT("msgid \"a\\\"\n"), "Line 1: a field's value is not a quoted string"},
		{"obsolete line inside an entry", TEXT("msgid \"a\"\n#~ msgstr \"b\"\n"), "Line 1: entry without msgid or msgstr"},
	};
	for (const FCase& Case : Cases)
	{
		FPortableObjectFormatDOM Document;
		FText Error;
		EXPECT_FALSE(Document.FromString(Case.Text, &Error)) << Case.Name;
		// Both sides compare as UTF-8 strings, so wording, letter case and line number must match
		// exactly.
		EXPECT_EQ(Utf8(Error.ToString()), Case.Error) << Case.Name;
	}
}
