/*
 * Holds the editable state of one Mod's translation into one target language, for either the
 * game's published texts or the Mod's own. LoadDraftCatalog turns a catalog into rows, edits
 * change the rows, and BuildDraftCatalog folds them back over DraftEntries, which is how edits
 * survive a mode switch, a gathering or an import. Save writes the catalog to the workspace and
 * then starts a background task that updates the source package; CanEdit refuses changes while it
 * runs. Revision is raised when the content or selection changes, so that a late provider reply
 * can be recognized. A game preview alters editor-wide settings and is undone when rows are
 * reloaded or the draft is destroyed.
 */
#include "Translation/QuorvelTranslationDraft.h"

#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "Translation/QuorvelTextGathering.h"
#include "Translation/QuorvelTranslationExchange.h"
#include "Translation/QuorvelTranslationSave.h"
#include "Policy/QuorvelTranslationWorkspace.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelManifest.h"
#include "QuorvelSettings.h"
#include "QuorvelText.h"

#include "Async/Async.h"
#include "Editor.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/MessageDialog.h"
#include "Misc/Paths.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;
	using namespace QuorvelTranslations;

	bool IsZhEditor()
	{
		return FInternationalization::Get().GetCurrentCulture()->GetName().StartsWith(TEXT("zh"), ESearchCase::IgnoreCase);
	}

	FString ContractUnavailable()
	{
		return IsZhEditor() ? TEXT("The SDK Contract is unavailable.") : TEXT("SDK Contract is unavailable.");
	}

	FString TranslateHint()
	{
		return IsZhEditor() ? TEXT("Select a text and enter its translation. Only explicitly edited entries are saved.")
							: TEXT("Select a text and translate it. Only explicitly edited entries are saved.");
	}

	// FString carries its length, so a NUL can sit in the middle of one; the loop covers the
	// counted characters and not the terminator.
	bool HasNul(const FString& Text)
	{
		for (const TCHAR Char : Text)
		{
			if (Char == TEXT('\0'))
			{
				return true;
			}
		}
		return false;
	}

	// Namespace and key as one lookup key; identities compare ignoring case, as FString keys do.
	FString IdentityOf(const FString& Namespace, const FString& Key)
	{
		return TextIdentityKey(Namespace, Key);
	}

	bool ContainsCulture(const TArray<FString>& Cultures, const FString& Culture)
	{
		return Cultures.ContainsByPredicate([&Culture](const FString& Each) { return Each.Equals(Culture, ESearchCase::IgnoreCase); });
	}
}

FText QuorvelTranslations::PickCultureVariant(const TCHAR* ChineseEditorText, const TCHAR* OtherText)
{
	const bool bZh = FInternationalization::Get().GetCurrentCulture()->GetName().Contains(TEXT("zh"), ESearchCase::IgnoreCase);
	return QuorvelText::FromSource(bZh ? ChineseEditorText : OtherText);
}

FText QuorvelTranslations::CultureDisplayName(const FString& Culture)
{
	if (Culture.IsEmpty())
	{
		return FText::GetEmpty();
	}
	const FCulturePtr Known = FInternationalization::Get().GetCulture(Culture);
	// In an English editor "de" reads "German (de)"; a culture the engine does not know is shown
	// by its code alone.
	return QuorvelText::FromSource(Known.IsValid() ? Known->GetDisplayName() + TEXT(" (") + Culture + TEXT(")") : Culture);
}

FQuorvelTranslationDraft::FQuorvelTranslationDraft(UQuorvelContract* InContract, const FString& InProjectPath, TAttribute<bool> InAllowActions,
	FAwaitSourceSaves InAwaitSourceSaves)
	: Contract(InContract)
	, ProjectPath(InProjectPath)
	, AllowActions(MoveTemp(InAllowActions))
	, AwaitSourceSaves(MoveTemp(InAwaitSourceSaves))
{
	// The contract from the settings is a fallback for a null argument. Loading can fail too, so
	// the other methods check Contract for null. PickSourceCulture reads it and therefore runs
	// last.
	if (!Contract)
	{
		Contract = Cast<UQuorvelContract>(GetDefault<UQuorvelSettings>()->ContractAsset.TryLoad());
	}
	PickSourceCulture();
}

FQuorvelTranslationDraft::~FQuorvelTranslationDraft()
{
	// A save still running ends with the draft.
	SourceSaveTask.Reset();
	// The preview language belongs to the whole editor and would otherwise outlast the draft.
	RestoreGamePreview();
}

void FQuorvelTranslationDraft::AddReferencedObjects(FReferenceCollector& Collector)
{
	// Reports both objects to the garbage collector; PreviewOwner in particular is created in the
	// transient package and must live as long as the preview does.
	Collector.AddReferencedObject(Contract);
	Collector.AddReferencedObject(PreviewOwner);
}

void FQuorvelTranslationDraft::Open()
{
	LoadModContext();
	// The first language is opened. A Mod without languages gets a hint, while a failed context
	// load keeps the error that LoadModContext put into StatusText.
	if (!CultureRows.IsEmpty())
	{
		SelectedCulture = CultureRows[0]->Culture;
		LoadSelectedCulture();
	}
	else if (bContextLoaded)
	{
		StatusText = Make(Texts::ModEmptyReady).ToString();
	}
}

FText FQuorvelTranslationDraft::GetCountLine() const
{
	if (bModTextsMode)
	{
		return FText::Format(Make(Texts::ModTextCount), FText::AsNumber(ModTexts.Num()));
	}
	return FText::Format(Make(Texts::SDKNative), CultureDisplayName(Contract ? Contract->LocalizationNativeCulture : FString()),
		FText::AsNumber(Contract ? Contract->PublicLocalizedTexts.Num() : 0));
}

FText FQuorvelTranslationDraft::GetEmptyHint() const
{
	if (bModTextsMode)
	{
		return Make(Texts::ModGatherEmpty);
	}
	return SourceCulture.IsEmpty() ? Make(Texts::GameNotPublished) : Make(Texts::GatherEmpty);
}

