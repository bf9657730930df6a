/*
 * Tests the rules that need no file: who owns a namespace, which texts are well formed, and
 * whether ValidateCatalog accepts a catalog against a contract. The helpers are checked first with
 * tables of names and texts; the later tests build a contract with NewContract, alter it or extend
 * it with Publish, and pass it on together with a catalog. ValidateCatalog reports through its
 * return value and an error text, and for a refused row that text ends in the row's
 * namespace::key. Contracts are changed in place, so a case that needs an untouched one makes its
 * own.
 */
#include "QuorvelLocalization.h"

#include "QuorvelContract.h"
#include "Localization/QuorvelNamespaceOwners.h"

#include "QuorvelLocalizationFixture.h"
#include "QuorvelTestSupport.h"

#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QuorvelLocalizationFixture;

namespace
{
	const FString Digits = TEXT("0123456789abcdef0123456789abcdef");
}

TEST(QuorvelCatalogValidation, OwnedNamespacesAndWellFormedTexts)
{
	struct FOwnerCase
	{
		FString Namespace;
		FString Owner;
	};
	// A namespace has an owner when it is QV_ in exact case, then 32 hexadecimal digits in either
	// case, then a colon; what follows the colon is free. The owner is mod. plus those digits with
	// their case kept. The near misses break one part at a time: 31 digits, a lower-case prefix, a
	// dot for the colon, a g among the digits.
	const FOwnerCase OwnerCases[] = {
		{TEXT("QV_") + Digits + TEXT(":"), TEXT("mod.") + Digits},
		{TEXT("QV_") + Digits + TEXT(":Tutorial"), TEXT("mod.") + Digits},
		{TEXT("QV_0123456789ABCDEF0123456789ABCDEF:x"), TEXT("mod.0123456789ABCDEF0123456789ABCDEF")},
		{TEXT("QV_") + Digits.Left(31) + TEXT(":"), TEXT("")},
		{TEXT("qv_") + Digits + TEXT(":"), TEXT("")},
		{TEXT("QV_") + Digits + TEXT("."), TEXT("")},
		{TEXT("QV_0123456789abcdef0123456789abcdeg:"), TEXT("")},
		{TEXT("Game"), TEXT("")},
		{TEXT(""), TEXT("")},
	};
	for (const FOwnerCase& Case : OwnerCases)
	{
		EXPECT_EQ(QuorvelLocalization::OwnerOfNamespace(Case.Namespace), Case.Owner) << ToDisplay(Case.Namespace);
		// The checks that make no owner text agree with the one that does.
		EXPECT_EQ(QuorvelLocalization::HasNamespaceOwner(Case.Namespace), !Case.Owner.IsEmpty()) << ToDisplay(Case.Namespace);
		// The ids are the owner itself, the same in capitals, one with its last digit f changed to
		// 0, one a digit too long, a bare mod. and an empty one. The empty id matters for
		// namespaces without an owner: the two empty texts are equal, so the expectation also
		// demands a non-empty owner.
		for (const FString& ModId : {TEXT("mod.") + Digits, TEXT("MOD.") + Digits.ToUpper(), TEXT("mod.") + Digits.Left(31) + TEXT("0"), TEXT("mod.") + Digits + TEXT("0"),
				 FString(TEXT("mod.")), FString()})
		{
			EXPECT_EQ(QuorvelLocalization::IsNamespaceOwner(Case.Namespace, ModId), !Case.Owner.IsEmpty() && Case.Owner.Equals(ModId, ESearchCase::IgnoreCase))
				<< ToDisplay(Case.Namespace) << " / " << ToDisplay(ModId);
		}
	}

	struct FTextCase
	{
		FString Text;
		bool bWellFormed;
	};
	// 0xD83D is a high surrogate and 0xDE00 a low one; together, in that order, they are one
	// character. Alone at the end, before another letter or the wrong way round they are
	// malformed, and so is a null character in the text.
	const FTextCase TextCases[] = {
		{TEXT(""), true},
		{TEXT("Bonjour \u00e9"), true},
		{FString(TEXT("a")) + TCHAR(0xD83D) + TCHAR(0xDE00), true},
		{FString(TEXT("a")) + TCHAR(0), false},
		{FString(TEXT("a")) + TCHAR(0xD83D), false},
		{FString(TEXT("a")) + TCHAR(0xD83D) + TEXT("b"), false},
		{FString(TEXT("a")) + TCHAR(0xDE00), false},
		{FString() + TCHAR(0xDE00) + TCHAR(0xD83D), false},
	};
	for (const FTextCase& Case : TextCases)
	{
		EXPECT_EQ(QuorvelLocalization::IsWellFormedText(Case.Text), Case.bWellFormed) << ToDisplay(Case.Text);
	}
	// Long texts are checked in blocks: the same units anywhere in one give the same answer.
	for (const FTextCase& Case : TextCases)
	{
		// At counts the filler in front, from 0 to 24, with the rest behind, so the units also sit
		// at the very start and the very end. Moving by one place lets a surrogate pair fall
		// across a block edge within that range as well as inside a block.
		for (int32 At = 0; At <= 24; ++At)
		{
			const FString Text = FString::ChrN(At, TEXT('x')) + Case.Text + FString::ChrN(24 - At, TEXT('y'));
			EXPECT_EQ(QuorvelLocalization::IsWellFormedText(Text), Case.bWellFormed) << ToDisplay(Case.Text) << " at " << At;
		}
	}
}

