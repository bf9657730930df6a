#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "QuorvelLocalizationExtension.h"
#include "Translation/QuorvelTranslationDraft.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FQuorvelLocalizationContext;
class IModularFeature;
class SComboButton;
class SVerticalBox;
template <typename ItemType>
class SListView;

// The translation workbench panel: binds its language and text lists, its buttons and the
// providers' widgets to one FQuorvelTranslationDraft, which holds the catalog and does the work.
// The panel adds the file dialogs of import and export, and the places where translation
// providers put their widgets.
class SQuorvelTranslationWorkbench : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SQuorvelTranslationWorkbench) : _Contract(nullptr) {}
		SLATE_ARGUMENT(UQuorvelContract*, Contract)
		SLATE_ARGUMENT(FString, ProjectPath)
		SLATE_ATTRIBUTE(bool, AllowActions)
		// Unbound: no background saves to wait for.
		SLATE_ARGUMENT(FQuorvelTranslationDraft::FAwaitSourceSaves, AwaitSourceSaves)
	SLATE_END_ARGS()

	~SQuorvelTranslationWorkbench() override;
	void Construct(const FArguments& InArgs);

	// The draft the panel shows; it lives as long as the panel.
	FQuorvelTranslationDraft& GetDraft() const { return *Draft; }

	// The tab's close test.
	bool CanClose();
	// Shows the text of a diagnostic: the language named by the payload path and the "ns::key" field.
	void OpenAtDiagnostic(const FString& AssetPath, const FString& Field);

	// The panel of the editor's translation tab, which diagnostics of translation files open.
	static void SetOpenPanel(const TSharedPtr<SQuorvelTranslationWorkbench>& Panel);
	static TSharedPtr<SQuorvelTranslationWorkbench> GetOpenPanel();

	static constexpr int32 MaxReferenceChars = 160;

private:
	// Trades the target language's translations as ".po" or catalog ".json" files chosen in the
	// platform's file dialogs.
	FReply OnImportClicked();
	FReply OnExportClicked();
	void RefreshTextList();
	void SelectTargetInList();
	void ShowSelectedRow();
	void OnCultureSelectionChanged(TSharedPtr<FQuorvelCultureRow> Row, ESelectInfo::Type SelectInfo);
	void OnTextSelectionChanged(TSharedPtr<FQuorvelTranslationRow> Row, ESelectInfo::Type SelectInfo);
	void OnAddLanguageChosen(const FString& Culture);
	TSharedRef<SWidget> MakeModeRow();
	TSharedRef<SWidget> MakeSourceRow();
	TSharedRef<SWidget> MakeSummaryRow();
	TSharedRef<SWidget> MakeLanguagesPane();
	TSharedRef<SWidget> MakeTextsPane();
	TSharedRef<SWidget> MakeTranslationPane();
	TSharedRef<SWidget> MakeRowActions();
	TSharedRef<SWidget> MakeSourceLanguageMenu();
	TSharedRef<SWidget> MakeAddLanguageMenu();
	TSharedRef<SWidget> MakeDefaultTranslationEditor();
	// Providers' widgets in the six places and, when one takes it over, in the editor's place.
	TSharedRef<SWidget> MakeExtensionSlot(EQuorvelLocalizationSlot Slot);
	void RefreshExtensions();
	void OnModularFeatureRegistered(const FName& Type, IModularFeature* Feature);

	TSharedPtr<FQuorvelTranslationDraft> Draft;
	TSharedPtr<FQuorvelLocalizationContext> ExtensionContext;
	TMap<uint8, TSharedPtr<SVerticalBox>> ExtensionSlots;
	TSharedPtr<SVerticalBox> TranslationEditorHost;
	FDelegateHandle FeatureRegisteredHandle;
	FDelegateHandle FeatureUnregisteredHandle;
	bool bSelectionGuard = false;
	TSharedPtr<SListView<TSharedPtr<FQuorvelCultureRow>>> CultureList;
	TSharedPtr<SComboButton> AddLanguageButton;
	TSharedPtr<SListView<TSharedPtr<FQuorvelTranslationRow>>> TextList;
};