FText FQuorvelTranslationDraft::StatusWord(const FQuorvelTranslationRow& Row) const
{
	// Stale outranks translated: such a row has a translation, but it belongs to a source that has
	// changed or is no longer listed.
	if (Row.bStale)
	{
		return QuorvelEditorTextTable::LocalizedLiteral(TEXT("Needs SDK compatibility repair"), TEXT("需要修复 SDK 兼容性"));
	}
	return Row.bHasTranslation ? Make(Texts::Translated) : Make(Texts::Untranslated);
}

bool FQuorvelTranslationDraft::IsPublished(const FString& Namespace, const FString& Key) const
{
	return Contract && Contract->PublicLocalizedTexts.ContainsByPredicate([&](const FQuorvelLocalizedTextInfo& Text) {
		return Text.Namespace.Equals(Namespace, ESearchCase::IgnoreCase) && Text.Key.Equals(Key, ESearchCase::IgnoreCase);
	});
}

bool FQuorvelTranslationDraft::CanEdit() const
{
	// An unset AllowActions counts as permission. Editing also stops while a play session runs in
	// the editor and while a source save is under way.
	return Contract && bContextLoaded && !IsSourceSaveRunning() && (!AllowActions.IsSet() || AllowActions.Get()) &&
		(GEditor == nullptr || GEditor->PlayWorld == nullptr);
}

TArray<FString> FQuorvelTranslationDraft::GetCollectableSourceCultures() const
{
	if (bModTextsMode)
	{
		// Mod texts have one source language: the contract's native culture if it is a valid one,
		// otherwise "en". For game texts, the contract's culture list applies when permissions are
		// on, and the native culture alone when they are off.
		const bool bNative = Contract && QuorvelLocalization::IsCulture(Contract->LocalizationNativeCulture);
		return {bNative ? Contract->LocalizationNativeCulture : FString(TEXT("en"))};
	}
	if (!Contract)
	{
		return {};
	}
	if (Contract->bLocalizationCulturePermissions)
	{
		return Contract->PublicLocalizationCultures;
	}
	if (!Contract->LocalizationNativeCulture.IsEmpty())
	{
		return {Contract->LocalizationNativeCulture};
	}
	return {};
}

bool FQuorvelTranslationDraft::IsSourceCollectable() const
{
	return ContainsCulture(GetCollectableSourceCultures(), SourceCulture);
}

void FQuorvelTranslationDraft::PickSourceCulture()
{
	const TArray<FString> Collectable = GetCollectableSourceCultures();
	const FString Candidate = Contract ? Contract->LocalizationNativeCulture : FString();
	const FString* Found = Collectable.FindByPredicate([&Candidate](const FString& Culture) { return Culture.Equals(Candidate, ESearchCase::IgnoreCase); });
	// Prefers the native culture, in the list's own spelling, then the first collectable one. An
	// empty result means that no source is open, which GetEmptyHint and SetTextMode report.
	SourceCulture = Found ? *Found : Collectable.IsEmpty() ? FString() : Collectable[0];
}

void FQuorvelTranslationDraft::SetTextMode(bool bModTexts)
{
	if (!CanEdit() || bModTextsMode == bModTexts || (bModTexts && !bModTextsAvailable))
	{
		return;
	}
	const bool bWasDirty = bDirty;
	// Taken before the mode changes, because BuildDraftCatalog reads the mode and the current rows
	// belong to the old one.
	const FQuorvelTranslationCatalog Draft = BuildDraftCatalog();
	bModTextsMode = bModTexts;
	PickSourceCulture();
	LoadDraftCatalog(Draft);
	// LoadDraftCatalog clears the flag, but switching modes saves nothing, so unsaved edits must
	// still count as unsaved.
	bDirty = bWasDirty;
	if (bModTexts)
	{
		StatusText = Make(Texts::ModSourceReady).ToString();
	}
	else
	{
		StatusText = Make(SourceCulture.IsEmpty() ? Texts::GameSourceClosed : Texts::GameSourceReady).ToString();
	}
}

void FQuorvelTranslationDraft::SetSearchText(const FString& Text)
{
	SearchText = Text;
	RefreshVisibleRows();
}

void FQuorvelTranslationDraft::RefreshVisibleRows()
{
	VisibleRows.Reset();
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		// An empty search shows every row. The filter leaves SelectedRow alone, so a selected row
		// can be hidden and still be edited.
		if (SearchText.IsEmpty() || Row->Reference.Contains(SearchText, ESearchCase::IgnoreCase) || Row->Namespace.Contains(SearchText, ESearchCase::IgnoreCase) ||
			Row->Key.Contains(SearchText, ESearchCase::IgnoreCase) || Row->Translation.Contains(SearchText, ESearchCase::IgnoreCase))
		{
			VisibleRows.Add(Row);
		}
	}
	RowsChanged.Broadcast();
}

int32 FQuorvelTranslationDraft::GetTotalTextCount() const
{
	if (bModTextsMode)
	{
		return ModTexts.Num();
	}
	return Contract ? Contract->PublicLocalizedTexts.Num() : 0;
}

int32 FQuorvelTranslationDraft::GetTranslatedCount(const TSharedPtr<FQuorvelCultureRow>& Row) const
{
	if (!Row.IsValid())
	{
		return 0;
	}
	// The open language is counted from its live rows, unsaved edits included; other languages
	// show the counts LoadModContext took from their catalogs.
	if (!Row->Culture.Equals(TargetCulture, ESearchCase::IgnoreCase))
	{
		return bModTextsMode ? Row->ModTranslatedCount : Row->GameTranslatedCount;
	}
	int32 Count = 0;
	for (const TSharedPtr<FQuorvelTranslationRow>& Text : Rows)
	{
		Count += Text->bHasTranslation ? 1 : 0;
	}
	return Count;
}

