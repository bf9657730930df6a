/*
 * Checks a settings class from three sides: the properties and metadata it declares, the values a
 * start-up yields for a given configuration, and what an edit writes back to the file. The fixture
 * points the project at a temporary folder; a test writes DefaultGame.ini there, has the
 * configuration read again and then builds a settings object the way the engine does at start. The
 * configuration cache, GGameIni and the project directory are process-wide, so Restart has to come
 * between writing the file and StartUp. Properties and sources are compared as lines of text, so a
 * mismatch shows readable differences.
 */
#include "QuorvelSettings.h"

#include "QuorvelTestSupport.h"

#include "Logging/LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/PropertyChangedEvent.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
	// The header has to spell the class path that the first test compares with ConfigSection.
	// Under another header the lines that follow would belong to a different section and the cases
	// would see defaults.
	const std::string SectionLine = "[/Script/QuorvelRuntime.QuorvelSettings]\n";
	// Differs from the default key, so a source made from it gets an id other than DefaultKeyId.
	const TCHAR* const OwnKey = TEXT("z8m2Q0y1kqGQ5n1rJ3yq3z8m2Q0y1kqGQ5n1rJ3yq3w=");
	// "legacy." and the first 16 hexadecimal digits of SHA-256("z8m2...3w=").
	const TCHAR* const OwnKeyId = TEXT("legacy.25effff0d2615b9e");
	// The same for the default key.
	const TCHAR* const DefaultKeyId = TEXT("legacy.1ad0d4ff57b2cb9e");

	// A project folder whose game configuration is its "Config/DefaultGame.ini", as in a game
	// without saved changes.
	class QuorvelSettingsTest : public ::testing::Test
	{
	protected:
		// Nothing in the fixture creates Project/Config before WriteConfig does, so a test that
		// skips WriteConfig starts without a configuration file.
		void SetUp() override
		{
			FPaths::SetProjectDir(Temp.Path() + TEXT("/Project/"));
			Restart();
		}
		// FPaths is static state that outlives the fixture; without the reset later tests would
		// resolve project paths inside this test's folder.
		void TearDown() override { FPaths::ResetDirectories(); }

		// The one path that WriteConfig writes, ReadConfig reads and GGameIni names, so a save by
		// the settings and a read by the test meet in the same file.
		FString DefaultFile() const { return Temp / TEXT("Project/Config/DefaultGame.ini"); }
		// Writes the project's configuration and starts a new process on it.
		void WriteConfig(const std::string& Text) const
		{
			// Succeeds when the folder exists already, so a loop of cases can call WriteConfig
			// again and again.
			std::filesystem::create_directories(ToUtf8(Temp / TEXT("Project/Config")));
			WriteBytes(DefaultFile(), std::vector<uint8>(Text.begin(), Text.end()));
			Restart();
		}
		std::string ReadConfig() const
		{
			const std::vector<uint8> Bytes = ReadBytes(DefaultFile());
			return std::string(Bytes.begin(), Bytes.end());
		}

		// A new process: the configuration is read again from the files.
		void Restart() const
		{
			FConfigCacheIni::InitializeConfigSystem(Temp / TEXT("Saved"));
			// Assigned after InitializeConfigSystem, which is given the Saved folder, so that the
			// game configuration ends up being the project's own file.
			GGameIni = DefaultFile();
		}

		// The settings object as the engine builds the default object at start-up: constructor
		// defaults, the configuration, then PostInitProperties.
		static UQuorvelSettings* StartUp()
		{
			// NAME_None lets the engine pick a free name, so a test can start up repeatedly and
			// get a separate object from each call, leaving the object behind GetDefault alone.
			return NewObject<UQuorvelSettings>(GetTransientPackage(), NAME_None, RF_ClassDefaultObject);
		}

		FScopedTempDir Temp;
	};

	// Turns a property into one line of the expected table: its name, whether it is config, then
	// its category and the listed metadata that is present. A config, editable property in Limits
	// with both clamps reads "MaxMods config | Limits | ClampMin=1 | ClampMax=512". No expected
	// row contains NOT-CONFIG, so a field that loses the flag fails the comparison.
	std::string Describe(const FProperty* Property)
	{
		std::string Line = ToUtf8(Property->GetName());
		Line += Property->HasAnyPropertyFlags(CPF_Config) ? " config" : " NOT-CONFIG";
		// A property the editor does not show ends here, so its category and other metadata are
		// not compared.
		if (!Property->HasAnyPropertyFlags(CPF_Edit))
		{
			return Line + " hidden";
		}
		Line += " | " + ToUtf8(Property->GetMetaData(TEXT("Category")));
		// The order of this list is the order in the expected rows. Metadata with other keys, such
		// as a tooltip, can change without failing the test.
		for (const TCHAR* Key : {TEXT("ClampMin"), TEXT("ClampMax"), TEXT("DisplayName"), TEXT("EditCondition"), TEXT("FilePathFilter")})
		{
			if (Property->HasMetaData(Key))
			{
				Line += " | " + ToUtf8(Key) + "=" + ToUtf8(Property->GetMetaData(Key));
			}
		}
		return Line;
	}

	// Gives one line per source in list order, so a changed order fails a comparison as well. An
	// empty list gives an empty string, which is how the cases below express "no sources".
	std::string Sources(const UQuorvelSettings* Settings)
	{
		std::string Out;
		for (const FQuorvelResourceSource& Source : Settings->ResourceSources)
		{
			Out += ToUtf8(Source.SourceId) + " " + ToUtf8(Source.DisplayName) + " " + ToUtf8(Source.ApiUrl) + " " + ToUtf8(Source.PublicKey)
				+ (Source.bEnabled ? " on" : " off") + "\n";
		}
		return Out;
	}

	// Has to keep the field order, spaces and line end of Sources, because the two texts are
	// compared for equality. It ends in "on", so a disabled source needs its line written out, as
	// the "configured list" case does.
	std::string Source(const TCHAR* Id, const TCHAR* Name, const TCHAR* Url, const TCHAR* Key)
	{
		return ToUtf8(Id) + " " + ToUtf8(Name) + " " + ToUtf8(Url) + " " + ToUtf8(Key) + " on\n";
	}

	// Address and key come from the class constants, so these may change without touching this
	// line. The case that spells the default address in capitals has to follow such a change by
	// hand.
	std::string Official()
	{
		return Source(TEXT("quorvel.official"), TEXT("Quorvel Official"), UQuorvelSettings::DefaultUpdateApiUrl, UQuorvelSettings::DefaultUpdatePublicKey);
	}
}