TEST(QuorvelCatalogValidation, NamespaceIsolatedToItsOwnPluginName)
{
	const FString Plugin = TEXT("QV_") + Digits;
	const FString UpperPlugin = TEXT("QV_0123456789ABCDEF0123456789ABCDEF");
	// To be owned, the namespace must begin with the plugin name letter for letter and go on with
	// a colon, and the name itself must be QV_ plus 32 hexadecimal digits, 35 characters. Capitals
	// on one side alone therefore fail, although IsNamespaceOwner ignores case for Mod ids.
	const struct
	{
		FString Namespace;
		FString PluginName;
		bool bOwned;
	} Cases[] = {
		{Plugin + TEXT(":Menu"), Plugin, true},
		{Plugin + TEXT(":"), Plugin, true},
		{UpperPlugin + TEXT(":Menu"), UpperPlugin, true},
		// The prefix is compared in exact case, the owner ignoring it.
		{UpperPlugin + TEXT(":Menu"), Plugin, false},
		{Plugin + TEXT(":Menu"), TEXT("qv_") + Digits, false},
		{TEXT("QV_") + Digits.Left(31) + TEXT("0:Menu"), Plugin, false},
		{Plugin + TEXT("Menu"), Plugin, false},
		{Plugin, Plugin, false},
		{TEXT("Game:Menu"), Plugin, false},
		// A plugin name of another length owns nothing, even when the namespace begins with it.
		{TEXT("QV_Hello:Menu"), TEXT("QV_Hello"), false},
		{TEXT("QV_0123456789abcdef0123456789abcdeg:Menu"), TEXT("QV_0123456789abcdef0123456789abcdeg"), false},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(QuorvelLocalization::IsOwnedBy(Case.Namespace, Case.PluginName), Case.bOwned) << ToDisplay(Case.Namespace) << " / " << ToDisplay(Case.PluginName);
	}
}