void FQuorvelTranslationDraft::BumpRevision()
{
	// MakeTranslationRequest hands this number out and ApplyProviderTranslations demands it back,
	// so a change to what a request contains has to come through here.
	++Revision;
	RevisionChanged.Broadcast();
}

void FQuorvelTranslationDraft::LoadModContext()
{
	// Stays false until the last catalog has loaded, which keeps CanEdit false after any early
	// return below.
	bContextLoaded = false;
	CultureRows.Reset();
	FString Resolved;
	FQuorvelManifest Manifest;
	FString Error;
	if (!Contract || !ResolveWorkspace(ProjectPath, Contract, Resolved, Manifest, Error))
	{
		// Error is still empty when the contract itself is missing, since ResolveWorkspace was
		// then not called; the general message stands in.
		StatusText = Error.IsEmpty() ? Make(Texts::MissingModContext).ToString() : Error;
		return;
	}
	ProjectPath = Resolved;
	PluginName = Manifest.PluginName;
	ModId = Manifest.Id;
	bModTextsAvailable = !Manifest.bTranslationOnly;
	if (Manifest.bTranslationOnly)
	{
		bModTextsMode = false;
	}
	const TArray<FString> Collectable = GetCollectableSourceCultures();
	// A source culture that is still collectable is kept, so reloading the context after a save
	// does not undo the author's choice.
	if (!ContainsCulture(Collectable, SourceCulture))
	{
		SourceCulture = Collectable.IsEmpty() ? FString() : Collectable[0];
	}
	for (const FQuorvelLocalizationPatchReference& Patch : Manifest.LocalizationPatches)
	{
		FQuorvelTranslationCatalog Catalog;
		if (!LoadCatalog(ProjectPath, Patch.Culture, Contract, Catalog, Error))
		{
			StatusText = Error;
			return;
		}
		const TSharedPtr<FQuorvelCultureRow> Row = MakeShared<FQuorvelCultureRow>();
		Row->Culture = Patch.Culture;
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			// A Mod text counts as translated only if it differs from its source, because
			// BuildDraftCatalog stores the source itself as the translation of an untranslated Mod
			// text. Game entries exist only for translated texts and count as they are.
			if (!IsOwnedByMod(Entry.Namespace, PluginName))
			{
				++Row->GameTranslatedCount;
			}
			else if (!Entry.Translation.Equals(Entry.Source, ESearchCase::IgnoreCase))
			{
				++Row->ModTranslatedCount;
			}
		}
		CultureRows.Add(Row);
	}
	bContextLoaded = true;
	LanguagesChanged.Broadcast();
}

void FQuorvelTranslationDraft::Gather()
{
	if (!CanEdit())
	{
		return;
	}
	if (TargetCulture.IsEmpty())
	{
		StatusText = Make(Texts::GatherNeedsTarget).ToString();
		return;
	}
	if (!IsSourceCollectable())
	{
		StatusText = Make(Texts::GatherClosedCulture).ToString();
		return;
	}
	const bool bWasDirty = bDirty;
	// Captures unsaved edits before the rows are rebuilt from the new texts.
	const FQuorvelTranslationCatalog Draft = BuildDraftCatalog();
	if (bModTextsMode)
	{
		TArray<FQuorvelLocalizedTextInfo> Gathered;
		FString Error;
		if (!GatherModTexts(ProjectPath, Contract, Gathered, Error))
		{
			StatusText = Error;
			return;
		}
		ModTexts = MoveTemp(Gathered);
		// Tells LoadDraftCatalog that an empty ModTexts is a real result and must not be refilled
		// from the catalog.
		bModTextsGathered = true;
	}
	LoadDraftCatalog(Draft);
	// In Mod mode each gathered text becomes an entry even without a translation, so there is
	// something new to save. In game mode the rows are merely rebuilt.
	bDirty = bWasDirty || bModTextsMode;
	StatusText = FText::Format(Make(Texts::Gathered), FText::AsNumber(Rows.Num()), CultureDisplayName(SourceCulture)).ToString();
}

void FQuorvelTranslationDraft::ChooseSourceCulture(const FString& Culture)
{
	SourceCulture = Culture;
	Gather();
	// Gather can return early without reloading the rows, but the source culture is part of a
	// translation request, so the revision has to move in any case.
	BumpRevision();
}

