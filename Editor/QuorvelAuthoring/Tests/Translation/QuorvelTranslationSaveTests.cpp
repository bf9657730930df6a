/*
 * These tests save and remove translation languages in a Mod folder that each test sets up for
 * itself, then judge the result from the files on disk. SaveTranslations and RemoveLanguage do the
 * work, and the helpers turn the outcome into comparable values. Declarations flattens one
 * metadata file into a string, and ExpectDeclared demands the same string from the sibling,
 * template and project files. Snapshot captures the folder's bytes, so a refused or failed call
 * can be shown to leave the Mod as it was. The steps inside a test build on each other, because
 * each save or removal starts from the declarations left by the one before.
 */
#include "Translation/QuorvelTranslationSave.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelManifest.h"
#include "QuorvelTranslationFixture.h"
#include "Policy/QuorvelTranslationOnlyMod.h"
#include "Policy/QuorvelTranslationWorkspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{
	using namespace QuorvelTranslations;

	using FSnapshot = std::map<std::string, std::vector<uint8>>;

	// Every file under the folder with its bytes.
	FSnapshot Snapshot(const FString& Folder)
	{
		// The map sorts by path, so the unspecified order of directory iteration cannot make two
		// equal snapshots differ. Keys are whole paths, so only snapshots of the same folder can
		// be compared.
		FSnapshot Result;
		for (const auto& Item : std::filesystem::recursive_directory_iterator(ToUtf8(Folder)))
		{
			if (Item.is_regular_file())
			{
				Result[Item.path().string()] = ReadBytes(UTF8_TO_TCHAR(Item.path().string().c_str()));
			}
		}
		return Result;
	}

	// What a metadata file declares, as "culture=payload,...;default", with its Contract binding.
	FString Declarations(const FString& Path)
	{
		TSharedPtr<FJsonObject> Json;
		FString Error;
		if (!QuorvelFiles::ReadJson(Path, MaxMetadataBytes, Json, Error))
		{
			// Returning the read error as the result makes the caller's comparison fail with the
			// reason in its output.
			return Error;
		}
		FString Result;
		const TArray<TSharedPtr<FJsonValue>>* Patches = nullptr;
		if (Json->TryGetArrayField(TEXT("localizationPatches"), Patches))
		{
			for (const TSharedPtr<FJsonValue>& Patch : *Patches)
			{
				// Each patch ends with a comma, the last one too, so one language reads
				// "fr=Translations/fr.json," and no languages leave an empty string before the
				// first semicolon.
				Result += Patch->AsObject()->GetStringField(TEXT("culture")) + TEXT("=") + Patch->AsObject()->GetStringField(TEXT("payloadPath")) + TEXT(",");
			}
		}
		// The marker survives when the field is absent, which keeps a missing default distinct
		// from an empty one.
		FString Default = TEXT("(none)");
		Json->TryGetStringField(TEXT("localizationDefaultCulture"), Default);
		FString Contract;
		Json->TryGetStringField(TEXT("hostContract"), Contract);
		double Api = 0;
		Json->TryGetNumberField(TEXT("apiVersion"), Api);
		return Result + TEXT(";") + Default + TEXT(";") + Contract + TEXT(";") + FString::FromInt(static_cast<int32>(Api));
	}

	// All three files have to agree, so a save that updates only some of them fails here, with the
	// step and the file named.
	void ExpectDeclared(const FQuorvelTranslationFixture& Fixture, const FString& Expected, const char* Step)
	{
		for (const FString& File : {Fixture.SiblingFile(), Fixture.TemplateFile(), Fixture.ProjectFile()})
		{
			EXPECT_EQ(Declarations(File), Expected) << Step << ": " << ToDisplay(File);
		}
	}

	// Play changes only the second entry, the one in the Mod's own namespace; tests read it back
	// as Entries[1].
	FQuorvelTranslationCatalog French(const TCHAR* Play = TEXT("Jouer"))
	{
		return QuorvelLocalizationFixture::Catalog(TEXT("fr"),
			{{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}, {FQuorvelTranslationFixture::OwnNamespace(), TEXT("Play"), TEXT("Play"), Play}});
	}
}