TEST_F(QuorvelSettingsTest, DeclaresEveryFieldInTheGameConfiguration)
{
	const UClass* Class = UQuorvelSettings::StaticClass();
	EXPECT_EQ(Class->ClassConfigName, FName(TEXT("Game")));
	// Both bits are required: CLASS_Config makes the properties load from configuration, and
	// CLASS_DefaultConfig directs saves to the project's Default file instead of the user's saved
	// one.
	EXPECT_TRUE(Class->HasAllClassFlags(EClassFlags(CLASS_Config | CLASS_DefaultConfig)));
	EXPECT_EQ(Class->GetMetaData(TEXT("DisplayName")), TEXT("Quorvel"));
	// Ties the section name kept as a constant to the real class path, under which the engine
	// looks up the values.
	EXPECT_EQ(Class->GetPathName(), UQuorvelSettings::ConfigSection);

	// Vector equality minds the order, so a row stands where the iterator yields its property.
	// Adding, removing, renaming or moving a property needs the same change here.
	const std::vector<std::string> Expected = {
		"ContractAsset config | Contract",
		"GameVersion config | Contract",
		"ModsSubdirectory config | Mods",
		"bDiscoverOnStartup config | Mods",
		"bEnableNewModsByDefault config | Mods",
		"SafeMenuMap config | Mods",
		"StartupLoadingMap config | Startup",
		"OptionalSaveModGuids config | Save",
		"bEnableModSessionSync config | Mod Sessions",
		"ModSyncPortOffset config | Mod Sessions | ClampMin=1 | ClampMax=1024",
		"MaxSessionDownloadMiB config | Mod Sessions | ClampMin=1 | ClampMax=65536",
		"ModDownloadRateKiB config | Mod Sessions | ClampMin=0 | ClampMax=1048576",
		"ModUploadRateKiB config | Mod Sessions | ClampMin=0 | ClampMax=1048576",
		"AllowedOverridePackages config | Overrides",
		"bAllowUnsignedMods config | Trust",
		"bEnableEditorLaunch config | Editor Launch",
		"EditorDirectory config hidden",
		"EditorGameDirectory config | Editor Launch",
		"EditorExecutableRelativePath config | Editor Launch",
		"EditorSdkRelativePath config | Editor Launch",
		"EditorSdkPath config | Editor Launch",
		"EditorDownloadUrl config | Editor Launch",
		"EditorUpdateApiUrl config | Editor Updates",
		"EditorUpdatePublicKey config | Editor Updates",
		"ResourceSources config | Online Resources | DisplayName=Resource API Sources",
		"bResourceSourcesConfigured config hidden",
		"RecommendedEditor config hidden",
		"RecommendedPlugins config | Online Resources | DisplayName=Recommended Plugins",
		"EditorInstallMode config | Editor Updates",
		"EditorInstallRoot config | Editor Updates | EditCondition=EditorInstallMode == EQuorvelEditorInstallMode::Custom",
		"ModEditorGameName config | Editor Branding | DisplayName=Game Display Name",
		"ModEditorGameIcon config | Editor Branding | DisplayName=Game Icon | FilePathFilter=Game icon (*.png;*.ico)|*.png;*.ico",
		"bEnableBridgeService config | Bridge",
		"BridgePipeName config | Bridge",
		"BridgeProtocolVersion config | Bridge",
		"MaxMods config | Limits | ClampMin=1 | ClampMax=512",
		"MaxTypesPerMod config | Limits | ClampMin=1 | ClampMax=100000",
		"MaxPayloadMiB config | Limits | ClampMin=1 | ClampMax=16384",
	};
	std::vector<std::string> Actual;
	// ExcludeSuper keeps properties inherited from the engine's base class out of the table.
	for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		Actual.push_back(Describe(*It));
	}
	EXPECT_EQ(Actual, Expected);

	// Names and numbers are both pinned; the names are what the configuration text uses, as in
	// "EditorInstallMode=Custom" in the last test.
	const UEnum* Mode = StaticEnum<EQuorvelEditorInstallMode>();
	EXPECT_EQ(Mode->GetValueByNameString(TEXT("Shared")), 0);
	EXPECT_EQ(Mode->GetValueByNameString(TEXT("GameDirectory")), 1);
	EXPECT_EQ(Mode->GetValueByNameString(TEXT("Custom")), 2);
	EXPECT_EQ(sizeof(EQuorvelEditorInstallMode), 1u);
}

