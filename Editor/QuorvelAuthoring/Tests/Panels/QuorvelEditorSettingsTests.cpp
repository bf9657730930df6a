/*
 * Checks the editor settings panel and the language choice at start-up, both in the running editor
 * and in the configuration files. The fixture redirects the engine folder and the config files
 * into a temporary directory, so that installed languages and saved values are the test's own.
 * Tests change settings through the panel's calls, property handles or simulated clicks, then
 * compare the live objects, the config cache and the file on disk, which can differ from one
 * another. Culture is process-wide state, so it is set back to English after each test.
 */
#include "Panels/QuorvelEditorSettings.h"

#include "BlueprintEditorSettings.h"
#include "Common/QuorvelEditorTexts.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "Internationalization/Internationalization.h"
#include "InternationalizationSettingsModel.h"
#include "LevelEditorTestFixture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "PropertyHandle.h"
#include "ScopedConfigSystem.h"
#include "Settings/EditorLoadingSavingSettings.h"
#include "Settings/LevelEditorViewportSettings.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SCulturePicker.h"

namespace
{
	// An engine whose editor localizations are en, es, fr, ja, ko, pt-BR and zh-Hans ("de" has a
	// folder but no "Editor.locres"), with configuration files of the test's own.
	class QuorvelEditorSettingsTest : public FLevelEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FLevelEditorTestFixture::SetUp();
			Temp = FPaths::ConvertRelativePathToFull(GetContentDir() / TEXT("../Settings"));
			// Clears what an earlier test or run left behind; a missing directory is no error.
			IFileManager::Get().DeleteDirectory(*Temp, false, true);
			// Has to come before the files below are written: LocalizationDir follows the engine
			// directory and would otherwise point into the real engine.
			FPaths::SetEngineDir(Temp / TEXT("Engine/"));
			for (const TCHAR* Culture : {TEXT("en"), TEXT("es"), TEXT("fr"), TEXT("ja"), TEXT("ko"), TEXT("pt-BR"), TEXT("zh-Hans")})
			{
				// The content is only a placeholder word, so the tests rely on the file being
				// there and not on loading it.
				FFileHelper::SaveStringToFile(TEXT("locres"), *(LocalizationDir() / Culture / TEXT("Editor.locres")));
			}
			IFileManager::Get().MakeDirectory(*(LocalizationDir() / TEXT("de")), true);
			ResetConfig();
		}
		void TearDown() override
		{
			// One test replaces the default language with "ko", and others change language and
			// locale. SetCurrentCulture puts both of the latter back.
			FInternationalization::Get().SetDefaultLanguageForTesting(TEXT("en"));
			FInternationalization::Get().SetCurrentCulture(TEXT("en"));
			FLevelEditorTestFixture::TearDown();
		}

		FString LocalizationDir() const { return FPaths::EngineContentDir() / TEXT("Localization/Editor"); }
		// Fresh configuration files: nothing cached, nothing on disk.
		void ResetConfig() const
		{
			// Deleting comes first, because initializing the config system over existing files
			// would load their values again.
			IFileManager::Get().DeleteDirectory(*(Temp / TEXT("Config")), false, true);
			FConfigCacheIni::InitializeConfigSystem(Temp / TEXT("Config/Project"), Temp / TEXT("Config/User"));
		}
		static FString ReadFile(const FString& File)
		{
			// The load result is ignored: a missing file reads as empty text.
			FString Text;
			FFileHelper::LoadFileToString(Text, *File);
			return Text;
		}
		// A value of the file as it is on disk.
		static FString OnDisk(const FString& File, const TCHAR* Section, const TCHAR* Key)
		{
			// Parses the file into an object of its own and bypasses GConfig, so a value that was
			// cached but never flushed does not show. A missing file, section or key gives an
			// empty string.
			FConfigFile Config;
			FString Value;
			Config.Read(File);
			Config.GetString(Section, Key, Value);
			return Value;
		}

		// The folders and the config files as they were before the test, restored after it.
		FScopedPathOverrides PathsBefore;
		// Both members are built before SetUp changes anything and destroyed after TearDown, in
		// reverse order: the config system first, then the paths.
		FScopedConfigSystem ConfigBefore;
		FString Temp;
	};

	// Resolves the text in the language current at the call, so compare it with panel text read
	// under the same language.
	FString Text(const FQuorvelTextId& Id)
	{
		return QuorvelEditorTexts::Make(Id).ToString();
	}
}

