#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "Internationalization/ILocalizedTextSource.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextKey.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Delegates/DelegateCombinations.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

#include <atomic>
#include <mutex>

class FPolyglotTextSource;
class FLocResFileTextSource;

// Builds the display strings of all localizable texts from the registered text sources.
//
// A refresh (RefreshResources) asks every source, highest priority first, to add its entries for
// the current language's prioritized cultures with the load flags Native, Editor, Game, Engine and
// Additional. The stand-in loads every category in every run mode. While the game-localization
// preview is on, a second load with Game and ForceLocalizedGame for the preview culture's
// prioritized cultures follows, and its entries replace those of the first for the same texts.
// The winning localized entries become the display table (native entries are collected for the
// sources but never shown: a text without a translation shows its own source). Texts read the table
// when their display string is asked for, so an existing FText shows the new language after a
// refresh. The text revision counts the refreshes and the other changes of the table.
//
// The game-localization preview: enabling it with a culture (empty means the configured preview
// language) turns it on unless that culture is the native game culture, in which case it counts as
// off; when no source names a native game culture any non-empty culture turns it on. Enabling and
// disabling refresh. The configured preview language is a plain setting that enabling does not
// change. The switch works in every run mode; callers decide whether they are in the editor.
//
// Compiled localization resources: a refresh that loads Additional data gathers the localization
// paths (FCoreDelegates::GatherAdditionalLocResPathsCallback) and reads, for each path and each
// prioritized culture, "<path>/<culture>/<last folder of path>.locres" in the format of
// FTextLocalizationResource::SaveToFile. The files' entries have priority 0; the more specific
// culture wins, and of equal paths the one gathered first. This file source has the Normal priority.
class CORE_API FTextLocalizationManager
{
public:
	static FTextLocalizationManager& Get();

	// Registers a source. It does not refresh unless asked; the source takes part from the next refresh.
	void RegisterTextSource(const TSharedRef<ILocalizedTextSource>& InLocalizedTextSource, const bool InRefreshResources = false);

	// Registers polyglot text (FPolyglotTextData). A registration with the same namespace and key
	// replaces the earlier one. With InAddDisplayString the display string of the text is updated at
	// once for the current language, without a full refresh.
	void RegisterPolyglotTextData(const FPolyglotTextData& InPolyglotTextData, const bool InAddDisplayString = true);
	void RegisterPolyglotTextData(TArrayView<const FPolyglotTextData> InPolyglotTextDataArray, const bool InAddDisplayString = true);

	// Reloads every source and rebuilds all display strings.
	void RefreshResources();

	// The native culture of a category: the answer of the first source, highest priority first, that has one.
	FString GetNativeCultureName(const ELocalizedTextSourceCategory InCategory) const;
	// The union of the sources' localized cultures for the flags, sorted by name.
	TArray<FString> GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags) const;

	// Game-localization preview.
	void EnableGameLocalizationPreview();
	void EnableGameLocalizationPreview(const FString& CultureName);
	void DisableGameLocalizationPreview();
	bool IsGameLocalizationPreviewEnabled() const;
	FString GetConfiguredGameLocalizationPreviewLanguage() const;
	void ConfigureGameLocalizationPreviewLanguage(const FString& PreviewLanguage);

	// Broadcast once at the end of every refresh, on the refreshing thread.
	FSimpleMulticastDelegate OnTextRevisionChangedEvent;

	// Counts refreshes and display-table changes; starts at 1.
	uint16 GetTextRevision() const { return static_cast<uint16>(TextRevision.load()); }
	uint64 GetFullTextRevision() const { return TextRevision.load(); }

	// The translation that applies to a text: the table's localized string for the identity when
	// its source equals InSourceString (any source when InSourceString is null); null when there is
	// none. The string returned is the caller's own copy, so a later refresh never changes what an
	// earlier caller holds.
	TSharedPtr<const FString> FindDisplayString(const FTextKey& InNamespace, const FTextKey& InKey, const FString* const InSourceString = nullptr) const;

	// Called when the current language or locale changes.
	void OnCultureChanged() { RefreshResources(); }

	// Test hook: drops every source but the engine's own (polyglot registrations and resource
	// files) and every polyglot registration and the display table, turns the preview off and clears
	// its configured language. Listeners of OnTextRevisionChangedEvent stay.
	void ResetForTesting();

private:
	FTextLocalizationManager();

	TArray<TSharedRef<ILocalizedTextSource>> GetSortedSources() const;
	void LoadResources(const TArray<TSharedRef<ILocalizedTextSource>>& Sources, ELocalizationLoadFlags Flags, const TArray<FString>& Cultures,
		FTextLocalizationResource& OutNative, FTextLocalizationResource& OutLocalized) const;
	void EnablePreviewInternal(const FString& CultureName);

	mutable std::mutex Mutex;
	TArray<TSharedRef<ILocalizedTextSource>> Sources;
	TSharedRef<FPolyglotTextSource> PolyglotSource;
	TSharedRef<FLocResFileTextSource> FileSource;
	// The winning localized entries of the last refresh: the localized resource itself, taken over
	// whole, so a refresh of a million texts copies none of them again.
	TMap<FTextId, FTextLocalizationResource::FEntry> DisplayTable;
	// Emptied tables of the last refresh whose storage the next refresh fills again.
	TMap<FTextId, FTextLocalizationResource::FEntry> SpareNative;
	TMap<FTextId, FTextLocalizationResource::FEntry> SpareLocalized;
	bool bPreviewEnabled = false;
	FString PreviewCulture;
	FString ConfiguredPreviewLanguage;
	std::atomic<uint64> TextRevision{1};
};

// Start-up of text localization: sets the current language and locale from the process command
// line. "-culture=" sets both, "-language=" and "-locale=" set one each and win over "-culture=". A
// missing switch, or a name the engine does not know, leaves the default (operating system) language.
CORE_API void BeginInitTextLocalization();