void FQuorvelTranslationDraft::LoadDraftCatalog(const FQuorvelTranslationCatalog& Catalog)
{
	// A running preview shows the previous draft, so it ends before the rows change.
	RestoreGamePreview();
	Rows.Reset();
	SelectedRow.Reset();
	DraftEntries = Catalog.Entries;
	// Each identity's first entry; each entry's first entry of its identity; and, by first entry,
	// whether a row shows that identity already. The identities are built once, for the map.
	TMap<FString, int32> EntryByIdentity;
	EntryByIdentity.Reserve(Catalog.Entries.Num());
	TArray<int32> FirstOfIdentity;
	FirstOfIdentity.SetNumUninitialized(Catalog.Entries.Num());
	for (int32 Index = 0; Index < Catalog.Entries.Num(); ++Index)
	{
		// FindOrAdd returns the index already stored: entries with identities A, B, A give 0, 1,
		// 0.
		FirstOfIdentity[Index] = EntryByIdentity.FindOrAdd(IdentityOf(Catalog.Entries[Index].Namespace, Catalog.Entries[Index].Key), Index);
	}
	TArray<bool> Shown;
	Shown.SetNumZeroed(Catalog.Entries.Num());

	// Before the first gathering, the Mod texts are rebuilt from the entries already saved, so an
	// author can go on translating without loading the assets.
	if (bModTextsMode && !bModTextsGathered && ModTexts.IsEmpty())
	{
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			if (IsOwnedByMod(Entry.Namespace, PluginName))
			{
				FQuorvelLocalizedTextInfo& Text = ModTexts.AddDefaulted_GetRef();
				Text.Namespace = Entry.Namespace;
				Text.Key = Entry.Key;
				Text.Source = Entry.Source;
				Text.SourceHash = QuorvelFiles::Sha256Text(Entry.Source);
			}
		}
	}

	static const TArray<FQuorvelLocalizedTextInfo> NoTexts;
	const TArray<FQuorvelLocalizedTextInfo>& Texts = bModTextsMode ? ModTexts : (Contract ? Contract->PublicLocalizedTexts : NoTexts);
	if (IsSourceCollectable())
	{
		for (const FQuorvelLocalizedTextInfo& Text : Texts)
		{
			const TSharedPtr<FQuorvelTranslationRow> Row = MakeShared<FQuorvelTranslationRow>();
			Row->Namespace = Text.Namespace;
			Row->Key = Text.Key;
			Row->Source = Text.Source;
			Row->SourceHash = Text.SourceHash;
			Row->LocalizedSources = Text.LocalizedSources;
			// Reference is the text the author translates from. A game text without one in the
			// chosen culture falls back to Source only when permissions are off and the native
			// culture is chosen. Otherwise it gets no row here, and an entry it has in the catalog
			// is listed as stale by the second loop.
			if (bModTextsMode)
			{
				Row->Reference = Text.Source;
			}
			else if (const FString* Localized = Text.LocalizedSources.Find(SourceCulture))
			{
				Row->Reference = *Localized;
			}
			else if (!Contract->bLocalizationCulturePermissions && SourceCulture.Equals(Contract->LocalizationNativeCulture, ESearchCase::IgnoreCase))
			{
				Row->Reference = Text.Source;
			}
			else
			{
				continue;
			}
			const int32* EntryIndex = EntryByIdentity.Find(IdentityOf(Text.Namespace, Text.Key));
			if (EntryIndex != nullptr)
			{
				const FQuorvelTranslationEntry& Entry = Catalog.Entries[*EntryIndex];
				if (bModTextsMode)
				{
					// An entry equal to its source is the placeholder for "not translated". An
					// entry made for a different source is not taken over either, so that row
					// starts untranslated.
					if (Entry.Source.Equals(Text.Source, ESearchCase::IgnoreCase) && !Entry.Translation.Equals(Text.Source, ESearchCase::IgnoreCase))
					{
						Row->Translation = Entry.Translation;
						Row->bHasTranslation = true;
						Row->bStale = false;
					}
				}
				else
				{
					Row->Translation = Entry.Translation;
					Row->bHasTranslation = true;
					// A game translation is kept when its source has changed, but marked so that
					// it is not saved until AcceptSource confirms it.
					Row->bStale = !Entry.Source.Equals(Text.Source, ESearchCase::IgnoreCase);
				}
				Shown[*EntryIndex] = true;
			}
			Rows.Add(Row);
		}
	}
	// Lists game translations that no row shows yet, so that they can be seen and removed. Shown
	// is looked up by the identity's first entry: with duplicates at 0 and 3, showing entry 0 also
	// settles entry 3.
	if (!bModTextsMode)
	{
		for (int32 Index = 0; Index < Catalog.Entries.Num(); ++Index)
		{
			const FQuorvelTranslationEntry& Entry = Catalog.Entries[Index];
			if (IsOwnedByMod(Entry.Namespace, PluginName) || Shown[FirstOfIdentity[Index]])
			{
				continue;
			}
			const TSharedPtr<FQuorvelTranslationRow> Row = MakeShared<FQuorvelTranslationRow>();
			Row->Namespace = Entry.Namespace;
			Row->Key = Entry.Key;
			Row->Source = Entry.Source;
			Row->Reference = Entry.Source;
			Row->Translation = Entry.Translation;
			Row->bHasTranslation = true;
			Row->bStale = true;
			Shown[FirstOfIdentity[Index]] = true;
			Rows.Add(Row);
		}
	}
	TargetCulture = Catalog.Culture;
	// The rows now match the catalog passed in. Callers that pass unsaved content, such as Gather
	// and ImportFile, set the flag again afterwards.
	bDirty = false;
	RefreshVisibleRows();
	if (!VisibleRows.IsEmpty())
	{
		SelectOwnRow(VisibleRows[0]);
	}
	BumpRevision();
}

FQuorvelTranslationCatalog FQuorvelTranslationDraft::BuildDraftCatalog() const
{
	FQuorvelTranslationCatalog Catalog;
	Catalog.Culture = TargetCulture;
	// Starts from the loaded entries, so whatever has no row in the current mode is carried along;
	// game translations survive an edit of Mod texts this way.
	Catalog.Entries = DraftEntries;
	TSet<FString> Replaced;
	TArray<FQuorvelTranslationEntry> Added;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		// A stale row does not touch its entry: the old source and translation stay in the draft,
		// and text typed into the row is left out.
		if (Row->bStale)
		{
			continue;
		}
		// Marked even if the row has no translation, so that in game mode an untranslated row
		// drops its old entry. In Mod mode each row that is not stale writes an entry, with the
		// source as placeholder.
		Replaced.Add(IdentityOf(Row->Namespace, Row->Key));
		if (Row->bHasTranslation || bModTextsMode)
		{
			FQuorvelTranslationEntry& Entry = Added.AddDefaulted_GetRef();
			Entry.Namespace = Row->Namespace;
			Entry.Key = Row->Key;
			Entry.Source = Row->Source;
			Entry.Translation = Row->bHasTranslation ? Row->Translation : Row->Source;
		}
	}
	// Each row removes the earlier entries of its identity and appends its own, so a row's entry
	// lands after every kept entry, in row order; later rows of the same identity replace earlier.
	Catalog.Entries.RemoveAll([&Replaced](const FQuorvelTranslationEntry& Entry) { return Replaced.Contains(IdentityOf(Entry.Namespace, Entry.Key)); });
	TMap<FString, int32> AddedIndex;
	for (FQuorvelTranslationEntry& Entry : Added)
	{
		const FString Identity = IdentityOf(Entry.Namespace, Entry.Key);
		if (const int32* Earlier = AddedIndex.Find(Identity))
		{
			// Removing an entry moves the later ones down by one. With A at 5 and B at 6, a second
			// A removes 5, B becomes 5, and the new A is appended at 6.
			Catalog.Entries.RemoveAt(*Earlier);
			for (TPair<FString, int32>& Pair : AddedIndex)
			{
				Pair.Value -= Pair.Value > *Earlier ? 1 : 0;
			}
		}
		AddedIndex.Add(Identity, Catalog.Entries.Num());
		Catalog.Entries.Add(MoveTemp(Entry));
	}
	return Catalog;
}