TEST(QuorvelTranslationSave, DeclaresSavedLanguagesInEveryMetadataFile)
{
	FQuorvelTranslationFixture Fixture;
	// A content Mod may leave the Contract id out; saving writes the Contract's.
	Fixture.Project->RemoveField(TEXT("hostContract"));
	// With the project file lacking the id and the sibling holding an outdated one, the save has
	// to both add and replace it: each file must end up with "c0ffee".
	Fixture.Sibling->SetStringField(TEXT("hostContract"), TEXT("older"));
	Fixture.Write();
	FString Error;
	ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), French(), Fixture.Contract, Error)) << ToDisplay(Error);
	ExpectDeclared(Fixture, TEXT("fr=Translations/fr.json,;fr;c0ffee;3"), "first language");

	FQuorvelTranslationCatalog Loaded;
	ASSERT_TRUE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Loaded, Error)) << ToDisplay(Error);
	// The count is asserted first because the next checks index into the array.
	ASSERT_EQ(Loaded.Entries.Num(), 2);
	EXPECT_EQ(Loaded.Entries[1].Namespace, FQuorvelTranslationFixture::OwnNamespace());
	EXPECT_EQ(Loaded.Entries[1].Translation, TEXT("Jouer"));
	EXPECT_TRUE(ValidateTranslationOnlyMod(Fixture.ProjectFile(), Fixture.Contract, Error)) << ToDisplay(Error);

	ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), QuorvelLocalizationFixture::Greeting(TEXT("de"), TEXT("Hallo")), Fixture.Contract, Error));
	// A further language is appended after the first, and the default stays "fr".
	ExpectDeclared(Fixture, TEXT("fr=Translations/fr.json,de=Translations/de.json,;fr;c0ffee;3"), "second language");
	ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), French(TEXT("Lancer")), Fixture.Contract, Error));
	// Saving a declared language again keeps its single entry and its place; only the payload
	// changes, from "Jouer" to "Lancer".
	ExpectDeclared(Fixture, TEXT("fr=Translations/fr.json,de=Translations/de.json,;fr;c0ffee;3"), "saved again");
	ASSERT_TRUE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Loaded, Error));
	EXPECT_EQ(Loaded.Entries[1].Translation, TEXT("Lancer"));
}

TEST(QuorvelTranslationSave, RefusedSavesWriteNothing)
{
	const struct
	{
		const char* Name;
		FQuorvelTranslationCatalog Catalog;
		// The exact message is compared, so a case refused for some other reason still fails.
		FString Expected;
	} Cases[] = {
		{"culture differing only by case", QuorvelLocalizationFixture::Greeting(TEXT("FR"), TEXT("Bonjour")), Messages::CultureDiffersByCase},
		{"another Mod's text",
			QuorvelLocalizationFixture::Catalog(TEXT("de"), {{TEXT("QV_0123456789abcdef0123456789abcdee:Menu"), TEXT("Play"), TEXT("Play"), TEXT("Spielen")}}),
			QuorvelLocalization::Messages::ForeignNamespace},
		{"unpublished text", QuorvelLocalizationFixture::Catalog(TEXT("de"), {{TEXT("Game"), TEXT("Farewell"), TEXT("Bye"), TEXT("Tschüss")}}),
			FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::Farewell")},
		{"malformed culture", QuorvelLocalizationFixture::Greeting(TEXT("fr_FR"), TEXT("Bonjour")), QuorvelLocalization::Messages::Permission},
	};
	for (const auto& Case : Cases)
	{
		FQuorvelTranslationFixture Fixture;
		FString Error;
		// Declaring "fr" first gives "FR" something to collide with, and gives the snapshot a
		// payload and declarations to protect.
		ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), French(), Fixture.Contract, Error)) << ToDisplay(Error);
		const FSnapshot Before = Snapshot(Fixture.ModDir());
		EXPECT_FALSE(SaveTranslations(Fixture.ProjectFile(), Case.Catalog, Fixture.Contract, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		// Comparing inside EXPECT_TRUE reports a plain false instead of printing the bytes of
		// every file.
		EXPECT_TRUE(Snapshot(Fixture.ModDir()) == Before) << Case.Name;
	}
}

TEST(QuorvelTranslationSave, AFailedMetadataWritePutsEveryFileBack)
{
	FQuorvelTranslationFixture Fixture;
	FString Error;
	// With "de" already declared, the rollback has to bring back real declarations, not just an
	// empty state.
	ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), QuorvelLocalizationFixture::Greeting(TEXT("de"), TEXT("Hallo")), Fixture.Contract, Error));
	const FSnapshot Before = Snapshot(Fixture.ModDir());
	{
		// The project file, written last, fails its read-back before it replaces the file: it grows
		// past what may be read.
		FScopedReadDisturbance Disturbance(TEXT("Mod.qvelproject"), FScopedReadDisturbance::EMode::FailAfterBytes,
			static_cast<int64>(ReadBytes(Fixture.ProjectFile()).size()));
		// The read limit is the project file's present size, and declaring "fr" beside "de" makes
		// the new text longer. The disturbance ends with this block, so the later snapshot reads
		// normally.
		EXPECT_FALSE(SaveTranslations(Fixture.ProjectFile(), French(), Fixture.Contract, Error));
	}
	EXPECT_TRUE(Error.StartsWith(FString(Messages::SaveFailedAt) + Fixture.ProjectFile() + TEXT(": QV1004: "))) << ToDisplay(Error);
	// This message would mean that putting the files back had failed as well.
	EXPECT_FALSE(Error.Contains(Messages::UnableToRestoreFiles)) << ToDisplay(Error);
	// The new payload is gone again and every metadata file holds its earlier text.
	EXPECT_TRUE(Snapshot(Fixture.ModDir()) == Before);
	EXPECT_FALSE(std::filesystem::exists(ToUtf8(Fixture.PayloadFile(TEXT("fr")))));
}

