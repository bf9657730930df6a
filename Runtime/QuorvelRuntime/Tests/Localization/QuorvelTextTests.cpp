#include "QuorvelText.h"

#include "QuorvelRuntimeModule.h"

#include "QuorvelTestSupport.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Internationalization/TextLocalizationResource.h"
#include "Misc/CoreDelegates.h"

#include <gtest/gtest.h>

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
		EXPECT_EQ(!Text.IsCultureInvariant(), Case.bInTable) << ToUtf8(Case.Source);
	}
}

TEST(QuorvelText, CurrentCultureTranslationIsShown)
{
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	Manager.ResetForTesting();
	FPolyglotTextData Translation(ELocalizedTextSourceCategory::Game, TEXT("QuorvelMessages"), QuorvelText::KeyOf(TEXT("Cancel")), TEXT("Cancel"), TEXT("en"));
	Translation.AddLocalizedString(TEXT("fr"), TEXT("Annuler"));
	Manager.RegisterPolyglotTextData(Translation);

	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Annuler")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Close")), FString(TEXT("Close")));

	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("en")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Cancel")));
	Manager.ResetForTesting();
}

TEST(QuorvelText, TranslationsOfTheRuntimeLocalizationFolderShow)
{
	FScopedTempDir Temp;
	const FString Folder = Temp / TEXT("Localization/Quorvel");
	FTextLocalizationResource French;
	French.AddEntry(TEXT("QuorvelMessages"), QuorvelText::KeyOf(TEXT("Cancel")), TEXT("Cancel"), TEXT("Annuler"), 0);
	ASSERT_TRUE(French.SaveToFile(Folder / TEXT("fr/Quorvel.locres")));
	const FDelegateHandle Handle = FCoreDelegates::GatherAdditionalLocResPathsCallback.AddLambda(
		[&Folder](TArray<FString>& Paths) { FQuorvelRuntimeModule::AddLocalizationPath(Folder, Paths); });

	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr-FR")));
	FTextLocalizationManager::Get().RefreshResources();
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Annuler")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Close")), FString(TEXT("Close")));
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("de")));
	EXPECT_EQ(QuorvelText::Localize(TEXT("Cancel")), FString(TEXT("Cancel")));

	FCoreDelegates::GatherAdditionalLocResPathsCallback.Remove(Handle);
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("en")));
}