FQuorvelTranslationCatalog FQuorvelTranslationDraft::BuildSavedCatalog() const
{
	FQuorvelTranslationCatalog Catalog = BuildDraftCatalog();
	// BuildDraftCatalog still carries the old entries of stale rows. They are taken out of what
	// Save writes, while the draft keeps them for preview and export.
	TSet<FString> Waiting;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		if (Row->bStale)
		{
			Waiting.Add(IdentityOf(Row->Namespace, Row->Key));
		}
	}
	if (Waiting.Num() > 0)
	{
		Catalog.Entries.RemoveAll([&Waiting](const FQuorvelTranslationEntry& Entry) { return Waiting.Contains(IdentityOf(Entry.Namespace, Entry.Key)); });
	}
	return Catalog;
}

void FQuorvelTranslationDraft::LoadSelectedCulture()
{
	if (!Contract)
	{
		StatusText = ContractUnavailable();
		return;
	}
	if (SelectedCulture.IsEmpty() || !ConfirmDraftSwitch())
	{
		return;
	}
	FQuorvelTranslationCatalog Catalog;
	FString Error;
	// TargetCulture and the rows change only after a successful load, so a failure leaves the
	// previous language open under the new SelectedCulture.
	if (!LoadCatalog(ProjectPath, SelectedCulture, Contract, Catalog, Error))
	{
		StatusText = Error;
		return;
	}
	LoadDraftCatalog(Catalog);
	StatusText = TranslateHint();
}

bool FQuorvelTranslationDraft::ConfirmDraftSwitch()
{
	if (IsSourceSaveRunning())
	{
		return false;
	}
	if (!bDirty)
	{
		return true;
	}
	switch (FMessageDialog::Open(EAppMsgType::YesNoCancel, Make(Texts::SwitchDraft)))
	{
	case EAppReturnType::Yes:
		Save();
		// Save can fail, leave stale edits behind or still be writing the source package. The
		// switch goes ahead only when none of these holds; otherwise the author has to ask for it
		// again.
		return !bDirty && !IsSourceSaveRunning();
	case EAppReturnType::No:
		// Only the flag is dropped; the edited rows stay until the next catalog load replaces
		// them.
		bDirty = false;
		return true;
	default:
		return false;
	}
}

bool FQuorvelTranslationDraft::CanClose()
{
	if (IsSourceSaveRunning())
	{
		return false;
	}
	// Agreeing to close leaves bDirty as it is, so the draft is unchanged if the window stays open
	// after all.
	return !bDirty || FMessageDialog::Open(EAppMsgType::YesNo, Make(Texts::CloseDraft)) == EAppReturnType::Yes;
}

bool FQuorvelTranslationDraft::SwitchToCulture(const FString& Culture)
{
	if (Culture.Equals(TargetCulture, ESearchCase::IgnoreCase))
	{
		return true;
	}
	if (!ConfirmDraftSwitch())
	{
		return false;
	}
	SelectedCulture = Culture;
	// Asks ConfirmDraftSwitch again, which passes silently because bDirty is already cleared. A
	// failed load is reported in StatusText, not in the return value.
	LoadSelectedCulture();
	return true;
}

bool FQuorvelTranslationDraft::AddLanguage(const FString& Culture)
{
	if (Culture.IsEmpty() || !CanEdit() || CultureRows.Num() >= MaxTargetLanguages || !ConfirmDraftSwitch() ||
		CultureRows.ContainsByPredicate([&Culture](const TSharedPtr<FQuorvelCultureRow>& Row) { return Row->Culture.Equals(Culture, ESearchCase::IgnoreCase); }))
	{
		return false;
	}
	SelectedCulture = Culture;
	LoadSelectedCulture();
	// The two differ when the load failed, and then nothing is saved. A loaded language is saved
	// at once, without waiting for its first translation.
	if (TargetCulture.Equals(SelectedCulture, ESearchCase::CaseSensitive))
	{
		bDirty = true;
		Save();
	}
	return true;
}

void FQuorvelTranslationDraft::RemoveTargetLanguage()
{
	if (!CanEdit() || TargetCulture.IsEmpty() || !ConfirmDraftSwitch())
	{
		return;
	}
	if (FMessageDialog::Open(EAppMsgType::YesNo, FText::Format(Make(Texts::ConfirmRemove), CultureDisplayName(TargetCulture))) != EAppReturnType::Yes)
	{
		return;
	}
	FString Error;
	if (!RemoveLanguage(ProjectPath, TargetCulture, Contract, Error))
	{
		StatusText = Error;
		return;
	}
	RestoreGamePreview();
	// With no target language the draft cannot be saved or exported under the removed one, even if
	// no other language is left to open.
	TargetCulture.Reset();
	SelectedCulture.Reset();
	Rows.Reset();
	SelectedRow.Reset();
	RefreshVisibleRows();
	LoadModContext();
	if (!CultureRows.IsEmpty())
	{
		SelectedCulture = CultureRows[0]->Culture;
		LoadSelectedCulture();
	}
	// Comes last because ConfirmDraftSwitch refuses while a source save runs, and
	// LoadSelectedCulture above would then load nothing.
	SaveSourcePackage();
}

void FQuorvelTranslationDraft::SelectRow(const TSharedPtr<FQuorvelTranslationRow>& Row)
{
	SelectedRow = Row;
	BumpRevision();
}