TEST(QuorvelTranslationSave, RemovesLanguagesAndMovesTheDefault)
{
	FQuorvelTranslationFixture Fixture;
	FString Error;
	for (const TCHAR* Culture : {TEXT("fr"), TEXT("de"), TEXT("it")})
	{
		// The order matters: "fr" is saved first and becomes the default, with "de" next in line.
		ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), QuorvelLocalizationFixture::Greeting(Culture, TEXT("x")), Fixture.Contract, Error)) << ToDisplay(Error);
	}
	// Removal finds "fr" although asked for "FR", whereas saving under a different case is
	// refused.
	ASSERT_TRUE(RemoveLanguage(Fixture.ProjectFile(), TEXT("FR"), Fixture.Contract, Error)) << ToDisplay(Error);
	// The default passes to the first language left in the list, here "de".
	ExpectDeclared(Fixture, TEXT("de=Translations/de.json,it=Translations/it.json,;de;c0ffee;3"), "default removed");
	EXPECT_FALSE(std::filesystem::exists(ToUtf8(Fixture.PayloadFile(TEXT("fr")))));
	EXPECT_FALSE(RemoveLanguage(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Error));
	EXPECT_EQ(Error, Messages::NotDeclared);

	// A declared payload that is gone fails the workspace's rules first, and nothing changes.
	std::filesystem::remove(ToUtf8(Fixture.PayloadFile(TEXT("it"))));
	// Taken after the payload was deleted, so the comparison covers only what RemoveLanguage does.
	const FSnapshot Before = Snapshot(Fixture.ModDir());
	EXPECT_FALSE(RemoveLanguage(Fixture.ProjectFile(), TEXT("it"), Fixture.Contract, Error));
	TSharedPtr<FJsonObject> Ignored;
	FString ReaderError;
	// Reading the same missing file directly yields the expected message, so its wording is not
	// fixed in the test.
	ASSERT_FALSE(QuorvelFiles::ReadJson(Fixture.PayloadFile(TEXT("it")), QuorvelLocalization::MaxCatalogBytes, Ignored, ReaderError));
	EXPECT_EQ(Error, ReaderError);
	EXPECT_TRUE(Snapshot(Fixture.ModDir()) == Before);

	// Saving "it" again recreates the missing payload, after which the removal is accepted.
	ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), QuorvelLocalizationFixture::Greeting(TEXT("it"), TEXT("Ciao")), Fixture.Contract, Error));
	ASSERT_TRUE(RemoveLanguage(Fixture.ProjectFile(), TEXT("it"), Fixture.Contract, Error)) << ToDisplay(Error);
	ExpectDeclared(Fixture, TEXT("de=Translations/de.json,;de;c0ffee;3"), "other removed");
	ASSERT_TRUE(RemoveLanguage(Fixture.ProjectFile(), TEXT("de"), Fixture.Contract, Error)) << ToDisplay(Error);
	// Removing the last language also drops the default field, while the Contract id and API
	// version stay.
	ExpectDeclared(Fixture, TEXT(";(none);c0ffee;3"), "last language removed");
}

// Saving tolerates a missing sibling file and does not create one. Removing needs to read it, so
// it fails with that file's read error and changes nothing.
TEST(QuorvelTranslationSave, WithoutASiblingProjectSavesButCannotRemove)
{
	FQuorvelTranslationFixture Fixture;
	std::filesystem::remove(ToUtf8(Fixture.SiblingFile()));
	FString Error;
	ASSERT_TRUE(SaveTranslations(Fixture.ProjectFile(), French(), Fixture.Contract, Error)) << ToDisplay(Error);
	EXPECT_FALSE(std::filesystem::exists(ToUtf8(Fixture.SiblingFile())));
	const FSnapshot Before = Snapshot(Fixture.ModDir());
	EXPECT_FALSE(RemoveLanguage(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Error));
	TSharedPtr<FJsonObject> Ignored;
	FString ReaderError;
	ASSERT_FALSE(QuorvelFiles::ReadJson(Fixture.SiblingFile(), MaxMetadataBytes, Ignored, ReaderError));
	EXPECT_EQ(Error, ReaderError);
	EXPECT_TRUE(Snapshot(Fixture.ModDir()) == Before);
}
