#pragma once

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "UObject/UObjectGlobals.h"

#include <initializer_list>

// A rooted Contract of localization format 1 with English as its native culture that publishes the
// given game texts, each as {namespace, key, source}, for the localization fuzz targets.
struct FFuzzPublishedText
{
	const TCHAR* Namespace;
	const TCHAR* Key;
	const TCHAR* Source;
};

inline UQuorvelContract* MakeFuzzLocalizationContract(std::initializer_list<FFuzzPublishedText> Published)
{
	UQuorvelContract* Contract = NewObject<UQuorvelContract>();
	Contract->AddToRoot();
	Contract->LocalizationFormatVersion = 1;
	Contract->LocalizationNativeCulture = TEXT("en");
	for (const FFuzzPublishedText& Text : Published)
	{
		FQuorvelLocalizedTextInfo& Info = Contract->PublicLocalizedTexts.AddDefaulted_GetRef();
		Info.Namespace = Text.Namespace;
		Info.Key = Text.Key;
		Info.Source = Text.Source;
		Info.SourceHash = QuorvelFiles::Sha256Text(Info.Source);
	}
	return Contract;
}
