/*
 * Tests how translations reach live FText objects through the text localization manager. A fake
 * text source holds fixed entries and records each load request, so a test can check both the text
 * shown and the flags and cultures the manager asked for. Usually a test registers sources or
 * polyglot data, changes the language or refreshes, and then reads the same FText again. The
 * manager and the current culture are global, so the fixture resets them around each test. The
 * last tests read on a second thread and load compiled resource files from a temporary folder.
 */
#include "Containers/StringConv.h"
#include "Internationalization/ILocalizedTextSource.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/Text.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Misc/CoreDelegates.h"
#include "CoreTestStrings.h"
#include "Helpers/FileTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
	// A source with fixed entries per culture. Entries marked ForcedGameOnly load only with
	// ForceLocalizedGame, as a game translation that the editor shows only in its preview.
	class FTestTextSource : public ILocalizedTextSource
	{
	public:
		// One translated text in one culture. The tests fill it by position, so the order of the
		// fields matters; leaving out the last two gives priority 0 and an entry that loads
		// without the preview.
		struct FEntry
		{
			FString Culture;
			FString Namespace;
			FString Key;
			FString Source;
			FString Localized;
			// Passed on with the entry; the smaller number wins when several entries have the same
			// identity.
			int32 Priority = 0;
			bool bForcedGameOnly = false;
		};

		// What the manager asked for in one load call, with the cultures joined by commas in the
		// order received, so a test can compare the whole list as one string.
		struct FLoad
		{
			ELocalizationLoadFlags Flags;
			FString Cultures;
		};

		FTestTextSource(int32 InPriority, FString InNativeCulture) : Priority(InPriority), NativeCulture(MoveTemp(InNativeCulture)) {}

		int32 GetPriority() const override { return Priority; }

		// Answers for the Game category alone. An empty NativeCulture means that this source names
		// none; the output is then left untouched and false is returned.
		bool GetNativeCultureName(const ELocalizedTextSourceCategory InCategory, FString& OutNativeCultureName) override
		{
			if (InCategory != ELocalizedTextSourceCategory::Game || NativeCulture.IsEmpty())
			{
				return false;
			}
			OutNativeCultureName = NativeCulture;
			return true;
		}

		// Reports the cultures of all entries, including those marked bForcedGameOnly, when either
		// game flag is set. Other requests leave the set as it was.
		void GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames) override
		{
			if (!EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Game | ELocalizationLoadFlags::ForceLocalizedGame))
			{
				return;
			}
			for (const FEntry& Entry : Entries)
			{
				OutLocalizedCultureNames.Add(Entry.Culture);
			}
		}

		// Adds matching entries to the localized resource and, when Native is asked for, each
		// entry's source text to the native one. The native part ignores both the culture list and
		// bForcedGameOnly, since source text does not depend on a translation.
		void LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
			FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) override
		{
			// Recorded before any filtering, so a source without entries still shows that it was
			// asked.
			Loads.push_back({InLoadFlags, FString::Join(InPrioritizedCultures, TEXT(","))});
			// Cultures form the outer loop because they arrive in priority order: for fr-FR the
			// entries of fr-FR are added before those of fr, whatever their order in Entries.
			for (const FString& Culture : InPrioritizedCultures)
			{
				for (const FEntry& Entry : Entries)
				{
					// Culture names are compared without case, so an entry for "FR" also serves
					// "fr".
					if (!Entry.Culture.Equals(Culture, ESearchCase::IgnoreCase))
					{
						continue;
					}
					if (Entry.bForcedGameOnly && !EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::ForceLocalizedGame))
					{
						continue;
					}
					InOutLocalizedResource.AddEntry(Entry.Namespace, Entry.Key, Entry.Source, Entry.Localized, Entry.Priority);
				}
			}
			if (EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Native))
			{
				for (const FEntry& Entry : Entries)
				{
					// The source text is passed twice: as the text to match against and as the
					// text to show.
					InOutNativeResource.AddEntry(Entry.Namespace, Entry.Key, Entry.Source, Entry.Source, Entry.Priority);
				}
			}
		}

		// Declines to look up a single text, so this source delivers its entries through full
		// loads only.
		EQueryLocalizedResourceResult QueryLocalizedResource(const ELocalizationLoadFlags, TArrayView<const FString>, const FTextId,
			FTextLocalizationResource&, FTextLocalizationResource&) override
		{
			return EQueryLocalizedResourceResult::NotImplemented;
		}

		int32 Priority;
		FString NativeCulture;
		// Filled by Register before the manager gets the source and not changed afterwards.
		std::vector<FEntry> Entries;
		// Grows by one for each load call and is not cleared, so the tests check running totals
		// and fixed positions.
		std::vector<FLoad> Loads;
	};

	class TextLocalizationManagerTest : public testing::Test
	{
	protected:
		// The reset comes first, so that the change of culture cannot load from sources an earlier
		// test registered. Each test then starts in "en" with no source of its own registered.
		void SetUp() override
		{
			FTextLocalizationManager::Get().ResetForTesting();
			ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("en")));
		}

		void TearDown() override
		{
			FTextLocalizationManager::Get().ResetForTesting();
			FInternationalization::Get().SetCurrentCulture(TEXT("en"));
		}

		// Fills the source before handing it over and asks for no refresh, so its entries show
		// only after the test refreshes or switches the language. The manager shares the returned
		// source, which lets the test watch Loads afterwards.
		static TSharedRef<FTestTextSource> Register(int32 Priority, const TCHAR* NativeCulture, std::vector<FTestTextSource::FEntry> Entries)
		{
			TSharedRef<FTestTextSource> Source = MakeShared<FTestTextSource>(Priority, NativeCulture);
			Source->Entries = MoveTemp(Entries);
			FTextLocalizationManager::Get().RegisterTextSource(Source);
			return Source;
		}
	};

	// What an ordinary refresh asks for: 1 + 2 + 4 + 8 + 16 = 31, every flag but
	// ForceLocalizedGame.
	constexpr ELocalizationLoadFlags RefreshFlags = ELocalizationLoadFlags::Native | ELocalizationLoadFlags::Editor | ELocalizationLoadFlags::Game
		| ELocalizationLoadFlags::Engine | ELocalizationLoadFlags::Additional;
	// The additional load made for a preview: 4 + 32 = 36. It leaves out Native, so only
	// translations are requested.
	constexpr ELocalizationLoadFlags PreviewFlags = ELocalizationLoadFlags::Game | ELocalizationLoadFlags::ForceLocalizedGame;
}

