#include "Panels/QuorvelResources.h"

#include "QuorvelSettings.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

FString QuorvelResources::MakeDocumentationUrl(const FString& ServiceAddress)
{
	FString Url = ServiceAddress.TrimStartAndEnd();
	if (!Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase) && !Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase))
	{
		return FString();
	}
	int32 Cut = INDEX_NONE;
	if (Url.FindChar(TEXT('?'), Cut))
	{
		Url.LeftInline(Cut);
	}
	if (Url.FindChar(TEXT('#'), Cut))
	{
		Url.LeftInline(Cut);
	}
	while (Url.EndsWith(TEXT("/")))
	{
		Url.LeftChopInline(1);
	}
	return Url + TEXT("/docs");
}

FString QuorvelResources::GetDocumentationUrl()
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	const FString FromService = MakeDocumentationUrl(Settings->EditorUpdateApiUrl);
	if (!FromService.IsEmpty())
	{
		return FromService;
	}
	for (const FQuorvelResourceSource& Source : Settings->ResourceSources)
	{
		if (Source.bEnabled && Source.SourceId.Equals(TEXT("quorvel.official"), ESearchCase::IgnoreCase))
		{
			return MakeDocumentationUrl(Source.ApiUrl);
		}
	}
	return FString();
}