TEST_F(QuorvelEditorSettingsTest, InstalledLanguagesAndTheBestMatchOfARequest)
{
	const TArray<FString> Installed = SQuorvelEditorSettings::GetInstalledEditorLanguages();
	// "de" has to be missing although its folder exists, because the folder holds no
	// Editor.locres.
	EXPECT_EQ(Installed, (TArray<FString>{TEXT("en"), TEXT("es"), TEXT("fr"), TEXT("ja"), TEXT("ko"), TEXT("pt-BR"), TEXT("zh-Hans")}));
	const struct
	{
		// "fr-CA" falls back to its parent "fr", "zh-CN" finds "zh-Hans" through the script,
		// "PT-br" matches in spite of its letter case, and "zz-ZZ" has no match and ends at "en".
		const TCHAR* Requested;
		const TCHAR* Expected;
	} Cases[] = {{TEXT("fr-CA"), TEXT("fr")}, {TEXT("zh-CN"), TEXT("zh-Hans")}, {TEXT("zz-ZZ"), TEXT("en")}, {TEXT("PT-br"), TEXT("pt-BR")}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(SQuorvelEditorSettings::PickAvailableCulture(Case.Requested, Installed), Case.Expected) << Utf8(Case.Requested);
	}
	// Without any localization folder, English still has to be offered.
	IFileManager::Get().DeleteDirectory(*LocalizationDir(), false, true);
	EXPECT_EQ(SQuorvelEditorSettings::GetInstalledEditorLanguages(), TArray<FString>{TEXT("en")});
}

TEST_F(QuorvelEditorSettingsTest, TheStartUpLanguageFollowsTheSavedChoiceOnDiskElseTheRequest)
{
	const struct
	{
		// Null means that nothing was saved, and then Selected decides. A saved value wins even if
		// it is not installed: "de-DE" with the request "fr" gives "en", not "fr". The Culture key
		// counts when Language is absent.
		const TCHAR* File;
		const TCHAR* Selected;
		const TCHAR* Expected;
	} Cases[] = {
		{nullptr, TEXT("fr-CA"), TEXT("fr")},
		{nullptr, TEXT("zz-ZZ"), TEXT("en")},
		{TEXT("[Internationalization]\nLanguage=ja\n"), TEXT("fr-CA"), TEXT("ja")},
		{TEXT("[Internationalization]\nCulture=es\n"), TEXT("en-US"), TEXT("es")},
		{TEXT("[Internationalization]\nLanguage=de-DE\n"), TEXT("fr"), TEXT("en")},
		{TEXT("[Internationalization]\nLanguage=ZH-HANS\n"), TEXT("fr"), TEXT("zh-Hans")},
		{TEXT("[Internationalization]\nLanguage=zh-hans\n"), TEXT("en"), TEXT("zh-Hans")},
	};
	for (const auto& Case : Cases)
	{
		// Each case needs fresh files, because a case without a saved choice writes one that would
		// decide the next.
		ResetConfig();
		// Starting from zh-Hans makes the switch visible in every case that expects another
		// language.
		FInternationalization::Get().SetCurrentLanguage(TEXT("zh-Hans"));
		if (Case.File)
		{
			// Written past the config cache, so the right answer can only come from reading the
			// disk.
			FFileHelper::SaveStringToFile(Case.File, *GEditorSettingsIni);
		}
		else
		{
			// A value only the cache holds was never saved and does not count.
			GConfig->SetString(TEXT("Internationalization"), TEXT("Culture"), TEXT("zh-Hans"), GEditorSettingsIni);
		}
		EXPECT_EQ(SQuorvelEditorSettings::ResolveAuthorLanguage(Case.Selected), Case.Expected) << Utf8(Case.Selected);
		EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), Case.Expected);
		if (Case.File)
		{
			EXPECT_EQ(ReadFile(GEditorSettingsIni), Case.File) << "a saved choice is never rewritten";
		}
		else
		{
			// Without a saved choice, the resolved language is stored and not the request: "fr-CA"
			// ends up on disk as "fr".
			EXPECT_EQ(OnDisk(GEditorSettingsIni, TEXT("Internationalization"), TEXT("Language")), Case.Expected);
		}
	}
	// The operating system's language stands in for an empty selection.
	ResetConfig();
	// The reset above is needed here too: the last case left "zh-hans" on disk, and a saved choice
	// would win over this default.
	FInternationalization::Get().SetDefaultLanguageForTesting(TEXT("ko"));
	EXPECT_EQ(SQuorvelEditorSettings::ResolveAuthorLanguage(FString()), TEXT("ko"));
}