// Pins the numbers themselves. Each load flag is a single bit, so a changed value would also
// change what combined masks mean.
TEST_F(TextLocalizationManagerTest, LoadFlagValues)
{
	EXPECT_EQ(static_cast<int>(ELocalizationLoadFlags::Native), 1);
	EXPECT_EQ(static_cast<int>(ELocalizationLoadFlags::Editor), 2);
	EXPECT_EQ(static_cast<int>(ELocalizationLoadFlags::Game), 4);
	EXPECT_EQ(static_cast<int>(ELocalizationLoadFlags::Engine), 8);
	EXPECT_EQ(static_cast<int>(ELocalizationLoadFlags::Additional), 16);
	EXPECT_EQ(static_cast<int>(ELocalizationLoadFlags::ForceLocalizedGame), 32);
	EXPECT_EQ(static_cast<int>(ELocalizedTextSourceCategory::Game), 0);
}

TEST_F(TextLocalizationManagerTest, RegisteringDoesNotRefreshButRefreshDoes)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr-FR")));
	const FText Text = NSLOCTEXT("Game", "Greeting", "Hello");
	// Read after the language switch, so that only the registration and the refresh below can move
	// it.
	const uint64 Revision = Manager.GetFullTextRevision();

	const TSharedRef<FTestTextSource> Source = Register(1000, TEXT("en"), {{TEXT("fr"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}});
	// Registration alone must neither ask the source for anything nor change the revision or the
	// text.
	EXPECT_TRUE(Source->Loads.empty());
	EXPECT_EQ(Manager.GetFullTextRevision(), Revision);
	EXPECT_EQ(Utf8(Text.ToString()), "Hello");

	Manager.RefreshResources();
	// One refresh means one load call per source and one step of the revision.
	EXPECT_EQ(Source->Loads.size(), 1u);
	EXPECT_EQ(Manager.GetFullTextRevision(), Revision + 1);
	// The same text object shows the translation of the parent culture "fr".
	EXPECT_EQ(Utf8(Text.ToString()), "Bonjour");

	// Registering with a refresh asked for loads at once.
	const TSharedRef<FTestTextSource> Second = MakeShared<FTestTextSource>(0, TEXT(""));
	Manager.RegisterTextSource(Second, true);
	EXPECT_EQ(Second->Loads.size(), 1u);
	// The refresh asked for with the second source reloads the first one too, bringing its total
	// to 2.
	EXPECT_EQ(Source->Loads.size(), 2u);
}

