#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Templates/SharedPointer.h"

// How a culture writes decimal numbers.
struct FDecimalNumberFormattingRules
{
	TCHAR GroupingSeparatorCharacter = TEXT(',');
	TCHAR DecimalSeparatorCharacter = TEXT('.');
	TCHAR MinusSignCharacter = TEXT('-');
	TCHAR PlusSignCharacter = TEXT('+');
	uint8 PrimaryGroupingSize = 3;
	uint8 SecondaryGroupingSize = 3;
	// Grouping starts only once the integral part has at least PrimaryGroupingSize + this many
	// digits ("1234" stays ungrouped in Spanish, "12.345" is grouped).
	uint8 MinimumGroupingDigits = 1;
};

// Culture data comes from a table built into the engine stand-in, not from ICU. It holds the
// cultures that the engine's users work with: English, French, German, Spanish, Italian, Japanese,
// Korean, Portuguese, Russian and Chinese, with the regional forms in common use and the Chinese
// scripts "zh-Hans" and "zh-Hant" (with "zh-CN" and "zh-TW" carrying their implied scripts). Names
// are looked up ignoring case and canonicalised to the table's spelling ("FR-fr" gives "fr-FR").
// Display names are the English names; native names are written in the culture's own language.
// The number rules come from the same table.
class CORE_API FCulture
{
public:
	struct FData
	{
		const TCHAR* Name;
		const TCHAR* EnglishName;
		const TCHAR* NativeName;
		const TCHAR* Language;
		const TCHAR* Script;
		const TCHAR* Region;
		FDecimalNumberFormattingRules NumberRules;
	};

	explicit FCulture(const FData& InData);

	// The canonical name, such as "fr-FR" or "zh-Hans".
	const FString& GetName() const { return Name; }
	const FString& GetDisplayName() const { return EnglishName; }
	const FString& GetEnglishName() const { return EnglishName; }
	const FString& GetNativeName() const { return NativeName; }
	// Language, region and script subtags; empty when the culture has none.
	const FString& GetTwoLetterISOLanguageName() const { return Language; }
	const FString& GetRegion() const { return Region; }
	const FString& GetScript() const { return Script; }

	// This culture's name first, then its more general forms, most specific first:
	// language-script-region, language-region, language-script, language. "fr-FR" gives "fr-FR", "fr";
	// "zh-CN" gives "zh-CN", "zh-Hans-CN", "zh-Hans", "zh".
	TArray<FString> GetPrioritizedParentCultureNames() const;
	static TArray<FString> GetPrioritizedParentCultureNames(const FString& LanguageCode, const FString& ScriptCode, const FString& RegionCode);

	const FDecimalNumberFormattingRules& GetDecimalNumberFormattingRules() const { return NumberRules; }

private:
	FString Name;
	FString EnglishName;
	FString NativeName;
	FString Language;
	FString Script;
	FString Region;
	FDecimalNumberFormattingRules NumberRules;
};

typedef TSharedPtr<const FCulture, ESPMode::ThreadSafe> FCulturePtr;
typedef TSharedRef<const FCulture, ESPMode::ThreadSafe> FCultureRef;
