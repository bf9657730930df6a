/*
 * Tests ValidateTranslationOnlyMod against mod workspaces written to disk. A case alters the
 * project or template JSON in memory, or files in the mod folder, then writes the JSON and
 * compares the validator's answer. Translation-only mods may carry nothing but catalogs, while
 * content mods pass through the same function and have only their catalogs checked. The last test
 * pins the limits of the walk through "Content".
 */
#include "Policy/QuorvelTranslationOnlyMod.h"

#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelTranslationFixture.h"
#include "Policy/QuorvelTranslationWorkspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
	using namespace QuorvelTranslations;
	using EModType = FQuorvelTranslationFixture::EModType;

	// Writes the catalog to the culture's payload file. A later call for the same culture takes
	// the place of the earlier catalog, which the cases use to swap out the default French one.
	void WriteCatalog(const FQuorvelTranslationFixture& Fixture, const char* Culture, const std::vector<FQuorvelTranslationEntry>& Entries)
	{
		const std::string Text = QuorvelLocalizationFixture::CatalogText(Culture, Entries);
		WriteBytes(Fixture.PayloadFile(UTF8_TO_TCHAR(Culture)), std::vector<uint8>(Text.begin(), Text.end()));
	}

	// A translation-only workspace with a valid French catalog of the greeting.
	struct FTranslationMod : FQuorvelTranslationFixture
	{
		FTranslationMod() : FQuorvelTranslationFixture(EModType::Translation)
		{
			WriteCatalog(*this, "fr", {{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}});
		}

		// Folds the result and the error into one string, so a table needs a single expected
		// column for success and failure.
		FString Validate() const
		{
			FString Error;
			const bool bOk = ValidateTranslationOnlyMod(ProjectFile(), Contract, Error);
			return bOk ? FString(TEXT("ok")) : Error;
		}

		// Creates the parent folders and a file of one byte. That is no real package, so the cases
		// that expect a refusal rest on the file's name alone.
		void Touch(const TCHAR* Relative) const
		{
			const std::filesystem::path Path(ToUtf8(ModDir() / Relative));
			std::filesystem::create_directories(Path.parent_path());
			std::ofstream(Path).put('x');
		}
	};

	// Only the number of elements matters to the tests: zero stands for a key that is present but
	// contributes nothing.
	TSharedPtr<FJsonValue> Array(int32 Elements)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (int32 Index = 0; Index < Elements; ++Index)
		{
			Values.Add(MakeShared<FJsonValueString>(TEXT("/Game/Thing")));
		}
		return MakeShared<FJsonValueArray>(Values);
	}
}