TEST_F(TextLocalizationManagerTest, LanguageSwitchRereadsTheSameText)
{
	Register(1000, TEXT("en"),
		{{TEXT("fr"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")},
			{TEXT("zh-Hans"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("你好")}});
	// Created once, before any switch; every case below reads this same object, so the translation
	// has to be looked up again after each change.
	const FText Text = NSLOCTEXT("Game", "Greeting", "Hello");

	struct FCase
	{
		const TCHAR* Language;
		const char* Expected;
	};
	// fr-CA falls back to fr, and zh-CN reaches zh-Hans through its chain of parents. zh-Hant does
	// not have zh-Hans as a parent and de has no entry, so both show the source text. Going back
	// to fr after de checks that a missing translation leaves nothing behind.
	const FCase Cases[] = {
		{TEXT("fr-FR"), "Bonjour"},
		{TEXT("fr-CA"), "Bonjour"},
		{TEXT("zh-CN"), "你好"},
		{TEXT("zh-Hant"), "Hello"},
		{TEXT("de"), "Hello"},
		{TEXT("fr"), "Bonjour"},
		{TEXT("en"), "Hello"},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(Case.Language));
		EXPECT_EQ(Utf8(Text.ToString()), Case.Expected) << Utf8(Case.Language);
	}
}

TEST_F(TextLocalizationManagerTest, TranslationAppliesOnlyWhileSourceMatches)
{
	Register(1000, TEXT("en"), {{TEXT("fr"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}});
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr")));

	struct FCase
	{
		const char* Name;
		FText Text;
		const char* Expected;
	};
	// An entry applies only if namespace, key and source all match exactly, case included. An
	// edited source therefore shows its own new words instead of a translation of the old ones,
	// and plain text from FromString has no identity to look up.
	const FCase Cases[] = {
		{"matching source", NSLOCTEXT("Game", "Greeting", "Hello"), "Bonjour"},
		{"edited source", NSLOCTEXT("Game", "Greeting", "Hello!"), "Hello!"},
		{"source differs in case", NSLOCTEXT("Game", "Greeting", "hello"), "hello"},
		{"namespace differs in case", NSLOCTEXT("game", "Greeting", "Hello"), "Hello"},
		{"other key", NSLOCTEXT("Game", "Other", "Hello"), "Hello"},
		{"plain string", FText::FromString(TEXT("Hello")), "Hello"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(Case.Text.ToString()), Case.Expected) << Case.Name;
	}
}

TEST_F(TextLocalizationManagerTest, EntryPriorityAndSourceOrder)
{
	// Layer-like entries: a lower priority value wins whatever the source order; on a tie the
	// source with the higher GetPriority, which loads first, wins; equal source priorities keep
	// registration order.
	Register(0, TEXT("en"),
		{{TEXT("fr"), TEXT("Game"), TEXT("A"), TEXT("a"), TEXT("low source, better entry"), -1000000},
			{TEXT("fr"), TEXT("Game"), TEXT("B"), TEXT("b"), TEXT("low source"), 7},
			{TEXT("fr"), TEXT("Game"), TEXT("C"), TEXT("c"), TEXT("first registered"), 3}});
	// For A, -1000000 is less than -999995, so the entry of the low source wins although this
	// source loads first. For B both entries have 7, and the load order decides for this source.
	Register(1000, TEXT("en"),
		{{TEXT("fr"), TEXT("Game"), TEXT("A"), TEXT("a"), TEXT("high source"), -999995},
			{TEXT("fr"), TEXT("Game"), TEXT("B"), TEXT("b"), TEXT("high source"), 7}});
	// C has entry priority 3 in two sources of priority 0, so only the order of registration is
	// left to decide.
	Register(0, TEXT("en"), {{TEXT("fr"), TEXT("Game"), TEXT("C"), TEXT("c"), TEXT("second registered"), 3}});
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr")));

	EXPECT_EQ(Utf8(NSLOCTEXT("Game", "A", "a").ToString()), "low source, better entry");
	EXPECT_EQ(Utf8(NSLOCTEXT("Game", "B", "b").ToString()), "high source");
	EXPECT_EQ(Utf8(NSLOCTEXT("Game", "C", "c").ToString()), "first registered");
}

TEST_F(TextLocalizationManagerTest, SourcesReceiveFlagsAndPrioritizedCultures)
{
	// Needs no entries, since only the recorded load requests matter here.
	const TSharedRef<FTestTextSource> Source = Register(1000, TEXT("en"), {});
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("zh-CN")));
	// Switching the language causes exactly one load, which the following positions in Loads rely
	// on.
	ASSERT_EQ(Source->Loads.size(), 1u);
	EXPECT_EQ(Source->Loads[0].Flags, RefreshFlags);
	// The list runs from the requested culture to its most general parent, with the script Hans
	// worked out from the region CN.
	EXPECT_EQ(Utf8(Source->Loads[0].Cultures), "zh-CN,zh-Hans-CN,zh-Hans,zh");

	FTextLocalizationManager::Get().EnableGameLocalizationPreview(TEXT("fr-FR"));
	// Enabling the preview makes two loads, 1 + 2 = 3: an ordinary refresh for the current
	// language, then a game-only load for the preview culture and its parent.
	ASSERT_EQ(Source->Loads.size(), 3u);
	EXPECT_EQ(Source->Loads[1].Flags, RefreshFlags);
	EXPECT_EQ(Utf8(Source->Loads[1].Cultures), "zh-CN,zh-Hans-CN,zh-Hans,zh");
	EXPECT_EQ(Source->Loads[2].Flags, PreviewFlags);
	EXPECT_EQ(Utf8(Source->Loads[2].Cultures), "fr-FR,fr");

	FTextLocalizationManager::Get().DisableGameLocalizationPreview();
	// Disabling needs only the ordinary refresh, so the total grows by one to 4.
	ASSERT_EQ(Source->Loads.size(), 4u);
	EXPECT_EQ(Source->Loads[3].Flags, RefreshFlags);
}

TEST_F(TextLocalizationManagerTest, NativeAndLocalizedCultureNames)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	// With no source registered the name is empty rather than a default culture.
	EXPECT_EQ(Utf8(Manager.GetNativeCultureName(ELocalizedTextSourceCategory::Game)), "");

	Register(0, TEXT("de"), {{TEXT("ja"), TEXT("G"), TEXT("K"), TEXT("s"), TEXT("l")}});
	Register(1000, TEXT("en"), {{TEXT("fr"), TEXT("G"), TEXT("K"), TEXT("s"), TEXT("l")}, {TEXT("FR"), TEXT("G"), TEXT("K2"), TEXT("s"), TEXT("l")}});
	// Names no native culture, so it must be passed over and not hide the answer of another
	// source.
	Register(500, TEXT(""), {});
	// The source with priority 1000 answers ahead of the one with priority 0, although that one
	// was registered first and says "de".
	EXPECT_EQ(Utf8(Manager.GetNativeCultureName(ELocalizedTextSourceCategory::Game)), "en");
	EXPECT_EQ(Utf8(Manager.GetNativeCultureName(ELocalizedTextSourceCategory::Editor)), "");
	// Names from all sources are merged: "fr" and "FR" count as one culture, and "fr" comes before
	// "ja" although the source holding "ja" was registered first.
	EXPECT_EQ(Utf8(FString::Join(Manager.GetLocalizedCultureNames(ELocalizationLoadFlags::Game), TEXT(","))), "fr,ja");
	EXPECT_TRUE(Manager.GetLocalizedCultureNames(ELocalizationLoadFlags::Editor).IsEmpty());
}

