/*
 * Holds one culture's names, codes and number rules, and builds the fallback list of culture names
 * from most to least specific.
 */
#include "Internationalization/Culture.h"

FCulture::FCulture(const FData& InData)
	: Name(InData.Name)
	, EnglishName(InData.EnglishName)
	, NativeName(InData.NativeName)
	, Language(InData.Language)
	, Script(InData.Script)
	, Region(InData.Region)
	, NumberRules(InData.NumberRules)
{
}

TArray<FString> FCulture::GetPrioritizedParentCultureNames() const
{
	// The culture's own name goes first and AddUnique drops its repeat: zh-CN with script Hans
	// gives zh-CN, zh-Hans-CN, zh-Hans, zh.
	TArray<FString> Result;
	Result.Add(Name);
	for (FString& Parent : GetPrioritizedParentCultureNames(Language, Script, Region))
	{
		Result.AddUnique(MoveTemp(Parent));
	}
	return Result;
}

TArray<FString> FCulture::GetPrioritizedParentCultureNames(const FString& LanguageCode, const FString& ScriptCode, const FString& RegionCode)
{
	TArray<FString> Result;
	// Without a language there is nothing to build from, so the list stays empty.
	if (LanguageCode.IsEmpty())
	{
		return Result;
	}
	if (!ScriptCode.IsEmpty() && !RegionCode.IsEmpty())
	{
		Result.Add(LanguageCode + TEXT("-") + ScriptCode + TEXT("-") + RegionCode);
	}
	if (!RegionCode.IsEmpty())
	{
		Result.Add(LanguageCode + TEXT("-") + RegionCode);
	}
	if (!ScriptCode.IsEmpty())
	{
		Result.Add(LanguageCode + TEXT("-") + ScriptCode);
	}
	Result.Add(LanguageCode);
	return Result;
}