TEST(QuorvelCatalogValidation, GameTextsNeedPermissionAndTheirPublishedSource)
{
	const FString Own = OwnNamespace(Digits);
	// Start of the message for a refused row; the cases add the namespace and key in the spelling
	// the row used, not the published one.
	const FString Bad = QuorvelLocalization::Messages::BadIdentity;
	struct FCase
	{
		const char* Name;
		// Changes the case's contract before validation; left empty, the contract stays as
		// NewContract made it.
		std::function<void(UQuorvelContract&)> EditContract;
		FQuorvelTranslationCatalog Catalog;
		FString Expected;
	};
	// Permission is needed for rows outside a Mod's own namespaces, so a catalog of own rows
	// passes with the format version at 0, while one Game row among them brings the refusal. A
	// malformed published list fails the catalog even when it has no rows or only own ones.
	// Sources and identities are matched ignoring case, so a second row for game::GREETING repeats
	// Game::Greeting, and the error names the later row.
	const FCase Cases[] = {
		{"published text with its source", {}, Greeting(TEXT("fr"), TEXT("Bonjour")), TEXT("")},
		{"source differing in case", {}, Catalog(TEXT("fr"), {{TEXT("Game"), TEXT("Greeting"), TEXT("HELLO"), TEXT("Bonjour")}}), TEXT("")},
		{"identity differing in case", {}, Catalog(TEXT("fr"), {{TEXT("GAME"), TEXT("greeting"), TEXT("Hello"), TEXT("Bonjour")}}), TEXT("")},
		{"empty catalog", {}, Catalog(TEXT("fr"), {}), TEXT("")},
		{"no permission", [](UQuorvelContract& C) { C.LocalizationFormatVersion = 0; }, Greeting(TEXT("fr"), TEXT("Bonjour")),
			QuorvelLocalization::Messages::Permission},
		{"native culture not a culture", [](UQuorvelContract& C) { C.LocalizationNativeCulture = TEXT("en_US"); }, Greeting(TEXT("fr"), TEXT("Bonjour")),
			QuorvelLocalization::Messages::Permission},
		{"Mod texts without permission", [](UQuorvelContract& C) { C.LocalizationFormatVersion = 0; C.LocalizationNativeCulture.Empty(); },
			Catalog(TEXT("zh-Hans"), {{Own, TEXT("Title"), TEXT("Welcome"), TEXT("Huanying")}}), TEXT("")},
		{"private game text without permission", [](UQuorvelContract& C) { C.LocalizationFormatVersion = 0; C.LocalizationNativeCulture.Empty(); },
			Catalog(TEXT("zh-Hans"), {{TEXT("Private.Game"), TEXT("Title"), TEXT("Welcome"), TEXT("Huanying")}}), QuorvelLocalization::Messages::Permission},
		// Rows of one namespace are checked once per run: a run that changes namespace is checked again.
		{"Mod texts, then a game text without permission", [](UQuorvelContract& C) { C.LocalizationFormatVersion = 0; C.LocalizationNativeCulture.Empty(); },
			Catalog(TEXT("zh-Hans"), {{Own, TEXT("A"), TEXT(""), TEXT("a")}, {Own, TEXT("B"), TEXT(""), TEXT("b")}, {TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("c")}}),
			QuorvelLocalization::Messages::Permission},
		{"Mod texts, then an unpublished game text", {},
			Catalog(TEXT("fr"), {{Own, TEXT("A"), TEXT(""), TEXT("a")}, {Own, TEXT("B"), TEXT(""), TEXT("b")}, {TEXT("Game"), TEXT("B"), TEXT(""), TEXT("c")}}),
			Bad + TEXT("Game::B")},
		{"Mod texts, then a namespace of 1025 characters", {},
			Catalog(TEXT("fr"), {{Own, TEXT("A"), TEXT(""), TEXT("a")}, {Own + FString::ChrN(1025, TEXT('n')), TEXT("B"), TEXT(""), TEXT("b")}}),
			Bad + Own + FString::ChrN(1025, TEXT('n')) + TEXT("::B")},
		{"culture not a culture name", {}, Greeting(TEXT("../fr"), TEXT("Bonjour")), QuorvelLocalization::Messages::Permission},
		{"bad source hash", [](UQuorvelContract& C) { C.PublicLocalizedTexts[0].SourceHash = TEXT("bad"); }, Catalog(TEXT("fr"), {{Own, TEXT("T"), TEXT(""), TEXT("")}}),
			QuorvelLocalization::Messages::MalformedPublished},
		// A published source's digest is compared ignoring case, whole, over the source's UTF-8 bytes.
		{"source hash in capitals", [](UQuorvelContract& C) { C.PublicLocalizedTexts[0].SourceHash.ToUpperInline(); }, Greeting(TEXT("fr"), TEXT("Bonjour")),
			TEXT("")},
		{"source hash with its last digit changed",
			[](UQuorvelContract& C)
			{
				// Entry 0 has to exist in the contract NewContract returns; the other source hash
				// cases edit it too.
				FString& Hash = C.PublicLocalizedTexts[0].SourceHash;
				// Swaps 0 for 1 and everything else for 0, so the digit differs whatever it was,
				// and the hash keeps its length and stays hexadecimal: the refusal is about its
				// value, not its form.
				Hash[Hash.Len() - 1] = Hash[Hash.Len() - 1] == TEXT('0') ? TEXT('1') : TEXT('0');
			},
			Greeting(TEXT("fr"), TEXT("Bonjour")), QuorvelLocalization::Messages::MalformedPublished},
		{"source hash with one digit more", [](UQuorvelContract& C) { C.PublicLocalizedTexts[0].SourceHash += TEXT("0"); }, Greeting(TEXT("fr"), TEXT("Bonjour")),
			QuorvelLocalization::Messages::MalformedPublished},
		{"published source beyond ASCII", [](UQuorvelContract& C) { Publish(C, TEXT("Game"), TEXT("Summer"), FString(TEXT("\u00c9t\u00e9 ")) + TCHAR(0xD83D) + TCHAR(0xDE00)); },
			Catalog(TEXT("fr"), {{TEXT("Game"), TEXT("Summer"), FString(TEXT("\u00c9t\u00e9 ")) + TCHAR(0xD83D) + TCHAR(0xDE00), TEXT("x")}}), TEXT("")},
		{"text published twice", [](UQuorvelContract& C) { Publish(C, TEXT("game"), TEXT("GREETING"), TEXT("Other")); }, Catalog(TEXT("fr"), {}),
			QuorvelLocalization::Messages::MalformedPublished},
		{"published key empty", [](UQuorvelContract& C) { Publish(C, TEXT("Game"), TEXT(""), TEXT("x")); }, Catalog(TEXT("fr"), {}),
			QuorvelLocalization::Messages::MalformedPublished},
		{"private key", {}, Catalog(TEXT("fr"), {{TEXT("Game"), TEXT("Private"), TEXT("Hello"), TEXT("x")}}), Bad + TEXT("Game::Private")},
		{"changed source", {}, Catalog(TEXT("fr"), {{TEXT("Game"), TEXT("Greeting"), TEXT("Changed source."), TEXT("x")}}), Bad + TEXT("Game::Greeting")},
		{"row repeated in other case", {},
			Catalog(TEXT("fr"), {{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("a")}, {TEXT("game"), TEXT("GREETING"), TEXT("Hello"), TEXT("b")}}),
			Bad + TEXT("game::GREETING")},
		{"own key of 1025 characters", {}, Catalog(TEXT("fr"), {{Own, FString::ChrN(1025, TEXT('k')), TEXT(""), TEXT("")}}),
			Bad + Own + TEXT("::") + FString::ChrN(1025, TEXT('k'))},
		{"translation with an unpaired surrogate", {}, Catalog(TEXT("fr"), {{Own, TEXT("T"), TEXT(""), FString() + TCHAR(0xD800)}}), Bad + Own + TEXT("::T")},
	};
	for (const FCase& Case : Cases)
	{
		// A new contract for each case keeps one case's edits away from the next.
		UQuorvelContract* Contract = NewContract();
		// Calling an empty std::function throws, so cases without an edit must not reach the call.
		if (Case.EditContract)
		{
			Case.EditContract(*Contract);
		}
		// Seeds Error so that success has to clear it and failure has to replace it, not add to
		// it.
		FString Error = TEXT("stale");
		EXPECT_EQ(QuorvelLocalization::ValidateCatalog(Case.Catalog, Contract, Error), Case.Expected.IsEmpty()) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}
}