TEST_F(TextLocalizationManagerTest, PreviewSwitch)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	Register(1000, TEXT("en"), {});

	// One call or pair of calls on the manager, with the state expected afterwards. The rows run
	// in order on the same manager, so each starts from what the rows before it left behind and
	// they cannot be reordered freely.
	struct FStep
	{
		const char* Name;
		const TCHAR* Configure; // null: leave the configured language alone
		int Action; // 0 enable with Culture, 1 enable with the configured language, 2 disable, 3 nothing
		const TCHAR* Culture;
		bool bEnabled;
		const char* Configured;
	};
	// "EN" counts as off because it names the native culture "en" in another case. An empty
	// culture falls back to the configured "ja", and once the configuration has been cleared there
	// is no culture left, so enabling leaves the preview off.
	const FStep Steps[] = {
		{"starts off", nullptr, 3, nullptr, false, ""},
		{"enable fr", nullptr, 0, TEXT("fr"), true, ""},
		{"configuring does not switch", TEXT("ja"), 3, nullptr, true, "ja"},
		{"enable the native culture counts as off", nullptr, 0, TEXT("EN"), false, "ja"},
		{"enable the configured language", nullptr, 1, nullptr, true, "ja"},
		{"disable", nullptr, 2, nullptr, false, "ja"},
		{"empty culture means the configured one", nullptr, 0, TEXT(""), true, "ja"},
		{"nothing configured and no culture", TEXT(""), 1, nullptr, false, ""},
	};
	for (const FStep& Step : Steps)
	{
		// Null skips the call, while an empty string is passed on and clears the configured
		// language; the last row depends on that difference.
		if (Step.Configure)
		{
			Manager.ConfigureGameLocalizationPreviewLanguage(Step.Configure);
		}
		switch (Step.Action)
		{
		case 0:
			Manager.EnableGameLocalizationPreview(Step.Culture);
			break;
		case 1:
			Manager.EnableGameLocalizationPreview();
			break;
		case 2:
			Manager.DisableGameLocalizationPreview();
			break;
		default:
			break;
		}
		EXPECT_EQ(Manager.IsGameLocalizationPreviewEnabled(), Step.bEnabled) << Step.Name;
		EXPECT_EQ(Utf8(Manager.GetConfiguredGameLocalizationPreviewLanguage()), Step.Configured) << Step.Name;
	}
	// The preview never moves the current language.
	EXPECT_EQ(Utf8(FInternationalization::Get().GetCurrentLanguage()->GetName()), "en");
}

