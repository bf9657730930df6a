/*
 * Keeps the table of translated strings for the current language and answers lookups by text id. A
 * refresh asks the sources in priority order to load their entries, lays the game preview over
 * them if one is on, swaps the finished table in, and only then raises the text revision that
 * tells cached texts to look again. One mutex guards the table, the source list and the preview
 * state; it is not held while sources load or listeners run, since both may take long or call back
 * in. Startup code at the end picks the language and locale from the command line.
 */
#include "Internationalization/TextLocalizationManager.h"

#include "Algo/Sort.h"
#include "Internationalization/Internationalization.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/Paths.h"
#include "Misc/Parse.h"

namespace
{
	constexpr ELocalizationLoadFlags RefreshLoadFlags = ELocalizationLoadFlags::Native | ELocalizationLoadFlags::Editor | ELocalizationLoadFlags::Game
		| ELocalizationLoadFlags::Engine | ELocalizationLoadFlags::Additional;
	// A preview loads game text only, so engine and editor text stay in the current language.
	// Without the Additional flag the compiled-file source below adds nothing to a preview.
	constexpr ELocalizationLoadFlags PreviewLoadFlags = ELocalizationLoadFlags::Game | ELocalizationLoadFlags::ForceLocalizedGame;

	// Native and Additional alone admit no category; an entry loads only if the flag of its own
	// category is set. Game text also loads for ForceLocalizedGame.
	bool CategoryLoads(ELocalizedTextSourceCategory Category, ELocalizationLoadFlags Flags)
	{
		switch (Category)
		{
		case ELocalizedTextSourceCategory::Game:
			return EnumHasAnyFlags(Flags, ELocalizationLoadFlags::Game | ELocalizationLoadFlags::ForceLocalizedGame);
		case ELocalizedTextSourceCategory::Engine:
			return EnumHasAnyFlags(Flags, ELocalizationLoadFlags::Engine);
		case ELocalizedTextSourceCategory::Editor:
			return EnumHasAnyFlags(Flags, ELocalizationLoadFlags::Editor);
		}
		return false;
	}
}

// Holds the polyglot registrations and loads them like any other source.
class FPolyglotTextSource : public ILocalizedTextSource
{
public:
	int32 GetPriority() const override { return ELocalizedTextSourcePriority::Highest; }

	bool GetNativeCultureName(const ELocalizedTextSourceCategory, FString&) override { return false; }

	void GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames) override
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		for (const auto& Pair : Data)
		{
			if (CategoryLoads(Pair.Value.GetCategory(), InLoadFlags))
			{
				for (const FString& Culture : Pair.Value.GetLocalizedCultures())
				{
					OutLocalizedCultureNames.Add(Culture);
				}
			}
		}
	}

	void LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) override
	{
		// The entries are copied under the lock and loaded from the copy, so Register does not
		// wait for a whole load.
		TArray<FPolyglotTextData> Snapshot;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Data.GenerateValueArray(Snapshot);
		}
		for (const FPolyglotTextData& Entry : Snapshot)
		{
			LoadOne(Entry, InLoadFlags, InPrioritizedCultures, InOutNativeResource, InOutLocalizedResource);
		}
	}

	EQueryLocalizedResourceResult QueryLocalizedResource(const ELocalizationLoadFlags, TArrayView<const FString>, const FTextId,
		FTextLocalizationResource&, FTextLocalizationResource&) override
	{
		return EQueryLocalizedResourceResult::NotImplemented;
	}

	// It is static and takes one entry, so that RegisterPolyglotTextData can resolve just the
	// entries it was given without a full refresh.
	static void LoadOne(const FPolyglotTextData& Entry, const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource)
	{
		if (!CategoryLoads(Entry.GetCategory(), InLoadFlags))
		{
			return;
		}
		if (EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Native))
		{
			// In the native resource the native string is both the source and the translation.
			InOutNativeResource.AddEntry(Entry.GetNamespace(), Entry.GetKey(), Entry.GetNativeString(), Entry.GetNativeString(), 0);
		}
		const FString NativeCulture = Entry.ResolveNativeCulture();
		// The first culture that has a string wins. For the cultures "fr-CA" and "fr", an entry
		// translated only into "fr" skips the first, adds the "fr" string and returns. If none
		// matches, nothing is added.
		for (const FString& Culture : InPrioritizedCultures)
		{
			FString Localized;
			// The native culture needs no translation of its own: the native string serves. An
			// unresolved native culture is kept out of the comparison.
			if (!NativeCulture.IsEmpty() && Culture.Equals(NativeCulture, ESearchCase::IgnoreCase))
			{
				Localized = Entry.GetNativeString();
			}
			else if (!Entry.GetLocalizedString(Culture, Localized))
			{
				continue;
			}
			InOutLocalizedResource.AddEntry(Entry.GetNamespace(), Entry.GetKey(), Entry.GetNativeString(), Localized, 0);
			return;
		}
	}

	void Register(const FPolyglotTextData& Entry)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// Entries are keyed by namespace and key, so registering the same id again replaces the
		// earlier data.
		Data.Add(FTextId(Entry.GetNamespace(), Entry.GetKey()), Entry);
	}

	void Reset()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Data.Reset();
	}