// No file exists here, so the values come from the constructor and PostInitProperties alone. Where
// several fields are joined with && in one check, a failure does not tell which field differs.
TEST_F(QuorvelSettingsTest, FreshProjectHasTheDefaultsAndTheOfficialSource)
{
	const UQuorvelSettings* Settings = StartUp();
	EXPECT_EQ(Settings->ContractAsset.ToString(), TEXT("/Game/Quorvel/DA_QuorvelContract.DA_QuorvelContract"));
	EXPECT_EQ(Settings->GameVersion, TEXT("1.0.0"));
	EXPECT_EQ(Settings->ModsSubdirectory, TEXT("Quorvel/Mods"));
	EXPECT_TRUE(Settings->bDiscoverOnStartup && Settings->bEnableNewModsByDefault && Settings->bEnableModSessionSync
		&& Settings->bEnableEditorLaunch && Settings->bEnableBridgeService);
	EXPECT_EQ(Settings->SafeMenuMap.ToString(), TEXT("/Game/Quorvel/Menu.Menu"));
	EXPECT_TRUE(Settings->StartupLoadingMap.IsNull());
	EXPECT_TRUE(Settings->OptionalSaveModGuids.IsEmpty());
	EXPECT_EQ(Settings->ModSyncPortOffset, 2);
	EXPECT_EQ(Settings->MaxSessionDownloadMiB, 32768);
	EXPECT_EQ(Settings->ModDownloadRateKiB, 0);
	EXPECT_EQ(Settings->ModUploadRateKiB, 0);
	EXPECT_TRUE(Settings->AllowedOverridePackages.IsEmpty());
	EXPECT_FALSE(Settings->bAllowUnsignedMods);
	EXPECT_EQ(Settings->EditorDirectory, TEXT("QuorvelEditor"));
	EXPECT_TRUE(Settings->EditorGameDirectory.IsEmpty());
	EXPECT_EQ(Settings->EditorExecutableRelativePath, TEXT("QuorvelEditor.exe"));
	EXPECT_EQ(Settings->EditorSdkRelativePath, TEXT("QuorvelSDK.qvsdk"));
	EXPECT_TRUE(Settings->EditorSdkPath.IsEmpty() && Settings->EditorDownloadUrl.IsEmpty());
	EXPECT_EQ(Settings->EditorUpdateApiUrl, UQuorvelSettings::DefaultUpdateApiUrl);
	EXPECT_TRUE(FString(UQuorvelSettings::DefaultUpdateApiUrl).StartsWith(TEXT("https://")));
	EXPECT_EQ(Settings->EditorUpdatePublicKey, UQuorvelSettings::DefaultUpdatePublicKey);
	EXPECT_EQ(FString(UQuorvelSettings::DefaultUpdatePublicKey).Len(), 44);
	// The official source is in the list while the flag stays false: seeding does not count as the
	// user's own choice, so a later start may seed again.
	EXPECT_FALSE(Settings->bResourceSourcesConfigured);
	EXPECT_TRUE(Settings->RecommendedEditor.SourceId.IsEmpty() && Settings->RecommendedEditor.ResourceId.IsEmpty()
		&& Settings->RecommendedEditor.VersionId.IsEmpty());
	EXPECT_TRUE(Settings->RecommendedPlugins.IsEmpty());
	EXPECT_EQ(Settings->EditorInstallMode, EQuorvelEditorInstallMode::Shared);
	EXPECT_TRUE(Settings->EditorInstallRoot.IsEmpty() && Settings->ModEditorGameName.IsEmpty() && Settings->ModEditorGameIcon.FilePath.IsEmpty());
	EXPECT_EQ(Settings->BridgePipeName, TEXT("QuorvelBridge"));
	EXPECT_EQ(Settings->BridgeProtocolVersion, 1);
	EXPECT_EQ(Settings->MaxMods, 128);
	EXPECT_EQ(Settings->MaxTypesPerMod, 4096);
	EXPECT_EQ(Settings->MaxPayloadMiB, 4096);
	EXPECT_FALSE(Settings->SupportsAutoRegistration());

	EXPECT_EQ(Sources(Settings), Official());
	EXPECT_TRUE(FQuorvelResourceSource().bEnabled);
}

