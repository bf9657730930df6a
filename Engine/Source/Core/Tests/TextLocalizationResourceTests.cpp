#include "Containers/StringConv.h"
#include "Internationalization/TextLocalizationResource.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextLocalizationResource, AddEntryKeepsTheWinner)
{
	struct FAdd
	{
		const TCHAR* Source;
		const TCHAR* Localized;
		int32 Priority;
		const TCHAR* ResId;
	};
	struct FCase
	{
		const char* Name;
		std::vector<FAdd> Adds;
		const TCHAR* Localized;
		int32 Priority;
		const TCHAR* ResId;
	};
	const FCase Cases[] = {
		{"single", {{TEXT("Hello"), TEXT("Bonjour"), 5, TEXT("a")}}, TEXT("Bonjour"), 5, TEXT("a")},
		{"lower value replaces", {{TEXT("Hello"), TEXT("Bonjour"), 5, TEXT("a")}, {TEXT("Hello"), TEXT("Salut"), 0, TEXT("b")}}, TEXT("Salut"), 0, TEXT("b")},
		{"higher value ignored", {{TEXT("Hello"), TEXT("Salut"), 0, TEXT("b")}, {TEXT("Hello"), TEXT("Bonjour"), 5, TEXT("a")}}, TEXT("Salut"), 0, TEXT("b")},
		{"tie keeps first", {{TEXT("Hello"), TEXT("Bonjour"), 5, TEXT("a")}, {TEXT("Hello"), TEXT("Salut"), 5, TEXT("b")}}, TEXT("Bonjour"), 5, TEXT("a")},
		{"source table loses to a layer",
			{{TEXT("Hello"), TEXT("Hello"), MAX_int32, TEXT("")}, {TEXT("Hello"), TEXT("Bonjour"), 5 - 1000000, TEXT("layer")}}, TEXT("Bonjour"),
			5 - 1000000, TEXT("layer")},
		{"negative extremes", {{TEXT("Hello"), TEXT("A"), MIN_int32 + 1, TEXT("")}, {TEXT("Hello"), TEXT("B"), MIN_int32, TEXT("")}}, TEXT("B"), MIN_int32, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		FTextLocalizationResource Resource;
		for (const FAdd& Add : Case.Adds)
		{
			Resource.AddEntry(TEXT("Game"), TEXT("Greeting"), Add.Source, Add.Localized, Add.Priority, Add.ResId);
		}
		ASSERT_EQ(Resource.Entries.Num(), 1) << Case.Name;
		const FTextLocalizationResource::FEntry* Entry = Resource.FindEntry(FTextId(TEXT("Game"), TEXT("Greeting")));
		ASSERT_NE(Entry, nullptr) << Case.Name;
		EXPECT_EQ(Utf8(Entry->LocalizedString), Utf8(Case.Localized)) << Case.Name;
		EXPECT_EQ(Entry->Priority, Case.Priority) << Case.Name;
		EXPECT_EQ(Utf8(Entry->LocResID.ToString()), Utf8(Case.ResId)) << Case.Name;
	}
}

TEST(TextLocalizationResource, WinnerCarriesItsOwnSource)
{
	// A winning entry brings its own source string, so a text with another source can tell that
	// the translation is not for it.
	FTextLocalizationResource Resource;
	Resource.AddEntry(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"), 5);
	Resource.AddEntry(TEXT("Game"), TEXT("Greeting"), TEXT("Hello there"), TEXT("Salut"), 0);
	const FTextLocalizationResource::FEntry* Entry = Resource.FindEntry(FTextId(TEXT("Game"), TEXT("Greeting")));
	ASSERT_NE(Entry, nullptr);
	EXPECT_EQ(Utf8(Entry->SourceString), "Hello there");
	EXPECT_EQ(Utf8(Entry->LocalizedString), "Salut");
}

TEST(TextLocalizationResource, IdentitiesAreCaseSensitiveAndAppendKeepsRules)
{
	FTextLocalizationResource First;
	First.AddEntry(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"), 5);
	First.AddEntry(TEXT("game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Coucou"), 5);
	EXPECT_EQ(First.Entries.Num(), 2);

	FTextLocalizationResource Second;
	Second.AddEntry(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Salut"), 5);
	Second.AddEntry(TEXT("Game"), TEXT("Farewell"), TEXT("Bye"), TEXT("Adieu"), 1);
	Second.AddEntry(TEXT("game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Yo"), 4);
	First.Append(Second);

	EXPECT_EQ(First.Entries.Num(), 3);
	EXPECT_EQ(Utf8(First.FindEntry(FTextId(TEXT("Game"), TEXT("Greeting")))->LocalizedString), "Bonjour");
	EXPECT_EQ(Utf8(First.FindEntry(FTextId(TEXT("game"), TEXT("Greeting")))->LocalizedString), "Yo");
	EXPECT_EQ(Utf8(First.FindEntry(FTextId(TEXT("Game"), TEXT("Farewell")))->LocalizedString), "Adieu");
}
