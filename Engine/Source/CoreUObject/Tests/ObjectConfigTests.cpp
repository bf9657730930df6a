/*
 * Exercises loading, saving and default-file updates of one settings class that has a config
 * property for each value form. Every test runs in its own temporary directory, with the
 * configuration system pointed at its Saved folder and the project directory at its Project
 * folder. The configuration cache and the class default object outlive a single test, so the
 * fixture makes the default object from an empty configuration first, and tests reset the cache
 * when a file has to be read afresh. File contents are compared byte for byte where the layout
 * matters.
 */
#include "ReflectionTestTypes.h"

#include "Logging/LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/CoreStructs.h"
#include "UObject/SoftObjectPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace UE::CoreUObject::Private;

// A settings class of the game configuration, one Config property per value form.
class UConfigTestSettings : public UObject
{
	DECLARE_CLASS(UConfigTestSettings, UObject, CLASS_Native | CLASS_Config | CLASS_DefaultConfig, "/Script/CoreUObjectTests")
public:
	FString Title = TEXT("Untitled");
	bool bEnabled = true;
	int32 Count = 3;
	FName Tag;
	ETestColor Color = ETestColor::Red;
	FSoftObjectPath Asset;
	TArray<FString> Paths = {TEXT("/Game/Default")};
	TArray<FTestInner> Entries;
	// Registered below without CPF_Config, so neither loading nor saving may touch it.
	int32 NotConfig = 7;
};

namespace
{
	void RegisterConfigTestSettings(UClass* Class)
	{
		Class->ClassConfigName = FName(TEXT("Game"));
// The member name doubles as the key in the file, and decltype picks the property type. The order
// of the ADD lines matters: the save tests expect the keys in this order.
#define ADD(Member) AddProperty<decltype(UConfigTestSettings::Member)>(Class, TEXT(#Member), STRUCT_OFFSET(UConfigTestSettings, Member), CPF_Config)
		ADD(Title);
		ADD(bEnabled);
		ADD(Count);
		ADD(Tag);
		ADD(Color);
		ADD(Asset);
		ADD(Paths);
		ADD(Entries);
#undef ADD
		AddProperty<int32>(Class, TEXT("NotConfig"), STRUCT_OFFSET(UConfigTestSettings, NotConfig), CPF_Edit);
	}

	// The CRLF belongs to the expected bytes, since saved files are compared exactly.
	const char* const Section = "[/Script/CoreUObjectTests.ConfigTestSettings]\r\n";

	class ObjectConfig : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			std::random_device Random;
			Dir = std::filesystem::temp_directory_path() / ("objectconfig-" + std::to_string(Random()));
			std::filesystem::create_directories(Dir / "Project" / "Config");
			FConfigCacheIni::InitializeConfigSystem(PathOf("Saved"));
			FPaths::SetProjectDir(PathOf("Project") + TEXT("/"));
			// Objects start from the class default object, which reads the configuration once, when it
			// is made. Make it here, from an empty configuration, so that no test's file becomes every
			// later test's default, whichever test runs first.
			const auto* Defaults = CastChecked<UConfigTestSettings>(UConfigTestSettings::StaticClass()->GetDefaultObject());
			// A fatal failure in SetUp keeps the test body from running, so a polluted default
			// shows up here and not as a puzzling mismatch later.
			ASSERT_EQ(Defaults->Count, 3) << "the class default object read a configuration";
			ASSERT_EQ(Defaults->Paths, TArray<FString>({TEXT("/Game/Default")}));
			// The look-up cached the missing file as empty; the test's files are read from a fresh cache.
			FConfigCacheIni::InitializeConfigSystem(PathOf("Saved"));
		}
		void TearDown() override
		{
			// The project directory is shared by the whole process, so it is put back before the
			// folder it names is deleted.
			FPaths::ResetDirectories();
			std::error_code Ignored;
			std::filesystem::remove_all(Dir, Ignored);
		}

		FString PathOf(const char* Relative) const { return FString(UTF8_TO_TCHAR((Dir / Relative).string().c_str())); }
		// Creates missing parent folders and replaces any earlier content. Binary mode keeps the
		// CRLF line ends as given, and the stream closes with the statement, so the file can be
		// read straight away.
		void Write(const char* Relative, const std::string& Bytes) const
		{
			std::filesystem::create_directories((Dir / Relative).parent_path());
			std::ofstream(Dir / Relative, std::ios::binary) << Bytes;
		}
		// Yields an empty string when the file cannot be opened, so a missing file shows up as a
		// failed comparison.
		std::string Read(const char* Relative) const
		{
			std::ifstream In(Dir / Relative, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
		}

		std::filesystem::path Dir;
	};
}