TEST_F(QuorvelEditorSettingsTest, LanguageChoicesAreCheckedStoredAndApplied)
{
	const TSharedRef<SQuorvelEditorSettings> Panel = SNew(SQuorvelEditorSettings);
	// Kept from before any change, so the end of the test can show that the status text was
	// replaced.
	const FString Notice = Panel->GetStatusText().ToString();
	for (const FString& Culture : SQuorvelEditorSettings::GetInstalledEditorLanguages())
	{
		ASSERT_TRUE(Panel->ApplyLanguageSetting(EQuorvelLanguageSetting::EditorLanguage, Culture)) << Utf8(Culture);
		EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), Culture);
		EXPECT_EQ(OnDisk(GEditorSettingsIni, TEXT("Internationalization"), TEXT("Language")), Culture);
		// Loads the file into the cache again, so the getter below answers from what was saved and
		// not from a leftover cached value.
		GConfig->LoadFile(GEditorSettingsIni);
		EXPECT_EQ(Panel->GetLanguageSetting(EQuorvelLanguageSetting::EditorLanguage), Culture);
	}
	// The loop ended on zh-Hans. The checks after the refusals expect English, both live and
	// saved.
	FInternationalization::Get().SetCurrentLanguage(TEXT("en"));
	Panel->ApplyLanguageSetting(EQuorvelLanguageSetting::EditorLanguage, TEXT("en"));

	const struct
	{
		// A choice needs the exact installed spelling: "zh-hans" is refused here, although
		// PickAvailableCulture ignores case. "de-DE" is refused as a language but accepted below
		// as a locale. An empty value is refused for language and locale, yet valid for the
		// preview.
		EQuorvelLanguageSetting Kind;
		const TCHAR* Culture;
	} Refused[] = {
		{EQuorvelLanguageSetting::EditorLanguage, TEXT("unknown-culture")},
		{EQuorvelLanguageSetting::EditorLanguage, TEXT("zh-hans")},
		{EQuorvelLanguageSetting::EditorLanguage, TEXT("de-DE")},
		{EQuorvelLanguageSetting::EditorLanguage, TEXT("")},
		{EQuorvelLanguageSetting::EditorLocale, TEXT("")},
		{EQuorvelLanguageSetting::PreviewLanguage, TEXT("ja")},
	};
	const FString SavedBefore = ReadFile(GEditorSettingsIni);
	for (const auto& Case : Refused)
	{
		EXPECT_FALSE(Panel->ApplyLanguageSetting(Case.Kind, Case.Culture)) << Utf8(Case.Culture);
	}
	// Comparing the whole file shows that a refused value leaves no trace under any key.
	EXPECT_EQ(ReadFile(GEditorSettingsIni), SavedBefore);
	EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), TEXT("en"));

	ASSERT_TRUE(Panel->ApplyLanguageSetting(EQuorvelLanguageSetting::EditorLocale, TEXT("de-DE")));
	EXPECT_EQ(Panel->GetLanguageSetting(EQuorvelLanguageSetting::EditorLocale), TEXT("de-DE"));
	EXPECT_EQ(FInternationalization::Get().GetCurrentLocale()->GetName(), TEXT("de-DE"));
	// Locale and language are separate: switching the locale to de-DE must leave the language at
	// English.
	EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), TEXT("en"));
	// An empty preview language is a real choice, meaning no preview culture, and counts as a
	// successful save.
	ASSERT_TRUE(Panel->ApplyLanguageSetting(EQuorvelLanguageSetting::PreviewLanguage, FString()));
	EXPECT_TRUE(Panel->GetLanguageSetting(EQuorvelLanguageSetting::PreviewLanguage).IsEmpty());
	EXPECT_NE(Panel->GetStatusText().ToString(), Notice);
	EXPECT_EQ(Panel->GetStatusText().ToString(), Text(QuorvelEditorTexts::EditorSettings::LanguageSaved));
}