private:
	std::mutex Mutex;
	TMap<FTextId, FPolyglotTextData> Data;
};

// Reads the compiled resources of the gathered localization paths.
class FLocResFileTextSource : public ILocalizedTextSource
{
public:
	int32 GetPriority() const override { return ELocalizedTextSourcePriority::Normal; }

	bool GetNativeCultureName(const ELocalizedTextSourceCategory, FString&) override { return false; }

	// The cultures that have a compiled file under a gathered path (derived cultures are not added:
	// a file for "fr" does not make "fr-CA" a localized culture).
	void GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames) override
	{
		if (!EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Additional))
		{
			return;
		}
		TArray<FString> Paths;
		// Paths are gathered anew on each call, so a listener added later counts from the next
		// call on.
		FCoreDelegates::GatherAdditionalLocResPathsCallback.Broadcast(Paths);
		TArray<FCultureRef> Cultures;
		FInternationalization::Get().GetCulturesWithAvailableLocalization(Paths, Cultures, false);
		for (const FCultureRef& Culture : Cultures)
		{
			OutLocalizedCultureNames.Add(Culture->GetName());
		}
	}

	void LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		FTextLocalizationResource&, FTextLocalizationResource& InOutLocalizedResource) override
	{
		if (!EnumHasAnyFlags(InLoadFlags, ELocalizationLoadFlags::Additional))
		{
			return;
		}
		TArray<FString> Paths;
		FCoreDelegates::GatherAdditionalLocResPathsCallback.Broadcast(Paths);
		for (const FString& Path : Paths)
		{
			const FString Target = FPaths::GetCleanFilename(Path);
			for (const FString& Culture : InPrioritizedCultures)
			{
				// The file is named after the last part of its path: for a path ending in "Game"
				// and the culture "fr" this is "Game/fr/Game.locres" under the same parent.
				InOutLocalizedResource.LoadFromFile(Path / Culture / (Target + TEXT(".locres")), 0);
			}
		}
	}

	EQueryLocalizedResourceResult QueryLocalizedResource(const ELocalizationLoadFlags, TArrayView<const FString>, const FTextId,
		FTextLocalizationResource&, FTextLocalizationResource&) override
	{
		return EQueryLocalizedResourceResult::NotImplemented;
	}
};

FTextLocalizationManager& FTextLocalizationManager::Get()
{
	static FTextLocalizationManager Instance;
	return Instance;
}

FTextLocalizationManager::FTextLocalizationManager()
	: PolyglotSource(MakeShared<FPolyglotTextSource>())
	, FileSource(MakeShared<FLocResFileTextSource>())
{
	// Both built-in sources are also kept as typed members, because registration and
	// ResetForTesting need to reach them directly. Polyglot data comes first in the list.
	Sources.Add(PolyglotSource);
	Sources.Add(FileSource);
}

