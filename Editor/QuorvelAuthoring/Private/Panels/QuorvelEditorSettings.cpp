/*
 * Builds the settings panel as one tab bar over a page switcher, and resolves the editor's
 * language at start-up. Construct makes the pages from small row and control builders; property
 * rows go through MakePropertyControl, whose change delegate writes the settings object with
 * SaveSettingsObject. Language choices take another path: a combo's culture picker calls
 * ApplyLanguageSetting, which validates against the same AllowedCultures list that filtered the
 * picker, then stores the choice through the engine's internationalization model. The model and
 * the settings classes are edited through their mutable default objects, so the panel shares its
 * state with the rest of the editor. RegisterSettingsTexts has to run before labels are made, and
 * both entry points, Construct and ResolveAuthorLanguage, call it first.
 */
#include "Panels/QuorvelEditorSettings.h"

#include "BlueprintEditorSettings.h"
#include "EdGraph/EdGraphSchema.h"
#include "Editor.h"
#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "HAL/FileManager.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"
#include "InternationalizationSettingsModel.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "QuorvelLog.h"
#include "Settings/EditorLoadingSavingSettings.h"
#include "Settings/LevelEditorViewportSettings.h"
#include "Styling/AppStyle.h"
#include "UObject/UObjectIterator.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SCulturePicker.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Layout/SWidgetSwitcher.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Workspace/QuorvelSDKOffline.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::EditorSettings;
	using QuorvelEditorTexts::Make;

	// Serves two purposes: the source culture of the registered English texts, and the language
	// used when no installed one fits.
	const TCHAR* const FallbackCulture = TEXT("en");

	UInternationalizationSettingsModel* Model()
	{
		return GetMutableDefault<UInternationalizationSettingsModel>();
	}

	// The per-user editor settings file the model writes.
	FString EditorSettingsFile()
	{
		return GEditorSettingsIni;
	}

	bool ContainsIgnoringCase(const TArray<FString>& Names, const FString& Name)
	{
		return Names.ContainsByPredicate([&Name](const FString& Entry) { return Entry.Equals(Name, ESearchCase::IgnoreCase); });
	}

	bool ContainsCulture(const TArray<FCultureRef>& Cultures, const FCulturePtr& Culture)
	{
		// Culture is dereferenced without a check, so callers test it for null first, as
		// ApplyLanguageSetting and the picker's filter do.
		return Cultures.ContainsByPredicate([&Culture](const FCultureRef& Entry) { return Entry->GetName().Equals(Culture->GetName(), ESearchCase::IgnoreCase); });
	}

	TArray<FString> GameCultureNames()
	{
		return FTextLocalizationManager::Get().GetLocalizedCultureNames(ELocalizationLoadFlags::Game);
	}

	// The cultures a language choice may take; every culture for the locale.
	TArray<FCultureRef> AllowedCultures(EQuorvelLanguageSetting Kind)
	{
		FInternationalization& I18N = FInternationalization::Get();
		if (Kind == EQuorvelLanguageSetting::EditorLanguage)
		{
			// The false flag leaves out derived cultures: the editor has texts only for the
			// folders found, so with "de" installed, "de-AT" is not offered.
			return I18N.GetAvailableCultures(SQuorvelEditorSettings::GetInstalledEditorLanguages(), false);
		}
		if (Kind == EQuorvelLanguageSetting::PreviewLanguage)
		{
			// The true flag adds derived cultures, so a game localized in "de" can also be
			// previewed as "de-AT".
			return I18N.GetAvailableCultures(GameCultureNames(), true);
		}
		TArray<FString> Names;
		I18N.GetCultureNames(Names);
		return I18N.GetAvailableCultures(Names, false);
	}

	// Rows that only this panel's table holds (the translation entries of the menus).
	const FQuorvelEditorTextRow OwnRows[] = {
		{TEXT("QuorvelEditor"), TEXT("TranslationsTab"), TEXT("Translations"), TEXT("语言翻译")},
		{TEXT("QuorvelEditor"), TEXT("TranslationsToolbar"), TEXT("Translations"), TEXT("语言翻译")},
		{TEXT("QuorvelEditor"), TEXT("TranslationsMenu"), TEXT("Translations..."), TEXT("语言翻译…")},
		{TEXT("QuorvelEditor"), TEXT("TranslationsTip"), TEXT("Translate text published by the game and create a translation Mod."), TEXT("翻译游戏公开的文本，并创建语言翻译 Mod。")},
	};
	// The rows shared with the editor's text table, by namespace and key, in table order.
	const FQuorvelTextId SharedRows[] = {Texts::AutoSaveNotice, Texts::Language, Texts::Locale, Texts::Preview, Texts::LocalizedNumbers, Texts::LocalizedProperties,
		Texts::LocalizedNodes, Texts::Timezone, Texts::AutoSave, Texts::SaveMaps, Texts::SaveContent, Texts::SaveInterval, Texts::SaveIdle, Texts::SaveWarning,
		Texts::Sensitivity, Texts::ScrollSpeed, Texts::InvertLook, Texts::InvertOrbit, Texts::InvertPan, Texts::OrbitSelection, Texts::DistanceSpeed, Texts::SaveCompile,
		Texts::FocusErrors, Texts::CompileDetails, Texts::InspectPins, Texts::SimulateViewport, Texts::ParentGraph, Texts::WireArrows, Texts::GraphHints, Texts::LanguageTab,
		Texts::SaveTab, Texts::ViewportTab, Texts::BlueprintTab, Texts::SDKTestTab, Texts::SDKTestProfile, Texts::SDKTestMissing, Texts::SDKTestDescription, Texts::Title,
		Texts::LanguageDescription, Texts::SaveDescription, Texts::ViewportDescription, Texts::BlueprintDescription, Texts::DefaultPreview, Texts::LanguageSaved,
		QuorvelEditorTexts::EditorSettingsTab, QuorvelEditorTexts::EditorSettingsMenu, QuorvelEditorTexts::EditorSettingsTip, QuorvelEditorTexts::EditorSettingsToolbar,
		QuorvelEditorTexts::EditorSettingsToolbarTip};

	void RegisterRow(const TCHAR* Namespace, const TCHAR* Key, const TCHAR* English, const TCHAR* Chinese)
	{
		FPolyglotTextData Data(ELocalizedTextSourceCategory::Editor, Namespace, Key, English, FallbackCulture);
		Data.AddLocalizedString(TEXT("zh-Hans"), Chinese);
		// The true flag also updates the display string now, so the text can be shown without
		// waiting for the next localization refresh.
		FTextLocalizationManager::Get().RegisterPolyglotTextData(Data, true);
	}

	// Set by the first RegisterSettingsTexts call and not cleared afterwards. Opening the panel
	// again, or after ResolveAuthorLanguage has run, registers nothing twice.
	bool GRegisteredSettingsTexts = false;
}