// Many published texts and rows, in orders that differ: each row finds its own published text, a
// source that differs from its text's is refused, and a repeat far down the catalog is found.
TEST(QuorvelCatalogValidation, ManyRowsFindTheirTextsAndRepeats)
{
	constexpr int32 Count = 100;
	UQuorvelContract* Contract = NewContract();
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// Adds K0 with Source 0 up to K99 with Source 99 to the texts the fixture's contract
		// already has.
		Publish(*Contract, TEXT("Game"), FString::Printf(TEXT("K%d"), Index), FString::Printf(TEXT("Source %d"), Index));
	}
	// The rows run backwards through the texts, each with its own source.
	const auto Rows = [](int32 Number)
	{
		FQuorvelTranslationCatalog Result = Catalog(TEXT("fr"), {});
		for (int32 Row = 0; Row < Number; ++Row)
		{
			// Row 0 is K99 and row 99 is K0. Count needs no capture, being a constexpr used only
			// for its value.
			const int32 Index = Count - 1 - Row;
			Result.Entries.Emplace(TEXT("Game"), FString::Printf(TEXT("K%d"), Index), FString::Printf(TEXT("Source %d"), Index), TEXT("x"));
		}
		return Result;
	};
	FString Error;
	EXPECT_TRUE(QuorvelLocalization::ValidateCatalog(Rows(Count), Contract, Error)) << ToDisplay(Error);

	FQuorvelTranslationCatalog Swapped = Rows(Count);
	// Row 70 is K29 (99 - 70) and row 71 is K28, so K29 now carries Source 28. That source is
	// published, but for another text, and must still be refused.
	Swapped.Entries[70].Source = Swapped.Entries[71].Source;
	EXPECT_FALSE(QuorvelLocalization::ValidateCatalog(Swapped, Contract, Error));
	EXPECT_EQ(Error, FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::K29"));

	// 90 rows cover K99 down to K10, so K97 is already present as row 2. The added row writes
	// namespace, key and source in another case; the source still counts as equal, which leaves
	// the repeat as the reason for the refusal.
	FQuorvelTranslationCatalog Repeated = Rows(Count - 10);
	Repeated.Entries.Emplace(TEXT("GAME"), TEXT("k97"), TEXT("SOURCE 97"), TEXT("y"));
	EXPECT_FALSE(QuorvelLocalization::ValidateCatalog(Repeated, Contract, Error));
	EXPECT_EQ(Error, FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("GAME::k97"));
}