void FTextLocalizationManager::RegisterTextSource(const TSharedRef<ILocalizedTextSource>& InLocalizedTextSource, const bool InRefreshResources)
{
	{
		// The inner scope drops the lock before the refresh, which takes the same non-recursive
		// mutex and would otherwise deadlock. Without a refresh the source has no effect until the
		// next one.
		std::lock_guard<std::mutex> Lock(Mutex);
		Sources.Add(InLocalizedTextSource);
	}
	if (InRefreshResources)
	{
		RefreshResources();
	}
}

void FTextLocalizationManager::RegisterPolyglotTextData(const FPolyglotTextData& InPolyglotTextData, const bool InAddDisplayString)
{
	RegisterPolyglotTextData(TArrayView<const FPolyglotTextData>(&InPolyglotTextData, 1), InAddDisplayString);
}

void FTextLocalizationManager::RegisterPolyglotTextData(TArrayView<const FPolyglotTextData> InPolyglotTextDataArray, const bool InAddDisplayString)
{
	for (const FPolyglotTextData& Entry : InPolyglotTextDataArray)
	{
		checkf(Entry.IsValid(), TEXT("RegisterPolyglotTextData may only be called with valid polyglot data (a key and a native string)"));
		// The data goes to the source first, so later refreshes load it again; the table update
		// below only makes it visible at once.
		PolyglotSource->Register(Entry);
	}
	if (!InAddDisplayString)
	{
		return;
	}

	const TArray<FString> Cultures = FInternationalization::Get().GetPrioritizedCultureNames(FInternationalization::Get().GetCurrentLanguage()->GetName());
	FTextLocalizationResource Native;
	FTextLocalizationResource Localized;
	for (const FPolyglotTextData& Entry : InPolyglotTextDataArray)
	{
		// Only the given entries are resolved, into temporary resources and without the manager's
		// lock, which is then held just for the table update.
		FPolyglotTextSource::LoadOne(Entry, RefreshLoadFlags, Cultures, Native, Localized);
	}
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		for (const FPolyglotTextData& Entry : InPolyglotTextDataArray)
		{
			const FTextId Id(Entry.GetNamespace(), Entry.GetKey());
			const FTextLocalizationResource::FEntry* Found = Localized.FindEntry(Id);
			if (!Found)
			{
				// With no string for the current cultures, an older entry must not linger; once it
				// is gone, the text falls back to its source string.
				DisplayTable.Remove(Id);
				continue;
			}
			DisplayTable.FindOrAdd(Id) = *Found;
		}
	}
	// Raised after the table has changed, for the reason given in RefreshResources. No event is
	// broadcast here.
	++TextRevision;
}

TArray<TSharedRef<ILocalizedTextSource>> FTextLocalizationManager::GetSortedSources() const
{
	TArray<TSharedRef<ILocalizedTextSource>> Result;
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// Callers get their own copy of the list, so they can call into the sources without
		// holding the lock and registrations meanwhile do not disturb their loop.
		Result = Sources;
	}
	// Higher priority first; equal priorities keep their registration order.
	Result.StableSort([](const TSharedRef<ILocalizedTextSource>& A, const TSharedRef<ILocalizedTextSource>& B) { return A->GetPriority() > B->GetPriority(); });
	return Result;
}

void FTextLocalizationManager::LoadResources(const TArray<TSharedRef<ILocalizedTextSource>>& InSources, ELocalizationLoadFlags Flags,
	const TArray<FString>& Cultures, FTextLocalizationResource& OutNative, FTextLocalizationResource& OutLocalized) const
{
	// All sources add to the same two resources, so what one source loaded is already there when
	// the next one runs.
	for (const TSharedRef<ILocalizedTextSource>& Source : InSources)
	{
		Source->LoadLocalizedResources(Flags, Cultures, OutNative, OutLocalized);
	}
}

