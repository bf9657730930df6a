#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "QuorvelContract.h"
#include "QuorvelLocalization.h"
#include "QuorvelLocalizationExtension.h"
#include "QuorvelTranslationRequest.h"
#include "UObject/GarbageCollection.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FQuorvelToolTask;
class FQuorvelLocalizationContext;
class IModularFeature;
class SComboButton;
class SVerticalBox;
template <typename ItemType>
class SListView;

// One declared target language of the Mod, with its stored counts: translated game texts, and
// the Mod's own texts whose translation differs from their source.
struct FQuorvelCultureRow
{
	FString Culture;
	int32 GameTranslatedCount = 0;
	int32 ModTranslatedCount = 0;
};

// One text of the workbench: the text record, its translation and the wording in the source
// language. A stale row's translation was made for another source, or its text is no longer
// published.
struct FQuorvelTranslationRow
{
	FString Namespace;
	FString Key;
	FString Source;
	FString SourceHash;
	TMap<FString, FString> LocalizedSources;
	FString Translation;
	FString Reference;
	bool bHasTranslation = false;
	bool bStale = false;
};

namespace QuorvelTranslations
{
	// "<display name> (<culture>)" for a culture the engine knows, else the name; empty for none.
	FText CultureDisplayName(const FString& Culture);
	// The first text in an editor whose culture name holds "zh", else the second, through the
	// runtime's message table.
	FText PickCultureVariant(const TCHAR* ChineseEditorText, const TCHAR* OtherText);

	// The preview layer's Mod id when the panel knows no Mod.
	inline constexpr const TCHAR* PreviewModId = TEXT("author.translation.preview");
}

// The translation workbench: one target language's draft catalog, edited in Mod-texts mode (the
// texts the Mod's assets carry) or game-texts mode (the texts the Contract publishes), saved into
// the Mod workspace and then into the Mod's source package by the tool's "save-source".
//
// Editing needs a Contract, a loaded Mod context, no source save running, the outside gate and no
// play-in-editor session. Identities, cultures and texts compare ignoring case; an edited
// translation compares with its case, so a correction of letter case alone is taken.
class SQuorvelTranslationWorkbench : public SCompoundWidget, public FGCObject
{
public:
	// The editor's background source saves of saved packages: when one is owed or running, keeps the
	// continuation until they have all finished and answers true (the continuation may run before
	// the answer); otherwise answers false and keeps nothing.
	using FAwaitSourceSaves = TFunction<bool(TFunction<void(bool)>)>;

	SLATE_BEGIN_ARGS(SQuorvelTranslationWorkbench) : _Contract(nullptr) {}
		SLATE_ARGUMENT(UQuorvelContract*, Contract)
		SLATE_ARGUMENT(FString, ProjectPath)
		SLATE_ATTRIBUTE(bool, AllowActions)
		// Unbound: no background saves to wait for.
		SLATE_ARGUMENT(FAwaitSourceSaves, AwaitSourceSaves)
	SLATE_END_ARGS()

