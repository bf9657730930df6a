/*
 * Checks which translation files a package stage receives. The test fills a temporary Mod folder
 * with three catalogs and a text file, stages a list of two through StageDeclared, and compares
 * both side folders with the sources by content and file count. It then stages from the same Mod
 * into a second target, for a missing catalog and for an empty list.
 */
#include "ModTranslations.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "QuorvelManifest.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	// The path is relative to the Mod folder: "fr" gives Translations/fr.json, the form the
	// missing-catalog error repeats.
	FQuorvelLocalizationPatchReference Declared(const TCHAR* Culture)
	{
		return FQuorvelLocalizationPatchReference{Culture, FString(TEXT("Translations/")) + Culture + TEXT(".json")};
	}

	// A marker rather than an empty string, so an absent file cannot pass for an empty one.
	FString Read(const FString& Path)
	{
		FString Text;
		return FFileHelper::LoadFileToString(Text, *Path) ? Text : FString(TEXT("<missing>"));
	}
}

// A build carries the catalogs the Mod declares, on both sides of the stage, and nothing else of
// its translations folder; a declared catalog that is gone stops it with the path named.
TEST(ModTranslations, StagesTheDeclaredCatalogsOnly)
{
	FScopedTempDir Temp;
	const FString ModDir = Temp / TEXT("Mod");
	const FString Stage = Temp / TEXT("Stage");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"culture\": \"fr\"}"), *(ModDir / TEXT("Translations/fr.json"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"culture\": \"zh-Hans\"}"), *(ModDir / TEXT("Translations/zh-Hans.json"))));
	// On disk but left out of the declared list, like notes.txt below.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"culture\": \"de\"}"), *(ModDir / TEXT("Translations/de.json"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("notes"), *(ModDir / TEXT("Translations/notes.txt"))));

	FString Error;
	ASSERT_TRUE(QuorvelModTranslations::StageDeclared(ModDir, {Declared(TEXT("fr")), Declared(TEXT("zh-Hans"))}, Stage, Error)) << ToUtf8(Error);
	for (const TCHAR* Side : {TEXT("Source"), TEXT("Runtime")})
	{
		const FString Folder = Stage / Side / TEXT("Translations");
		EXPECT_EQ(Read(Folder / TEXT("fr.json")), FString(TEXT("{\"culture\": \"fr\"}"))) << ToUtf8(Side);
		EXPECT_EQ(Read(Folder / TEXT("zh-Hans.json")), FString(TEXT("{\"culture\": \"zh-Hans\"}"))) << ToUtf8(Side);
		TArray<FString> Files;
		// The flags ask for files without directories, so one extra catalog or note would make the
		// count 3.
		IFileManager::Get().FindFiles(Files, *(Folder / TEXT("*")), true, false);
		EXPECT_EQ(Files.Num(), 2) << ToUtf8(Side) << ": undeclared files stay behind";
	}

	// A fresh target, so the files staged above cannot affect these checks.
	const FString Other = Temp / TEXT("Other");
	EXPECT_FALSE(QuorvelModTranslations::StageDeclared(ModDir, {Declared(TEXT("fr")), Declared(TEXT("ja"))}, Other, Error));
	EXPECT_EQ(Error, FString(QuorvelModTranslations::MissingCatalog) + TEXT("Translations/ja.json"));
	EXPECT_TRUE(QuorvelModTranslations::StageDeclared(ModDir, {}, Other / TEXT("None"), Error)) << "a Mod without languages stages none";
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(Other / TEXT("None/Runtime/Translations"))));
}