TEST_F(QuorvelSettingsTest, ResourceSourcesAreSeededUntilConfigured)
{
	const std::string OwnSource = Source(OwnKeyId, TEXT("Game Update Service"), TEXT("https://game.example/updates"), OwnKey);
	struct FCase
	{
		const char* Name;
		std::string Config;
		std::string ExpectedSources;
	};
	const std::vector<FCase> Cases = {
		{"no configuration", "", Official()},
		{"own key and address", SectionLine + "EditorUpdateApiUrl=https://game.example/updates\nEditorUpdatePublicKey=" + ToUtf8(OwnKey) + "\n",
			Official() + OwnSource},
		{"own address only", SectionLine + "EditorUpdateApiUrl=https://game.example/updates\n",
			Official()
				+ Source(DefaultKeyId, TEXT("Game Update Service"), TEXT("https://game.example/updates"), UQuorvelSettings::DefaultUpdatePublicKey)},
		{"default address in other case", SectionLine + "EditorUpdateApiUrl=HTTPS://UPDATES.QUORVEL.EXAMPLE/API/V1\n", Official()},
		{"empty address and key", SectionLine + "EditorUpdateApiUrl=\nEditorUpdatePublicKey=\n", Official()},
		{"configured and emptied", SectionLine + "bResourceSourcesConfigured=True\n", ""},
		{"configured and emptied with own key", SectionLine + "bResourceSourcesConfigured=True\nEditorUpdatePublicKey=" + ToUtf8(OwnKey) + "\n", ""},
		{"configured list", SectionLine + "bResourceSourcesConfigured=True\nResourceSources=(SourceId=\"mine\",DisplayName=\"Mine\",ApiUrl=\"https://m.example\",PublicKey=\"k\",bEnabled=False)\n",
			"mine Mine https://m.example k off\n"},
		{"list without the configured flag", SectionLine + "ResourceSources=(SourceId=\"mine\",DisplayName=\"Mine\",ApiUrl=\"https://m.example\",PublicKey=\"k\",bEnabled=True)\n",
			"mine Mine https://m.example k on\n"},
		// Entries count as they stand: one that does not read still marks the list as configured.
		{"configured list of unreadable entries", SectionLine + "bResourceSourcesConfigured=True\nResourceSources=garbage\n", ""},
	};
	for (const FCase& Case : Cases)
	{
		WriteConfig(Case.Config);
		// The unreadable entry is reported, not printed.
		FScopedLogCapture Log;
		const UQuorvelSettings* Settings = StartUp();
		EXPECT_EQ(Sources(Settings), Case.ExpectedSources) << Case.Name;
		// Holds for the case that sets both fields empty too, so code reading them after start-up
		// finds a value.
		EXPECT_FALSE(Settings->EditorUpdateApiUrl.IsEmpty()) << Case.Name;
		EXPECT_FALSE(Settings->EditorUpdatePublicKey.IsEmpty()) << Case.Name;
		// Every start gives the same list.
		EXPECT_EQ(Sources(StartUp()), Case.ExpectedSources) << Case.Name;
	}
}