	~SQuorvelTranslationWorkbench() override;
	void Construct(const FArguments& InArgs);

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("SQuorvelTranslationWorkbench"); }

	bool CanEdit() const;
	TArray<FString> GetCollectableSourceCultures() const;
	FReply SetTextMode(bool bModTexts);
	void RefreshVisibleRows();
	int32 GetTotalTextCount() const;
	int32 GetTranslatedCount(const TSharedPtr<FQuorvelCultureRow>& Row) const;

	// The Mod context: workspace identity and one row per declared language.
	void LoadModContext();
	// Gathers the Mod's texts (Mod-texts mode) or rebuilds the rows for the source language.
	FReply OnGatherClicked();
	// Makes the catalog the draft and rebuilds the rows; the draft is clean afterwards.
	void LoadDraftCatalog(const FQuorvelTranslationCatalog& Catalog);
	// The draft with the rows' current translations.
	FQuorvelTranslationCatalog BuildDraftCatalog() const;
	// What Save writes: the draft without the entries of stale rows, whose translations were made
	// for a source the Contract no longer takes. They wait in the draft until the author accepts
	// the current source or removes the row, so one stale row never blocks the other texts.
	FQuorvelTranslationCatalog BuildSavedCatalog() const;

	FReply LoadSelectedCulture();
	// Whether the draft may be replaced; asks to save an unsaved one.
	bool ConfirmDraftSwitch();
	// The tab's close test.
	bool CanClose();
	void OnCultureSelectionChanged(TSharedPtr<FQuorvelCultureRow> Row, ESelectInfo::Type SelectInfo);
	void OnAddLanguageChosen(const FString& Culture);
	FReply OnRemoveLanguageClicked();
	void OnTextSelectionChanged(TSharedPtr<FQuorvelTranslationRow> Row, ESelectInfo::Type SelectInfo);
	void OnTranslationChanged(const FText& Text);
	FReply OnAcceptSourceClicked();
	FReply OnRemoveObsoleteClicked();
	// Shows the text of a diagnostic: the language named by the payload path and the "ns::key" field.
	void OpenAtDiagnostic(const FString& AssetPath, const FString& Field);

	// The panel of the editor's translation tab, which diagnostics of translation files open.
	static void SetOpenPanel(const TSharedPtr<SQuorvelTranslationWorkbench>& Panel);
	static TSharedPtr<SQuorvelTranslationWorkbench> GetOpenPanel();

	// A snapshot of the panel for exports and extensions.
	FQuorvelTranslationRequest MakeTranslationRequest() const;
	// Trades the target language's translations as ".po" or catalog ".json" files.
	FReply OnImportClicked();
	FReply OnExportClicked();

	// Providers' widgets in the six places and, when one takes it over, in the editor's place.
	TSharedRef<SWidget> MakeExtensionSlot(EQuorvelLocalizationSlot Slot);
	void RefreshExtensions();
	void OnModularFeatureRegistered(const FName& Type, IModularFeature* Feature);
	// A provider's submission for the request of that revision: all entries applied, or none.
	bool ApplyProviderTranslations(int64 Revision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries, FString& OutError);
	TSharedRef<SWidget> MakeDefaultTranslationEditor();
	TSharedRef<IQuorvelLocalizationContext> GetExtensionContext() const;

	static constexpr int32 MaxProviderEntries = 65536;
	static constexpr int32 MaxProviderTranslationChars = 65536;

	// Shows the draft as the game's texts of the target language; the editor's own language stays.
	FReply PreviewGameTranslation();
	// Ends a running preview and puts the engine's game-language preview back as it was.
	void RestoreGamePreview();
	FReply OnStopPreviewClicked();
	bool IsPreviewing() const { return bPreviewing; }

	// Saves the draft as BuildSavedCatalog gives it. A stale row's typed or submitted text stays in
	// the rows, the draft stays unsaved and a notification counts such rows.
	FReply OnSaveClicked();
	// The stale rows whose translation differs from what the draft's entries hold for them.
	int32 CountUnsavedStaleEdits() const;
	// Starts the source save; it waits while a background source save of the same Mod is owed or
	// running, since two "save-source" runs at once would race for the one source package.
	void SaveSourcePackage();
	// The source save waits for the background saves or its tool runs.
	bool IsSourceSaveRunning() const { return SourceSaveTask.IsValid(); }

	// State, for the tab and for tests.
	const UQuorvelContract* GetContract() const { return Contract; }
	const FString& GetProjectPath() const { return ProjectPath; }
	const FString& GetTargetCulture() const { return TargetCulture; }
	const FString& GetSourceCulture() const { return SourceCulture; }
	const FString& GetStatusText() const { return StatusText; }
	const FString& GetPluginName() const { return PluginName; }
	const FString& GetModId() const { return ModId; }
	bool IsModTextsMode() const { return bModTextsMode; }
	bool AreModTextsAvailable() const { return bModTextsAvailable; }
	bool AreModTextsGathered() const { return bModTextsGathered; }
	const TArray<FQuorvelLocalizedTextInfo>& GetModTexts() const { return ModTexts; }
	int64 GetDraftRevision() const { return DraftRevision; }
	const TArray<FQuorvelTranslationEntry>& GetDraftEntries() const { return DraftEntries; }
	bool IsDirty() const { return bDirty; }
	bool IsContextLoaded() const { return bContextLoaded; }
	bool IsSourceSavePending() const { return bSourceSavePending; }
	const TArray<TSharedPtr<FQuorvelCultureRow>>& GetCultureRows() const { return CultureRows; }
	const TArray<TSharedPtr<FQuorvelTranslationRow>>& GetRows() const { return Rows; }
	const TArray<TSharedPtr<FQuorvelTranslationRow>>& GetVisibleRows() const { return VisibleRows; }
	const TSharedPtr<FQuorvelTranslationRow>& GetSelectedRow() const { return SelectedRow; }
	void SetSearchText(const FString& Text);

	// The Mod-texts mode's one source language: the Contract's native culture when well formed,
	// else "en".
	static constexpr int32 MaxTargetLanguages = 64;
	static constexpr int32 MaxReferenceChars = 160;