TEST_F(TextLocalizationManagerTest, PreviewWithoutNativeGameCulture)
{
	// With no source naming a native game culture, any culture turns the preview on.
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	// The same culture would leave the preview off if a registered source named "en" as native.
	Manager.EnableGameLocalizationPreview(TEXT("en"));
	EXPECT_TRUE(Manager.IsGameLocalizationPreviewEnabled());
}

TEST_F(TextLocalizationManagerTest, PreviewShowsGameTranslationsAndRestores)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	// The final true in each entry keeps it out of ordinary refreshes, so only the preview's own
	// load can bring these translations in.
	Register(1000, TEXT("en"),
		{{TEXT("fr"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"), 0, true},
			{TEXT("de"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Hallo"), 0, true}});
	const FText Text = NSLOCTEXT("Game", "Greeting", "Hello");
	Manager.RefreshResources();
	// The refresh above has loaded the source, yet the text is unchanged because no preview is on.
	EXPECT_EQ(Utf8(Text.ToString()), "Hello");

	// Save, preview, restore: the round trip the translation workbench makes.
	Manager.ConfigureGameLocalizationPreviewLanguage(TEXT("de"));
	Manager.EnableGameLocalizationPreview(TEXT("de"));
	// Both the switch and the language are saved, since the configured language alone does not
	// tell whether the preview was on.
	const bool bSavedEnabled = Manager.IsGameLocalizationPreviewEnabled();
	const FString SavedLanguage = Manager.GetConfiguredGameLocalizationPreviewLanguage();
	EXPECT_EQ(Utf8(Text.ToString()), "Hallo");

	Manager.ConfigureGameLocalizationPreviewLanguage(TEXT("fr-FR"));
	Manager.EnableGameLocalizationPreview(TEXT("fr-FR"));
	// The entry is for "fr", so a preview of fr-FR also falls back to the parent culture.
	EXPECT_EQ(Utf8(Text.ToString()), "Bonjour");
	EXPECT_EQ(Utf8(FInternationalization::Get().GetCurrentLanguage()->GetName()), "en");

	Manager.ConfigureGameLocalizationPreviewLanguage(SavedLanguage);
	if (bSavedEnabled)
	{
		Manager.EnableGameLocalizationPreview(SavedLanguage);
	}
	else
	{
		Manager.DisableGameLocalizationPreview();
	}
	EXPECT_TRUE(Manager.IsGameLocalizationPreviewEnabled());
	EXPECT_EQ(Utf8(Text.ToString()), "Hallo");

	Manager.DisableGameLocalizationPreview();
	// Turning the preview off takes its translations away again, leaving the source text.
	EXPECT_EQ(Utf8(Text.ToString()), "Hello");
}

TEST_F(TextLocalizationManagerTest, PolyglotTextShowsAtOnceByLanguage)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	const FText Text = NSLOCTEXT("EditorTexts", "Stop", "Stop the test first.");
	// Has the same namespace and key as Text but other source words, to show that the source takes
	// part in the match.
	const FText OtherSource = NSLOCTEXT("EditorTexts", "Stop", "Stop now.");

	FPolyglotTextData Data(ELocalizedTextSourceCategory::Editor, TEXT("EditorTexts"), TEXT("Stop"), TEXT("Stop the test first."), TEXT("en"));
	Data.AddLocalizedString(TEXT("zh-Hans"), TEXT("请先停止测试。"));
	// The separate "zh" string is what a zh-Hant reader gets, because "zh" is a parent of zh-Hant
	// and zh-Hans is not.
	Data.AddLocalizedString(TEXT("zh"), TEXT("请先停止测试。"));

	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("zh-Hans")));
	const uint64 Revision = Manager.GetFullTextRevision();
	Manager.RegisterPolyglotTextData(Data);
	// Effective without a refresh.
	EXPECT_EQ(Utf8(Text.ToString()), "请先停止测试。");
	// Only an increase is required here, not an exact number of steps.
	EXPECT_GT(Manager.GetFullTextRevision(), Revision);

	struct FCase
	{
		const TCHAR* Language;
		const char* Expected;
	};
	const FCase Cases[] = {
		{TEXT("zh"), "请先停止测试。"},
		{TEXT("zh-CN"), "请先停止测试。"},
		{TEXT("zh-Hant"), "请先停止测试。"},
		{TEXT("en"), "Stop the test first."},
		{TEXT("de"), "Stop the test first."},
		{TEXT("zh-Hans"), "请先停止测试。"},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(Case.Language));
		EXPECT_EQ(Utf8(Text.ToString()), Case.Expected) << Utf8(Case.Language);
		// A text with the same identity but another source is never replaced.
		EXPECT_EQ(Utf8(OtherSource.ToString()), "Stop now.") << Utf8(Case.Language);
	}
	// The last case above left the language at zh-Hans; the expected text depends on that.
	EXPECT_EQ(Utf8(Data.GetText().ToString()), "请先停止测试。");
}

TEST_F(TextLocalizationManagerTest, PolyglotRegistrationReplacesAndCanWaitForRefresh)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("zh-Hans")));
	const FText Text = NSLOCTEXT("EditorTexts", "Save", "Save");

	FPolyglotTextData First(ELocalizedTextSourceCategory::Editor, TEXT("EditorTexts"), TEXT("Save"), TEXT("Save"), TEXT("en"));
	First.AddLocalizedString(TEXT("zh-Hans"), TEXT("保存"));
	// False postpones the effect: the data is registered, but the text changes only with the
	// refresh below.
	Manager.RegisterPolyglotTextData(First, false);
	EXPECT_EQ(Utf8(Text.ToString()), "Save");
	Manager.RefreshResources();
	EXPECT_EQ(Utf8(Text.ToString()), "保存");

	// The same identity registered again replaces the first registration, also after a refresh.
	FPolyglotTextData Second(ELocalizedTextSourceCategory::Editor, TEXT("EditorTexts"), TEXT("Save"), TEXT("Save"), TEXT("en"));
	// Gives only "zh", which still serves the current zh-Hans through its parent. If the first
	// registration were merged instead of replaced, its closer zh-Hans string would win.
	Second.AddLocalizedString(TEXT("zh"), TEXT("存储"));
	Manager.RegisterPolyglotTextData(Second);
	EXPECT_EQ(Utf8(Text.ToString()), "存储");
	Manager.RefreshResources();
	EXPECT_EQ(Utf8(Text.ToString()), "存储");
	// zh-Hans is gone from the list, so the earlier registration leaves no culture behind.
	EXPECT_EQ(Utf8(FString::Join(Manager.GetLocalizedCultureNames(ELocalizationLoadFlags::Editor), TEXT(","))), "zh");

	// A registration without a string for the current language stops the old one applying.
	FPolyglotTextData Third(ELocalizedTextSourceCategory::Editor, TEXT("EditorTexts"), TEXT("Save"), TEXT("Save"), TEXT("en"));
	// Neither zh-Hans nor its parent "zh" has a string now, so the text goes back to its source.
	Third.AddLocalizedString(TEXT("ja"), TEXT("保存する"));
	Manager.RegisterPolyglotTextData(Third);
	EXPECT_EQ(Utf8(Text.ToString()), "Save");
}