void FQuorvelTranslationDraft::SelectOwnRow(const TSharedPtr<FQuorvelTranslationRow>& Row)
{
	SelectRow(Row);
	// Raised for selections the draft makes itself, so that a view can follow; a plain SelectRow
	// does not raise it.
	RowSelected.Broadcast();
}

void FQuorvelTranslationDraft::SetTranslation(const FString& Value)
{
	if (!SelectedRow.IsValid())
	{
		return;
	}
	// A change of letter case alone is a correction like any other.
	if (Value.Equals(SelectedRow->Translation, ESearchCase::CaseSensitive))
	{
		return;
	}
	// Reached only if the value differs, so setting an untranslated row to an empty string leaves
	// it untranslated. Clearing an existing translation, however, keeps bHasTranslation set with
	// an empty text.
	SelectedRow->Translation = Value;
	SelectedRow->bHasTranslation = true;
	bDirty = true;
	BumpRevision();
	// VisibleRows is deliberately not filtered again, so a row does not vanish from a search
	// result while it is being typed in.
	RowsChanged.Broadcast();
}

void FQuorvelTranslationDraft::AcceptSource()
{
	// The text must still be published: a translation whose text is gone can be removed but not
	// accepted.
	if (!CanEdit() || !SelectedRow.IsValid() || !SelectedRow->bStale || !IsPublished(SelectedRow->Namespace, SelectedRow->Key))
	{
		return;
	}
	// From here on BuildDraftCatalog writes the row's Source together with its translation, and
	// Save no longer leaves it out.
	SelectedRow->bStale = false;
	bDirty = true;
	RefreshVisibleRows();
	BumpRevision();
}

void FQuorvelTranslationDraft::RemoveObsolete()
{
	if (!CanEdit() || !SelectedRow.IsValid() || !SelectedRow->bStale)
	{
		return;
	}
	const FText Question = QuorvelEditorTextTable::LocalizedLiteral(TEXT("Remove this obsolete translation from the Mod?"), TEXT("从 Mod 中移除此条失效译文？"));
	if (FMessageDialog::Open(EAppMsgType::YesNo, Question) != EAppReturnType::Yes)
	{
		return;
	}
	const TSharedPtr<FQuorvelTranslationRow> Row = SelectedRow;
	// Removing the row alone would not be enough: BuildDraftCatalog starts from DraftEntries and
	// would bring the translation back. Duplicates of the identity go as well.
	DraftEntries.RemoveAll([&Row](const FQuorvelTranslationEntry& Entry) {
		return Entry.Namespace.Equals(Row->Namespace, ESearchCase::IgnoreCase) && Entry.Key.Equals(Row->Key, ESearchCase::IgnoreCase);
	});
	Rows.Remove(Row);
	SelectedRow.Reset();
	bDirty = true;
	RefreshVisibleRows();
	BumpRevision();
}

void FQuorvelTranslationDraft::OpenAtDiagnostic(const FString& AssetPath, const FString& Field)
{
	if (bDirty && (IsSourceSaveRunning() || FMessageDialog::Open(EAppMsgType::YesNo, Make(Texts::CloseDraft)) != EAppReturnType::Yes))
	{
		return;
	}
	bModTextsMode = false;
	// The file name is the culture: a path ending in "de.json" selects "de".
	SelectedCulture = FPaths::GetBaseFilename(AssetPath);
	LoadSelectedCulture();
	// An old search could hide the row that the diagnostic points to.
	SearchText.Reset();
	RefreshVisibleRows();
	// Field has the form "Namespace::Key". If no row matches, the selection made by the load
	// stays.
	const TSharedPtr<FQuorvelTranslationRow>* Found = Rows.FindByPredicate([&Field](const TSharedPtr<FQuorvelTranslationRow>& Row) {
		return (Row->Namespace + TEXT("::") + Row->Key).Equals(Field, ESearchCase::IgnoreCase);
	});
	if (Found)
	{
		SelectOwnRow(*Found);
	}
}

void FQuorvelTranslationDraft::Save()
{
	if (!CanEdit())
	{
		return;
	}
	if (!TargetCulture.IsEmpty())
	{
		FString Error;
		if (!SaveTranslations(ProjectPath, BuildSavedCatalog(), Contract, Error))
		{
			StatusText = Error;
			return;
		}
		// A stale row's typed text was not written; it stays in the draft, which stays unsaved,
		// and the author is told how many such rows there are and how to accept them.
		const int32 Unsaved = CountUnsavedStaleEdits();
		bDirty = Unsaved > 0;
		LoadModContext();
		SaveSourcePackage();
		if (Unsaved > 0)
		{
			FNotificationInfo Info(FText::Format(Make(Texts::StaleEditsUnsaved), FText::AsNumber(Unsaved)));
			Info.ExpireDuration = 12.0f;
			Info.WidthOverride = 420.0f;
			FSlateNotificationManager::Get().AddNotification(Info);
		}
	}
	else if (bSourceSavePending)
	{
		// Reached without a target language, for instance after the last one was removed and its
		// source save failed; the owed save can then still be repeated.
		SaveSourcePackage();
	}
}

void FQuorvelTranslationDraft::SaveSourcePackage()
{
	// Cleared only by a save that ends with exit code 0, so Save knows that the source package is
	// still behind the workspace.
	bSourceSavePending = true;
	if (IsSourceSaveRunning())
	{
		return;
	}
	// A background save of a just-saved package writes the same source package: this one starts
	// once every owed background save has finished, and then carries the workspace as it is.
	bAwaitingSourceSaves = true;
	SourceSaveTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
	StatusText = Make(Texts::SavingSource).ToString();
	const TWeakPtr<FQuorvelTranslationDraft> WeakDraft = AsShared();
	// The callback may run before AwaitSourceSaves returns, or much later when the draft is gone.
	// The weak pointer covers the second case, and bAwaitingSourceSaves makes sure that the
	// callback and the code below do not both launch the save.
	const bool bWaits = AwaitSourceSaves && AwaitSourceSaves([WeakDraft](bool) {
		const TSharedPtr<FQuorvelTranslationDraft> Draft = WeakDraft.Pin();
		if (Draft.IsValid() && Draft->bAwaitingSourceSaves)
		{
			Draft->bAwaitingSourceSaves = false;
			Draft->LaunchSourceSave();
		}
	});
	if (!bWaits && bAwaitingSourceSaves)
	{
		bAwaitingSourceSaves = false;
		LaunchSourceSave();
	}
}