private:
	void PickSourceCulture();
	void SelectTargetInList();
	void BumpRevision();
	TSharedRef<SWidget> MakeModeRow();
	TSharedRef<SWidget> MakeSourceRow();
	TSharedRef<SWidget> MakeSummaryRow();
	TSharedRef<SWidget> MakeLanguagesPane();
	TSharedRef<SWidget> MakeTextsPane();
	TSharedRef<SWidget> MakeTranslationPane();
	TSharedRef<SWidget> MakeRowActions();
	TSharedRef<SWidget> MakeSourceLanguageMenu();
	TSharedRef<SWidget> MakeAddLanguageMenu();
	FText GetCountLine() const;
	FText GetEmptyHint() const;
	FText StatusWord(const FQuorvelTranslationRow& Row) const;
	bool IsPublished(const FString& Namespace, const FString& Key) const;
	void LaunchSourceSave();
	void OnSourceSaveCompleted(int32 ReturnCode);

	UQuorvelContract* Contract = nullptr;
	UQuorvelContract* PreviewOwner = nullptr;
	FString ProjectPath;
	FString TargetCulture;
	FString SelectedCulture;
	FString SourceCulture;
	FString SearchText;
	FString StatusText;
	FString SavedPreviewCulture;
	FString PluginName;
	FString ModId;
	bool bModTextsMode = true;
	bool bModTextsAvailable = true;
	bool bModTextsGathered = false;
	TArray<FQuorvelLocalizedTextInfo> ModTexts;
	int64 DraftRevision = 1;
	TArray<FQuorvelTranslationEntry> DraftEntries;
	TSharedPtr<FQuorvelLocalizationContext> ExtensionContext;
	TMap<uint8, TSharedPtr<SVerticalBox>> ExtensionSlots;
	TSharedPtr<SVerticalBox> TranslationEditorHost;
	FDelegateHandle FeatureRegisteredHandle;
	FDelegateHandle FeatureUnregisteredHandle;
	TAttribute<bool> AllowActions;
	bool bDirty = false;
	bool bPreviewing = false;
	bool bSavedPreviewEnabled = false;
	bool bSelectionGuard = false;
	bool bContextLoaded = false;
	bool bSourceSavePending = false;
	TArray<TSharedPtr<FQuorvelCultureRow>> CultureRows;
	TSharedPtr<SListView<TSharedPtr<FQuorvelCultureRow>>> CultureList;
	TSharedPtr<SComboButton> AddLanguageButton;
	TArray<TSharedPtr<FQuorvelTranslationRow>> Rows;
	TArray<TSharedPtr<FQuorvelTranslationRow>> VisibleRows;
	TSharedPtr<FQuorvelTranslationRow> SelectedRow;
	TSharedPtr<SListView<TSharedPtr<FQuorvelTranslationRow>>> TextList;
	// The save's tool task, held from the request (while it waits its turn) to the end of its run:
	// meanwhile it counts as a Mod operation.
	TSharedPtr<FQuorvelToolTask> SourceSaveTask;
	FAwaitSourceSaves AwaitSourceSaves;
	bool bAwaitingSourceSaves = false;
};
