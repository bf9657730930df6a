/*
 * Checks ini handling at two levels: FConfigFile, which parses, edits and writes one file, and the
 * global GConfig cache, which holds files by path and writes them on Flush. Much of it compares
 * exact bytes, since a save must keep the encoding, line endings, comments and untouched sections
 * of a file. Edits through GConfig stay in memory until a flush, and changes made on disk stay
 * unseen until LoadFile. Each test works in a temporary folder of its own.
 */
#include "Misc/ConfigCacheIni.h"

#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
	class ConfigTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// The test's name is part of the folder, so tests in this fixture do not share files.
			Dir = std::filesystem::path(testing::TempDir()) / ("ConfigTest_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
			// Clears what an interrupted earlier run may have left, as old ini files would change
			// the results.
			std::filesystem::remove_all(Dir);
			std::filesystem::create_directories(Dir);
		}
		void TearDown() override { std::filesystem::remove_all(Dir); }

		FString PathOf(const char* Name) const { return FString((Dir / Name).string().c_str()); }

		void WriteBytes(const char* Name, const std::string& Bytes) const
		{
			// Binary mode, here and in ReadBytes, stops the C++ library from translating line
			// endings, which the byte comparisons depend on.
			std::ofstream Stream(Dir / Name, std::ios::binary);
			Stream << Bytes;
		}

		std::string ReadBytes(const char* Name) const
		{
			std::ifstream Stream(Dir / Name, std::ios::binary);
			return std::string((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
		}

		std::filesystem::path Dir;
	};

	// Gives the little-endian byte order mark and then each character followed by a zero byte,
	// which is correct for ASCII input only.
	std::string Utf16Le(const std::string& Ascii)
	{
		std::string Bytes = "\xFF\xFE";
		for (const char Char : Ascii)
		{
			Bytes.push_back(Char);
			Bytes.push_back('\0');
		}
		return Bytes;
	}
}