TEST_F(QuorvelEditorSettingsTest, PropertyControlsSaveTheEngineSettingsAtOnce)
{
	const TSharedRef<SQuorvelEditorSettings> Panel = SNew(SQuorvelEditorSettings);
	// "MouseSensitivty" is spelled as the engine's property is. The views are looked up by
	// property name, so correcting the spelling would break the lookup.
	for (const TCHAR* Name : {TEXT("AutoSaveTimeMinutes"), TEXT("MouseSensitivty"), TEXT("bJumpToNodeErrors"), TEXT("DisplayTimezone")})
	{
		EXPECT_TRUE(Panel->GetPropertyViews().Contains(FName(Name))) << Utf8(Name);
	}
	// Pins the total number of property rows; adding or removing one in the panel means changing
	// this number.
	EXPECT_EQ(Panel->GetPropertyViews().Num(), 22);

	const FString Project = GEditorPerProjectIni;
	ASSERT_EQ(Panel->GetPropertyViews()[TEXT("AutoSaveTimeMinutes")]->GetPropertyHandle()->SetValueFromFormattedString(TEXT("7")), FPropertyAccess::Success);
	EXPECT_EQ(GetDefault<UEditorLoadingSavingSettings>()->AutoSaveTimeMinutes, 7);
	// The test makes no save call in between, so changing the property must itself have written
	// the file.
	EXPECT_EQ(OnDisk(Project, TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("AutoSaveTimeMinutes")), TEXT("7"));

	ASSERT_EQ(Panel->GetPropertyViews()[TEXT("MouseSensitivty")]->GetPropertyHandle()->SetValueFromFormattedString(TEXT("0.35")), FPropertyAccess::Success);
	EXPECT_NEAR(GetDefault<ULevelEditorViewportSettings>()->MouseSensitivty, 0.35f, 0.0001f);

	// Read before the click because the default may be either value; the later checks only expect
	// the opposite.
	const bool bJump = GetDefault<UBlueprintEditorSettings>()->bJumpToNodeErrors;
	// The harness works on the displayed widgets, so the page is chosen before the check box is
	// looked up and clicked.
	Panel->SetActiveTab(3);
	FWidgetHarness Harness(Panel);
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("bJumpToNodeErrors")).ToSharedRef())) << Utf8(Harness.GetLastError());
	EXPECT_NE(GetDefault<UBlueprintEditorSettings>()->bJumpToNodeErrors, bJump);
	// The file has to hold the flipped value: a start value of true is saved as "False".
	EXPECT_EQ(OnDisk(Project, TEXT("/Script/BlueprintGraph.BlueprintEditorSettings"), TEXT("bJumpToNodeErrors")), bJump ? TEXT("False") : TEXT("True"));

	// Reloading from the files gives the saved values back.
	GetMutableDefault<UEditorLoadingSavingSettings>()->AutoSaveTimeMinutes = 1;
	// Both live values are overwritten first, so 7 and 0.35 can only come back from the file.
	GetMutableDefault<ULevelEditorViewportSettings>()->MouseSensitivty = 1.0f;
	// LoadConfig reads from the cache, so the file has to be loaded into it first.
	GConfig->LoadFile(Project);
	GetMutableDefault<UEditorLoadingSavingSettings>()->LoadConfig();
	GetMutableDefault<ULevelEditorViewportSettings>()->LoadConfig();
	EXPECT_EQ(GetDefault<UEditorLoadingSavingSettings>()->AutoSaveTimeMinutes, 7);
	EXPECT_NEAR(GetDefault<ULevelEditorViewportSettings>()->MouseSensitivty, 0.35f, 0.0001f);
}