// An empty value in the file replaces the constructor's default, so the default has to be put back
// after loading. The loop above checks that the fields are filled; this test checks with what.
TEST_F(QuorvelSettingsTest, EmptyUpdateAddressAndKeyReadBackAsDefaults)
{
	WriteConfig(SectionLine + "EditorUpdateApiUrl=\nEditorUpdatePublicKey=\n");
	const UQuorvelSettings* Settings = StartUp();
	EXPECT_EQ(Settings->EditorUpdateApiUrl, UQuorvelSettings::DefaultUpdateApiUrl);
	EXPECT_EQ(Settings->EditorUpdatePublicKey, UQuorvelSettings::DefaultUpdatePublicKey);
}

// Takes one object through three edits and restarts after the second and third. The flag has to
// stay false for the first edit, turn true with the second, and then keep the seeding away at both
// restarts.
TEST_F(QuorvelSettingsTest, SourcesRemovedInTheEditorStayRemovedAfterARestart)
{
	WriteConfig("; kept\n[/Script/Other.Section]\nValue=1\n");
	UQuorvelSettings* Settings = StartUp();
	ASSERT_EQ(Settings->ResourceSources.Num(), 1);

	// An edit of another field writes the settings but does not mark the sources configured.
	FProperty* Pipe = UQuorvelSettings::StaticClass()->FindPropertyByName(TEXT("BridgePipeName"));
	Settings->BridgePipeName = TEXT("GamePipe");
	// The event names the changed property, which is how PostEditChangeProperty can tell an edit
	// of the sources from another one.
	FPropertyChangedEvent PipeEdit(Pipe);
	Settings->PostEditChangeProperty(PipeEdit);
	EXPECT_FALSE(Settings->bResourceSourcesConfigured);
	EXPECT_NE(ReadConfig().find("BridgePipeName=GamePipe\n"), std::string::npos);
	// rfind with position 0 matches at the very start only, so the comment and the foreign section
	// must survive the save unchanged and in place.
	EXPECT_EQ(ReadConfig().rfind("; kept\n[/Script/Other.Section]\nValue=1\n", 0), 0u);

	// Removing every source: the list is written empty and stays empty.
	FProperty* Sources = UQuorvelSettings::StaticClass()->FindPropertyByName(TEXT("ResourceSources"));
	// The value changes before the event is sent, as with a real edit, so the save sees the
	// emptied list.
	Settings->ResourceSources.Reset();
	FPropertyChangedEvent Removal(Sources, EPropertyChangeType::ArrayClear);
	Settings->PostEditChangeProperty(Removal);
	EXPECT_TRUE(Settings->bResourceSourcesConfigured);
	EXPECT_NE(ReadConfig().find("bResourceSourcesConfigured=True\n"), std::string::npos);
	// An empty array leaves no line, so in the file an emptied list looks like one that was not
	// set; the flag saved beside it tells them apart. The "=" keeps the search from matching
	// bResourceSourcesConfigured.
	EXPECT_EQ(ReadConfig().find("ResourceSources="), std::string::npos);

	Restart();
	// A new object from the files read again, so the checks rest on what was saved and not on what
	// Settings still holds in memory.
	const UQuorvelSettings* Restarted = StartUp();
	EXPECT_TRUE(Restarted->bResourceSourcesConfigured);
	EXPECT_TRUE(Restarted->ResourceSources.IsEmpty());
	EXPECT_EQ(Restarted->BridgePipeName, TEXT("GamePipe"));

	// A source added again is kept as the user made it.
	FQuorvelResourceSource Mine;
	Mine.SourceId = TEXT("mine");
	Mine.ApiUrl = TEXT("https://m.example");
	Settings->ResourceSources.Add(Mine);
	FPropertyChangedEvent Addition(Sources, EPropertyChangeType::ArrayAdd);
	Settings->PostEditChangeProperty(Addition);
	Restart();
	const UQuorvelSettings* Again = StartUp();
	// A count of one shows that the official source is not seeded next to the user's own.
	ASSERT_EQ(Again->ResourceSources.Num(), 1);
	EXPECT_EQ(Again->ResourceSources[0].SourceId, TEXT("mine"));
	EXPECT_EQ(Again->ResourceSources[0].ApiUrl, TEXT("https://m.example"));
}