void SQuorvelEditorSettings::RegisterSettingsTexts()
{
	if (GRegisteredSettingsTexts)
	{
		return;
	}
	GRegisteredSettingsTexts = true;
	for (const FQuorvelEditorTextRow& Row : OwnRows)
	{
		RegisterRow(Row.Namespace, Row.Key, Row.English, Row.Chinese);
	}
	for (const FQuorvelTextId& Id : SharedRows)
	{
		const FQuorvelEditorTextRow* Row = QuorvelEditorTextTable::Find(Id.Namespace, Id.Key);
		// The Chinese text lives only in the shared editor table. An id without a row there is
		// registered with its English text for both languages instead of being dropped.
		RegisterRow(Id.Namespace, Id.Key, Id.English, Row ? Row->Chinese : Id.English);
	}
}

TArray<FString> SQuorvelEditorSettings::GetInstalledEditorLanguages()
{
	const FString Folder = FPaths::EngineContentDir() / TEXT("Localization/Editor");
	TArray<FString> Names;
	// The two flags ask for directories and not files, so Names holds bare folder names, which are
	// the culture names.
	IFileManager::Get().FindFiles(Names, *(Folder / TEXT("*")), false, true);
	TArray<FString> Installed;
	for (const FString& Name : Names)
	{
		// A folder alone does not make a language installed. With "de/Editor.locres" present and
		// an empty "fr" folder, only "de" is kept.
		if (IFileManager::Get().FileExists(*(Folder / Name / TEXT("Editor.locres"))))
		{
			Installed.Add(Name);
		}
	}
	Installed.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
	// Callers can rely on at least one entry, even in an engine that has no editor localization at
	// all.
	if (Installed.Num() == 0)
	{
		Installed.Add(FallbackCulture);
	}
	return Installed;
}