TEST_F(ConfigTest, ReadsEntriesCommandsCommentsAndQuotes)
{
	FConfigFile File;
	File.ProcessInputFileContents(TEXT(
		"; a comment\r\n"
		"[/Script/UnrealEd.EditorLoadingSavingSettings]\r\n"
		"AutoSaveTimeMinutes=7\r\n"
		"bAutoSave = True \r\n"
		"; Hidden=1\r\n"
		"[List]\r\n"
		"+Paths=A\r\n"
		"+Paths=B\r\n"
		"+Paths=A\r\n"
		".Paths=A\r\n"
		"-Paths=B\r\n"
		"Plain=1\r\n"
		"Plain=2\r\n"
		"Gone=1\r\n"
		"!Gone=\r\n"
		"Quoted=\"  spaced \\\"x\\\"  \"\r\n"
		"Ratio=0.25\r\n"
		"++Odd=1\r\n"
		"[Odd=2\r\n"
		"=3\r\n"));

	int32 Minutes = 0;
	EXPECT_TRUE(File.GetInt(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("AutoSaveTimeMinutes"), Minutes));
	EXPECT_EQ(Minutes, 7);
	bool bAutoSave = false;
	// The key is found although its case differs from the file's, and the blanks around "True" do
	// not matter.
	EXPECT_TRUE(File.GetBool(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("bautosave"), bAutoSave));
	EXPECT_TRUE(bAutoSave);
	FString Hidden;
	EXPECT_FALSE(File.GetString(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("Hidden"), Hidden));

	struct FCase
	{
		const char* Name;
		const TCHAR* Key;
		TArray<FString> Expected;
	};
	// Paths goes step by step: +A and +B give A, B; the second +A adds nothing; .A gives A, B, A;
	// -B leaves A, A.
	const FCase Cases[] = {
		{"+ adds once, . adds again, - removes", TEXT("Paths"), {TEXT("A"), TEXT("A")}},
		{"repeated plain keys form an array", TEXT("Plain"), {TEXT("1"), TEXT("2")}},
		{"! removes every value", TEXT("Gone"), {}},
		{"quotes and escapes", TEXT("Quoted"), {TEXT("  spaced \"x\"  ")}},
		{"a key that would read back as a command is ignored", TEXT("+Odd"), {}},
		{"a key that would read back as a header is ignored", TEXT("[Odd"), {}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Values;
		File.GetArray(TEXT("List"), Case.Key, Values);
		EXPECT_EQ(Values, Case.Expected) << Case.Name;
	}
	float Ratio = 0.0f;
	EXPECT_TRUE(File.GetFloat(TEXT("List"), TEXT("Ratio"), Ratio));
	EXPECT_FLOAT_EQ(Ratio, 0.25f);
	// Num counts values, not keys: two for Paths, two for Plain, and one each for Quoted and
	// Ratio.
	EXPECT_EQ(File.FindSection(TEXT("List"))->Num(), 6);
	FString First;
	// Reading a single value from a key that has several returns the first.
	EXPECT_TRUE(File.GetString(TEXT("List"), TEXT("Plain"), First));
	EXPECT_EQ(First, FString(TEXT("1")));
	// Parsing alone does not count as a change that needs saving.
	EXPECT_FALSE(File.Dirty);
}

TEST_F(ConfigTest, EncodingsAreReadAndKeptOnWrite)
{
	struct FCase
	{
		const char* Name;
		std::string Bytes;
		std::string Expected;
	};
	// The added Culture line must take on the file's own style: the second row ends lines with a
	// bare \n and keeps its byte order mark, and the third stays UTF-16.
	const FCase Cases[] = {
		{"UTF-8", "[Internationalization]\r\nLanguage=ja\r\n", "[Internationalization]\r\nLanguage=ja\r\nCulture=ja\r\n"},
		{"UTF-8 with BOM", "\xEF\xBB\xBF[Internationalization]\nLanguage=ja\n", "\xEF\xBB\xBF[Internationalization]\nLanguage=ja\nCulture=ja\n"},
		{"UTF-16LE with BOM", Utf16Le("[Internationalization]\r\nLanguage=ja\r\n"), Utf16Le("[Internationalization]\r\nLanguage=ja\r\nCulture=ja\r\n")},
	};
	for (const FCase& Case : Cases)
	{
		WriteBytes("Settings.ini", Case.Bytes);
		FConfigFile File;
		ASSERT_TRUE(File.Read(PathOf("Settings.ini"))) << Case.Name;
		FString Language;
		EXPECT_TRUE(File.GetString(TEXT("Internationalization"), TEXT("Language"), Language)) << Case.Name;
		EXPECT_EQ(Language, FString(TEXT("ja"))) << Case.Name;
		File.SetString(TEXT("Internationalization"), TEXT("Culture"), TEXT("ja"));
		ASSERT_TRUE(File.Write(PathOf("Settings.ini"))) << Case.Name;
		EXPECT_EQ(ReadBytes("Settings.ini"), Case.Expected) << Case.Name;
	}
}

TEST_F(ConfigTest, UnchangedSectionsKeepTheirBytes)
{
	// The stray blanks, the comments and the '+' in [Keep] would be lost if the file were written
	// anew from parsed values.
	const std::string Original =
		"; Written by hand\r\n"
		"[Keep]\r\n"
		"+Entries = (Name=\"a\")   \r\n"
		"; note\r\n"
		"\r\n"
		"[Change]\r\n"
		"Value=1\r\n"
		"Other=x\r\n"
		"\r\n"
		"[Tail]\r\n"
		"Last=1\r\n";
	WriteBytes("Game.ini", Original);
	FConfigCacheIni::InitializeConfigSystem(FString(Dir.string().c_str()));
	const FString GameIni = PathOf("Game.ini");
	// The later edits go through GGameIni, so it has to name the very file that was written above.
	ASSERT_EQ(GGameIni, GameIni);

	// Nothing changed, or a value set to what it was: the file is not rewritten.
	GConfig->SetString(TEXT("Change"), TEXT("Value"), TEXT("1"), GGameIni);
	GConfig->Flush(false, GGameIni);
	EXPECT_EQ(ReadBytes("Game.ini"), Original);

	GConfig->SetInt(TEXT("Change"), TEXT("Value"), 2, GGameIni);
	// Creates a section that is not in the file yet. It is appended after a blank line, and " two
	// " is written in quotes because its outer blanks would be trimmed on the next read.
	GConfig->SetArray(TEXT("New"), TEXT("Items"), {TEXT("one"), TEXT(" two ")}, GGameIni);
	GConfig->Flush(false, GGameIni);
	EXPECT_EQ(ReadBytes("Game.ini"),
		"; Written by hand\r\n"
		"[Keep]\r\n"
		"+Entries = (Name=\"a\")   \r\n"
		"; note\r\n"
		"\r\n"
		"[Change]\r\n"
		"Value=2\r\n"
		"Other=x\r\n"
		"\r\n"
		"[Tail]\r\n"
		"Last=1\r\n"
		"\r\n"
		"[New]\r\n"
		"Items=one\r\n"
		"Items=\" two \"\r\n");

	// A reload sees the same content as the cache had.
	ASSERT_TRUE(GConfig->LoadFile(GGameIni));
	TArray<FString> Items;
	EXPECT_EQ(GConfig->GetArray(TEXT("New"), TEXT("Items"), Items, GGameIni), 2);
	EXPECT_EQ(Items, TArray<FString>({TEXT("one"), TEXT(" two ")}));
	TArray<FString> Kept;
	// The value comes back without the '+' and the trailing blanks, while the quotes inside it
	// stay.
	GConfig->GetArray(TEXT("Keep"), TEXT("Entries"), Kept, GGameIni);
	EXPECT_EQ(Kept, TArray<FString>({TEXT("(Name=\"a\")")}));
}

TEST_F(ConfigTest, CacheFlushReloadAndPrivateFiles)
{
	// The second folder takes EditorSettings.ini; the other ini files used here stay in the first.
	// SetUp does not create "User", so the final flush has to.
	FConfigCacheIni::InitializeConfigSystem(FString(Dir.string().c_str()), FString((Dir / "User").string().c_str()));
	EXPECT_EQ(GEditorPerProjectIni, PathOf("EditorPerProjectUserSettings.ini"));
	EXPECT_EQ(GEditorSettingsIni, FString((Dir / "User" / "EditorSettings.ini").string().c_str()));

	GConfig->SetBool(TEXT("/Script/UnrealEd.AnalyticsPrivacySettings"), TEXT("bSendUsageData"), false, GEditorPerProjectIni);
	GConfig->SetString(TEXT("Game.Tools"), TEXT("TestProfile"), TEXT("Default"), GEditorSettingsIni);
	GConfig->SetFloat(TEXT("Numbers"), TEXT("Half"), 0.5f, GEngineIni);

	// A private read bypasses the cache: nothing is on disk yet.
	FConfigFile Private;
	EXPECT_FALSE(Private.Read(GEditorPerProjectIni));

	// Naming a file limits the flush to it; the two checks on missing files below prove that the
	// other edits are still in memory.
	GConfig->Flush(false, GEditorPerProjectIni);
	EXPECT_EQ(ReadBytes("EditorPerProjectUserSettings.ini"), "[/Script/UnrealEd.AnalyticsPrivacySettings]\r\nbSendUsageData=False\r\n");
	EXPECT_FALSE(std::filesystem::exists(Dir / "Engine.ini"));
	EXPECT_FALSE(std::filesystem::exists(Dir / "User" / "EditorSettings.ini"));

	// Someone else edits the file; the cache sees it only after a reload.
	WriteBytes("EditorPerProjectUserSettings.ini", "[/Script/UnrealEd.AnalyticsPrivacySettings]\r\nbSendUsageData=True\r\n");
	// Starts as true, the opposite of the cached value, so a lookup that fails and leaves it alone
	// is caught.
	bool bSend = true;
	GConfig->GetBool(TEXT("/Script/UnrealEd.AnalyticsPrivacySettings"), TEXT("bSendUsageData"), bSend, GEditorPerProjectIni);
	EXPECT_FALSE(bSend);
	// Reads the disk directly and so sees True while the cache still says False.
	ASSERT_TRUE(Private.Read(GEditorPerProjectIni));
	EXPECT_TRUE(Private.GetBool(TEXT("/Script/UnrealEd.AnalyticsPrivacySettings"), TEXT("bSendUsageData"), bSend));
	EXPECT_TRUE(bSend);
	EXPECT_TRUE(GConfig->LoadFile(GEditorPerProjectIni));
	GConfig->GetBool(TEXT("/Script/UnrealEd.AnalyticsPrivacySettings"), TEXT("bSendUsageData"), bSend, GEditorPerProjectIni);
	EXPECT_TRUE(bSend);

	// Flushing everything writes the remaining changed files, creating their folders.
	GConfig->Flush(true);
	EXPECT_EQ(ReadBytes("Engine.ini"), "[Numbers]\r\nHalf=0.5\r\n");
	EXPECT_EQ(ReadBytes("User/EditorSettings.ini"), "[Game.Tools]\r\nTestProfile=Default\r\n");
	// Passing true to Flush also unloads the files, so the GetSection call below has to load
	// Engine.ini from disk again.
	EXPECT_FALSE(GConfig->IsFileLoaded(GEngineIni));

	TArray<FString> Section;
	EXPECT_TRUE(GConfig->GetSection(TEXT("Numbers"), Section, GEngineIni));
	EXPECT_EQ(Section, TArray<FString>({TEXT("Half=0.5")}));
	EXPECT_TRUE(GConfig->RemoveKey(TEXT("Numbers"), TEXT("Half"), GEngineIni));
	// The second removal reports false because the key has already gone.
	EXPECT_FALSE(GConfig->RemoveKey(TEXT("Numbers"), TEXT("Half"), GEngineIni));
	// Removing its last key leaves the section itself in place, now empty.
	EXPECT_TRUE(GConfig->DoesSectionExist(TEXT("Numbers"), GEngineIni));
	EXPECT_FALSE(GConfig->DoesSectionExist(TEXT("Missing"), GEngineIni));
}