void FQuorvelTranslationDraft::LaunchSourceSave()
{
	const FString Source = QuorvelModProject::ReadSourcePackagePath(ProjectPath);
	FQuorvelToolCommand Command;
	FString Error;
	if (Source.IsEmpty())
	{
		Error = Make(Texts::MissingSource).ToString();
	}
	else if (FQuorvelToolTasks::MakeCommand(FQuorvelToolTasks::SourceCommand(TEXT("save-source"), FPaths::GetPath(ProjectPath), Source), Command, Error))
	{
		const TWeakPtr<FQuorvelTranslationDraft> WeakDraft = AsShared();
		FQuorvelToolTaskCallbacks Callbacks;
		Callbacks.OnOutput = [](const FString& Line) { UE_LOG(LogQuorvel, Display, TEXT("[Localization] %s"), *Line); };
		// The result is passed to the game thread and the draft is pinned only there, so its state
		// changes on that thread and a closed draft is simply skipped.
		Callbacks.OnCompleted = [WeakDraft](int32 ExitCode) {
			AsyncTask(ENamedThreads::GameThread, [WeakDraft, ExitCode]() {
				if (const TSharedPtr<FQuorvelTranslationDraft> Draft = WeakDraft.Pin())
				{
					Draft->OnSourceSaveCompleted(ExitCode);
				}
			});
		};
		if (!SourceSaveTask.IsValid())
		{
			SourceSaveTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
		}
		if (FQuorvelToolTasks::Get().Launch(SourceSaveTask.ToSharedRef(), Command, MoveTemp(Callbacks)))
		{
			StatusText = Make(Texts::SavingSource).ToString();
			return;
		}
		Error = Make(Texts::ToolFailed).ToString();
	}
	// Each failure to start ends here. Dropping the task allows editing again, and the dirty flag
	// keeps the unfinished save visible to the author.
	SourceSaveTask.Reset();
	bDirty = true;
	StatusText = Error;
}

int32 FQuorvelTranslationDraft::CountUnsavedStaleEdits() const
{
	// A stale row shows its identity's first draft entry until the author or a provider changes it.
	TMap<FString, const FString*> Kept;
	Kept.Reserve(DraftEntries.Num());
	for (const FQuorvelTranslationEntry& Entry : DraftEntries)
	{
		// The first entry of an identity wins, as in LoadDraftCatalog, so a row is compared with
		// the text it was filled from. The pointers stay valid because DraftEntries does not
		// change here.
		Kept.FindOrAdd(IdentityOf(Entry.Namespace, Entry.Key), &Entry.Translation);
	}
	int32 Count = 0;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		if (!Row->bStale || !Row->bHasTranslation)
		{
			continue;
		}
		const FString* const* Saved = Kept.Find(IdentityOf(Row->Namespace, Row->Key));
		// Compares letter case too, so a correction from "start" to "Start" counts as an unsaved
		// edit. A row whose identity has no entry counts as well.
		Count += Saved == nullptr || !(*Saved)->Equals(Row->Translation, ESearchCase::CaseSensitive) ? 1 : 0;
	}
	return Count;
}

void FQuorvelTranslationDraft::OnSourceSaveCompleted(int32 ReturnCode)
{
	// Released before the rest, so that the draft no longer counts this save as running while it
	// reloads.
	SourceSaveTask.Reset();
	// A non-zero code leaves the draft dirty although the workspace catalog was written, because
	// the source package does not have it yet.
	bDirty = ReturnCode != 0 || CountUnsavedStaleEdits() > 0;
	bSourceSavePending = ReturnCode != 0;
	LoadModContext();
	StatusText = Make(ReturnCode == 0 ? Texts::Saved : Texts::SourceSaveFailed).ToString();
}

void FQuorvelTranslationDraft::PreviewGameTranslation()
{
	if (!Contract)
	{
		return;
	}
	if (!FInternationalization::Get().GetCulture(TargetCulture).IsValid())
	{
		StatusText = PickCultureVariant(TEXT("This engine installation cannot preview the selected language. You can still save translations."),
			TEXT("This engine cannot preview this culture; the catalog can still be saved."))
						 .ToString();
		return;
	}
	if (!PreviewOwner)
	{
		PreviewOwner = NewObject<UQuorvelContract>(GetTransientPackage());
	}
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	// During a preview the manager reports the previewed language, so the values from the first
	// start are kept. If the editor was set to "fr" and "de" is previewed twice, "fr" is still
	// what comes back.
	const FString SavedCulture = bPreviewing ? SavedPreviewCulture : Manager.GetConfiguredGameLocalizationPreviewLanguage();
	const bool bSavedEnabled = bPreviewing ? bSavedPreviewEnabled : Manager.IsGameLocalizationPreviewEnabled();
	FString Error;
	// Applies the draft as it stands, so unsaved edits show up in the preview.
	if (!QuorvelLocalization::Apply(PreviewOwner, ModId.IsEmpty() ? FString(PreviewModId) : ModId, 0, TargetCulture, {BuildDraftCatalog()}, Contract, Error, true))
	{
		StatusText = Error;
		return;
	}
	// Stored only once Apply has succeeded; after a failure RestoreGamePreview has no half-started
	// preview to undo.
	SavedPreviewCulture = SavedCulture;
	bSavedPreviewEnabled = bSavedEnabled;
	bPreviewing = true;
	Manager.ConfigureGameLocalizationPreviewLanguage(TargetCulture);
	Manager.EnableGameLocalizationPreview(TargetCulture);
	StatusText = PickCultureVariant(TEXT("Previewing the game translation. The editor interface language is unchanged."),
		TEXT("Previewing translated game text. The editor UI language is unchanged."))
					 .ToString();
}

