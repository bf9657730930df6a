/*
 * Checks how an imported catalog is merged into a draft and how a translation request travels to
 * disk and back. The merge tests call MergeImported on in-memory catalogs and compare the result
 * as one flattened string, so entry order counts as well as content. The export test writes the
 * same translation under several file names, looks for a PO keyword in the bytes, then reads each
 * file back through ReadTranslationFile. Both tests use the namespaces "Game" and, for the Mod's
 * own texts, the plugin name followed by a colon.
 */
#include "Translation/QuorvelTranslationExchange.h"

#include "QuorvelLocalization.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelTestSupport.h"
#include "QuorvelTranslationRequest.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelTranslations;

	const FString Plugin = TEXT("QV_0123456789abcdef0123456789abcdef");
	const FString Own = Plugin + TEXT(":Menu");

	// Leaves Source out, so a merge that changed only an entry's source would not show in these
	// comparisons.
	FString Describe(const FQuorvelTranslationCatalog& Catalog)
	{
		FString Result;
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			Result += Entry.Namespace + TEXT("|") + Entry.Key + TEXT("=") + Entry.Translation + TEXT(";");
		}
		return Result;
	}
}

TEST(QuorvelTranslationExchange, ImportReplacesItsIdentitiesAndKeepsTheRest)
{
	const FQuorvelTranslationCatalog Draft = QuorvelLocalizationFixture::Catalog(TEXT("fr"),
		{{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Salut")}, {Own, TEXT("Play"), TEXT("Play"), TEXT("Play")},
			{Own, TEXT("Quit"), TEXT("Quit"), TEXT("Quitter")}});
	// "PLAY" and "GAME" differ from the draft's spelling in letter case alone and still match its
	// identities. The replaced entries leave their old places: the kept Quit comes first, then the
	// imported entries in their own order.
	const FQuorvelTranslationCatalog Imported = QuorvelLocalizationFixture::Catalog(TEXT("fr"),
		{{Own, TEXT("PLAY"), TEXT("Play"), TEXT("Jouer")}, {TEXT("GAME"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}});
	FQuorvelTranslationCatalog Merged;
	FString Error;
	ASSERT_TRUE(MergeImported(Draft, Imported, Plugin, Merged, Error)) << ToDisplay(Error);
	EXPECT_EQ(Merged.Culture, TEXT("fr"));
	EXPECT_EQ(Describe(Merged), Own + TEXT("|Quit=Quitter;") + Own + TEXT("|PLAY=Jouer;GAME|Greeting=Bonjour;"));

	// One text of another Mod refuses the whole file.
	const FQuorvelTranslationCatalog Foreign = QuorvelLocalizationFixture::Catalog(TEXT("fr"),
		{{Own, TEXT("Play"), TEXT("Play"), TEXT("Jouer")}, {TEXT("QV_0123456789abcdef0123456789abcdee:Menu"), TEXT("Play"), TEXT("Play"), TEXT("Jouer")}});
	// The second entry's plugin name differs from Plugin in its last digit alone. The valid first
	// entry is not merged either, and Merged keeps the result of the earlier successful call.
	EXPECT_FALSE(MergeImported(Draft, Foreign, Plugin, Merged, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::ForeignNamespace);
	EXPECT_EQ(Describe(Merged), Own + TEXT("|Quit=Quitter;") + Own + TEXT("|PLAY=Jouer;GAME|Greeting=Bonjour;"));
}

TEST(QuorvelTranslationExchange, ExportFormatFollowsTheChosenName)
{
	UQuorvelContract* Contract = QuorvelLocalizationFixture::NewContract();
	FScopedTempDir Temp;
	FQuorvelTranslationRequest Request;
	Request.NativeCulture = TEXT("en");
	Request.ReferenceCulture = TEXT("en");
	Request.TargetCulture = TEXT("fr");
	FQuorvelTranslationRequestRow& Row = Request.Rows.AddDefaulted_GetRef();
	Row.Namespace = TEXT("Game");
	Row.Key = TEXT("Greeting");
	Row.Source = Row.Reference = TEXT("Hello");
	Row.Translation = TEXT("Bonjour");
	Row.bHasTranslation = true;
	// Holds the same single translation as the request, so the one entry expected back is the same
	// whichever of the two a format is written from.
	const FQuorvelTranslationCatalog Draft = QuorvelLocalizationFixture::Greeting(TEXT("fr"), TEXT("Bonjour"));

	// A name without an extension gets ".po", and ".PO" counts as PO with its spelling kept. The
	// other two names stay as chosen and must not produce PO text.
	const struct
	{
		const TCHAR* Chosen;
		const TCHAR* Written;
		bool bPo;
	} Cases[] = {{TEXT("fr"), TEXT("fr.po"), true}, {TEXT("upper.PO"), TEXT("upper.PO"), true}, {TEXT("fr.json"), TEXT("fr.json"), false},
		{TEXT("fr.txt"), TEXT("fr.txt"), false}};
	for (const auto& Case : Cases)
	{
		FString Error;
		ASSERT_TRUE(ExportTranslations(Temp / Case.Chosen, Request, Draft, Contract, Error)) << ToDisplay(Case.Chosen) << ": " << ToDisplay(Error);
		const FString Written = Temp / Case.Written;
		const std::vector<uint8> Bytes = ReadBytes(Written);
		EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()).find("msgctxt") != std::string::npos, Case.bPo) << ToDisplay(Case.Chosen);
		// Each comes back through the import reader its name selects.
		FQuorvelTranslationCatalog Read;
		ASSERT_TRUE(ReadTranslationFile(Written, TEXT("fr"), Contract, Read, Error)) << ToDisplay(Case.Chosen) << ": " << ToDisplay(Error);
		ASSERT_EQ(Read.Entries.Num(), 1) << ToDisplay(Case.Chosen);
		EXPECT_EQ(Read.Entries[0].Translation, TEXT("Bonjour")) << ToDisplay(Case.Chosen);
	}
}