TEST(QuorvelCatalogValidation, CountLimits)
{
	UQuorvelContract* Contract = NewContract();
	FQuorvelTranslationCatalog Full = Catalog(TEXT("fr"), {});
	// Own-namespace rows need nothing published, so the catalog can be filled to exactly
	// MaxEntries; the numbers as keys keep the rows distinct.
	for (int32 Index = 0; Index < QuorvelLocalization::MaxEntries; ++Index)
	{
		Full.Entries.Emplace(OwnNamespace(Digits), FString::FromInt(Index), TEXT(""), TEXT("x"));
	}
	FString Error;
	EXPECT_TRUE(QuorvelLocalization::ValidateCatalog(Full, Contract, Error)) << ToDisplay(Error);
	// The new key repeats none of the numbers, so what is wrong is the count, which is reported as
	// Permission and names no row.
	Full.Entries.Emplace(OwnNamespace(Digits), TEXT("one more"), TEXT(""), TEXT("x"));
	EXPECT_FALSE(QuorvelLocalization::ValidateCatalog(Full, Contract, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::Permission);

	for (int32 Index = Contract->PublicLocalizedTexts.Num(); Index <= QuorvelLocalization::MaxPublishedTexts; ++Index)
	{
		Contract->PublicLocalizedTexts.Add(Contract->PublicLocalizedTexts[0]);
	}
	// The published list now holds one text more than MaxPublishedTexts. The added entries are
	// repeats, which would otherwise give MalformedPublished, so the Permission error shows that
	// the count is checked before the contents.
	EXPECT_FALSE(QuorvelLocalization::ValidateCatalog(Catalog(TEXT("fr"), {}), Contract, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::Permission);
}