void FTextLocalizationManager::RefreshResources()
{
	const TArray<TSharedRef<ILocalizedTextSource>> SortedSources = GetSortedSources();
	FInternationalization& I18N = FInternationalization::Get();

	// The tables of the previous refresh lend their storage: a refresh of a million texts writes
	// into memory the process already has instead of fresh pages that the system must clear.
	FTextLocalizationResource Native;
	FTextLocalizationResource Localized;
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// Moving the spare tables out under the lock gives them to this refresh alone; another one
		// running at the same time starts with empty tables.
		Native.Entries = MoveTemp(SpareNative);
		Localized.Entries = MoveTemp(SpareLocalized);
	}
	LoadResources(SortedSources, RefreshLoadFlags, I18N.GetPrioritizedCultureNames(I18N.GetCurrentLanguage()->GetName()), Native, Localized);

	bool bPreview = false;
	FString Preview;
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// The preview state is copied as a pair, so the flag and the culture belong together even
		// if another thread changes them during the load.
		bPreview = bPreviewEnabled;
		Preview = PreviewCulture;
	}
	if (bPreview)
	{
		// The preview's game entries replace those of the current language.
		FTextLocalizationResource PreviewNative;
		FTextLocalizationResource PreviewLocalized;
		LoadResources(SortedSources, PreviewLoadFlags, I18N.GetPrioritizedCultureNames(Preview), PreviewNative, PreviewLocalized);
		for (auto& Pair : PreviewLocalized.Entries)
		{
			Localized.Entries.Add(Pair.Key, MoveTemp(Pair.Value));
		}
	}

	// Until the swap, Previous holds the new table; after it, the old one. The swap exchanges only
	// the maps' storage, so readers wait briefly however many texts there are.
	TMap<FTextId, FTextLocalizationResource::FEntry> Previous = MoveTemp(Localized.Entries);
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Swap(DisplayTable, Previous);
	}
	// The previous table's entries are freed outside the lock, so readers never wait on them; its
	// storage and the native table's are kept for the next refresh.
	Previous.Reset();
	Native.Entries.Reset();
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		SpareLocalized = MoveTemp(Previous);
		SpareNative = MoveTemp(Native.Entries);
	}
	// The revision must rise after the swap. A text that saw the new number while the old table
	// was still in place would cache the old string as current and keep it until the next change.
	++TextRevision;
	// Listeners run with the lock released and the new table in place, so they can read texts or
	// look up strings from the handler.
	OnTextRevisionChangedEvent.Broadcast();
}

TSharedPtr<const FString> FTextLocalizationManager::FindDisplayString(const FTextKey& InNamespace, const FTextKey& InKey, const FString* const InSourceString) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	const FTextLocalizationResource::FEntry* Display = DisplayTable.Find(FTextId(InNamespace, InKey));
	// A translation counts only if it was made from the same source text. If the table translates
	// "Quit" and the code now says "Exit", the lookup returns null and FTextData shows "Exit". A
	// null InSourceString skips this check.
	if (!Display || (InSourceString && !Display->SourceString.Equals(*InSourceString, ESearchCase::CaseSensitive)))
	{
		return TSharedPtr<const FString>();
	}
	// The string is copied while the lock is held, so the caller's result survives a refresh that
	// replaces the table.
	return MakeShared<const FString>(Display->LocalizedString);
}

FString FTextLocalizationManager::GetNativeCultureName(const ELocalizedTextSourceCategory InCategory) const
{
	for (const TSharedRef<ILocalizedTextSource>& Source : GetSortedSources())
	{
		FString Name;
		// The first source in priority order that gives a non-empty name decides. Both built-in
		// sources decline, so the result is empty unless a registered source answers.
		if (Source->GetNativeCultureName(InCategory, Name) && !Name.IsEmpty())
		{
			return Name;
		}
	}
	return FString();
}