TEST(QuorvelTranslationOnlyMod, CarriesNoEntryNoContributionsAndNoPackages)
{
	const FString Entry = Messages::EntryInTranslationMod;
	const FString Contributions = Messages::ContributionsInTranslationMod;
	// An empty value of the right type counts as absent, but a wrong type is refused even when it
	// looks empty: the number 0 as entry class, or an empty string as data patches. Package files
	// are found at any depth and in any case, as ".UASSET" shows.
	const struct
	{
		const char* Name;
		std::function<void(FTranslationMod&)> Change;
		FString Expected;
	} Cases[] = {
		{"nothing else", [](FTranslationMod&) {}, TEXT("ok")},
		{"empty entry class in both", [](FTranslationMod& M) {
			 M.Project->SetStringField(TEXT("entryClass"), TEXT(""));
			 M.Template->SetStringField(TEXT("entryClass"), TEXT(""));
		 },
			TEXT("ok")},
		{"entry class in the template", [](FTranslationMod& M) { M.Template->SetStringField(TEXT("entryClass"), TEXT("/QV_X/BP_Entry.BP_Entry_C")); }, Entry},
		{"entry class in the project", [](FTranslationMod& M) { M.Project->SetStringField(TEXT("entryClass"), TEXT("/QV_X/BP_Entry.BP_Entry_C")); }, Entry},
		{"entry class not a string", [](FTranslationMod& M) { M.Project->SetNumberField(TEXT("entryClass"), 0); }, Entry},
		{"empty data patches", [](FTranslationMod& M) { M.Template->SetField(TEXT("dataPatches"), Array(0)); }, TEXT("ok")},
		{"one data patch", [](FTranslationMod& M) { M.Template->SetField(TEXT("dataPatches"), Array(1)); }, Contributions + TEXT("dataPatches")},
		{"data patches not an array", [](FTranslationMod& M) { M.Project->SetStringField(TEXT("dataPatches"), TEXT("")); }, Contributions + TEXT("dataPatches")},
		{"the first filled key is named", [](FTranslationMod& M) {
			 // Two keys are filled but only one is named. It is overridePackages, although it is
			 // set second, so the order of reporting does not follow the order of filling.
			 M.Project->SetField(TEXT("asyncExecutionPatches"), Array(1));
			 M.Template->SetField(TEXT("overridePackages"), Array(2));
		 },
			Contributions + TEXT("overridePackages")},
		{"a package deep in Content", [](FTranslationMod& M) { M.Touch(TEXT("Content/UI/Deep/T_Logo.UASSET")); }, Messages::PackagesInTranslationMod},
		{"a split bulk file", [](FTranslationMod& M) { M.Touch(TEXT("Content/Data.ubulk")); }, Messages::PackagesInTranslationMod},
		{"plain files in Content", [](FTranslationMod& M) {
			 M.Touch(TEXT("Content/readme.txt"));
			 M.Touch(TEXT("Content/Art/logo.png"));
		 },
			TEXT("ok")},
		{"own namespace in the catalog", [](FTranslationMod& M) {
			 // A translation-only mod may not translate its own namespace; the content mod test
			 // below accepts the same entry.
			 WriteCatalog(M, "fr", {{FQuorvelTranslationFixture::OwnNamespace(), TEXT("Play"), TEXT("Play"), TEXT("Jouer")}});
		 },
			QuorvelLocalization::Messages::ForeignNamespace},
		{"catalog of a changed source", [](FTranslationMod& M) { WriteCatalog(M, "fr", {{TEXT("Game"), TEXT("Greeting"), TEXT("Hi"), TEXT("Salut")}}); },
			FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::Greeting")},
		{"workspace of another game", [](FTranslationMod& M) { M.Template->SetStringField(TEXT("gameId"), TEXT("other")); }, Messages::OtherContract},
	};
	for (const auto& Case : Cases)
	{
		// A fresh workspace for each case keeps one case's changes out of the next.
		FTranslationMod Mod;
		Case.Change(Mod);
		Mod.Write();
		EXPECT_EQ(Mod.Validate(), Case.Expected) << Case.Name;
	}

	FTranslationMod Missing;
	std::filesystem::remove(ToUtf8(Missing.PayloadFile(TEXT("fr"))));
	TSharedPtr<FJsonObject> Ignored;
	FString ReaderError;
	// Reads the same missing file directly to obtain the expected text, so the check follows the
	// reader's wording without repeating it.
	ASSERT_FALSE(QuorvelFiles::ReadJson(Missing.PayloadFile(TEXT("fr")), QuorvelLocalization::MaxCatalogBytes, Ignored, ReaderError));
	EXPECT_EQ(Missing.Validate(), ReaderError);
}

// Sets an entry class, a data patch, a package and an entry in the mod's own namespace, each of
// which a translation-only mod is refused for, and expects them all to pass.
TEST(QuorvelTranslationOnlyMod, ContentModsOnlyProveTheirCatalogs)
{
	FQuorvelTranslationFixture Mod;
	Mod.Declare({TEXT("fr")});
	Mod.Project->SetStringField(TEXT("entryClass"), TEXT("/QV_X/BP_Entry.BP_Entry_C"));
	Mod.Project->SetField(TEXT("dataPatches"), Array(1));
	Mod.Write();
	std::filesystem::create_directories(ToUtf8(Mod.ModDir() / TEXT("Content")));
	std::ofstream(ToUtf8(Mod.ModDir() / TEXT("Content/BP_Entry.uasset"))).put('x');
	WriteCatalog(Mod, "fr",
		{{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}, {FQuorvelTranslationFixture::OwnNamespace(), TEXT("Play"), TEXT("Play"), TEXT("Jouer")}});
	FString Error;
	EXPECT_TRUE(ValidateTranslationOnlyMod(Mod.ProjectFile(), Mod.Contract, Error)) << ToDisplay(Error);

	// A namespace that belongs neither to the game nor to this mod is still refused, so the looser
	// rules do not extend to the catalogs.
	WriteCatalog(Mod, "fr", {{TEXT("QV_0123456789abcdef0123456789abcdee:Menu"), TEXT("Play"), TEXT("Play"), TEXT("Jouer")}});
	EXPECT_FALSE(ValidateTranslationOnlyMod(Mod.ProjectFile(), Mod.Contract, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::ForeignNamespace);
}

TEST(QuorvelTranslationOnlyMod, ContentWalkStopsAtItsLimits)
{
	// "Content" counts as a folder; files are counted across the whole tree.
	const struct
	{
		const char* Name;
		// Folders counts those created below "Content", so MaxContentFolders - 1 of them reach the
		// limit exactly and one more exceeds it.
		int32 Folders;
		int32 Files;
		FString Expected;
	} Cases[] = {
		{"4096 folders", MaxContentFolders - 1, 0, TEXT("ok")},
		{"4097 folders", MaxContentFolders, 0, Messages::TooManyContentFolders},
		{"65536 files", 16, MaxContentFiles, TEXT("ok")},
		{"65537 files", 16, MaxContentFiles + 1, Messages::TooManyContentFiles},
	};
	for (const auto& Case : Cases)
	{
		FTranslationMod Mod;
		const std::filesystem::path Content(ToUtf8(Mod.ModDir() / TEXT("Content")));
		std::filesystem::create_directories(Content);
		for (int32 Index = 0; Index < Case.Folders; ++Index)
		{
			std::filesystem::create_directory(Content / ("D" + std::to_string(Index)));
		}
		for (int32 Index = 0; Index < Case.Files; ++Index)
		{
			// Opening the stream is enough to create an empty file. Files are spread in turn, so
			// 65536 of them put 4096 in each of the 16 folders, and the 65537th goes to D0.
			// Folders must be above zero whenever Files is, because of the modulo.
			std::ofstream(Content / ("D" + std::to_string(Index % Case.Folders)) / ("F" + std::to_string(Index) + ".txt"));
		}
		EXPECT_EQ(Mod.Validate(), Case.Expected) << Case.Name;
	}
}
