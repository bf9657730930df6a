/*
 * Checks that each message source in the table gives a localizable text with a stable, unique key,
 * and that translations stored under those keys are shown. The expected keys come from a fixed
 * list of older entries or from a SHA-1 digest worked out here with OpenSSL, apart from the code
 * under test. The test with the threads has to stay first, because it needs a table that nothing
 * has used yet. Later tests change the culture of the whole process, and those that switch to
 * another language end by setting English again.
 */
#include "QuorvelText.h"

#include "QuorvelRuntimeModule.h"

#include "QuorvelLocalizationFixture.h"
#include "QuorvelTestSupport.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Misc/CoreDelegates.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <thread>
#include <vector>

namespace
{
	const TCHAR* const TableSources[] = {
#include "Localization/QuorvelMessageSources.inl"
	};

	// The entries whose keys were fixed before keys followed the digest rule.
	struct FFixedCase
	{
		const TCHAR* Source;
		const char* Key;
	};
	// A source here has to be spelled exactly as in the table. One letter of difference leaves the
	// entry unmatched, and the test then expects a digest key for it.
	const FFixedCase FixedCases[] = {
		{TEXT("Added %d assets and %d classes. Existing items keep their permissions. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), "Message_23f6bbcd2d997f06"},
		{TEXT("Asset and member permissions saved automatically. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), "Message_5fde8616472d5653"},
		{TEXT("Export SDK"), "Message_48495ee09475378b"},
		{TEXT("Preparing Mod configuration..."), "Message_c3a8620b4d7bd129"},
		{TEXT("Mod configuration prepared and SDK exported: "), "Message_837ad116b9bb048e"},
		{TEXT("Localization publishing settings saved. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), "Message_f0fa0291105525df"},
		{TEXT("Permission changes are saved automatically. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), "Message_5091b543dd773190"},
		{TEXT("Remove this class from the authoring policy? The change applies automatically before the next Play or cook."), "Message_de0164b733ce968d"},
		{TEXT("Rule removed. The change applies automatically before the next Play or cook."), "Message_764af49db5abae6e"},
		{TEXT("Rules saved automatically. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), "Message_f738a1854d171e46"},
		{TEXT("Save cancelled or failed. Mod configuration preparation and SDK export were not started."), "Message_dd757964bd4d5a3b"},
		{TEXT("Save changes, prepare the Mod configuration, and export the SDK for Mod authors. Export stops if preparation fails."), "Message_08a980645de1a531"},
	};

	// "Message_" and the first 16 hexadecimal digits of the SHA-1 of the UTF-8 bytes, by OpenSSL.
	std::string DigestKey(const TCHAR* Source)
	{
		// The digest runs over UTF-8 bytes, not TCHAR units, so the key does not depend on how
		// wide a TCHAR is on the platform.
		const std::string Bytes = ToUtf8(Source);
		unsigned char Digest[SHA_DIGEST_LENGTH];
		SHA1(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(), Digest);
		static const char* const Hex = "0123456789abcdef";
		std::string Key = "Message_";
		for (int Index = 0; Index < 8; ++Index)
		{
			// High half first, then low half: the byte 0xdf gives 13 and 15, so "df". Eight bytes
			// make the 16 digits.
			Key += Hex[Digest[Index] >> 4];
			Key += Hex[Digest[Index] & 15];
		}
		return Key;
	}
}

// Declared first, so it is the table's first use in the suite's process.
TEST(QuorvelText, FirstUseFromSeveralThreadsBuildsOneTable)
{
	// Sized before the threads start and not resized while they run, so each thread can write its
	// own element without a lock.
	std::vector<std::string> Seen(8);
	std::vector<std::thread> Threads;
	for (size_t Index = 0; Index < Seen.size(); ++Index)
	{
		// Index is captured by value, since the loop goes on changing it while the threads run.
		// Steps of 37 spread the look-ups over the table; the last is 7 * 37 = 259, still inside
		// its 304 entries.
		Threads.emplace_back([&Seen, Index] { Seen[Index] = ToUtf8(QuorvelText::FromSource(TableSources[Index * 37]).ToString()); });
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	for (size_t Index = 0; Index < Seen.size(); ++Index)
	{
		EXPECT_EQ(Seen[Index], ToUtf8(TableSources[Index * 37])) << Index;
	}
}

TEST(QuorvelText, EveryEntryHasItsKeyAndIsUnique)
{
	ASSERT_EQ(UE_ARRAY_COUNT(TableSources), 304u);
	int32 DigestKeys = 0;
	TSet<FString> Keys;
	// A set of FString ignores letter case, as the table's look-up does. Two sources that differ
	// only in case would be one entry to that look-up, so the second could not be reached.
	TSet<FString> SourcesIgnoringCase;
	for (const TCHAR* Source : TableSources)
	{
		const FFixedCase* Fixed = nullptr;
		for (const FFixedCase& Case : FixedCases)
		{
			// Letter case counts here because the digest is taken over the exact bytes. Fixed
			// stays null when nothing matches, and that is what sends a source to the digest rule.
			Fixed = FString(Case.Source).Equals(Source, ESearchCase::CaseSensitive) ? &Case : Fixed;
		}
		DigestKeys += Fixed == nullptr ? 1 : 0;
		const FString Key = QuorvelText::KeyOf(Source);
		EXPECT_EQ(ToUtf8(Key), Fixed != nullptr ? std::string(Fixed->Key) : DigestKey(Source)) << ToUtf8(Source);
		// A source that is not found comes back as culture-invariant text, so this shows that the
		// look-up reached the entry.
		EXPECT_FALSE(QuorvelText::FromSource(Source).IsCultureInvariant()) << ToUtf8(Source);
		bool bRepeatedKey = false;
		Keys.Add(Key, &bRepeatedKey);
		EXPECT_FALSE(bRepeatedKey) << ToUtf8(Key);
		bool bRepeatedSource = false;
		SourcesIgnoringCase.Add(Source, &bRepeatedSource);
		EXPECT_FALSE(bRepeatedSource) << ToUtf8(Source);
	}
	// 304 sources less the 12 fixed ones. A new source that follows the digest rule raises both
	// counts by one.
	EXPECT_EQ(DigestKeys, 292);
	// Every fixed key differs from what the digest rule would give.
	for (const FFixedCase& Case : FixedCases)
	{
		EXPECT_NE(DigestKey(Case.Source), std::string(Case.Key)) << ToUtf8(Case.Source);
	}
}

// Literal keys pin the rule to known results, so a mistake made alike in KeyOf and in DigestKey
// would still show.
TEST(QuorvelText, KeysFollowTheSourceDigestExceptTheFixedOnes)
{
	struct FCase
	{
		const TCHAR* Source;
		const TCHAR* Key;
	};
	const FCase Cases[] = {
		{TEXT("Cancel"), TEXT("Message_77dfd2135f4db726")},
		{TEXT("Export SDK"), TEXT("Message_48495ee09475378b")},
		{TEXT("Preparing Mod configuration..."), TEXT("Message_c3a8620b4d7bd129")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelText::KeyOf(Case.Source), FString(Case.Key)) << ToUtf8(Case.Source);
	}
}

TEST(QuorvelText, TableEntriesAreLocalizableAndOthersComeBackUnchanged)
{
	ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("en")));
	struct FCase
	{
		const TCHAR* Source;
		const TCHAR* Display;
		bool bInTable;
	};
	const FCase Cases[] = {
		{TEXT("Cancel"), TEXT("Cancel"), true},
		// The look-up ignores case and gives the table's own text.
		{TEXT("cancel"), TEXT("Cancel"), true},
		{TEXT("\nLog: "), TEXT("\nLog: "), true},
		{TEXT("Operation completed."), TEXT("Operation completed."), true},
		{TEXT(""), TEXT(""), false},
		{TEXT("Completed: 3 files"), TEXT("Completed: 3 files"), false},
	};
	for (const FCase& Case : Cases)
	{
		const FText Text = QuorvelText::FromSource(Case.Source);
		EXPECT_EQ(Text.ToString(), FString(Case.Display)) << ToUtf8(Case.Source);
		EXPECT_EQ(QuorvelText::Localize(Case.Source), FString(Case.Display)) << ToUtf8(Case.Source);
		// Text from the table can be translated and so is not culture-invariant. The empty string
		// and the composed message are not in the table and keep their own text.
		EXPECT_EQ(!Text.IsCultureInvariant(), Case.bInTable) << ToUtf8(Case.Source);
	}
}

TEST(QuorvelText, CurrentCultureTranslationIsShown)
{
	// The manager starts from its own sources (and the layer source); the registration below leaves with it.
	FScopedTextLocalization Scope;
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	// A translation is found by namespace and key, so both must be the ones the table's own text
	// carries.
	FPolyglotTextData Translation(ELocalizedTextSourceCategory::Game, TEXT("QuorvelMessages"), QuorvelText::KeyOf(TEXT("Cancel")), TEXT("Cancel"), TEXT("en"));
	Translation.AddLocalizedString(TEXT("fr"), TEXT("Annuler"));
	Manager.RegisterPolyglotTextData(Translation);

	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Annuler")));
	// This source has no French entry, so it falls back to the source text instead of coming out
	// empty.
	EXPECT_EQ(QuorvelText::Localize(TEXT("Close")), FString(TEXT("Close")));

	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("en")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Cancel")));
}

TEST(QuorvelText, TranslationsOfTheRuntimeLocalizationFolderShow)
{
	FScopedTempDir Temp;
	const FString Folder = Temp / TEXT("Localization/Quorvel");
	FTextLocalizationResource French;
	French.AddEntry(TEXT("QuorvelMessages"), QuorvelText::KeyOf(TEXT("Cancel")), TEXT("Cancel"), TEXT("Annuler"), 0);
	ASSERT_TRUE(French.SaveToFile(Folder / TEXT("fr/Quorvel.locres")));
	// Bound before the refresh below, because the manager asks for additional paths when it loads
	// its resources.
	const FDelegateHandle Handle = FCoreDelegates::GatherAdditionalLocResPathsCallback.AddLambda(
		[&Folder](TArray<FString>& Paths) { FQuorvelRuntimeModule::AddLocalizationPath(Folder, Paths); });

	// Only a folder for "fr" was written, so the translation is reached through the fallback from
	// "fr-FR" to its parent culture.
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr-FR")));
	FTextLocalizationManager::Get().RefreshResources();
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Annuler")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Close")), FString(TEXT("Close")));
	// No resource was written for German, so the French text has to give way to the source again.
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("de")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Cancel")));

	FCoreDelegates::GatherAdditionalLocResPathsCallback.Remove(Handle);
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("en")));
}