TEST_F(TextLocalizationManagerTest, PolyglotDataRules)
{
	// Built without a native culture, which the checks below then resolve from the registered
	// sources.
	FPolyglotTextData Data(ELocalizedTextSourceCategory::Game, TEXT("Ns"), TEXT("Key"), TEXT("Native"));
	FString Reason;
	EXPECT_TRUE(Data.IsValid(&Reason));
	EXPECT_EQ(Utf8(Data.ResolveNativeCulture()), "");
	Register(0, TEXT("en"), {});
	// The same object now answers "en", so the culture is looked up when asked and not fixed at
	// construction.
	EXPECT_EQ(Utf8(Data.ResolveNativeCulture()), "en");

	Data.SetNativeCulture(TEXT("en"));
	// Names the native culture in another case, so the string is dropped; the native text is held
	// separately.
	Data.AddLocalizedString(TEXT("EN"), TEXT("ignored"));
	Data.AddLocalizedString(TEXT("fr"), TEXT("un"));
	// Replaces the "fr" string, because culture names ignore case; one culture remains with the
	// later value.
	Data.AddLocalizedString(TEXT("FR"), TEXT("deux"));
	FString Localized;
	ASSERT_TRUE(Data.GetLocalizedString(TEXT("fr"), Localized));
	EXPECT_EQ(Utf8(Localized), "deux");
	EXPECT_FALSE(Data.GetLocalizedString(TEXT("en"), Localized));
	EXPECT_EQ(Data.GetLocalizedCultures().Num(), 1);
	Data.RemoveLocalizedString(TEXT("fr"));
	EXPECT_FALSE(Data.GetLocalizedString(TEXT("fr"), Localized));

	struct FCase
	{
		FPolyglotTextData Data;
		const char* Reason;
	};
	// Each row lacks exactly one required part, so the reason reported can be tied to that part.
	const FCase Invalid[] = {
		{FPolyglotTextData(ELocalizedTextSourceCategory::Game, TEXT("Ns"), TEXT(""), TEXT("Native")), "Polyglot data has no key set."},
		{FPolyglotTextData(ELocalizedTextSourceCategory::Game, TEXT("Ns"), TEXT("Key"), TEXT("")), "Polyglot data has no native string set."},
	};
	for (const FCase& Case : Invalid)
	{
		EXPECT_FALSE(Case.Data.IsValid(&Reason)) << Case.Reason;
		EXPECT_EQ(Utf8(Reason), Case.Reason);
	}
}

