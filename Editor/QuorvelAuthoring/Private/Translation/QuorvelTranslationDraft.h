#pragma once

#include "CoreMinimal.h"
#include "Misc/Attribute.h"
#include "QuorvelContract.h"
#include "QuorvelLocalization.h"
#include "QuorvelTranslationRequest.h"
#include "UObject/GarbageCollection.h"

class FQuorvelToolTask;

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

// The translation workbench's draft: one target language's catalog, edited in Mod-texts mode (the
// texts the Mod's assets carry) or game-texts mode (the texts the Contract publishes), saved into
// the Mod workspace and then into the Mod's source package by the tool's "save-source", which runs
// as its own task of the tool-task service. It also trades the language as files and previews it
// as the game's texts. It knows no widget: the workbench panel binds its rows to it and follows
// its changes through the events below; questions go through the engine's message dialog.
//
// Editing needs a Contract, a loaded Mod context, no source save running, the outside gate and no
// play-in-editor session. Identities, cultures and texts compare ignoring case; an edited
// translation compares with its case, so a correction of letter case alone is taken.
class FQuorvelTranslationDraft : public TSharedFromThis<FQuorvelTranslationDraft>, public FGCObject
{
public:
	// The editor's background source saves of saved packages: when one is owed or running, keeps the
	// continuation until they have all finished and answers true (the continuation may run before
	// the answer); otherwise answers false and keeps nothing.
	using FAwaitSourceSaves = TFunction<bool(TFunction<void(bool)>)>;

