/*
 * Exercises culture lookup, fallback order, the separate language and locale settings, the choice
 * of culture at startup and the search for cultures in localization folders. The tests work on the
 * process-wide FInternationalization singleton, so the fixture first puts culture and default
 * language back to "en". Most tests run a table of cases and compare names as UTF-8 text. The
 * startup test also replaces the process command line and restores it, and the folder test builds
 * a small tree on disk and removes it.
 */
#include "Containers/StringConv.h"
#include "Internationalization/Culture.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/CommandLine.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	// Turns a list into one comma-separated string, so a single comparison checks the order, the
	// number and the spelling of the names, and a failure prints the whole list.
	std::string Join(const TArray<FString>& Names)
	{
		return Utf8(FString::Join(Names, TEXT(",")));
	}

	class CultureTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// Tests leave other cultures behind, for example "ja" after
			// LanguageAndLocaleAreSetApart. A failed ASSERT here makes gtest skip the test body,
			// so no test runs from a wrong starting culture.
			FTextLocalizationManager::Get().ResetForTesting();
			ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("en")));
			ASSERT_TRUE(FInternationalization::Get().SetDefaultLanguageForTesting(TEXT("en")));
		}
	};
}

TEST_F(CultureTest, LookupByName)
{
	struct FCase
	{
		const TCHAR* Query;
		const TCHAR* Name; // null: unknown
		const TCHAR* EnglishName;
		const TCHAR* NativeName;
		const TCHAR* Language;
		// Can be filled even if the name has no script part: zh-CN reports Hans, while fr-CA
		// reports an empty script.
		const TCHAR* Script;
		const TCHAR* Region;
	};
	// Names are separated by a hyphen only, so fr_FR is as unknown as zz-ZZ or the empty string.
	const FCase Cases[] = {
		{TEXT("en"), TEXT("en"), TEXT("English"), TEXT("English"), TEXT("en"), TEXT(""), TEXT("")},
		{TEXT("fr"), TEXT("fr"), TEXT("French"), TEXT("français"), TEXT("fr"), TEXT(""), TEXT("")},
		{TEXT("fr-CA"), TEXT("fr-CA"), TEXT("French (Canada)"), TEXT("français (Canada)"), TEXT("fr"), TEXT(""), TEXT("CA")},
		{TEXT("zh-Hans"), TEXT("zh-Hans"), TEXT("Chinese (Simplified)"), TEXT("中文（简体）"), TEXT("zh"), TEXT("Hans"), TEXT("")},
		{TEXT("zh-CN"), TEXT("zh-CN"), TEXT("Chinese (China)"), TEXT("中文（中国）"), TEXT("zh"), TEXT("Hans"), TEXT("CN")},
		{TEXT("ja"), TEXT("ja"), TEXT("Japanese"), TEXT("日本語"), TEXT("ja"), TEXT(""), TEXT("")},
		{TEXT("es"), TEXT("es"), TEXT("Spanish"), TEXT("español"), TEXT("es"), TEXT(""), TEXT("")},
		{TEXT("ko"), TEXT("ko"), TEXT("Korean"), TEXT("한국어"), TEXT("ko"), TEXT(""), TEXT("")},
		{TEXT("pt-BR"), TEXT("pt-BR"), TEXT("Portuguese (Brazil)"), TEXT("português (Brasil)"), TEXT("pt"), TEXT(""), TEXT("BR")},
		{TEXT("de-DE"), TEXT("de-DE"), TEXT("German (Germany)"), TEXT("Deutsch (Deutschland)"), TEXT("de"), TEXT(""), TEXT("DE")},
		// Look-up ignores case and answers with the canonical spelling.
		{TEXT("ZH-hans"), TEXT("zh-Hans"), TEXT("Chinese (Simplified)"), TEXT("中文（简体）"), TEXT("zh"), TEXT("Hans"), TEXT("")},
		{TEXT("zz-ZZ"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
		{TEXT("fr_FR"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
		{TEXT(""), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		const FCulturePtr Culture = FInternationalization::Get().GetCulture(Case.Query);
		// Adds the query to the message of any check that fails in this pass of the loop, which is
		// why the checks below don't print it themselves.
		SCOPED_TRACE(Utf8(Case.Query));
		// An unknown culture gives an invalid pointer, so the case must end here, before the
		// pointer is used.
		if (!Case.Name)
		{
			EXPECT_FALSE(Culture.IsValid());
			continue;
		}
		ASSERT_TRUE(Culture.IsValid());
		EXPECT_EQ(Utf8(Culture->GetName()), Utf8(Case.Name));
		// SetUp made "en" current, so the display name is expected to be the same text as the
		// English name.
		EXPECT_EQ(Utf8(Culture->GetDisplayName()), Utf8(Case.EnglishName));
		EXPECT_EQ(Utf8(Culture->GetEnglishName()), Utf8(Case.EnglishName));
		EXPECT_EQ(Utf8(Culture->GetNativeName()), Utf8(Case.NativeName));
		EXPECT_EQ(Utf8(Culture->GetTwoLetterISOLanguageName()), Utf8(Case.Language));
		EXPECT_EQ(Utf8(Culture->GetScript()), Utf8(Case.Script));
		EXPECT_EQ(Utf8(Culture->GetRegion()), Utf8(Case.Region));
	}
}

TEST_F(CultureTest, PrioritizedCultureNames)
{
	struct FCase
	{
		const TCHAR* Name;
		const char* Expected;
	};
	// Names run from the most specific to the most general, starting with the one asked for.
	// Chinese names also gain the form with the script: zh-CN gives zh-CN, zh-Hans-CN, zh-Hans,
	// zh, and zh-TW does the same with Hant. An unknown name gets no fallback, so zz-ZZ does not
	// yield zz.
	const FCase Cases[] = {
		{TEXT("fr-FR"), "fr-FR,fr"},
		{TEXT("fr"), "fr"},
		{TEXT("zh-CN"), "zh-CN,zh-Hans-CN,zh-Hans,zh"},
		{TEXT("zh-Hans"), "zh-Hans,zh"},
		{TEXT("zh-Hans-CN"), "zh-Hans-CN,zh-CN,zh-Hans,zh"},
		{TEXT("zh-TW"), "zh-TW,zh-Hant-TW,zh-Hant,zh"},
		{TEXT("pt-BR"), "pt-BR,pt"},
		// The canonical spelling of a known culture, the name as given for an unknown one.
		{TEXT("FR-fr"), "fr-FR,fr"},
		{TEXT("zz-ZZ"), "zz-ZZ"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Join(FInternationalization::Get().GetPrioritizedCultureNames(Case.Name)), Case.Expected) << Utf8(Case.Name);
	}
}

TEST_F(CultureTest, LanguageAndLocaleAreSetApart)
{
	FInternationalization& I18N = FInternationalization::Get();

	// Setting the language moves the current culture with it but leaves the locale at the "en"
	// from SetUp.
	ASSERT_TRUE(I18N.SetCurrentLanguage(TEXT("fr-FR")));
	EXPECT_EQ(Utf8(I18N.GetCurrentLanguage()->GetName()), "fr-FR");
	EXPECT_EQ(Utf8(I18N.GetCurrentCulture()->GetName()), "fr-FR");
	EXPECT_EQ(Utf8(I18N.GetCurrentLocale()->GetName()), "en");

	ASSERT_TRUE(I18N.SetCurrentLocale(TEXT("de")));
	EXPECT_EQ(Utf8(I18N.GetCurrentLanguage()->GetName()), "fr-FR");
	EXPECT_EQ(Utf8(I18N.GetCurrentLocale()->GetName()), "de");

	// An unknown culture is refused and changes nothing.
	EXPECT_FALSE(I18N.SetCurrentLanguage(TEXT("zz-ZZ")));
	EXPECT_FALSE(I18N.SetCurrentLocale(TEXT("zz-ZZ")));
	// The empty name is refused like an unknown one. The two checks that follow show that none of
	// the three refused calls changed the language or the locale.
	EXPECT_FALSE(I18N.SetCurrentCulture(TEXT("")));
	EXPECT_EQ(Utf8(I18N.GetCurrentLanguage()->GetName()), "fr-FR");
	EXPECT_EQ(Utf8(I18N.GetCurrentLocale()->GetName()), "de");

	// Unlike the two narrower setters, this one replaces language and locale together, so both the
	// earlier fr-FR and de are gone.
	ASSERT_TRUE(I18N.SetCurrentCulture(TEXT("ja")));
	EXPECT_EQ(Utf8(I18N.GetCurrentLanguage()->GetName()), "ja");
	EXPECT_EQ(Utf8(I18N.GetCurrentLocale()->GetName()), "ja");
}

TEST_F(CultureTest, DefaultLanguageCanBeInjected)
{
	FInternationalization& I18N = FInternationalization::Get();
	EXPECT_EQ(Utf8(I18N.GetDefaultLanguage()->GetName()), "en");
	ASSERT_TRUE(I18N.SetDefaultLanguageForTesting(TEXT("zh-hans")));
	EXPECT_EQ(Utf8(I18N.GetDefaultLanguage()->GetName()), "zh-Hans");
	// A refused name keeps the previous default, which is zh-Hans from the call above and not the
	// "en" of SetUp.
	EXPECT_FALSE(I18N.SetDefaultLanguageForTesting(TEXT("zz-ZZ")));
	EXPECT_EQ(Utf8(I18N.GetDefaultLanguage()->GetName()), "zh-Hans");
	// The current language is a separate setting.
	EXPECT_EQ(Utf8(I18N.GetCurrentLanguage()->GetName()), "en");
}

TEST_F(CultureTest, AvailableCulturesWithAndWithoutDerived)
{
	struct FCase
	{
		TArray<FString> Names;
		bool bIncludeDerived;
		const char* Expected;
	};
	// Results keep the order of the request, unknown names are dropped and a repeat in another
	// case counts once. With derived cultures, each name is followed by its more specific forms
	// that aren't listed yet: for fr-FR, fr the first gives fr-FR, then fr adds itself and only
	// fr-CA.
	const FCase Cases[] = {
		{{TEXT("fr"), TEXT("zz-ZZ"), TEXT("en")}, false, "fr,en"},
		{{TEXT("fr"), TEXT("FR")}, false, "fr"},
		{{TEXT("fr")}, true, "fr,fr-FR,fr-CA"},
		{{TEXT("zh-Hans")}, true, "zh-Hans,zh-Hans-CN,zh-CN"},
		{{TEXT("fr-FR"), TEXT("fr")}, true, "fr-FR,fr,fr-CA"},
		{{TEXT("zz")}, true, ""},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Names;
		for (const FCultureRef& Culture : FInternationalization::Get().GetAvailableCultures(Case.Names, Case.bIncludeDerived))
		{
			Names.Add(Culture->GetName());
		}
		EXPECT_EQ(Join(Names), Case.Expected) << Join(Case.Names) << (Case.bIncludeDerived ? " with derived" : "");
	}
}

TEST_F(CultureTest, CultureNamesListTheTable)
{
	TArray<FString> Names;
	FInternationalization::Get().GetCultureNames(Names);
	// Only a sample is required to be present, so cultures can be added to the table without
	// changing this test.
	for (const TCHAR* Name : {TEXT("en"), TEXT("fr-FR"), TEXT("zh-Hans"), TEXT("zh-Hant"), TEXT("pt-BR"), TEXT("ko")})
	{
		EXPECT_TRUE(Names.Contains(FString(Name))) << Utf8(Name);
	}
	// Every listed name finds its own culture.
	for (const FString& Name : Names)
	{
		const FCulturePtr Culture = FInternationalization::Get().GetCulture(Name);
		ASSERT_TRUE(Culture.IsValid()) << Utf8(Name);
		EXPECT_EQ(Utf8(Culture->GetName()), Utf8(Name));
	}
}

TEST_F(CultureTest, StartupCultureFromCommandLine)
{
	struct FCase
	{
		const TCHAR* CommandLine;
		// The language used where the command line names no known culture.
		const TCHAR* DefaultLanguage;
		const char* Language;
		const char* Locale;
	};
	// -culture sets both values, and -language or -locale then overrides its own half, whatever
	// the order of the switches. An unknown name is passed over for the next source:
	// -culture=zz-ZZ falls back to the default ja, and -language=zz-ZZ falls back to the fr given
	// by -culture.
	const FCase Cases[] = {
		{TEXT("Project.uproject"), TEXT("en"), "en", "en"},
		{TEXT("Project.uproject"), TEXT("ja"), "ja", "ja"},
		{TEXT("Project.uproject -culture=fr-FR"), TEXT("en"), "fr-FR", "fr-FR"},
		{TEXT("Project.uproject -NoSplash -culture=zh-hans"), TEXT("en"), "zh-Hans", "zh-Hans"},
		{TEXT("-culture=zh-Hans -locale=de"), TEXT("en"), "zh-Hans", "de"},
		{TEXT("-locale=de -language=ko"), TEXT("ja"), "ko", "de"},
		{TEXT("-culture=zz-ZZ"), TEXT("ja"), "ja", "ja"},
		{TEXT("-culture=fr -language=zz-ZZ"), TEXT("en"), "fr", "fr"},
	};
	// An FString copy keeps the text itself, so it can be put back after the cases have replaced
	// the command line.
	const FString SavedCommandLine = FCommandLine::Get();
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FCommandLine::Set(Case.CommandLine));
		ASSERT_TRUE(FInternationalization::Get().SetDefaultLanguageForTesting(Case.DefaultLanguage));
		// pt-BR is not the expected result of any case, so a startup that leaves the culture as it
		// was would fail the checks.
		ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("pt-BR")));
		BeginInitTextLocalization();
		EXPECT_EQ(Utf8(FInternationalization::Get().GetCurrentLanguage()->GetName()), Case.Language) << Utf8(Case.CommandLine);
		EXPECT_EQ(Utf8(FInternationalization::Get().GetCurrentLocale()->GetName()), Case.Locale) << Utf8(Case.CommandLine);
	}
	// SetUp doesn't restore the command line, so later tests in the process would otherwise see
	// the last case's switches.
	FCommandLine::Set(*SavedCommandLine);
	FInternationalization::Get().SetDefaultLanguageForTesting(TEXT("en"));
}

TEST_F(CultureTest, CulturesFoundUnderLocalizationFolders)
{
	namespace fs = std::filesystem;
	const fs::path Root = fs::path(testing::TempDir()) / ("CultureTests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-localization");
	// Clears files that an interrupted run may have left, since an extra culture folder would
	// change the result.
	fs::remove_all(Root);
	// Creates the missing parent folders and writes one character. The temporary stream closes at
	// the end of the statement, so the file exists when Touch returns.
	const auto Touch = [&Root](const char* RelativePath)
	{
		const fs::path File = Root / RelativePath;
		fs::create_directories(File.parent_path());
		std::ofstream(File) << "x";
	};
	// Only en, fr and zh-Hans should be found. ja has no .locres file, zz-ZZ is not a known
	// culture, Game.locres directly under Game belongs to no culture folder, and de is empty.
	// Editor/FR is the same culture as Game/fr and must not appear twice.
	Touch("Game/en/Game.locres");
	Touch("Game/fr/Game.locres");
	Touch("Game/ja/readme.txt");
	Touch("Game/zz-ZZ/Game.locres");
	Touch("Game/Game.locres");
	fs::create_directories(Root / "Game/de");
	Touch("Editor/FR/Editor.locres");
	Touch("Editor/zh-Hans/Editor.locres");

	const auto ToFString = [](const fs::path& Path) { return FString(UTF8_TO_TCHAR(Path.string().c_str())); };
	// The Missing folder is never created: a path that doesn't exist must add nothing and must not
	// stop the search.
	const TArray<FString> Paths = {ToFString(Root / "Game"), ToFString(Root / "Editor"), ToFString(Root / "Missing")};
	struct FCase
	{
		bool bIncludeDerived;
		const char* Expected;
	};
	// With derived cultures, each one found is followed by its own more specific forms, so en
	// brings en-US and en-GB before fr is listed.
	const FCase Cases[] = {
		{false, "en,fr,zh-Hans"},
		{true, "en,en-US,en-GB,fr,fr-FR,fr-CA,zh-Hans,zh-Hans-CN,zh-CN"},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FCultureRef> Cultures;
		FInternationalization::Get().GetCulturesWithAvailableLocalization(Paths, Cultures, Case.bIncludeDerived);
		TArray<FString> Names;
		for (const FCultureRef& Culture : Cultures)
		{
			Names.Add(Culture->GetName());
		}
		EXPECT_EQ(Join(Names), Case.Expected) << (Case.bIncludeDerived ? "with derived" : "without derived");
	}
	fs::remove_all(Root);
}