void FQuorvelTranslationDraft::RestoreGamePreview()
{
	// Makes repeated calls harmless, since the destructor, each catalog load and StopPreview all
	// come through here.
	if (!bPreviewing)
	{
		return;
	}
	QuorvelLocalization::RemoveOwner(PreviewOwner);
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	Manager.ConfigureGameLocalizationPreviewLanguage(SavedPreviewCulture);
	if (bSavedPreviewEnabled)
	{
		Manager.EnableGameLocalizationPreview(SavedPreviewCulture);
	}
	else
	{
		Manager.DisableGameLocalizationPreview();
	}
	bPreviewing = false;
	// Lets the garbage collector take the object; the next preview creates a new one.
	PreviewOwner = nullptr;
}

void FQuorvelTranslationDraft::StopPreview()
{
	RestoreGamePreview();
	StatusText = PickCultureVariant(TEXT("Restored the previous game language preview."), TEXT("Previous game language preview restored.")).ToString();
}

FQuorvelTranslationRequest FQuorvelTranslationDraft::MakeTranslationRequest() const
{
	FQuorvelTranslationRequest Request;
	Request.Revision = Revision;
	Request.ProjectPath = ProjectPath;
	Request.NativeCulture = Contract ? Contract->LocalizationNativeCulture : FString();
	Request.ReferenceCulture = SourceCulture;
	Request.TargetCulture = TargetCulture;
	Request.CollectableCultures = GetCollectableSourceCultures();
	Request.bCanEdit = CanEdit();
	Request.Rows.Reserve(Rows.Num());
	// Takes all rows and not just those the search shows, so the filter has no influence on an
	// export or a provider.
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		FQuorvelTranslationRequestRow& Out = Request.Rows.AddDefaulted_GetRef();
		Out.Namespace = Row->Namespace;
		Out.Key = Row->Key;
		Out.Source = Row->Source;
		Out.SourceHash = Row->SourceHash;
		Out.Reference = Row->Reference;
		Out.Translation = Row->Translation;
		Out.bHasTranslation = Row->bHasTranslation;
		Out.bSelected = Row == SelectedRow;
	}
	return Request;
}

void FQuorvelTranslationDraft::ImportFile(const FString& File)
{
	if (!CanEdit() || TargetCulture.IsEmpty())
	{
		return;
	}
	FQuorvelTranslationCatalog Imported;
	FQuorvelTranslationCatalog Merged;
	FString Error;
	// Reading and merging must both succeed before the draft is touched. The merge works on the
	// current draft, so unsaved edits take part in it.
	if (!ReadTranslationFile(File, TargetCulture, Contract, Imported, Error) || !MergeImported(BuildDraftCatalog(), Imported, PluginName, Merged, Error))
	{
		StatusText = Error;
		return;
	}
	LoadDraftCatalog(Merged);
	// Set after LoadDraftCatalog, which clears it; the imported texts are not on disk yet.
	bDirty = true;
	BumpRevision();
	StatusText = Make(Texts::Imported).ToString();
}

void FQuorvelTranslationDraft::ExportFile(const FString& File)
{
	if (!CanEdit() || TargetCulture.IsEmpty())
	{
		return;
	}
	FString Error;
	// Exports the draft and not the saved file, so unsaved edits are included.
	if (!ExportTranslations(File, MakeTranslationRequest(), BuildDraftCatalog(), Contract, Error))
	{
		StatusText = Error;
		return;
	}
	StatusText = Make(Texts::Exported).ToString();
}

bool FQuorvelTranslationDraft::ApplyProviderTranslations(int64 InRevision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries, FString& OutError)
{
	// An edit, a new selection or a reload since the request was made has raised Revision, and the
	// whole reply is then refused.
	if (!CanEdit() || InRevision != Revision || Culture.IsEmpty() || !Culture.Equals(TargetCulture, ESearchCase::IgnoreCase))
	{
		OutError = Make(Texts::StaleProvider).ToString();
		return false;
	}
	if (Entries.Num() > MaxProviderEntries)
	{
		OutError = Make(Texts::ProviderCount).ToString();
		return false;
	}
	TMap<FString, TSharedPtr<FQuorvelTranslationRow>> RowByIdentity;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		RowByIdentity.FindOrAdd(IdentityOf(Row->Namespace, Row->Key), Row);
	}
	TSet<FString> Seen;
	TArray<TSharedPtr<FQuorvelTranslationRow>> Matched;
	for (const FQuorvelTranslationEntry& Entry : Entries)
	{
		const FString Identity = IdentityOf(Entry.Namespace, Entry.Key);
		const TSharedPtr<FQuorvelTranslationRow>* Row = RowByIdentity.Find(Identity);
		// In a provider's entry, Source carries the hash of the source text and not the text
		// itself. A reply also fails as a whole if it names an unknown text or the same text
		// twice.
		if (!Row || !(*Row)->SourceHash.Equals(Entry.Source, ESearchCase::IgnoreCase) || Seen.Contains(Identity) ||
			Entry.Translation.Len() > MaxProviderTranslationChars || HasNul(Entry.Translation))
		{
			OutError = Make(Texts::InvalidProviderText).ToString();
			return false;
		}
		Seen.Add(Identity);
		Matched.Add(*Row);
	}
	// Runs after every entry has passed, so a rejected reply changes nothing. Matched has one row
	// per entry in the same order. A stale row stays stale, and its new text is not saved until it
	// is accepted.
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		Matched[Index]->Translation = Entries[Index].Translation;
		Matched[Index]->bHasTranslation = true;
	}
	// An empty reply succeeds without marking the draft dirty or making other pending replies
	// outdated.
	if (!Entries.IsEmpty())
	{
		bDirty = true;
		RefreshVisibleRows();
		BumpRevision();
	}
	return true;
}