	// Without a Contract, the settings' Contract. AllowActions unset allows; AwaitSourceSaves
	// unbound has no background saves to wait for.
	FQuorvelTranslationDraft(UQuorvelContract* InContract, const FString& InProjectPath, TAttribute<bool> InAllowActions = TAttribute<bool>(),
		FAwaitSourceSaves InAwaitSourceSaves = nullptr);
	// A save still running ends with the draft; a running preview is put back.
	~FQuorvelTranslationDraft() override;

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("FQuorvelTranslationDraft"); }

	// Loads the Mod context and the first declared language.
	void Open();

	bool CanEdit() const;
	TArray<FString> GetCollectableSourceCultures() const;
	void SetTextMode(bool bModTexts);
	void SetSearchText(const FString& Text);
	int32 GetTotalTextCount() const;
	int32 GetTranslatedCount(const TSharedPtr<FQuorvelCultureRow>& Row) const;

	// The Mod context: workspace identity and one row per declared language.
	void LoadModContext();
	// Gathers the Mod's texts (Mod-texts mode) or rebuilds the rows for the source language.
	void Gather();
	// Takes Culture as the source language and gathers again; a new request.
	void ChooseSourceCulture(const FString& Culture);
	// Makes the catalog the draft and rebuilds the rows, the first visible one selected; the draft
	// is clean afterwards.
	void LoadDraftCatalog(const FQuorvelTranslationCatalog& Catalog);
	// The draft with the rows' current translations.
	FQuorvelTranslationCatalog BuildDraftCatalog() const;
	// What Save writes: the draft without the entries of stale rows, whose translations were made
	// for a source the Contract no longer takes. They wait in the draft until the author accepts
	// the current source or removes the row, so one stale row never blocks the other texts.
	FQuorvelTranslationCatalog BuildSavedCatalog() const;

	// Whether the draft may be replaced; asks to save an unsaved one.
	bool ConfirmDraftSwitch();
	// The tab's close test.
	bool CanClose();
	// Switches to a declared language after ConfirmDraftSwitch; false when the draft stays.
	bool SwitchToCulture(const FString& Culture);
	// Declares a new language and saves it at once; false when it was not taken.
	bool AddLanguage(const FString& Culture);
	// Asks, then removes the target language from the Mod and loads the first one left.
	void RemoveTargetLanguage();
	void SelectRow(const TSharedPtr<FQuorvelTranslationRow>& Row);
	// The selected row's new translation.
	void SetTranslation(const FString& Value);
	void AcceptSource();
	// Asks, then removes the selected obsolete row and its entries from the draft.
	void RemoveObsolete();
	bool IsPublished(const FString& Namespace, const FString& Key) const;
	// Shows the text of a diagnostic: the language named by the payload path and the "ns::key" field.
	void OpenAtDiagnostic(const FString& AssetPath, const FString& Field);

	// A snapshot of the draft for exports and extensions.
	FQuorvelTranslationRequest MakeTranslationRequest() const;
	// Merges a ".po" or catalog ".json" file into the draft, or writes the draft as one.
	void ImportFile(const FString& File);
	void ExportFile(const FString& File);
	// A provider's submission for the request of that revision: all entries applied, or none.
	bool ApplyProviderTranslations(int64 InRevision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries, FString& OutError);

	static constexpr int32 MaxProviderEntries = 65536;
	static constexpr int32 MaxProviderTranslationChars = 65536;
	static constexpr int32 MaxTargetLanguages = 64;

	// Shows the draft as the game's texts of the target language; the editor's own language stays.
	void PreviewGameTranslation();
	// Ends a running preview and puts the engine's game-language preview back as it was.
	void RestoreGamePreview();
	void StopPreview();
	bool IsPreviewing() const { return bPreviewing; }

	// Saves the draft as BuildSavedCatalog gives it. A stale row's typed or submitted text stays in
	// the rows, the draft stays unsaved and a notification counts such rows.
	void Save();
	// The stale rows whose translation differs from what the draft's entries hold for them.
	int32 CountUnsavedStaleEdits() const;
	// Starts the source save; it waits while a background source save of the same Mod is owed or
	// running, since two "save-source" runs at once would race for the one source package.
	void SaveSourcePackage();
	// The source save waits for the background saves or its tool runs.
	bool IsSourceSaveRunning() const { return SourceSaveTask.IsValid(); }

	const FString& GetTargetCulture() const { return TargetCulture; }
	const FString& GetSourceCulture() const { return SourceCulture; }
	const FString& GetStatusText() const { return StatusText; }
	const FString& GetPluginName() const { return PluginName; }
	bool IsModTextsMode() const { return bModTextsMode; }
	bool AreModTextsAvailable() const { return bModTextsAvailable; }
	bool AreModTextsGathered() const { return bModTextsGathered; }
	const TArray<FQuorvelLocalizedTextInfo>& GetModTexts() const { return ModTexts; }
	int64 GetRevision() const { return Revision; }
	const TArray<FQuorvelTranslationEntry>& GetDraftEntries() const { return DraftEntries; }
	bool IsDirty() const { return bDirty; }
	bool IsContextLoaded() const { return bContextLoaded; }
	bool IsSourceSavePending() const { return bSourceSavePending; }
	// The source language's name and the number of texts of the current mode.
	FText GetCountLine() const;
	FText GetEmptyHint() const;
	// "Translated", "Untranslated" or the stale row's repair note.
	FText StatusWord(const FQuorvelTranslationRow& Row) const;
	const TArray<TSharedPtr<FQuorvelCultureRow>>& GetCultureRows() const { return CultureRows; }
	const TArray<TSharedPtr<FQuorvelTranslationRow>>& GetRows() const { return Rows; }
	const TArray<TSharedPtr<FQuorvelTranslationRow>>& GetVisibleRows() const { return VisibleRows; }
	const TSharedPtr<FQuorvelTranslationRow>& GetSelectedRow() const { return SelectedRow; }

	// A new request: the revision moved.
	FSimpleMulticastDelegate& OnRevisionChanged() { return RevisionChanged; }
	// The visible rows or a row's words changed.
	FSimpleMulticastDelegate& OnRowsChanged() { return RowsChanged; }
	// The draft selected a row of its own accord (a load, a diagnostic).
	FSimpleMulticastDelegate& OnRowSelected() { return RowSelected; }
	// The declared languages were read again.
	FSimpleMulticastDelegate& OnLanguagesChanged() { return LanguagesChanged; }

private:
	void PickSourceCulture();
	bool IsSourceCollectable() const;
	void RefreshVisibleRows();
	void SelectOwnRow(const TSharedPtr<FQuorvelTranslationRow>& Row);
	void LoadSelectedCulture();
	void BumpRevision();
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
	int64 Revision = 1;
	TArray<FQuorvelTranslationEntry> DraftEntries;
	TAttribute<bool> AllowActions;
	bool bDirty = false;
	bool bPreviewing = false;
	bool bSavedPreviewEnabled = false;
	bool bContextLoaded = false;
	bool bSourceSavePending = false;
	TArray<TSharedPtr<FQuorvelCultureRow>> CultureRows;
	TArray<TSharedPtr<FQuorvelTranslationRow>> Rows;
	TArray<TSharedPtr<FQuorvelTranslationRow>> VisibleRows;
	TSharedPtr<FQuorvelTranslationRow> SelectedRow;
	// The save's tool task, held from the request (while it waits its turn) to the end of its run:
	// meanwhile it counts as a Mod operation.
	TSharedPtr<FQuorvelToolTask> SourceSaveTask;
	FAwaitSourceSaves AwaitSourceSaves;
	bool bAwaitingSourceSaves = false;
	FSimpleMulticastDelegate RevisionChanged;
	FSimpleMulticastDelegate RowsChanged;
	FSimpleMulticastDelegate RowSelected;
	FSimpleMulticastDelegate LanguagesChanged;
};