IMPLEMENT_CLASS(UConfigTestSettings, &RegisterConfigTestSettings)

TEST_F(ObjectConfig, LoadReadsEveryFormFromTheClassSection)
{
	// The array prefixes differ. "+" adds a value only if it is not there yet, so the second
	// /Game/A is dropped; the plain line adds /Game/B and "." adds it again as a duplicate, which
	// gives A, B, B. The Count in the last section belongs to another class and must not replace
	// 42.
	Write("Saved/Game.ini", std::string(Section)
		+ "Title=Hello, \"world\"\r\n"
		"bEnabled=False\r\n"
		"Count=42\r\n"
		"Tag=Blue\r\n"
		"Color=Blue\r\n"
		"Asset=/Game/Maps/Menu.Menu\r\n"
		"+Paths=/Game/A\r\n"
		"+Paths=/Game/A\r\n"
		"Paths=/Game/B\r\n"
		".Paths=/Game/B\r\n"
		"+Entries=(Count=1,Label=\"one\")\r\n"
		"+Entries=(Count=2,Label=\"two\")\r\n"
		"NotConfig=99\r\n"
		"[/Script/CoreUObjectTests.Other]\r\n"
		"Count=5\r\n");
	UConfigTestSettings* Settings = NewObject<UConfigTestSettings>();
	Settings->LoadConfig();

	EXPECT_EQ(Settings->Title, TEXT("Hello, \"world\""));
	EXPECT_FALSE(Settings->bEnabled);
	EXPECT_EQ(Settings->Count, 42);
	EXPECT_EQ(Settings->Tag, FName(TEXT("Blue")));
	EXPECT_EQ(Settings->Color, ETestColor::Blue);
	EXPECT_EQ(Settings->Asset.ToString(), TEXT("/Game/Maps/Menu.Menu"));
	// The default /Game/Default is gone: lines in the file replace the array and do not extend it.
	EXPECT_EQ(Settings->Paths, TArray<FString>({TEXT("/Game/A"), TEXT("/Game/B"), TEXT("/Game/B")}));
	ASSERT_EQ(Settings->Entries.Num(), 2);
	EXPECT_EQ(Settings->Entries[1].Count, 2);
	EXPECT_EQ(Settings->Entries[1].Label, TEXT("two"));
	// The file offers 99 for this key, but the property is not a config one.
	EXPECT_EQ(Settings->NotConfig, 7);
}

TEST_F(ObjectConfig, LoadKeepsDefaultsWhereTheConfigurationHasNothingUsable)
{
	struct FCase
	{
		const char* Name;
		std::string Text;
		// One warning is expected for each value that cannot be read; absent keys and sections are
		// silent.
		int32 Warnings;
	};
	const FCase Cases[] = {
		{"no file", "", 0},
		{"other section", "[/Script/CoreUObjectTests.Other]\r\nCount=5\r\nPaths=/Game/X\r\n", 0},
		{"unreadable values", std::string(Section) + "Count=many\r\nColor=Purple\r\nbEnabled=perhaps\r\n", 3},
	};
	for (const FCase& Case : Cases)
	{
		// Drops what the previous case left in the cache. Without this, the new file would not be
		// read.
		FConfigCacheIni::InitializeConfigSystem(PathOf("Saved"));
		// The first case has no file to delete; remove then returns false and does not throw.
		std::filesystem::remove(Dir / "Saved" / "Game.ini");
		if (!Case.Text.empty())
		{
			Write("Saved/Game.ini", Case.Text);
		}
		UConfigTestSettings* Settings = NewObject<UConfigTestSettings>();
		// Opened after the object is made, so that only messages from LoadConfig are counted.
		FScopedLogCapture Log;
		Settings->LoadConfig();
		EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Warning), Case.Warnings) << Case.Name;
		EXPECT_EQ(Settings->Count, 3) << Case.Name;
		EXPECT_EQ(Settings->Color, ETestColor::Red) << Case.Name;
		EXPECT_TRUE(Settings->bEnabled) << Case.Name;
		EXPECT_EQ(Settings->Paths, TArray<FString>({TEXT("/Game/Default")})) << Case.Name;
	}
}

