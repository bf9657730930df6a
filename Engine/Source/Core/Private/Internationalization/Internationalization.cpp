/*
 * Owns the list of cultures and tracks which are current and default. The constructor builds the
 * list from the culture table, and lookups by name search it, so a setter can only select a
 * culture from that list. Setters resolve the name first, swap the shared reference under the
 * mutex, then, for the current language and locale, tell the text localization manager. Other
 * queries expand names into fallback lists or find the cultures that have localization resources
 * on disk.
 */
#include "Internationalization/Internationalization.h"

#include "CultureTable.h"
#include "HAL/FileManager.h"
#include "Internationalization/TextLocalizationManager.h"

namespace
{
	TArray<FCultureRef> MakeCultures()
	{
		int32 Count = 0;
		const FCulture::FData* Table = UE::Core::Private::GetCultureTable(Count);
		TArray<FCultureRef> Result;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Result.Add(MakeShared<const FCulture, ESPMode::ThreadSafe>(Table[Index]));
		}
		return Result;
	}
}

FInternationalization& FInternationalization::Get()
{
	static FInternationalization Instance;
	return Instance;
}

// Members initialize in their declaration order, so AllCultures must be declared before the
// references that index it.
FInternationalization::FInternationalization()
	: AllCultures(MakeCultures())
	, InvariantCulture(AllCultures[0])
	, CurrentLanguage(AllCultures[1])
	, CurrentLocale(AllCultures[1])
	, DefaultLanguage(AllCultures[1])
{
	// The table's first entries are the invariant culture and "en".
	check(AllCultures[1]->GetName() == TEXT("en"));
}

FCulturePtr FInternationalization::GetCulture(const FString& Name) const
{
	// An empty name yields null rather than the invariant culture, so the setters cannot select
	// that culture.
	if (Name.IsEmpty())
	{
		return FCulturePtr();
	}
	for (const FCultureRef& Culture : AllCultures)
	{
		if (Culture->GetName().Equals(Name, ESearchCase::IgnoreCase))
		{
			return Culture;
		}
	}
	return FCulturePtr();
}

bool FInternationalization::SetCurrentCulture(const FString& Name)
{
	const FCulturePtr Culture = GetCulture(Name);
	if (!Culture.IsValid())
	{
		return false;
	}
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		CurrentLanguage = Culture.ToSharedRef();
		CurrentLocale = Culture.ToSharedRef();
	}
	// Sent after the lock's scope has closed: the mutex is not recursive, so a handler that read
	// the current language on this thread would deadlock if it were still held.
	NotifyCultureChanged();
	return true;
}

bool FInternationalization::SetCurrentLanguage(const FString& Name)
{
	const FCulturePtr Culture = GetCulture(Name);
	if (!Culture.IsValid())
	{
		return false;
	}
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		CurrentLanguage = Culture.ToSharedRef();
	}
	NotifyCultureChanged();
	return true;
}

bool FInternationalization::SetCurrentLocale(const FString& Name)
{
	const FCulturePtr Culture = GetCulture(Name);
	if (!Culture.IsValid())
	{
		return false;
	}
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		CurrentLocale = Culture.ToSharedRef();
	}
	NotifyCultureChanged();
	return true;
}

FCultureRef FInternationalization::GetCurrentCulture() const
{
	// The engine's "current culture" is the language; the locale can differ from it.
	return GetCurrentLanguage();
}

FCultureRef FInternationalization::GetCurrentLanguage() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return CurrentLanguage;
}

FCultureRef FInternationalization::GetCurrentLocale() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return CurrentLocale;
}

FCultureRef FInternationalization::GetDefaultLanguage() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return DefaultLanguage;
}

bool FInternationalization::SetDefaultLanguageForTesting(const FString& Name)
{
	const FCulturePtr Culture = GetCulture(Name);
	if (!Culture.IsValid())
	{
		return false;
	}
	std::lock_guard<std::mutex> Lock(Mutex);
	DefaultLanguage = Culture.ToSharedRef();
	return true;
}

TArray<FString> FInternationalization::GetPrioritizedCultureNames(const FString& Name) const
{
	const FCulturePtr Culture = GetCulture(Name);
	if (Culture.IsValid())
	{
		return Culture->GetPrioritizedParentCultureNames();
	}
	// An unknown name becomes its own one-entry list, so the caller still has something to try.
	TArray<FString> Result;
	Result.Add(Name);
	return Result;
}

void FInternationalization::GetCultureNames(TArray<FString>& OutCultureNames) const
{
	OutCultureNames.Reset();
	for (const FCultureRef& Culture : AllCultures)
	{
		if (!Culture->GetName().IsEmpty())
		{
			OutCultureNames.Add(Culture->GetName());
		}
	}
}

TArray<FCultureRef> FInternationalization::GetAvailableCultures(const TArray<FString>& InCultureNames, const bool bIncludeDerivedCultures) const
{
	TArray<FCultureRef> Result;
	auto AddCulture = [&Result](const FCultureRef& Culture)
	{
		// Compares object addresses, which is enough because each table row becomes one shared
		// object in AllCultures.
		if (!Result.ContainsByPredicate([&Culture](const FCultureRef& Existing) { return &*Existing == &*Culture; }))
		{
			Result.Add(Culture);
		}
	};
	for (const FString& Name : InCultureNames)
	{
		if (const FCulturePtr Culture = GetCulture(Name))
		{
			AddCulture(Culture.ToSharedRef());
		}
		// An empty name would otherwise match the invariant culture's own empty entry below and
		// add it.
		if (!bIncludeDerivedCultures || Name.IsEmpty())
		{
			continue;
		}
		// A culture counts as derived when Name is in its parent list: "zh-Hans" adds zh-Hans-CN
		// and also zh-CN, whose script code is Hans.
		for (const FCultureRef& Candidate : AllCultures)
		{
			const TArray<FString> Parents = Candidate->GetPrioritizedParentCultureNames();
			if (Parents.ContainsByPredicate([&Name](const FString& Parent) { return Parent.Equals(Name, ESearchCase::IgnoreCase); }))
			{
				AddCulture(Candidate);
			}
		}
	}
	return Result;
}

void FInternationalization::GetCulturesWithAvailableLocalization(const TArray<FString>& InLocalizationPaths, TArray<FCultureRef>& OutAvailableCultures,
	const bool bIncludeDerivedCultures) const
{
	IFileManager& FileManager = IFileManager::Get();
	TArray<FString> CultureNames;
	for (const FString& Path : InLocalizationPaths)
	{
		TArray<FString> Folders;
		FileManager.FindFiles(Folders, *(Path / TEXT("*")), false, true);
		// Sorting makes the result independent of the order in which the file system lists
		// folders.
		Folders.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		for (const FString& Folder : Folders)
		{
			if (!GetCulture(Folder).IsValid())
			{
				continue;
			}
			TArray<FString> Resources;
			FileManager.FindFiles(Resources, *(Path / Folder), TEXT(".locres"));
			// A folder counts only if it names a known culture and holds a .locres file; AddUnique
			// keeps one entry when several paths have it.
			if (!Resources.IsEmpty())
			{
				CultureNames.AddUnique(Folder);
			}
		}
	}
	OutAvailableCultures = GetAvailableCultures(CultureNames, bIncludeDerivedCultures);
}

void FInternationalization::NotifyCultureChanged()
{
	FTextLocalizationManager::Get().OnCultureChanged();
}