FString SQuorvelEditorSettings::PickAvailableCulture(const FString& Requested, const TArray<FString>& Available)
{
	// Candidates form the outer loop so that the closest match wins over the order of Available.
	// For "pt-BR" with {"pt", "pt-BR"}, the first candidate is "pt-BR" and the second entry is
	// returned. For "de-AT" with {"de", "fr"}, "de-AT" finds nothing and the next candidate, "de",
	// matches.
	for (const FString& Candidate : FInternationalization::Get().GetPrioritizedCultureNames(Requested))
	{
		for (const FString& Name : Available)
		{
			if (Candidate.Equals(Name, ESearchCase::IgnoreCase))
			{
				// Returns the list's spelling rather than the candidate's, because the installed
				// names come from folders on disk.
				return Name;
			}
		}
	}
	// The fallback is returned whether or not Available contains it.
	return FallbackCulture;
}

FString SQuorvelEditorSettings::ResolveAuthorLanguage(const FString& Selected)
{
	RegisterSettingsTexts();
	FInternationalization& I18N = FInternationalization::Get();
	// Used only when nothing is saved, apart from the log line, where it appears under "OS" even
	// if it came from Selected.
	const FString Candidate = Selected.IsEmpty() ? I18N.GetDefaultLanguage()->GetName() : Selected;
	const FString SettingsFile = EditorSettingsFile();

	// Only what is on disk counts: a value that lives only in the cached configuration was never saved.
	FConfigFile OnDisk;
	OnDisk.Read(SettingsFile);
	FString Saved;
	// "Language" takes precedence; "Culture" is read only when "Language" is absent or empty. If
	// both are empty, this counts as a first run.
	if (!OnDisk.GetString(TEXT("Internationalization"), TEXT("Language"), Saved) || Saved.IsEmpty())
	{
		Saved.Reset();
		OnDisk.GetString(TEXT("Internationalization"), TEXT("Culture"), Saved);
	}

	const TArray<FString> Installed = GetInstalledEditorLanguages();
	FString Result;
	if (Saved.IsEmpty())
	{
		Result = PickAvailableCulture(Candidate, Installed);
		// Only the first-run branch writes the result back. A saved language that is not installed
		// yields "en" for this session but stays stored, so it takes effect again once its folder
		// exists.
		Model()->SetEditorLanguage(Result);
	}
	else
	{
		const FCulturePtr Culture = I18N.GetCulture(Saved);
		// The saved name counts in any letter case; the engine gets the culture's own spelling.
		const bool bUsable = Culture.IsValid() && Culture->GetName().Equals(Saved, ESearchCase::IgnoreCase) && ContainsIgnoringCase(Installed, Culture->GetName());
		// With "DE" saved and "de" installed, the culture's name "de" equals the saved name apart
		// from case, so "de" is used. If the lookup gives a culture with another name, the saved
		// value is treated as unusable.
		Result = bUsable ? Culture->GetName() : FString(FallbackCulture);
	}
	// Needed in both branches: storing a preference and switching the running editor are separate
	// steps, and the second branch stores nothing.
	I18N.SetCurrentLanguage(Result);
	UE_LOG(LogQuorvel, Display, TEXT("Quorvel author language: OS=%s Selected=%s Saved=%s Preferences=%s"), *Candidate, *Result, Saved.IsEmpty() ? TEXT("false") : TEXT("true"),
		*SettingsFile);
	return Result;
}

FString SQuorvelEditorSettings::GetLanguageSetting(EQuorvelLanguageSetting Kind) const
{
	FInternationalization& I18N = FInternationalization::Get();
	switch (Kind)
	{
	case EQuorvelLanguageSetting::EditorLanguage:
	{
		const FString Language = Model()->GetEditorLanguage();
		// A stored language that is not installed is not what the editor runs in, so the current
		// language is shown instead. With "fr" stored but only "en" installed and active, this
		// returns "en".
		return ContainsIgnoringCase(GetInstalledEditorLanguages(), Language) ? Language : I18N.GetCurrentLanguage()->GetName();
	}
	case EQuorvelLanguageSetting::EditorLocale:
	{
		const FString Locale = Model()->GetEditorLocale();
		// An empty stored locale means no explicit choice, so the locale in effect is shown.
		return Locale.IsEmpty() ? I18N.GetCurrentLocale()->GetName() : Locale;
	}
	case EQuorvelLanguageSetting::PreviewLanguage:
		// An empty value is passed on as it is; the combo button turns it into the default preview
		// label.
		return Model()->GetPreviewGameLanguage();
	}
	return FString();
}

