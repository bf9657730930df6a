#pragma once

#include "CoreTypes.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Internationalization/ILocalizedTextSource.h"

class FText;

// A text with its translations carried in code rather than in localization files: an identity, the
// native string in its native culture, and localized strings per culture. Registered with
// FTextLocalizationManager::RegisterPolyglotTextData, it takes part in every refresh: under the
// current language's prioritized cultures the first culture that has a string supplies it (the
// native culture supplies the native string). A text made from the same namespace, key and native
// string shows it.
class CORE_API FPolyglotTextData
{
public:
	FPolyglotTextData() = default;
	FPolyglotTextData(const ELocalizedTextSourceCategory& InCategory, const FString& InNamespace, const FString& InKey,
		const FString& InNativeString, const FString& InNativeCulture = FString());

	// Valid with a key and a native string; OutFailureReason names what is missing.
	bool IsValid(FString* OutFailureReason = nullptr) const;

	ELocalizedTextSourceCategory GetCategory() const { return Category; }
	const FString& GetNamespace() const { return Namespace; }
	const FString& GetKey() const { return Key; }
	const FString& GetNativeString() const { return NativeString; }

	void SetNativeCulture(const FString& InNativeCulture) { NativeCulture = InNativeCulture; }
	const FString& GetNativeCulture() const { return NativeCulture; }
	// The native culture, or when none is set the manager's native culture of the category.
	FString ResolveNativeCulture() const;

	// Adding a culture that already has a string replaces it; the native culture's string is the
	// native string and cannot be added here.
	void AddLocalizedString(const FString& InCulture, const FString& InLocalizedString);
	void RemoveLocalizedString(const FString& InCulture);
	bool GetLocalizedString(const FString& InCulture, FString& OutLocalizedString) const;
	void ClearLocalizedStrings() { LocalizedStrings.Reset(); }
	TArray<FString> GetLocalizedCultures() const;

	// A text with this identity and native string.
	FText GetText() const;

private:
	ELocalizedTextSourceCategory Category = ELocalizedTextSourceCategory::Game;
	FString NativeCulture;
	FString Namespace;
	FString Key;
	FString NativeString;
	// Culture names compare ignoring case (FString keys).
	TMap<FString, FString> LocalizedStrings;
};
