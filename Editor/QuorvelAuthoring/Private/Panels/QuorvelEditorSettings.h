#pragma once

#include "CoreMinimal.h"
#include "ISinglePropertyView.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SWidgetSwitcher;
class UObject;

// The three language choices of the editor. An empty preview language is the game's default.
enum class EQuorvelLanguageSetting : uint8
{
	EditorLanguage = 0,
	EditorLocale = 1,
	PreviewLanguage = 2
};

// The editor settings panel: a chosen part of the engine editor's own preferences on five pages
// (language and region, auto-save, viewport controls, Blueprints, SDK testing). It stores nothing
// of its own: each control edits an engine settings object's property, saved at once, or a
// language choice, or the SDK test profile. The author language operations live here too, since
// the editor's start-up resolves its language through them.
class SQuorvelEditorSettings : public SCompoundWidget
{
public:
	static constexpr int32 PageCount = 5;

	SLATE_BEGIN_ARGS(SQuorvelEditorSettings) {}
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	// Clamps the index to the pages there are and shows that page.
	void SetActiveTab(int32 Index);
	int32 GetActiveTab() const { return ActiveTab; }
	FText GetStatusText() const { return StatusText; }
	// The single-property view of every property control, by property name.
	const TMap<FName, TSharedPtr<ISinglePropertyView>>& GetPropertyViews() const { return PropertyViews; }

	// The language the editor uses from now on, also made the engine's current language: a saved
	// editor language (read from the file on disk) when it is installed, "en" for one that is not,
	// else the best installed match of Selected or of the operating system's language, which is then
	// saved. Registers the settings texts first.
	static FString ResolveAuthorLanguage(const FString& Selected);
	// The sub-folders of the engine's "Localization/Editor" that hold an "Editor.locres", sorted
	// ignoring case; "en" alone when there are none.
	static TArray<FString> GetInstalledEditorLanguages();
	// The first of Available that matches the requested culture or one of its more general forms
	// (most specific first); "en" when none does.
	static FString PickAvailableCulture(const FString& Requested, const TArray<FString>& Available);
	// Registers the panel's texts (English and Chinese) once per process.
	static void RegisterSettingsTexts();

	// The value a language choice shows.
	FString GetLanguageSetting(EQuorvelLanguageSetting Kind) const;
	// Checks, stores and applies one language choice; false (and nothing changes) for an unknown or
	// non-canonical culture, one outside the allowed set, or an empty editor language or locale.
	bool ApplyLanguageSetting(EQuorvelLanguageSetting Kind, const FString& Culture);
	// Writes an engine settings object's configuration properties to its file now.
	static void SaveSettingsObject(UObject* Object);

private:
	TSharedRef<SWidget> MakeSettingRow(const FText& Label, const TSharedRef<SWidget>& Control) const;
	TSharedRef<SWidget> MakeSection(const FText& Title, const FText& Description, const TSharedRef<SWidget>& Content) const;
	TSharedRef<SWidget> MakePropertyControl(UObject* Object, FName PropertyName);
	static void ApplyCheckBoxStyle(const TSharedRef<SWidget>& Widget, const FCheckBoxStyle* Style);
	TSharedRef<SWidget> MakeLanguageCombo(EQuorvelLanguageSetting Kind);
	TSharedRef<SWidget> MakeSwitch(FName Tag, bool (*Get)(), void (*Set)(bool));
	TSharedRef<SWidget> MakeTestProfileSelector();

	FText StatusText;
	FCheckBoxStyle CheckBoxStyle;
	TMap<FName, TSharedPtr<ISinglePropertyView>> PropertyViews;
	TSharedPtr<SWidgetSwitcher> PageSwitcher;
	int32 ActiveTab = 0;
};