bool SQuorvelEditorSettings::ApplyLanguageSetting(EQuorvelLanguageSetting Kind, const FString& Culture)
{
	// Every check comes before the first store, which is what lets a refused call leave the model,
	// the engine's culture and the status line untouched.
	FInternationalization& I18N = FInternationalization::Get();
	FCulturePtr Found;
	if (!Culture.IsEmpty())
	{
		Found = I18N.GetCulture(Culture);
		// The case-sensitive comparison accepts only the engine's own spelling: "zh-hans" is
		// refused where "zh-Hans" passes. This is stricter than ResolveAuthorLanguage, which has
		// to cope with names already in the file.
		if (!Found.IsValid() || !Found->GetName().Equals(Culture, ESearchCase::CaseSensitive))
		{
			return false;
		}
	}
	else if (Kind != EQuorvelLanguageSetting::PreviewLanguage)
	{
		return false;
	}
	// Two cases skip the membership test: an empty preview language, which has no culture to look
	// up, and the locale, for which any known culture is allowed.
	if (Found.IsValid() && Kind != EQuorvelLanguageSetting::EditorLocale && !ContainsCulture(AllowedCultures(Kind), Found))
	{
		return false;
	}

	switch (Kind)
	{
	case EQuorvelLanguageSetting::EditorLanguage:
		Model()->SetEditorLanguage(Culture);
		I18N.SetCurrentLanguage(Culture);
		break;
	case EQuorvelLanguageSetting::EditorLocale:
		Model()->SetEditorLocale(Culture);
		I18N.SetCurrentLocale(Culture);
		break;
	case EQuorvelLanguageSetting::PreviewLanguage:
		// Only stored: the preview language does not change the language the editor itself is
		// displayed in, so no engine culture is set here.
		Model()->SetPreviewGameLanguage(Culture);
		break;
	}

	// Graphs cache their node and pin titles in the language they were drawn in.
	for (TObjectIterator<UClass> It; It; ++It)
	{
		// Walks all loaded classes, since each graph type has its own schema class. Passing true
		// creates a default object that does not exist yet, and the cast drops everything that is
		// not a schema.
		if (const UEdGraphSchema* Schema = Cast<UEdGraphSchema>(It->GetDefaultObject(true)))
		{
			Schema->ForceVisualizationCacheClear();
		}
	}
	// The status line reads StatusText through a bound lambda, so assigning it is enough to update
	// the display.
	StatusText = Make(Texts::LanguageSaved);
	return true;
}

void SQuorvelEditorSettings::SaveSettingsObject(UObject* Object)
{
	// Null arrives here when a property view's change delegate outlives its settings object and
	// the weak pointer resolves to nothing.
	if (!Object)
	{
		return;
	}
	// The internationalization model belongs to the per-user editor settings file; the other
	// settings objects edited here go to the per-project user file. A new settings class with a
	// different home needs its own case.
	const FString File = Object->GetClass()->IsChildOf(UInternationalizationSettingsModel::StaticClass()) ? GEditorSettingsIni : GEditorPerProjectIni;
	Object->SaveConfig(File);
	// Writes the cached file to disk at once. The false flag keeps it in the configuration cache
	// for later reads.
	GConfig->Flush(false, File);
}

void SQuorvelEditorSettings::SetActiveTab(int32 Index)
{
	// With five pages, -1 becomes 0 and 9 becomes 4. The index is kept even before Construct has
	// made the switcher, whose index binding then reads it.
	ActiveTab = FMath::Clamp(Index, 0, PageCount - 1);
	if (PageSwitcher.IsValid())
	{
		PageSwitcher->SetActiveWidgetIndex(ActiveTab);
	}
}

// Walks the widget tree depth first, because the check boxes of a property view lie at a depth
// this panel does not control. The type name must match exactly: a widget of another type is not
// restyled, but its children are still visited.
void SQuorvelEditorSettings::ApplyCheckBoxStyle(const TSharedRef<SWidget>& Widget, const FCheckBoxStyle* Style)
{
	if (Widget->GetType() == FName(TEXT("SCheckBox")))
	{
		// The check box keeps the pointer, not a copy, so the style must outlive the widget. The
		// panel passes its own member for that reason.
		StaticCastSharedRef<SCheckBox>(Widget)->SetStyle(Style);
	}
	for (const TSharedRef<SWidget>& Child : Widget->GetChildWidgets())
	{
		ApplyCheckBoxStyle(Child, Style);
	}
}

// Label and control each fill half the width, so the controls line up in one column from row to
// row without shared sizing.
TSharedRef<SWidget> SQuorvelEditorSettings::MakeSettingRow(const FText& Label, const TSharedRef<SWidget>& Control) const
{
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("NoBorder")))
		.Padding(FMargin(12.0f, 9.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[SNew(STextBlock).Text(Label)]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[Control]
		];
}