TEST_F(TextLocalizationManagerTest, FormattedTextRebuildsAfterRefresh)
{
	FPolyglotTextData Pattern(ELocalizedTextSourceCategory::Game, TEXT("Tool"), TEXT("Files"), TEXT("{0} files copied"), TEXT("en"));
	Pattern.AddLocalizedString(TEXT("zh-Hans"), TEXT("已复制 {0} 个文件"));
	FTextLocalizationManager::Get().RegisterPolyglotTextData(Pattern);

	// Namespace, key and source match the registered pattern, so the formatted text can follow the
	// translation. It keeps the pattern and the number, not only the finished string.
	const FText Text = FText::Format(NSLOCTEXT("Tool", "Files", "{0} files copied"), 1234);
	EXPECT_EQ(Utf8(Text.ToString()), "1,234 files copied");
	// SetCurrentCulture changes number formatting as well as the language; the German case below
	// depends on both.
	ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("zh-Hans")));
	EXPECT_EQ(Utf8(Text.ToString()), "已复制 1,234 个文件");
	EXPECT_EQ(Utf8(Text.BuildSourceString()), "1,234 files copied");
	ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("de")));
	// There is no German pattern, so the source words stay, but the number is grouped the German
	// way: 1,234 becomes 1.234.
	EXPECT_EQ(Utf8(Text.ToString()), "1.234 files copied");
}

