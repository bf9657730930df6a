/*
 * Checks how a localization table settles several entries for one namespace and key: the lower
 * priority number wins, and on a tie the entry that came first stays. Entries arrive through
 * AddEntry one by one, through Append from another table, or through AddEntries as a batch. The
 * early tests pin the rule down with AddEntry; the last one then takes AddEntry as the reference
 * and requires the batch call to give the same table, order included. The tests build their own
 * resources and share no state.
 */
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
		// Applied in this order, which decides the tie case: of two adds with priority 5 the first
		// has to survive.
		std::vector<FAdd> Adds;
		const TCHAR* Localized;
		int32 Priority;
		const TCHAR* ResId;
	};
	// In the layer case 5 - 1000000 = -999995 meets MAX_int32. Their difference does not fit in
	// int32, so priorities must be compared directly, not by the sign of a subtraction.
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
		// Adds for one identity must collapse into a single entry, whichever of them wins.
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
	// Priority 0 beats 5 although the sources differ. Replacing the translation alone would leave
	// "Hello" beside "Salut".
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
	// Append follows the AddEntry rule for each identity: 5 against 5 keeps "Bonjour", 4 against 5
	// brings in "Yo", and "Farewell" is new, so two entries become three.
	First.Append(Second);

	EXPECT_EQ(First.Entries.Num(), 3);
	EXPECT_EQ(Utf8(First.FindEntry(FTextId(TEXT("Game"), TEXT("Greeting")))->LocalizedString), "Bonjour");
	EXPECT_EQ(Utf8(First.FindEntry(FTextId(TEXT("game"), TEXT("Greeting")))->LocalizedString), "Yo");
	EXPECT_EQ(Utf8(First.FindEntry(FTextId(TEXT("Game"), TEXT("Farewell")))->LocalizedString), "Adieu");
}

TEST(TextLocalizationResource, AddEntriesMatchesAddEntryInTurn)
{
	// Enough entries to span several look-up groups and to grow the table mid-group; few texts, so
	// that a text comes back within a group and across groups with lower, equal and higher values.
	const TCHAR* const Keys[] = {TEXT("A"), TEXT("B"), TEXT("C"), TEXT("D"), TEXT("E"), TEXT("F"), TEXT("G")};
	std::vector<FString> Sources;
	// Indices 0, 9, 18 and so on get an empty translation, so empty strings go through both paths
	// as well.
	std::vector<FString> Localized;
	std::vector<FTextLocalizationResource::FNewEntry> Adds;
	uint32 Seed = 12345;
	// A linear congruential generator with a fixed seed, so every run sees the same sequence. The
	// uint32 product wraps by design, and the upper 16 bits are used because the low bits of such
	// a generator repeat quickly. Range must not be zero.
	auto Next = [&Seed](uint32 Range) {
		Seed = Seed * 1103515245u + 12345u;
		return (Seed >> 16) % Range;
	};
	// All strings are stored before the first entry is built from them, so neither vector
	// reallocates while entries are being made.
	for (int32 Index = 0; Index < 70; ++Index)
	{
		Sources.push_back(FString::Printf(TEXT("Source %d"), Index));
		Localized.push_back(Index % 9 == 0 ? FString() : FString::Printf(TEXT("Localized %d"), Index));
	}
	for (int32 Index = 0; Index < 70; ++Index)
	{
		// Two namespaces and seven keys give 14 texts. Walking the keys in turn meets all 14 by
		// index 18; after that the keys are drawn at random and only repeat known texts.
		const TCHAR* Key = Index < 20 ? Keys[Index % 7] : Keys[Next(7)];
		// Priorities run from -1 to 2. The cast comes before the subtraction so that a drawn 0
		// becomes -1 instead of wrapping as unsigned.
		Adds.push_back({FTextId(Index % 3 ? TEXT("Game") : TEXT("Menu"), Key), Sources[Index], Localized[Index], static_cast<int32>(Next(4)) - 1});
	}
	for (const bool bPrefilled : {false, true})
	{
		FTextLocalizationResource Expected;
		FTextLocalizationResource Actual;
		if (bPrefilled)
		{
			// Priority 1 sits inside the batch's range, so a batch entry for this text can beat it
			// with -1 or 0, tie with 1 or lose with 2.
			Expected.AddEntry(TEXT("Game"), TEXT("C"), TEXT("Older"), TEXT("Ancien"), 1, TEXT("old"));
			Actual.AddEntry(TEXT("Game"), TEXT("C"), TEXT("Older"), TEXT("Ancien"), 1, TEXT("old"));
		}
		for (const FTextLocalizationResource::FNewEntry& Add : Adds)
		{
			Expected.AddEntry(Add.Id.GetNamespace(), Add.Id.GetKey(), FString(Add.SourceString), FString(Add.LocalizedString), Add.Priority, TEXT("batch"));
		}
		Actual.AddEntries(TArrayView<const FTextLocalizationResource::FNewEntry>(Adds.data(), static_cast<int32>(Adds.size())), TEXT("batch"));

		// Has to stop the test on a mismatch, because the loop below advances ExpectedIt once per
		// actual entry and would run past the end of a shorter table.
		ASSERT_EQ(Actual.Entries.Num(), Expected.Entries.Num()) << bPrefilled;
		auto ExpectedIt = Expected.Entries.begin();
		for (const auto& Pair : Actual.Entries)
		{
			// Same texts in the same order, each with the same winner.
			EXPECT_EQ(Pair.Key, ExpectedIt->Key) << bPrefilled;
			EXPECT_EQ(Utf8(Pair.Value.SourceString), Utf8(ExpectedIt->Value.SourceString)) << bPrefilled;
			EXPECT_EQ(Utf8(Pair.Value.LocalizedString), Utf8(ExpectedIt->Value.LocalizedString)) << bPrefilled;
			EXPECT_EQ(Pair.Value.Priority, ExpectedIt->Value.Priority) << bPrefilled;
			// Tells "old" from "batch", so it shows whether the earlier entry or a batch entry
			// won.
			EXPECT_EQ(Pair.Value.LocResID, ExpectedIt->Value.LocResID) << bPrefilled;
			++ExpectedIt;
		}
	}
}