// The scroll box is inside the section, so each page keeps its own scroll position when tabs are
// switched.
TSharedRef<SWidget> SQuorvelEditorSettings::MakeSection(const FText& Title, const FText& Description, const TSharedRef<SWidget>& Content) const
{
	return SNew(SScrollBox)
		+ SScrollBox::Slot().Padding(FMargin(20.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 8.0f))[SNew(STextBlock).Text(Title).Font(FAppStyle::GetFontStyle(TEXT("HeadingExtraSmall")))]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 20.0f))[SNew(STextBlock).Text(Description).AutoWrapText(true)]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder"))).Padding(FMargin(4.0f))[Content]
			]
		];
}

// PropertyName must be the exact name of a property on Object. It is looked up by string at run
// time, so a renamed engine property shows up only at the check below, not when compiling.
TSharedRef<SWidget> SQuorvelEditorSettings::MakePropertyControl(UObject* Object, FName PropertyName)
{
	FSinglePropertyParams Params;
	Params.NamePlacement = EPropertyNamePlacement::Hidden;
	Params.Font = FAppStyle::GetFontStyle(TEXT("PropertyWindow.NormalFont"));
	const TSharedPtr<ISinglePropertyView> View = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).CreateSingleProperty(Object, PropertyName, Params);
	checkf(View.IsValid(), TEXT("The settings object %s has no property %s"), *Object->GetName(), *PropertyName.ToString());
	ApplyCheckBoxStyle(View.ToSharedRef(), &CheckBoxStyle);
	// The delegate holds the object weakly, so an open panel does not keep it alive.
	TWeakObjectPtr<UObject> WeakObject(Object);
	View->SetOnPropertyValueChanged(FSimpleDelegate::CreateLambda([WeakObject]() { SaveSettingsObject(WeakObject.Get()); }));
	// The key is the property name alone. Showing same-named properties of two settings objects
	// would leave only the later view in the map.
	PropertyViews.Add(PropertyName, View);
	return View.ToSharedRef();
}