TArray<FString> FTextLocalizationManager::GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags) const
{
	TSet<FString> Names;
	for (const TSharedRef<ILocalizedTextSource>& Source : GetSortedSources())
	{
		Source->GetLocalizedCultureNames(InLoadFlags, Names);
	}
	TArray<FString> Result = Names.Array();
	// The set removes names that several sources report but promises no useful order, so the
	// result is sorted, ignoring case.
	Result.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
	return Result;
}

void FTextLocalizationManager::EnableGameLocalizationPreview()
{
	EnableGameLocalizationPreview(GetConfiguredGameLocalizationPreviewLanguage());
}

void FTextLocalizationManager::EnableGameLocalizationPreview(const FString& CultureName)
{
	const FString Culture = CultureName.IsEmpty() ? GetConfiguredGameLocalizationPreviewLanguage() : CultureName;
	// Asked for before locking, because collecting the sources takes the same mutex.
	const FString NativeCulture = GetNativeCultureName(ELocalizedTextSourceCategory::Game);
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// Previewing the native culture would change nothing, so it turns the preview off: with
		// "en" as native, "EN" disables it and "fr" enables it. If no source names a native
		// culture, any non-empty name enables it.
		bPreviewEnabled = !Culture.IsEmpty() && !Culture.Equals(NativeCulture, ESearchCase::IgnoreCase);
		PreviewCulture = bPreviewEnabled ? Culture : FString();
	}
	// Runs even if the preview ended up off, since entries of an earlier preview may still be in
	// the table.
	RefreshResources();
}

void FTextLocalizationManager::DisableGameLocalizationPreview()
{
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bPreviewEnabled = false;
		PreviewCulture.Reset();
	}
	RefreshResources();
}

bool FTextLocalizationManager::IsGameLocalizationPreviewEnabled() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return bPreviewEnabled;
}

FString FTextLocalizationManager::GetConfiguredGameLocalizationPreviewLanguage() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return ConfiguredPreviewLanguage;
}

void FTextLocalizationManager::ConfigureGameLocalizationPreviewLanguage(const FString& PreviewLanguage)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	// This only stores the name. A running preview keeps its culture until
	// EnableGameLocalizationPreview is called again without a name.
	ConfiguredPreviewLanguage = PreviewLanguage;
}

void FTextLocalizationManager::ResetForTesting()
{
	PolyglotSource->Reset();
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// Drops every added source and restores the two from the constructor, in the same order.
		Sources.Reset();
		Sources.Add(PolyglotSource);
		Sources.Add(FileSource);
		DisplayTable.Reset();
		bPreviewEnabled = false;
		PreviewCulture.Reset();
		ConfiguredPreviewLanguage.Reset();
	}
	// The table is now empty, so the new revision makes cached localized texts fall back to their
	// source strings until something fills the table again.
	++TextRevision;
}

void BeginInitTextLocalization()
{
	const TCHAR* CommandLine = FCommandLine::Get();
	FString Culture;
	FString Language;
	FString Locale;
	// FParse::Value leaves its output untouched if the switch is absent, so a missing switch gives
	// an empty string here.
	FParse::Value(CommandLine, TEXT("CULTURE="), Culture);
	FParse::Value(CommandLine, TEXT("LANGUAGE="), Language);
	FParse::Value(CommandLine, TEXT("LOCALE="), Locale);

	FInternationalization& I18N = FInternationalization::Get();
	auto Pick = [&I18N, &Culture](const FString& Specific)
	{
		// The specific switch is tried first, then CULTURE, then the default language. With
		// "-CULTURE=fr -LANGUAGE=de", and both cultures known, the language is "de" and the locale
		// "fr".
		const FString* const Candidates[] = {&Specific, &Culture};
		for (const FString* Candidate : Candidates)
		{
			// A name that yields no culture is passed over, so a mistyped LANGUAGE falls back to
			// CULTURE instead of failing.
			if (const FCulturePtr Found = I18N.GetCulture(*Candidate))
			{
				return Found->GetName();
			}
		}
		return I18N.GetDefaultLanguage()->GetName();
	};
	I18N.SetCurrentLanguage(Pick(Language));
	I18N.SetCurrentLocale(Pick(Locale));
}
