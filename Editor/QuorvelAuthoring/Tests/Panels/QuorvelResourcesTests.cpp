#include "Panels/QuorvelResources.h"

#include "QuorvelSettings.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

TEST(QuorvelResources, DocumentationAddressComesFromTheServiceAddress)
{
	const struct
	{
		const TCHAR* Service;
		const TCHAR* Expected;
	} Cases[] = {{TEXT(" https://example.test/api/v1/?key=1#top "), TEXT("https://example.test/api/v1/docs")}, {TEXT("HTTP://example.test//"), TEXT("HTTP://example.test/docs")},
		{TEXT("ftp://example.test"), TEXT("")}, {TEXT(""), TEXT("")}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(QuorvelResources::MakeDocumentationUrl(Case.Service), Case.Expected) << TCHAR_TO_UTF8(Case.Service);
	}

	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	const FString PreviousUrl = Settings->EditorUpdateApiUrl;
	const TArray<FQuorvelResourceSource> PreviousSources = Settings->ResourceSources;
	Settings->EditorUpdateApiUrl = TEXT("not an address");
	FQuorvelResourceSource Disabled;
	Disabled.SourceId = TEXT("quorvel.official");
	Disabled.ApiUrl = TEXT("https://disabled.test");
	Disabled.bEnabled = false;
	FQuorvelResourceSource Official = Disabled;
	Official.SourceId = TEXT("Quorvel.Official");
	Official.ApiUrl = TEXT("https://official.test/");
	Official.bEnabled = true;
	Settings->ResourceSources = {Disabled, Official};
	EXPECT_EQ(QuorvelResources::GetDocumentationUrl(), TEXT("https://official.test/docs"));
	Settings->ResourceSources.Reset();
	EXPECT_TRUE(QuorvelResources::GetDocumentationUrl().IsEmpty());
	Settings->EditorUpdateApiUrl = PreviousUrl;
	Settings->ResourceSources = PreviousSources;
}