TEST_F(ObjectConfig, LoadDropsArrayElementsThatDoNotRead)
{
	// The bad middle entry is left out and the rest close up, so "three" ends at index 1 and no
	// half-read element remains.
	Write("Saved/Game.ini", std::string(Section) + "Entries=(Count=1,Label=\"one\")\r\nEntries=(Count=oops)\r\nEntries=(Count=3,Label=\"three\")\r\n");
	UConfigTestSettings* Settings = NewObject<UConfigTestSettings>();
	FScopedLogCapture Log;
	Settings->LoadConfig();
	// Has to stop the test on failure, because the next line indexes the first captured message.
	ASSERT_EQ(Log.CountByVerbosity(ELogVerbosity::Warning), 1);
	EXPECT_TRUE(Log.GetLines()[0].Message.Contains(TEXT("Entries=(Count=oops)")));
	ASSERT_EQ(Settings->Entries.Num(), 2);
	EXPECT_EQ(Settings->Entries[0].Label, TEXT("one"));
	EXPECT_EQ(Settings->Entries[1].Label, TEXT("three"));
}

TEST_F(ObjectConfig, SaveWritesTheClassSectionAndReadsBack)
{
	UConfigTestSettings* Settings = NewObject<UConfigTestSettings>();
	// The outer spaces make the writer put the value in quotes and escape the inner ones;
	// otherwise the padding could be lost on reading.
	Settings->Title = TEXT(" padded \"quoted\" ");
	Settings->bEnabled = false;
	Settings->Count = -12;
	Settings->Tag = FName(TEXT("Green"));
	Settings->Color = ETestColor::Green;
	Settings->Asset = FSoftObjectPath(TEXT("/Game/Data/Table.Table"));
	// A duplicate and an empty string, the two elements most easily lost. They are saved as plain
	// lines, which keep repeats, and the empty one becomes "Paths=" with nothing after it.
	Settings->Paths = {TEXT("/Game/A"), TEXT("/Game/A"), TEXT("")};
	Settings->Entries = {FTestInner{1, TEXT("one")}};
	// Must appear neither in the file nor in the object loaded from it, which keeps 7.
	Settings->NotConfig = 100;
	Settings->SaveConfig();

	EXPECT_EQ(Read("Saved/Game.ini"), std::string(Section)
		+ "Title=\" padded \\\"quoted\\\" \"\r\n"
		"bEnabled=False\r\n"
		"Count=-12\r\n"
		"Tag=Green\r\n"
		"Color=Green\r\n"
		"Asset=/Game/Data/Table.Table\r\n"
		"Paths=/Game/A\r\n"
		"Paths=/Game/A\r\n"
		"Paths=\r\n"
		"Entries=(Count=1,Label=\"one\")\r\n");

	// A new process: the cache starts from the file.
	FConfigCacheIni::InitializeConfigSystem(PathOf("Saved"));
	UConfigTestSettings* Loaded = NewObject<UConfigTestSettings>();
	Loaded->LoadConfig();
	EXPECT_EQ(Loaded->Title, Settings->Title);
	EXPECT_EQ(Loaded->bEnabled, false);
	EXPECT_EQ(Loaded->Count, -12);
	EXPECT_EQ(Loaded->Tag, Settings->Tag);
	EXPECT_EQ(Loaded->Color, ETestColor::Green);
	EXPECT_EQ(Loaded->Asset, Settings->Asset);
	EXPECT_EQ(Loaded->Paths, Settings->Paths);
	EXPECT_EQ(Loaded->Entries, Settings->Entries);
	EXPECT_EQ(Loaded->NotConfig, 7);
}

