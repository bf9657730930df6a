/*
 * Checks the table that pairs each English editor text with its Chinese one, and what the editor
 * shows once the table is registered. The module's own list of texts is compared with the rows in
 * both directions, and the rows are then checked for their form, order and translation. The
 * display tests call Register, switch the language through FScopedLanguage and read the texts
 * back. Registration goes into process-wide localization, while the language is put back at the
 * end of each scope.
 */
#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Copies into a std::string because the pointer from TCHAR_TO_UTF8 dies with its statement;
	// gtest also prints this form readably.
	std::string Text(const FString& Value)
	{
		return std::string(TCHAR_TO_UTF8(*Value));
	}

	// Collects the "{...}" parts, so "{0}\nElapsed: {1} seconds" gives "{0}" and "{1}". They are
	// sorted because a translation may put them in another order, and repeats are kept so that
	// their number is compared too.
	TArray<FString> Placeholders(const FString& Value)
	{
		TArray<FString> Found;
		// Searching on from Open + 1 also gets past a brace that is not closed, so the loop ends.
		for (int32 Open = Value.Find(TEXT("{")); Open != INDEX_NONE; Open = Value.Find(TEXT("{"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Open + 1))
		{
			const int32 Close = Value.Find(TEXT("}"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Open);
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
		// Previous is read in the initializer list, before the body switches the language; the
		// destructor needs the old name.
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
		ASSERT_NE(Row, nullptr) << Text(Id.Namespace) << "/" << Text(Id.Key);
		EXPECT_STREQ(TCHAR_TO_UTF8(Row->English), TCHAR_TO_UTF8(Id.English)) << Text(Id.Key);
	}
	// The loop above cannot notice a row that no text uses, but the counts then differ.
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
		// Must come before the Add below, or each row would find itself. FString keys ignore case
		// in a TSet, so names that differ in case alone also count as repeats.
		EXPECT_FALSE(Identities.Contains(FString(Row.Namespace) + TEXT("/") + Row.Key)) << Name << " is unique";
		Identities.Add(FString(Row.Namespace) + TEXT("/") + Row.Key);
		EXPECT_EQ(Placeholders(English), Placeholders(Chinese)) << Name;
		EXPECT_EQ(Count(English, TEXT('\n')), Count(Chinese, TEXT('\n'))) << Name;
		// A trailing blank separates a text from what is joined after it, as in the layout
		// "{0}{1}", so losing it would run two texts together.
		EXPECT_EQ(English.EndsWith(TEXT(" ")), Chinese.EndsWith(TEXT(" "))) << Name;
		// These words stay in Latin letters in the Chinese text. The search tells case, so "mod"
		// inside "model" asks for nothing.
		for (const TCHAR* Word : {TEXT("Mod"), TEXT("SDK"), TEXT("Quorvel")})
		{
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
	// Registering a second time must do no harm.
	QuorvelEditorTextTable::Register();
	const FText Pie = QuorvelEditorTexts::Make(QuorvelEditorTexts::ModActionPIE);
	// Same namespace and key as ModActionPIE but another English source, so the registered Chinese
	// must not take its place.
	const FText OtherSource = FText::AsLocalizable_Advanced(TEXT("QuorvelEditor"), TEXT("ModActionPIE"), TEXT("Stop the test first. "));
	const FQuorvelEditorTextRow* Row = QuorvelEditorTextTable::Find(TEXT("QuorvelEditor"), TEXT("ModActionPIE"));
	ASSERT_NE(Row, nullptr);
	for (const TCHAR* Culture : {TEXT("zh-Hans"), TEXT("zh")})
	{
		FScopedLanguage Language(Culture);
		EXPECT_EQ(Text(Pie.ToString()), Text(Row->Chinese)) << Text(Culture);
		EXPECT_EQ(Text(OtherSource.ToString()), "Stop the test first. ") << "a different source is not replaced";
	}
	for (const TCHAR* Culture : {TEXT("en"), TEXT("de")})
	{
		FScopedLanguage Language(Culture);
		EXPECT_EQ(Text(Pie.ToString()), "Stop the SDK test first. ") << Text(Culture);
	}
	FScopedLanguage Chinese(TEXT("zh-Hans"));
	const FText Progress = FText::Format(QuorvelEditorTexts::Make(QuorvelEditorTexts::ModTaskProgress), FText::FromString(TEXT("Load Mod ")), FText::AsNumber(3));
	// The inserted "Load Mod " has no line break, so the one counted here comes from the pattern.
	EXPECT_EQ(Count(Progress.ToString(), TEXT('\n')), 1);
	EXPECT_TRUE(Progress.ToString().Contains(TEXT("3")));
}

TEST(QuorvelEditorTextTable, RowsUseTheKnownNamespacesGroupedInTheirOrder)
{
	const TCHAR* const Namespaces[] = {TEXT("QuorvelAuthorWorkbench"), TEXT("QuorvelContentBrowserBadges"), TEXT("QuorvelEditor"),
		TEXT("QuorvelEditorSettings"), TEXT("QuorvelGeneratedConfiguration"), TEXT("QuorvelLifecycle"), TEXT("QuorvelLocalization"),
		TEXT("QuorvelLocalizationExport"), TEXT("QuorvelLocalizationSettings"), TEXT("QuorvelMessages"), TEXT("QuorvelModInfo"),
		TEXT("QuorvelPackagingPanel"), TEXT("QuorvelPublicContent"), TEXT("QuorvelPublicContentPicker"), TEXT("QuorvelPublication"),
		TEXT("QuorvelResources"), TEXT("QuorvelScenePlacement"), TEXT("QuorvelSettings"), TEXT("QuorvelWorkbench")};
	int32 Previous = 0;
	for (const FQuorvelEditorTextRow& Row : QuorvelEditorTextTable::Rows())
	{
		int32 Index = INDEX_NONE;
		for (int32 Each = 0; Each < static_cast<int32>(UE_ARRAY_COUNT(Namespaces)); ++Each)
		{
			// Keeps an earlier match through the remaining steps; INDEX_NONE is left when no name
			// matches, and a new namespace must therefore be added to the list above.
			Index = FCString::Strcmp(Namespaces[Each], Row.Namespace) == 0 ? Each : Index;
		}
		ASSERT_NE(Index, INDEX_NONE) << Text(Row.Namespace);
		// The index may stay or rise but not fall: a QuorvelAuthorWorkbench row (0) after a
		// QuorvelEditor row (2) fails. Namespaces without rows are simply passed over.
		EXPECT_GE(Index, Previous) << Text(Row.Namespace) << "/" << Text(Row.Key) << " is out of its group";
		Previous = Index;
	}
}

TEST(QuorvelEditorTextTable, EveryRowIsTranslatedButThePlaceholderLayoutsAndTheModId)
{
	for (const FQuorvelEditorTextRow& Row : QuorvelEditorTextTable::Rows())
	{
		const FString English(Row.English);
		FString WithoutPlaceholders = English;
		for (const FString& Placeholder : Placeholders(English))
		{
			WithoutPlaceholders.ReplaceInline(*Placeholder, TEXT(""));
		}
		// "{0}{1}" leaves nothing once its placeholders are gone, so it may stay as it is.
		// "{0}\nElapsed: {1} seconds" leaves 17 characters and must be translated. "Mod ID" has
		// six, so it needs its own exception.
		const bool bMayStay = WithoutPlaceholders.TrimStartAndEnd().Len() <= 3 || English == TEXT("Mod ID");
		if (!bMayStay)
		{
			EXPECT_STRNE(TCHAR_TO_UTF8(Row.English), TCHAR_TO_UTF8(Row.Chinese)) << Text(Row.Namespace) << "/" << Text(Row.Key) << " is untranslated";
		}
	}
}

TEST(QuorvelEditorTextTable, TellingRowsKeepTheirExactEnglishAndSameRows)
{
	struct FCase
	{
		const TCHAR* Namespace;
		const TCHAR* Key;
		const char* English;
		bool bSameInChinese;
	};
	const FCase Cases[] = {
		{TEXT("QuorvelEditor"), TEXT("ModActionBusy"), "A Mod task is running. Wait for it to finish or cancel it. ", false},
		{TEXT("QuorvelEditor"), TEXT("ModActionPIE"), "Stop the SDK test first. ", false},
		{TEXT("QuorvelEditor"), TEXT("ModActionNoProject"), "Select a valid Mod project first. ", false},
		{TEXT("QuorvelEditor"), TEXT("LoadModOperation"), "Load Mod ", false},
		{TEXT("QuorvelEditor"), TEXT("ModTaskProgress"), "{0}\nElapsed: {1} seconds", false},
		{TEXT("QuorvelEditor"), TEXT("ModToolFinished"), "{0}{1}", true},
		{TEXT("QuorvelModInfo"), TEXT("Identity"), "Mod ID", true},
		{TEXT("QuorvelAuthorWorkbench"), TEXT("Title"), "Quorvel Mod Editor", false},
		{TEXT("QuorvelLocalization"), TEXT("SDKNative"), "SDK native language: {0}   |   {1} published texts", false},
	};
	for (const FCase& Case : Cases)
	{
		const FQuorvelEditorTextRow* Row = QuorvelEditorTextTable::Find(Case.Namespace, Case.Key);
		ASSERT_NE(Row, nullptr) << Text(Case.Key);
		EXPECT_EQ(Text(Row->English), Case.English) << Text(Case.Key);
		// Works both ways: a row marked true has to equal its English, where the test above merely
		// allows it.
		EXPECT_EQ(FCString::Strcmp(Row->English, Row->Chinese) == 0, Case.bSameInChinese) << Text(Case.Key);
	}
	EXPECT_EQ(QuorvelEditorTextTable::Find(TEXT("QuorvelEditor"), TEXT("NoSuchKey")), nullptr);
	EXPECT_EQ(QuorvelEditorTextTable::Find(TEXT("QuorvelModInfo"), TEXT("ModActionPIE")), nullptr) << "a key belongs to its namespace";
}

TEST(QuorvelEditorTextTable, OneKeyInTwoNamespacesShowsEachNamespacesChinese)
{
	// Registers again so that this test also passes when it runs alone.
	QuorvelEditorTextTable::Register();
	const FQuorvelTextId Titles[] = {QuorvelEditorTexts::ModInfo::Title, QuorvelEditorTexts::EditorSettings::Title,
		QuorvelEditorTexts::PackagingPanel::Title, QuorvelEditorTexts::AuthorWorkbench::Title};
	TSet<FString> Shown;
	FScopedLanguage Chinese(TEXT("zh-Hans"));
	for (const FQuorvelTextId& Id : Titles)
	{
		const FQuorvelEditorTextRow* Row = QuorvelEditorTextTable::Find(Id.Namespace, Id.Key);
		ASSERT_NE(Row, nullptr) << Text(Id.Namespace);
		const FString Title = QuorvelEditorTexts::Make(Id).ToString();
		EXPECT_EQ(Text(Title), Text(Row->Chinese)) << Text(Id.Namespace);
		Shown.Add(Title);
	}
	// The set merges equal titles, so a full count proves that the four Chinese titles differ and
	// none stands in for another.
	EXPECT_EQ(Shown.Num(), static_cast<int32>(UE_ARRAY_COUNT(Titles)));
}
