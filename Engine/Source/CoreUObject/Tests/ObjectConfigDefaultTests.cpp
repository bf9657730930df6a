/*
 * Checks when a class default object picks up its configuration. Two classes with the same Count
 * property face a file that offers 42 to both, and only the one set up for configuration may take
 * it. The file has to exist and the configuration system has to point at it before either default
 * object is first asked for, because a default object reads its configuration once, when it is
 * made.
 */
#include "ReflectionTestTypes.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace UE::CoreUObject::Private;

// A game-configuration class that records the value it sees in PostInitProperties.
class UConfigDefaultTestSettings : public UObject
{
	DECLARE_CLASS(UConfigDefaultTestSettings, UObject, CLASS_Native | CLASS_Config, "/Script/CoreUObjectTests")
public:
	int32 Count = 3;
	// Starts at -1 so that the outcomes differ: -1 means the hook never ran, 3 that it ran before
	// the load, 42 that it ran after it.
	int32 CountAtPostInit = -1;

	void PostInitProperties() override
	{
		Super::PostInitProperties();
		CountAtPostInit = Count;
	}
};

// The same shape without a config name: its default object must not read the configuration.
class UUnconfiguredDefaultTestSettings : public UObject
{
	DECLARE_CLASS(UUnconfiguredDefaultTestSettings, UObject, CLASS_Native, "/Script/CoreUObjectTests")
public:
	int32 Count = 3;
};

namespace
{
	void RegisterConfigDefaultTestSettings(UClass* Class)
	{
		// Ties the class to Game.ini in the configured directory.
		Class->ClassConfigName = FName(TEXT("Game"));
		AddProperty<int32>(Class, TEXT("Count"), STRUCT_OFFSET(UConfigDefaultTestSettings, Count), CPF_Config);
	}

	void RegisterUnconfiguredDefaultTestSettings(UClass* Class)
	{
		// Count is marked CPF_Config here too, so the property flag alone must not be enough to
		// cause a load.
		AddProperty<int32>(Class, TEXT("Count"), STRUCT_OFFSET(UUnconfiguredDefaultTestSettings, Count), CPF_Config);
	}
}

IMPLEMENT_CLASS(UConfigDefaultTestSettings, &RegisterConfigDefaultTestSettings)
IMPLEMENT_CLASS(UUnconfiguredDefaultTestSettings, &RegisterUnconfiguredDefaultTestSettings)

TEST(ObjectConfigDefault, DefaultObjectLoadsItsConfigurationBeforePostInitProperties)
{
	// A random suffix keeps separate runs from sharing a directory.
	std::random_device Random;
	const std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("objectconfigdefault-" + std::to_string(Random()));
	std::filesystem::create_directories(Dir / "Saved");
	// The temporary stream closes at the end of this statement, so the file is complete before the
	// configuration system starts. Section names leave out the U prefix of the class.
	std::ofstream(Dir / "Saved" / "Game.ini", std::ios::binary)
		<< "[/Script/CoreUObjectTests.ConfigDefaultTestSettings]\r\nCount=42\r\n"
		   "[/Script/CoreUObjectTests.UnconfiguredDefaultTestSettings]\r\nCount=42\r\n";
	FConfigCacheIni::InitializeConfigSystem(FString(UTF8_TO_TCHAR((Dir / "Saved").string().c_str())));

	const auto* Defaults = CastChecked<UConfigDefaultTestSettings>(UConfigDefaultTestSettings::StaticClass()->GetDefaultObject());
	EXPECT_EQ(Defaults->Count, 42);
	EXPECT_EQ(Defaults->CountAtPostInit, 42);
	// Objects made later start from the configured default.
	EXPECT_EQ(NewObject<UConfigDefaultTestSettings>()->Count, 42);

	const auto* Unconfigured = CastChecked<UUnconfiguredDefaultTestSettings>(UUnconfiguredDefaultTestSettings::StaticClass()->GetDefaultObject());
	EXPECT_EQ(Unconfigured->Count, 3);

	// With an error code, a failed clean-up does not throw and so cannot fail the test.
	std::error_code Ignored;
	std::filesystem::remove_all(Dir, Ignored);
}
