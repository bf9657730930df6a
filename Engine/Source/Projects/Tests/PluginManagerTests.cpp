/*
 * Builds a small engine and project tree on disk, points FPaths at it and checks what the plugin
 * manager finds, enables and reports for it. The fixture writes the descriptors, redirects the
 * directories and then refreshes the list; the refresh has to come last because it reads both. The
 * manager is one shared object per process, so the teardown puts the directories back and
 * refreshes again. The last test needs none of this and feeds descriptor text straight to the
 * parser.
 */
#include "Interfaces/IPluginManager.h"

#include "Logging/LogCapture.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	class PluginManagerTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// One folder per test: the tests of this fixture run side by side as separate processes.
			Root = std::filesystem::path(testing::TempDir()) / ("PluginManagerTest_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
			// A run that ended before TearDown leaves its folder behind, and stale descriptors in
			// it would change the counts checked below.
			std::filesystem::remove_all(Root);
			// Lies one folder deeper than the other engine plugins, so it is found only if the
			// search goes down through folders without a descriptor.
			Write("Engine/Plugins/Runtime/EngineOn/EngineOn.uplugin", R"({"FileVersion": 3, "VersionName": "5.0", "EnabledByDefault": true})");
			// Has no default of its own, so as an engine plugin it stays off unless the project
			// file turns it on.
			Write("Engine/Plugins/EngineOff/EngineOff.uplugin", R"({"FileVersion": 3, "VersionName": "1.0"})");
			// Exists in both trees; the differing VersionName shows which of the two was kept.
			Write("Engine/Plugins/Shared/Shared.uplugin", R"({"FileVersion": 3, "VersionName": "engine"})");
			Write("Project/Plugins/Sdk/ToolkitSDK/ToolkitSDK.uplugin",
				R"({"FileVersion": 3, "Version": 4, "VersionName": "1.2.0", "FriendlyName": "Toolkit SDK", "CanContainContent": true,
				"Modules": [{"Name": "ToolkitEditor", "Type": "Editor", "LoadingPhase": "PostEngineInit"}]})");
			// A valid descriptor, so only the rule that a plugin's folder is not searched further
			// can keep it out.
			Write("Project/Plugins/Sdk/ToolkitSDK/Inner/Inner.uplugin", R"({"FileVersion": 3})");
			Write("Project/Plugins/Shared/Shared.uplugin", R"({"FileVersion": 3, "VersionName": "project"})");
			Write("Project/Plugins/Off/Off.uplugin", R"({"FileVersion": 3, "EnabledByDefault": false})");
			Write("Project/Plugins/Listed/Listed.uplugin", R"({"FileVersion": 3})");
			// The JSON breaks off after the colon, so parsing fails and the refresh has to skip
			// this one and carry on.
			Write("Project/Plugins/Broken/Broken.uplugin", R"({"FileVersion": )");
			// Both entries go against the defaults: Listed would be on as a project plugin,
			// EngineOff would be off as an engine plugin.
			Write("Project/Game.uproject", R"({"FileVersion": 3, "Plugins": [{"Name": "Listed", "Enabled": false}, {"Name": "EngineOff", "Enabled": true}]})");

			FPaths::SetEngineDir(FString((Root / "Engine").string().c_str()) + TEXT("/"));
			FPaths::SetProjectDir(FString((Root / "Project").string().c_str()) + TEXT("/"));
			FPaths::SetProjectFilePath(FString((Root / "Project" / "Game.uproject").string().c_str()));
			// The result goes into a member because the capture ends with SetUp, before the test
			// body runs.
			FScopedLogCapture Capture;
			IPluginManager::Get().RefreshPluginsList();
			bBrokenReported = Capture.GetMessages().ContainsByPredicate([](const FString& Line) { return Line.Contains(TEXT("Broken.uplugin skipped")); });
		}

		void TearDown() override
		{
			// Directories first, then the refresh, so that the manager has let go of the temporary
			// plugins before their folder is deleted.
			FPaths::ResetDirectories();
			IPluginManager::Get().RefreshPluginsList();
			std::filesystem::remove_all(Root);
		}

		void Write(const char* Relative, const char* Text) const
		{
			const std::filesystem::path Path = Root / Relative;
			std::filesystem::create_directories(Path.parent_path());
			// The temporary stream closes at the end of this statement, so the file is complete
			// when the refresh reads it.
			std::ofstream(Path, std::ios::binary) << Text;
		}

		std::filesystem::path Root;
		bool bBrokenReported = false;
	};
}

