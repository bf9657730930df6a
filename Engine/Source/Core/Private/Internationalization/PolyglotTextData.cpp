/*
 * Keeps a source string with its namespace, key and native culture, plus translations keyed by
 * culture name. Translations are added and looked up here, IsValid checks that the data is
 * complete, and GetText turns the identity and native string, without the translations, into an
 * FText.
 */
#include "Internationalization/PolyglotTextData.h"

#include "Internationalization/Text.h"
#include "Internationalization/TextLocalizationManager.h"

FPolyglotTextData::FPolyglotTextData(const ELocalizedTextSourceCategory& InCategory, const FString& InNamespace, const FString& InKey,
	const FString& InNativeString, const FString& InNativeCulture)
	: Category(InCategory)
	, NativeCulture(InNativeCulture)
	, Namespace(InNamespace)
	, Key(InKey)
	, NativeString(InNativeString)
{
}

bool FPolyglotTextData::IsValid(FString* OutFailureReason) const
{
	// The key is tested first, so data lacking both key and native string reports the key. An
	// empty namespace is accepted.
	if (Key.IsEmpty())
	{
		if (OutFailureReason)
		{
			*OutFailureReason = TEXT("Polyglot data has no key set.");
		}
		return false;
	}
	if (NativeString.IsEmpty())
	{
		if (OutFailureReason)
		{
			*OutFailureReason = TEXT("Polyglot data has no native string set.");
		}
		return false;
	}
	return true;
}

FString FPolyglotTextData::ResolveNativeCulture() const
{
	return NativeCulture.IsEmpty() ? FTextLocalizationManager::Get().GetNativeCultureName(Category) : NativeCulture;
}

void FPolyglotTextData::AddLocalizedString(const FString& InCulture, const FString& InLocalizedString)
{
	// The native culture's text lives in NativeString, so a translation for it is ignored, as is
	// one without a culture.
	if (InCulture.IsEmpty() || InCulture.Equals(NativeCulture, ESearchCase::IgnoreCase))
	{
		return;
	}
	LocalizedStrings.Add(InCulture, InLocalizedString);
}

void FPolyglotTextData::RemoveLocalizedString(const FString& InCulture)
{
	LocalizedStrings.Remove(InCulture);
}

bool FPolyglotTextData::GetLocalizedString(const FString& InCulture, FString& OutLocalizedString) const
{
	if (const FString* Found = LocalizedStrings.Find(InCulture))
	{
		OutLocalizedString = *Found;
		return true;
	}
	// OutLocalizedString keeps its old value on failure.
	return false;
}

TArray<FString> FPolyglotTextData::GetLocalizedCultures() const
{
	TArray<FString> Result;
	LocalizedStrings.GenerateKeyArray(Result);
	return Result;
}

FText FPolyglotTextData::GetText() const
{
	return FText::AsLocalizable_Advanced(Namespace, Key, NativeString);
}