// Covers the text forms a value can take in the file: a plain path, string, number or flag, a
// list, an enum by name and a struct in parentheses.
TEST_F(QuorvelSettingsTest, ConfiguredValuesOfEveryKindLoad)
{
	WriteConfig(SectionLine
		+ "ContractAsset=/Game/Data/Contract.Contract\n"
		"GameVersion=2.1.0\n"
		"bAllowUnsignedMods=True\n"
		"+AllowedOverridePackages=/Game/Maps/Arena\n"
		"+AllowedOverridePackages=/Game/Data/Items\n"
		"+OptionalSaveModGuids=0123456789ABCDEF0123456789ABCDEF\n"
		"MaxMods=16\n"
		"EditorInstallMode=Custom\n"
		"EditorInstallRoot=D:/Editors\n"
		"ModEditorGameIcon=(FilePath=\"Icons/Game.png\")\n"
		"RecommendedEditor=(SourceId=\"quorvel.official\",ResourceId=\"editor\",VersionId=\"5\")\n");
	const UQuorvelSettings* Settings = StartUp();
	EXPECT_EQ(Settings->ContractAsset.ToString(), TEXT("/Game/Data/Contract.Contract"));
	EXPECT_EQ(Settings->GameVersion, TEXT("2.1.0"));
	EXPECT_TRUE(Settings->bAllowUnsignedMods);
	// Lines that start with "+" append to the array, so two of them give two elements in file
	// order.
	EXPECT_EQ(Settings->AllowedOverridePackages, TArray<FString>({TEXT("/Game/Maps/Arena"), TEXT("/Game/Data/Items")}));
	ASSERT_EQ(Settings->OptionalSaveModGuids.Num(), 1);
	EXPECT_EQ(Settings->OptionalSaveModGuids[0].ToString(), TEXT("0123456789ABCDEF0123456789ABCDEF"));
	EXPECT_EQ(Settings->MaxMods, 16);
	EXPECT_EQ(Settings->EditorInstallMode, EQuorvelEditorInstallMode::Custom);
	EXPECT_EQ(Settings->EditorInstallRoot, TEXT("D:/Editors"));
	EXPECT_EQ(Settings->ModEditorGameIcon.FilePath, TEXT("Icons/Game.png"));
	EXPECT_EQ(Settings->RecommendedEditor.VersionId, TEXT("5"));
}