TEST_F(QuorvelEditorSettingsTest, PagesAutoSaveSwitchAndLanguageCombos)
{
	const TSharedRef<SQuorvelEditorSettings> Panel = SNew(SQuorvelEditorSettings);
	FWidgetHarness Harness(Panel);
	EXPECT_EQ(Panel->GetActiveTab(), 0);
	const struct
	{
		// Page numbers are clamped to 0 through 4: -1 shows page 0 and 9 shows page 4. The last
		// case leaves page 2 shown, which the tab click below relies on.
		int32 Requested;
		int32 Shown;
	} Clamps[] = {{-1, 0}, {9, 4}, {2, 2}};
	for (const auto& Case : Clamps)
	{
		Panel->SetActiveTab(Case.Requested);
		EXPECT_EQ(Panel->GetActiveTab(), Case.Shown);
	}
	// Clicking the shown page's tab keeps it shown and checked.
	const TSharedRef<SWidget> Tab = Harness.FindByTag(TEXT("Quorvel.Settings.Tab2")).ToSharedRef();
	ASSERT_TRUE(Harness.Click(Tab));
	EXPECT_EQ(Panel->GetActiveTab(), 2);
	EXPECT_EQ(FWidgetHarness::IsChecked(Tab), TOptional<bool>(true));

	// The auto-save rows follow the switch at once.
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("Quorvel.Settings.Tab1")).ToSharedRef()));
	UEditorLoadingSavingSettings* Saving = GetMutableDefault<UEditorLoadingSavingSettings>();
	// Set directly on the settings object to get a known start, so the first click on the switch
	// is sure to turn auto-save off.
	Saving->bAutoSaveEnable = true;
	// The same widget is checked before and after the clicks, so its enabled state has to follow
	// the setting without the page being rebuilt.
	const TSharedRef<SWidget> Interval = Harness.FindByTag(TEXT("AutoSaveTimeMinutes")).ToSharedRef();
	EXPECT_TRUE(FWidgetHarness::IsEnabled(Interval));
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("bAutoSaveEnable")).ToSharedRef()));
	EXPECT_FALSE(Saving->bAutoSaveEnable);
	for (const TCHAR* Name : {TEXT("bAutoSaveMaps"), TEXT("bAutoSaveContent"), TEXT("AutoSaveTimeMinutes"), TEXT("AutoSaveInteractionDelayInSeconds"), TEXT("AutoSaveWarningInSeconds")})
	{
		EXPECT_FALSE(FWidgetHarness::IsEnabled(Harness.FindByTag(Name).ToSharedRef())) << Utf8(Name);
	}
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("bAutoSaveEnable")).ToSharedRef()));
	EXPECT_TRUE(FWidgetHarness::IsEnabled(Interval));

	// The preview combo starts on the game default and may pick no culture; the editor-language
	// picker offers installed languages only, and a pick applies and closes the menu.
	Panel->SetActiveTab(0);
	const TSharedRef<SWidget> Preview = Harness.FindByTag(TEXT("Quorvel.Settings.Preview")).ToSharedRef();
	// Roots a new harness at the combo, so the first STextBlock found is that combo's own label
	// and not one from elsewhere in the panel.
	auto ComboText = [](const TSharedRef<SWidget>& Combo) { return FWidgetHarness::GetText(FWidgetHarness(Combo).FindByType(TEXT("STextBlock")).ToSharedRef()); };
	EXPECT_EQ(ComboText(Preview), Text(QuorvelEditorTexts::EditorSettings::DefaultPreview));
	TSharedRef<SComboButton> PreviewCombo = StaticCastSharedRef<SComboButton>(Preview);
	// Opened before the search, so that the menu's content exists when the picker is looked up
	// beneath the combo.
	PreviewCombo->SetIsOpen(true);
	TSharedPtr<SCulturePicker> Picker = StaticCastSharedPtr<SCulturePicker>(FWidgetHarness(PreviewCombo).FindByType(TEXT("SCulturePicker")));
	ASSERT_TRUE(Picker.IsValid());
	// An entry without a culture is a null pointer, so code that walks this picker's entries must
	// test them before use.
	EXPECT_FALSE(Picker->GetEntries()[0].IsValid()) << "the first entry is no culture";
	PreviewCombo->SetIsOpen(false);

	const TSharedRef<SComboButton> Language = StaticCastSharedRef<SComboButton>(Harness.FindByTag(TEXT("Quorvel.Settings.Language")).ToSharedRef());
	Language->SetIsOpen(true);
	Picker = StaticCastSharedPtr<SCulturePicker>(FWidgetHarness(Language).FindByType(TEXT("SCulturePicker")));
	ASSERT_TRUE(Picker.IsValid());
	TArray<FString> Offered;
	int32 Japanese = INDEX_NONE;
	for (int32 Index = 0; Index < Picker->GetEntries().Num(); ++Index)
	{
		// Entries are dereferenced unchecked, which relies on this picker having no empty entry,
		// unlike the preview's.
		Offered.Add(Picker->GetEntries()[Index]->GetName());
		// Remembers the position in the picker's own order. It has to be taken before Offered is
		// sorted, as SelectItem below needs the row's index in the list.
		Japanese = Offered.Last() == TEXT("ja") ? Index : Japanese;
	}
	Offered.Sort();
	EXPECT_EQ(Offered, (TArray<FString>{TEXT("en"), TEXT("es"), TEXT("fr"), TEXT("ja"), TEXT("ko"), TEXT("pt-BR"), TEXT("zh-Hans")}));
	ASSERT_NE(Japanese, INDEX_NONE);
	TSharedPtr<SWidget> List;
	for (const TSharedRef<SWidget>& Widget : FWidgetHarness(Picker.ToSharedRef()).Walk())
	{
		// Keeps the first match and ignores later ones. The type is compared by prefix because a
		// list view's type name also carries its item type.
		List = !List.IsValid() && Widget->GetTypeAsString().StartsWith(TEXT("SListView")) ? TSharedPtr<SWidget>(Widget) : List;
	}
	ASSERT_TRUE(List.IsValid());
	// Selecting the row stands for the user's pick: the menu has to close and the language has to
	// change without any further confirmation.
	ASSERT_TRUE(Harness.SelectItem(List.ToSharedRef(), Japanese)) << Utf8(Harness.GetLastError());
	EXPECT_FALSE(Language->IsOpen());
	EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), TEXT("ja"));
	// The combo shows the culture's name in its own language, not its code "ja".
	EXPECT_EQ(ComboText(Language), FInternationalization::Get().GetCulture(TEXT("ja"))->GetNativeName());
}

TEST_F(QuorvelEditorSettingsTest, SettingsTextsShowInChineseOnly)
{
	// Registered before the texts are made and the language changes, so that the Chinese strings
	// are there to be found.
	SQuorvelEditorSettings::RegisterSettingsTexts();
	// Both texts are made once and kept across the language changes, so they have to be looked up
	// anew on each switch instead of holding a fixed string.
	const FText Title = QuorvelEditorTexts::Make(QuorvelEditorTexts::EditorSettings::Title);
	const FText Toolbar = QuorvelEditorTexts::Make(QuorvelEditorTexts::EditorSettingsToolbar);
	FInternationalization::Get().SetCurrentLanguage(TEXT("zh-Hans"));
	EXPECT_EQ(Title.ToString(), TEXT("编辑器设置"));
	EXPECT_EQ(Toolbar.ToString(), TEXT("编辑器设置"));
	// For Japanese the English source text has to appear again, also after Chinese was shown.
	FInternationalization::Get().SetCurrentLanguage(TEXT("ja"));
	EXPECT_EQ(Title.ToString(), TEXT("Editor settings"));
	EXPECT_EQ(Toolbar.ToString(), TEXT("Editor settings"));
}