TEST_F(TextLocalizationManagerTest, ReadersOnOtherThreadsSurviveRefreshes)
{
	Register(1000, TEXT("en"),
		{{TEXT("fr"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour, tout le monde")},
			{TEXT("de"), TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Hallo")}});
	std::atomic<bool> bStop{false};
	// Counted on the reader thread and checked on the main one after the join, which keeps the
	// test assertions out of the reader.
	std::atomic<int> Unexpected{0};
	std::atomic<int> Reads{0};
	// The lambda uses the counters and the stop flag by reference, so the thread has to be joined
	// before they go out of scope.
	std::thread Reader([&]
		{
			const FText Text = NSLOCTEXT("Game", "Greeting", "Hello");
			const FText Formatted = FText::Format(NSLOCTEXT("Game", "Quoted", "\"{0}\""), Text);
			while (!bStop.load())
			{
				const FString Copy = Text.ToString();
				const FString Quoted = Formatted.ToString();
				// A read may fall before, between or after refreshes, so any of the three complete
				// texts is right. Anything else would mean that the reader saw a text half
				// replaced.
				if (Copy != TEXT("Hello") && Copy != TEXT("Hallo") && Copy != TEXT("Bonjour, tout le monde"))
				{
					++Unexpected;
				}
				// Checks only the shape, because the inner text may change between the two reads
				// and need not match Copy.
				if (Quoted.Len() < 2 || Quoted[0] != TEXT('"'))
				{
					++Unexpected;
				}
				++Reads;
			}
		});
	// Odd rounds select fr and even rounds de. The last round is 399, so the test ends in French,
	// which the final expectation relies on.
	for (int32 Round = 0; Round < 400; ++Round)
	{
		ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(Round % 2 ? TEXT("fr") : TEXT("de")));
	}
	// The rounds might finish before the reader has done much; waiting for 100 reads keeps a
	// result of zero errors from meaning that hardly anything was read.
	while (Reads.load() < 100)
	{
		std::this_thread::yield();
	}
	// Set before the join, since the reader loops until it sees the flag.
	bStop = true;
	Reader.join();
	EXPECT_EQ(Unexpected.load(), 0);
	EXPECT_EQ(Utf8(NSLOCTEXT("Game", "Greeting", "Hello").ToString()), "Bonjour, tout le monde");
}

TEST_F(TextLocalizationManagerTest, CompiledResourcesOfGatheredPathsLoadByCulture)
{
	// mkdtemp replaces the six X characters in place with a unique suffix, so it needs the
	// writable buffer of a string and not a literal.
	std::string Template = testing::TempDir() + "LocResXXXXXX";
	const std::filesystem::path Root(mkdtemp(Template.data()));
	const FString Folder = CoreFileTests::F(Root) / TEXT("Localization/Game");
	FTextLocalizationResource Fr;
	// The tab, accented letter, line break and backslash check that writing and reading the file
	// keeps special characters.
	Fr.AddEntry(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour\tà\n\\tous"), 0);
	Fr.AddEntry(TEXT("Game"), TEXT("Bye"), TEXT("Bye"), TEXT("Au revoir"), 0);
	ASSERT_TRUE(Fr.SaveToFile(Folder / TEXT("fr/Game.locres")));
	FTextLocalizationResource FrFr;
	// Holds only "Bye", so with fr-FR active "Bye" must come from this file while "Greeting" has
	// to come from the parent's.
	FrFr.AddEntry(TEXT("Game"), TEXT("Bye"), TEXT("Bye"), TEXT("Salut"), 0);
	ASSERT_TRUE(FrFr.SaveToFile(Folder / TEXT("fr-FR/Game.locres")));

	// The file reads back entry for entry.
	FTextLocalizationResource Read;
	// The 3 is the priority given to the entries on loading; the expectation below shows that it
	// stands in place of the 0 they were added with.
	ASSERT_TRUE(Read.LoadFromFile(Folder / TEXT("fr/Game.locres"), 3));
	ASSERT_NE(Read.FindEntry(FTextId(TEXT("Game"), TEXT("Greeting"))), nullptr);
	EXPECT_EQ(Utf8(Read.FindEntry(FTextId(TEXT("Game"), TEXT("Greeting")))->LocalizedString), "Bonjour\t\xC3\xA0\n\\tous");
	EXPECT_EQ(Read.FindEntry(FTextId(TEXT("Game"), TEXT("Greeting")))->Priority, 3);
	// No such file was written, and loading it reports false.
	EXPECT_FALSE(Read.LoadFromFile(Folder / TEXT("de/Game.locres"), 0));

	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	int32 Refreshes = 0;
	const FDelegateHandle Counter = Manager.OnTextRevisionChangedEvent.AddLambda([&Refreshes] { ++Refreshes; });
	// Offers the folder whenever additional paths are gathered. It has to be added before the
	// language switch and the refresh that are meant to find the files.
	const FDelegateHandle Paths = FCoreDelegates::GatherAdditionalLocResPathsCallback.AddLambda([&Folder](TArray<FString>& Out) { Out.Add(Folder); });
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr-FR")));
	Manager.RefreshResources();
	// The switch and the refresh may both have raised the event, so the count so far is saved and
	// only the step of the next refresh is checked exactly.
	const int32 RefreshesAfterSwitch = Refreshes;
	EXPECT_GE(RefreshesAfterSwitch, 1);
	EXPECT_EQ(Utf8(NSLOCTEXT("Game", "Bye", "Bye").ToString()), "Salut");
	EXPECT_EQ(Utf8(NSLOCTEXT("Game", "Greeting", "Hello").ToString()), "Bonjour\t\xC3\xA0\n\\tous");
	Manager.RefreshResources();
	EXPECT_EQ(Refreshes, RefreshesAfterSwitch + 1);

	// The compiled files' cultures are localized cultures of additional data, and only of it; a
	// folder that is no culture or holds no compiled file adds none.
	ASSERT_TRUE(std::filesystem::create_directories(Root / "Localization/Game/de"));
	ASSERT_TRUE(std::filesystem::create_directories(Root / "Localization/Game/Scripts"));
	EXPECT_EQ(Utf8(FString::Join(Manager.GetLocalizedCultureNames(ELocalizationLoadFlags::Additional), TEXT(","))), "fr,fr-FR");
	EXPECT_FALSE(Manager.GetLocalizedCultureNames(ELocalizationLoadFlags::Game).Contains(TEXT("fr-FR")));

	// Both callbacks hold references to locals of this test, so they are removed before the test
	// returns; a later refresh would otherwise use them after they are gone.
	FCoreDelegates::GatherAdditionalLocResPathsCallback.Remove(Paths);
	Manager.OnTextRevisionChangedEvent.Remove(Counter);
	std::filesystem::remove_all(Root);
}