TEST_F(ObjectConfig, AnEmptiedArrayIsWrittenAsNoLinesAndLoadsAsItsDefault)
{
	UConfigTestSettings* Settings = NewObject<UConfigTestSettings>();
	Settings->Paths = {TEXT("/Game/A")};
	Settings->SaveConfig();
	Settings->Paths.Reset();
	// The second save has to remove the line that the first one wrote, or /Game/A would come back.
	Settings->SaveConfig();
	TArray<FString> Lines;
	EXPECT_EQ(GConfig->GetArray(TEXT("/Script/CoreUObjectTests.ConfigTestSettings"), TEXT("Paths"), Lines, GGameIni), 0);

	FConfigCacheIni::InitializeConfigSystem(PathOf("Saved"));
	UConfigTestSettings* Loaded = NewObject<UConfigTestSettings>();
	Loaded->LoadConfig();
	// With no lines left, an emptied array looks the same as one never saved, so loading gives the
	// default and not an empty array.
	EXPECT_EQ(Loaded->Paths, TArray<FString>({TEXT("/Game/Default")}));
}

TEST_F(ObjectConfig, DefaultConfigFileIsUpdatedInPlaceAndSeenByTheConfiguration)
{
	EXPECT_EQ(NewObject<UConfigTestSettings>()->GetDefaultConfigFilename(), PathOf("Project/Config/DefaultGame.ini"));
	// A comment, spaces around the equals sign, trailing spaces and a blank line: details that a
	// parse and rewrite of the whole file would lose.
	const std::string Kept = "; Project settings\r\n[/Script/Engine.Other]\r\n+Keep = (A=\"b\")  \r\n\r\n";
	Write("Project/Config/DefaultGame.ini", Kept + Section + "Count=1\r\nStale=yes\r\n");

	UConfigTestSettings* Settings = NewObject<UConfigTestSettings>();
	Settings->Count = 9;
	Settings->Paths = {TEXT("/Game/P")};
	ASSERT_TRUE(Settings->TryUpdateDefaultConfigFile());

	// Count is replaced where it stood, Stale stays although no property matches it, and the
	// absent keys follow in registration order, even those that hold their defaults. Entries is
	// empty and so gets no line, while an unset name or path is written as None.
	EXPECT_EQ(Read("Project/Config/DefaultGame.ini"), Kept + Section
		+ "Count=9\r\n"
		"Stale=yes\r\n"
		"Title=Untitled\r\n"
		"bEnabled=True\r\n"
		"Tag=None\r\n"
		"Color=Red\r\n"
		"Asset=None\r\n"
		"Paths=/Game/P\r\n");
	// Read without a reset of the cache, so the update must have reached the running configuration
	// as well as the file.
	int32 Count = 0;
	EXPECT_TRUE(GConfig->GetInt(TEXT("/Script/CoreUObjectTests.ConfigTestSettings"), TEXT("Count"), Count, GGameIni));
	EXPECT_EQ(Count, 9);
	UConfigTestSettings* Loaded = NewObject<UConfigTestSettings>();
	// There is no Saved/Game.ini in this test, so these values can only come from the project's
	// default file.
	Loaded->LoadConfig();
	EXPECT_EQ(Loaded->Count, 9);
	EXPECT_EQ(Loaded->Paths, TArray<FString>({TEXT("/Game/P")}));

	// Another location, and a class without a configuration.
	ASSERT_TRUE(Settings->TryUpdateDefaultConfigFile(PathOf("Elsewhere/Custom.ini")));
	// Nothing has made the Elsewhere folder, so the update has to create it along with the file.
	EXPECT_NE(Read("Elsewhere/Custom.ini").find("Count=9\r\n"), std::string::npos);
	UTestObject* Plain = NewObject<UTestObject>();
	EXPECT_TRUE(Plain->GetDefaultConfigFilename().IsEmpty());
	// No location is given and the class has no default file to fall back on, so the call reports
	// failure.
	EXPECT_FALSE(Plain->TryUpdateDefaultConfigFile(FString(), false));
}
