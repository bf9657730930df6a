#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Internationalization/Culture.h"

#include <mutex>

// The process's cultures. The current language decides which translations texts show; the current
// locale decides how numbers are written. Both start as the default (operating system) language,
// which is "en" unless a test injects another one. Every change of language or locale rebuilds the
// display strings of all texts (FTextLocalizationManager::RefreshResources).
class CORE_API FInternationalization
{
public:
	static FInternationalization& Get();
	static bool IsAvailable() { return true; }

	// Sets language and locale together. False (and nothing changes) for an unknown culture.
	bool SetCurrentCulture(const FString& Name);
	FCultureRef GetCurrentCulture() const;
	bool SetCurrentLanguage(const FString& Name);
	FCultureRef GetCurrentLanguage() const;
	bool SetCurrentLocale(const FString& Name);
	FCultureRef GetCurrentLocale() const;
	bool SetCurrentLanguageAndLocale(const FString& Name) { return SetCurrentCulture(Name); }

	// The culture of that name (ignoring case), or null for a name the engine does not know.
	FCulturePtr GetCulture(const FString& Name) const;

	// The operating system's language as the engine reports it ("en" unless set by a test).
	FCultureRef GetDefaultLanguage() const;
	FCultureRef GetDefaultLocale() const { return GetDefaultLanguage(); }
	FCultureRef GetDefaultCulture() const { return GetDefaultLanguage(); }
	// Test hook: the operating system language to report. False for an unknown culture.
	bool SetDefaultLanguageForTesting(const FString& Name);

	// The culture itself and then its more general forms (FCulture::GetPrioritizedParentCultureNames);
	// an unknown name gives just that name.
	TArray<FString> GetPrioritizedCultureNames(const FString& Name) const;

	// The canonical names of every culture the engine knows, in table order.
	void GetCultureNames(TArray<FString>& OutCultureNames) const;

	// The known cultures among the names, in the order given and without repeats. With derived
	// cultures, each name also brings every known culture that has it as a parent ("fr" brings
	// "fr-FR" and "fr-CA").
	TArray<FCultureRef> GetAvailableCultures(const TArray<FString>& InCultureNames, const bool bIncludeDerivedCultures) const;

	// The cultures that have localization under the folders: each sub-folder named after a known
	// culture that holds at least one ".locres" file counts. Names are taken in case-insensitive
	// order per folder and reported once; derived cultures are added as GetAvailableCultures does.
	void GetCulturesWithAvailableLocalization(const TArray<FString>& InLocalizationPaths, TArray<FCultureRef>& OutAvailableCultures,
		const bool bIncludeDerivedCultures) const;

	// The invariant culture (empty name) writes numbers as English does.
	FCultureRef GetInvariantCulture() const { return InvariantCulture; }

private:
	FInternationalization();
	void NotifyCultureChanged();

	TArray<FCultureRef> AllCultures;
	FCultureRef InvariantCulture;
	mutable std::mutex Mutex;
	FCultureRef CurrentLanguage;
	FCultureRef CurrentLocale;
	FCultureRef DefaultLanguage;
};
