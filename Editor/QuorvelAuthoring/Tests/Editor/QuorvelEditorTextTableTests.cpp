/*
 * Compares the editor's text table with the list of texts the module makes, then holds each
 * Chinese row against its English one, and last registers the rows and reads texts under several
 * languages. The first two tests need only the static data. The third changes the process-wide
 * language, so each switch goes through a scope object that puts the old one back. Small helpers
 * reduce strings to forms that gtest can compare and print.
 */
#include "Editor/QuorvelEditorTextTable.h"
#include "Editor/QuorvelEditorTexts.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	std::string Text(const FString& Value)
	{
		return std::string(TCHAR_TO_UTF8(*Value));
	}

	// Collects each "{...}" span with its braces and sorts the list, so a translation may reorder
	// its arguments: "{1} of {0}" and "{0} of {1}" both give "{0}", "{1}". Repeats are kept, so a
	// placeholder used twice must be used twice in both languages.
	TArray<FString> Placeholders(const FString& Value)
	{
		TArray<FString> Found;
		for (int32 Open = Value.Find(TEXT("{")); Open != INDEX_NONE; Open = Value.Find(TEXT("{"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Open + 1))
		{
			const int32 Close = Value.Find(TEXT("}"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Open);
			// An opening brace with no closing one after it adds nothing, and the search goes on
			// from the next character.
			if (Close != INDEX_NONE)
			{
				Found.Add(Value.Mid(Open, Close - Open + 1));
			}
		}
		Found.Sort();
		return Found;
	}

	int32 Count(const FString& Value, TCHAR Char)
	{
		int32 Result = 0;
		for (const TCHAR Each : Value)
		{
			Result += Each == Char ? 1 : 0;
		}
		return Result;
	}

	// Restores the language a test switched.
	struct FScopedLanguage
	{
		// The initializer reads the old name before the body switches, and the destructor runs
		// even when a failed ASSERT leaves the test early.
		explicit FScopedLanguage(const TCHAR* Culture) : Previous(FInternationalization::Get().GetCurrentLanguage()->GetName())
		{
			FInternationalization::Get().SetCurrentCulture(Culture);
		}
		~FScopedLanguage() { FInternationalization::Get().SetCurrentCulture(Previous); }
		FString Previous;
	};
}

TEST(QuorvelEditorTextTable, EveryModuleTextHasItsRowWithTheSameEnglish)
{
	for (const FQuorvelTextId& Id : QuorvelEditorTexts::All)
	{
		const FQuorvelEditorTextRow* Row = QuorvelEditorTextTable::Find(Id.Namespace, Id.Key);
		// ASSERT and not EXPECT, because the next line dereferences the row.
		ASSERT_NE(Row, nullptr) << Text(Id.Namespace) << "/" << Text(Id.Key);
		EXPECT_STREQ(TCHAR_TO_UTF8(Row->English), TCHAR_TO_UTF8(Id.English)) << Text(Id.Key);
	}
	// Closes the other direction: once each listed text has been found, a leftover row would show
	// as a larger count.
	EXPECT_EQ(QuorvelEditorTextTable::Rows().Num(), static_cast<int32>(UE_ARRAY_COUNT(QuorvelEditorTexts::All))) << "every row is a text the module makes";
}

TEST(QuorvelEditorTextTable, ChineseRowsKeepPlaceholdersLineBreaksBlanksAndProductWords)
{
	TSet<FString> Identities;
	for (const FQuorvelEditorTextRow& Row : QuorvelEditorTextTable::Rows())
	{
		const FString English(Row.English);
		const FString Chinese(Row.Chinese);
		const std::string Name = Text(Row.Namespace) + "/" + Text(Row.Key);
		// Namespace and key together identify a row, so the same key may stand in two namespaces.
		EXPECT_FALSE(Identities.Contains(FString(Row.Namespace) + TEXT("/") + Row.Key)) << Name << " is unique";
		Identities.Add(FString(Row.Namespace) + TEXT("/") + Row.Key);
		EXPECT_EQ(Placeholders(English), Placeholders(Chinese)) << Name;
		EXPECT_EQ(Count(English, TEXT('\n')), Count(Chinese, TEXT('\n'))) << Name;
		// Compares only whether both end in a blank, not how many blanks there are.
		EXPECT_EQ(English.EndsWith(TEXT(" ")), Chinese.EndsWith(TEXT(" "))) << Name;
		for (const TCHAR* Word : {TEXT("Mod"), TEXT("SDK"), TEXT("Quorvel")})
		{
			// The check runs one way: a Chinese row may hold a product word that its English
			// lacks. It looks for substrings, so "Model" counts as holding "Mod".
			if (English.Contains(Word, ESearchCase::CaseSensitive))
			{
				EXPECT_TRUE(Chinese.Contains(Word, ESearchCase::CaseSensitive)) << Name << " keeps " << Text(Word);
			}
		}
	}
}

TEST(QuorvelEditorTextTable, RegisteredRowsShowInChineseOnlyForTheSameSource)
{
	QuorvelEditorTextTable::Register();
	// The second call must change nothing that the checks below can see.
	QuorvelEditorTextTable::Register();
	const FText Pie = QuorvelEditorTexts::Make(QuorvelEditorTexts::ModActionPIE);
	// Has the namespace and key of ModActionPIE but another English source. A translation belongs
	// to its source text as well, so this one has to stay English under Chinese.
	const FText OtherSource = FText::AsLocalizable_Advanced(TEXT("QuorvelEditor"), TEXT("ModActionPIE"), TEXT("Stop the test first. "));
	const FQuorvelEditorTextRow* Row = QuorvelEditorTextTable::Find(TEXT("QuorvelEditor"), TEXT("ModActionPIE"));
	ASSERT_NE(Row, nullptr);
	for (const TCHAR* Culture : {TEXT("zh-Hans"), TEXT("zh")})
	{
		FScopedLanguage Language(Culture);
		EXPECT_EQ(Text(Pie.ToString()), Text(Row->Chinese)) << Text(Culture);
		EXPECT_EQ(Text(OtherSource.ToString()), "Stop the test first. ") << "a different source is not replaced";
	}
	// The table has no German, so "de" falls back to the English source.
	for (const TCHAR* Culture : {TEXT("en"), TEXT("de")})
	{
		FScopedLanguage Language(Culture);
		EXPECT_EQ(Text(Pie.ToString()), "Stop the SDK test first. ") << Text(Culture);
	}
	FScopedLanguage Chinese(TEXT("zh-Hans"));
	// Formats under Chinese, which shows that the translated pattern still takes the number and
	// keeps its single line break.
	const FText Progress = FText::Format(QuorvelEditorTexts::Make(QuorvelEditorTexts::ModTaskProgress), FText::FromString(TEXT("Load Mod ")), FText::AsNumber(3));
	EXPECT_EQ(Count(Progress.ToString(), TEXT('\n')), 1);
	EXPECT_TRUE(Progress.ToString().Contains(TEXT("3")));
}