// Get and Set are plain function pointers, so the lambdas passed in cannot capture anything. The
// box has no state of its own: it asks Get whenever it is drawn and so follows changes made
// elsewhere. Nothing here calls SaveSettingsObject; storing the value rests with Set.
TSharedRef<SWidget> SQuorvelEditorSettings::MakeSwitch(FName Tag, bool (*Get)(), void (*Set)(bool))
{
	return SNew(SCheckBox)
		.Tag(Tag)
		.Style(&CheckBoxStyle)
		.IsChecked_Lambda([Get]() { return Get() ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
		.OnCheckStateChanged_Lambda([Set](ECheckBoxState State) { Set(State == ECheckBoxState::Checked); });
}

TSharedRef<SWidget> SQuorvelEditorSettings::MakeLanguageCombo(EQuorvelLanguageSetting Kind)
{
	// Indexed by the enum's numeric value, so the order must follow EQuorvelLanguageSetting:
	// PreviewLanguage is 2 and takes the third tag.
	static const FName Tags[] = {TEXT("Quorvel.Settings.Language"), TEXT("Quorvel.Settings.Locale"), TEXT("Quorvel.Settings.Preview")};
	// The menu lambdas need the combo button before it exists. They share this holder, which is
	// filled once the button is made. It holds a weak pointer because a strong one would make the
	// button own itself through its own lambda.
	const TSharedRef<TWeakPtr<SComboButton>> WeakCombo = MakeShared<TWeakPtr<SComboButton>>();
	// AsShared works only once a shared pointer owns the panel, so this may be called from
	// Construct but not from a C++ constructor.
	const TWeakPtr<SQuorvelEditorSettings> WeakPanel = StaticCastSharedRef<SQuorvelEditorSettings>(AsShared());
	const TSharedRef<SComboButton> Combo = SNew(SComboButton)
		.Tag(Tags[uint8(Kind)])
		.OnGetMenuContent_Lambda([WeakPanel, WeakCombo, Kind]() -> TSharedRef<SWidget> {
			const TSharedPtr<SQuorvelEditorSettings> Panel = WeakPanel.Pin();
			if (!Panel.IsValid())
			{
				return SNullWidget::NullWidget();
			}
			const FString Value = Panel->GetLanguageSetting(Kind);
			// Computed once each time the menu opens and copied into the filter, which runs for
			// every culture in the picker. Rescanning the disk for each one would be slow.
			const TArray<FCultureRef> Pickable = AllowedCultures(Kind);
			return SNew(SBox)
				.WidthOverride(380.0f)
				.HeightOverride(320.0f)
				[
					SNew(SCulturePicker)
					.InitialSelection(Value.IsEmpty() ? nullptr : FInternationalization::Get().GetCulture(Value))
					.DisplayNameFormat(ECultureDisplayFormat::ActiveAndNativeCultureDisplayName)
					.CanSelectNone(Kind == EQuorvelLanguageSetting::PreviewLanguage)
					.IsCulturePickable_Lambda([Pickable](FCulturePtr Culture) { return Culture.IsValid() && ContainsCulture(Pickable, Culture); })
					.OnSelectionChanged_Lambda([WeakPanel, WeakCombo, Kind](FCulturePtr Culture, ESelectInfo::Type) {
						if (const TSharedPtr<SQuorvelEditorSettings> Owner = WeakPanel.Pin())
						{
							// A null culture is the picker's "none" entry, enabled only for the
							// preview language, and becomes the empty name. The result is not
							// used: the menu closes either way, and a refused choice leaves the
							// button showing the old value.
							Owner->ApplyLanguageSetting(Kind, Culture.IsValid() ? Culture->GetName() : FString());
						}
						if (const TSharedPtr<SComboButton> Open = WeakCombo->Pin())
						{
							Open->SetIsOpen(false);
						}
					})
				];
		})
		.ButtonContent()
		[
			SNew(STextBlock).Text_Lambda([WeakPanel, Kind]() {
				const TSharedPtr<SQuorvelEditorSettings> Panel = WeakPanel.Pin();
				const FString Value = Panel.IsValid() ? Panel->GetLanguageSetting(Kind) : FString();
				const FCulturePtr Culture = Value.IsEmpty() ? nullptr : FInternationalization::Get().GetCulture(Value);
				// An empty or unknown value shows the default preview label. Otherwise the
				// language is named in itself, so users can recognise their own whatever the
				// editor currently speaks.
				return Culture.IsValid() ? FText::FromString(Culture->GetNativeName()) : Make(Texts::DefaultPreview);
			})
		];
	*WeakCombo = Combo;
	return Combo;
}

TSharedRef<SWidget> SQuorvelEditorSettings::MakeTestProfileSelector()
{
	// Tested both for the button and for each menu entry, because a play session can start while
	// the menu is already open.
	auto NoPlayWorld = []() { return GEditor != nullptr && GEditor->PlayWorld == nullptr; };
	return SNew(SComboButton)
		.Tag(TEXT("Quorvel.Settings.TestProfile"))
		.IsEnabled_Lambda([NoPlayWorld]() { return QuorvelSDKOffline::HasOfflineRuntime() && NoPlayWorld(); })
		.OnGetMenuContent_Lambda([NoPlayWorld]() -> TSharedRef<SWidget> {
			FMenuBuilder Menu(true);
			for (const TSharedPtr<FJsonObject>& Profile : QuorvelSDKOffline::GetTestProfiles())
			{
				// Both strings stay empty if the profile lacks the field; the entry is still
				// added, with whatever part of the label is known.
				FString Id;
				FString EntryMap;
				Profile->TryGetStringField(TEXT("id"), Id);
				Profile->TryGetStringField(TEXT("entryMap"), EntryMap);
				// The id is captured by value because the loop variable is gone by the time the
				// entry is clicked. The check mark ignores case, so a selection stored as "BASE"
				// still marks the profile "base".
				Menu.AddMenuEntry(FText::FromString(Id + TEXT("  ") + EntryMap), FText::GetEmpty(), FSlateIcon(),
					FUIAction(FExecuteAction::CreateLambda([Id]() { QuorvelSDKOffline::SetSelectedTestProfile(Id); }), FCanExecuteAction::CreateLambda(NoPlayWorld),
						FIsActionChecked::CreateLambda([Id]() { return QuorvelSDKOffline::GetSelectedTestProfile().Equals(Id, ESearchCase::IgnoreCase); })),
					NAME_None, EUserInterfaceActionType::RadioButton);
			}
			return Menu.MakeWidget();
		})
		.ButtonContent()
		[
			SNew(STextBlock).Text_Lambda([]() {
				return QuorvelSDKOffline::HasOfflineRuntime() ? FText::FromString(QuorvelSDKOffline::GetSelectedTestProfile()) : Make(Texts::SDKTestMissing);
			})
		];
}

void SQuorvelEditorSettings::Construct(const FArguments& InArgs)
{
	(void)InArgs;
	RegisterSettingsTexts();
	// Has to be filled before any switch or property control is made, since those keep a pointer
	// to this member.
	CheckBoxStyle = FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("CheckboxLookToggleButtonCheckbox"));
	StatusText = Make(Texts::AutoSaveNotice);

	UInternationalizationSettingsModel* I18NModel = Model();
	const TSharedRef<SVerticalBox> LanguagePage = SNew(SVerticalBox);
	LanguagePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::Language), MakeLanguageCombo(EQuorvelLanguageSetting::EditorLanguage))];
	LanguagePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::Locale), MakeLanguageCombo(EQuorvelLanguageSetting::EditorLocale))];
	LanguagePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::Preview), MakeLanguageCombo(EQuorvelLanguageSetting::PreviewLanguage))];
	LanguagePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::LocalizedNumbers), MakeSwitch(TEXT("Quorvel.Settings.LocalizedNumbers"),
		[]() { return Model()->ShouldUseLocalizedNumericInput(); }, [](bool bOn) { Model()->SetShouldUseLocalizedNumericInput(bOn); }))];
	LanguagePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::LocalizedProperties), MakeSwitch(TEXT("Quorvel.Settings.LocalizedProperties"),
		[]() { return Model()->ShouldLoadLocalizedPropertyNames(); }, [](bool bOn) { Model()->SetShouldLoadLocalizedPropertyNames(bOn); }))];
	LanguagePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::LocalizedNodes), MakeSwitch(TEXT("Quorvel.Settings.LocalizedNodes"),
		[]() { return Model()->ShouldUseLocalizedNodeAndPinNames(); }, [](bool bOn) { Model()->SetShouldUseLocalizedNodeAndPinNames(bOn); }))];
	// The only row of this page that is a property view, so it is saved by SaveSettingsObject
	// rather than by a setter of the model.
	LanguagePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::Timezone), MakePropertyControl(I18NModel, TEXT("DisplayTimezone")))];

	UEditorLoadingSavingSettings* Saving = GetMutableDefault<UEditorLoadingSavingSettings>();
	const TSharedRef<SVerticalBox> SavePage = SNew(SVerticalBox);
	// This page is not built by the PropertyPage helper because its rows depend on one another:
	// all but the first follow the auto-save switch.
	const TPair<FQuorvelTextId, const TCHAR*> SaveRows[] = {{Texts::AutoSave, TEXT("bAutoSaveEnable")}, {Texts::SaveMaps, TEXT("bAutoSaveMaps")},
		{Texts::SaveContent, TEXT("bAutoSaveContent")}, {Texts::SaveInterval, TEXT("AutoSaveTimeMinutes")}, {Texts::SaveIdle, TEXT("AutoSaveInteractionDelayInSeconds")},
		{Texts::SaveWarning, TEXT("AutoSaveWarningInSeconds")}};
	for (const TPair<FQuorvelTextId, const TCHAR*>& Row : SaveRows)
	{
		const TSharedRef<SWidget> Control = MakePropertyControl(Saving, Row.Value);
		// The switch itself is left out; bound to its own value, it could not be turned on again
		// once off.
		if (FCString::Strcmp(Row.Value, TEXT("bAutoSaveEnable")) != 0)
		{
			// Follows the auto-save switch at once.
			Control->SetEnabled(TAttribute<bool>::CreateLambda([]() { return GetDefault<UEditorLoadingSavingSettings>()->bAutoSaveEnable; }));
		}
		SavePage->AddSlot().AutoHeight()[MakeSettingRow(Make(Row.Key), Control)];
	}

	// Builds one row per pair, in array order, for settings objects whose rows are independent of
	// each other.
	auto PropertyPage = [this](UObject* Object, TArrayView<const TPair<FQuorvelTextId, const TCHAR*>> Rows) {
		const TSharedRef<SVerticalBox> Page = SNew(SVerticalBox);
		for (const TPair<FQuorvelTextId, const TCHAR*>& Row : Rows)
		{
			Page->AddSlot().AutoHeight()[MakeSettingRow(Make(Row.Key), MakePropertyControl(Object, Row.Value))];
		}
		return Page;
	};
	// The strings are the engine's property names, including its spelling "MouseSensitivty".
	// Correcting it here would make the lookup fail and trip the check in MakePropertyControl.
	const TPair<FQuorvelTextId, const TCHAR*> ViewportRows[] = {{Texts::Sensitivity, TEXT("MouseSensitivty")}, {Texts::ScrollSpeed, TEXT("MouseScrollCameraSpeed")},
		{Texts::InvertLook, TEXT("bInvertMouseLookYAxis")}, {Texts::InvertOrbit, TEXT("bInvertOrbitYAxis")}, {Texts::InvertPan, TEXT("bInvertMiddleMousePan")},
		{Texts::OrbitSelection, TEXT("bOrbitCameraAroundSelection")}, {Texts::DistanceSpeed, TEXT("bUseDistanceScaledCameraSpeed")}};
	const TPair<FQuorvelTextId, const TCHAR*> BlueprintRows[] = {{Texts::SaveCompile, TEXT("SaveOnCompile")}, {Texts::FocusErrors, TEXT("bJumpToNodeErrors")},
		{Texts::CompileDetails, TEXT("bShowDetailedCompileResults")}, {Texts::InspectPins, TEXT("bEnablePinValueInspectionTooltips")},
		{Texts::SimulateViewport, TEXT("bShowViewportOnSimulate")}, {Texts::ParentGraph, TEXT("bDoubleClickNavigatesToParent")},
		{Texts::WireArrows, TEXT("bDrawMidpointArrowsInBlueprints")}, {Texts::GraphHints, TEXT("bShowGraphInstructionText")}};
	const TSharedRef<SVerticalBox> ViewportPage = PropertyPage(GetMutableDefault<ULevelEditorViewportSettings>(), ViewportRows);
	const TSharedRef<SVerticalBox> BlueprintPage = PropertyPage(GetMutableDefault<UBlueprintEditorSettings>(), BlueprintRows);
	const TSharedRef<SVerticalBox> TestPage = SNew(SVerticalBox);
	TestPage->AddSlot().AutoHeight()[MakeSettingRow(Make(Texts::SDKTestProfile), MakeTestProfileSelector())];

	// Labels, descriptions and pages are parallel arrays in tab order. Adding or moving a page
	// means changing all three, and PageCount when the number changes.
	const FQuorvelTextId TabLabels[PageCount] = {Texts::LanguageTab, Texts::SaveTab, Texts::ViewportTab, Texts::BlueprintTab, Texts::SDKTestTab};
	const FQuorvelTextId Descriptions[PageCount] = {Texts::LanguageDescription, Texts::SaveDescription, Texts::ViewportDescription, Texts::BlueprintDescription,
		Texts::SDKTestDescription};
	const TSharedRef<SWidget> Pages[PageCount] = {LanguagePage, SavePage, ViewportPage, BlueprintPage, TestPage};

	const TSharedRef<SHorizontalBox> TabBar = SNew(SHorizontalBox);
	// The starting page comes from ActiveTab, so an index set before construction is respected.
	PageSwitcher = SNew(SWidgetSwitcher).WidgetIndex_Lambda([this]() { return ActiveTab; });
	for (int32 Index = 0; Index < PageCount; ++Index)
	{
		// The tabs are check boxes that act as radio buttons. Their state is derived from
		// ActiveTab and the incoming state is ignored, so clicking the active tab selects it again
		// instead of switching it off.
		TabBar->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
		[
			SNew(SCheckBox)
			.Tag(FName(*FString::Printf(TEXT("Quorvel.Settings.Tab%d"), Index)))
			.Style(&FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("ToggleButtonCheckbox")))
			.IsChecked_Lambda([this, Index]() { return ActiveTab == Index ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
			.OnCheckStateChanged_Lambda([this, Index](ECheckBoxState) { SetActiveTab(Index); })
			[
				SNew(SBox).Padding(FMargin(10.0f, 5.0f))[SNew(STextBlock).Text(Make(TabLabels[Index]))]
			]
		];
		// Slots are added in the same loop as the tabs, which keeps the switcher's slot numbers
		// equal to the tab indices.
		PageSwitcher->AddSlot()[MakeSection(Make(TabLabels[Index]), Make(Descriptions[Index]), Pages[Index])];
	}

	// The tab bar and the status line sit outside the switcher, so they stay visible on every
	// page; the switcher takes the remaining height.
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(20.0f, 16.0f, 20.0f, 12.0f))
		[
			SNew(STextBlock).Text(Make(Texts::Title)).Font(FAppStyle::GetFontStyle(TEXT("HeadingExtraSmall")))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(20.0f, 0.0f, 20.0f, 8.0f))[TabBar]
		+ SVerticalBox::Slot().FillHeight(1.0f)[PageSwitcher.ToSharedRef()]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(20.0f, 10.0f))
		[
			SNew(STextBlock).Tag(TEXT("Quorvel.Settings.Status")).Text_Lambda([this]() { return StatusText; }).AutoWrapText(true)
		]
	];
}