TEST_F(PluginManagerTest, DiscoversPluginsWithTheirEnabledState)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Plugin;
		bool bFound;
		bool bEnabled;
		EPluginLoadedFrom LoadedFrom;
	};
	const FCase Cases[] = {
		{"engine plugin enabled by its descriptor", TEXT("EngineOn"), true, true, EPluginLoadedFrom::Engine},
		{"engine plugin enabled by the project file", TEXT("EngineOff"), true, true, EPluginLoadedFrom::Engine},
		{"project plugin enabled by default", TEXT("ToolkitSDK"), true, true, EPluginLoadedFrom::Project},
		{"project plugin disabled by its descriptor", TEXT("Off"), true, false, EPluginLoadedFrom::Project},
		{"project plugin disabled by the project file", TEXT("Listed"), true, false, EPluginLoadedFrom::Project},
		{"project plugin hides the engine one", TEXT("Shared"), true, true, EPluginLoadedFrom::Project},
		{"folders below a plugin are not searched", TEXT("Inner"), false, false, EPluginLoadedFrom::Project},
		{"broken descriptor", TEXT("Broken"), false, false, EPluginLoadedFrom::Project},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(Case.Plugin);
		// A mismatch here ends the whole test, so the cases after it do not run; the case name in
		// the message tells which one failed.
		ASSERT_EQ(Plugin.IsValid(), Case.bFound) << Case.Name;
		// For the cases that must not be found, bEnabled and LoadedFrom are only fillers and are
		// not compared.
		if (Plugin)
		{
			EXPECT_EQ(Plugin->IsEnabled(), Case.bEnabled) << Case.Name;
			EXPECT_EQ(Plugin->GetLoadedFrom(), Case.LoadedFrom) << Case.Name;
		}
	}
	EXPECT_TRUE(bBrokenReported);
	EXPECT_EQ(IPluginManager::Get().FindPlugin(TEXT("Shared"))->GetDescriptor().VersionName, FString(TEXT("project")));
	// EngineOn, EngineOff, ToolkitSDK, Off, Listed and one Shared make 6; Inner and Broken are
	// left out.
	EXPECT_EQ(IPluginManager::Get().GetDiscoveredPlugins().Num(), 6);
	// The 6 discovered plugins less Off and Listed.
	EXPECT_EQ(IPluginManager::Get().GetEnabledPlugins().Num(), 4);
}

TEST_F(PluginManagerTest, PluginPathsAndDescriptor)
{
	const TSharedPtr<IPlugin> Sdk = IPluginManager::Get().FindPlugin(TEXT("ToolkitSDK"));
	ASSERT_TRUE(Sdk.IsValid());
	const FString Base = FString((Root / "Project" / "Plugins" / "Sdk" / "ToolkitSDK").string().c_str());
	EXPECT_EQ(Sdk->GetBaseDir(), Base);
	EXPECT_EQ(Sdk->GetContentDir(), Base + TEXT("/Content"));
	EXPECT_EQ(Sdk->GetDescriptorFileName(), Base + TEXT("/ToolkitSDK.uplugin"));
	EXPECT_EQ(Sdk->GetMountedAssetPath(), FString(TEXT("/ToolkitSDK/")));
	EXPECT_EQ(Sdk->GetFriendlyName(), FString(TEXT("Toolkit SDK")));
	const FPluginDescriptor& Descriptor = Sdk->GetDescriptor();
	EXPECT_EQ(Descriptor.VersionName, FString(TEXT("1.2.0")));
	EXPECT_EQ(Descriptor.Version, 4);
	ASSERT_EQ(Descriptor.Modules.Num(), 1);
	EXPECT_EQ(Descriptor.Modules[0].LoadingPhase, FString(TEXT("PostEngineInit")));
	const TArray<TSharedRef<IPlugin>> WithContent = IPluginManager::Get().GetEnabledPluginsWithContent();
	// ToolkitSDK is the one descriptor that sets CanContainContent; the field is false by default,
	// so the other three enabled plugins drop out.
	ASSERT_EQ(WithContent.Num(), 1);
	EXPECT_EQ(WithContent[0]->GetName(), FString(TEXT("ToolkitSDK")));
}

TEST(PluginDescriptor, RefusesWhatIsNotADescriptor)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		const TCHAR* Reason;
	};
	// An array is valid JSON, so "[]" checks the type of the root and not the syntax.
	const FCase Cases[] = {
		{"not JSON", TEXT("nope"), TEXT("The descriptor is not a JSON object")},
		{"array root", TEXT("[]"), TEXT("The descriptor is not a JSON object")},
		{"no version", TEXT("{\"VersionName\": \"1\"}"), TEXT("The descriptor has no file version")},
		{"future version", TEXT("{\"FileVersion\": 9}"), TEXT("The descriptor has the unsupported file version 9")},
	};
	for (const FCase& Case : Cases)
	{
		FPluginDescriptor Descriptor;
		FText Reason;
		EXPECT_FALSE(Descriptor.Read(Case.Text, &Reason)) << Case.Name;
		EXPECT_EQ(Reason.ToString(), FString(Case.Reason)) << Case.Name;
	}
	FPluginDescriptor Descriptor;
	FText Reason;
	// Load has to report the open failure with the path, not one of the parse reasons above.
	EXPECT_FALSE(Descriptor.Load(TEXT("/nonexistent/Missing.uplugin"), &Reason));
	EXPECT_EQ(Reason.ToString(), FString(TEXT("Failed to open descriptor file '/nonexistent/Missing.uplugin'")));
}
