/*
 * Runs the editor trim pass against policy files that the tests write into a temporary engine
 * folder, then reads the result back from the settings objects, the config, the menus and the
 * folder permissions. A refused policy shows as a request to exit with code 1, which is
 * process-wide state like the rest. The fixture therefore redirects paths and config before a test
 * and resets the singletons after it. A test writes its policy before it calls GetPolicy or Apply.
 */
#include "Editor/QuorvelEditorTrim.h"
#include "EditorTestFixture.h"
#include "QuorvelTestSupport.h"
#include "ScopedConfigSystem.h"

#include "QuorvelExportSettings.h"
#include "UObject/UObjectGlobals.h"

#include "ContentBrowserDataSubsystem.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "IAssetTools.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "Settings/ContentBrowserSettings.h"
#include "Settings/EditorStyleSettings.h"
#include "ToolMenu.h"
#include "ToolMenus.h"

namespace
{
	// A fragment, not a whole document: "%s" sits inside the second object, so what goes there
	// must be empty or start with a comma. The values are strings in mixed case on purpose, to
	// show that case does not matter when they are read.
	const TCHAR* const Settings = TEXT("\"editorSettings\": {\"/Script/EditorStyle.EditorStyleSettings\": {\"bShowProjectMenus\": \"False\", \"bShowLaunchMenus\": \"true\"}, ")
								  TEXT("\"/Script/UnrealEd.ContentBrowserSettings\": {\"DisplayCppFolders\": \"FALSE\"%s}}");

	// The trim pass against a policy of the test's own in an engine folder of its own.
	class QuorvelEditorTrimTest : public FEditorTestFixture
	{
	protected:
		// The engine folder must point into Temp before a policy is read, since WritePolicy puts
		// the file there. Plugin folders start hidden because the policy's DisplayPluginFolders is
		// read only then.
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			FPaths::SetEngineDir(Temp / TEXT("Engine/"));
			FConfigCacheIni::InitializeConfigSystem(Temp / TEXT("Saved/Config"));
			UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Hello"));
			GetMutableDefault<UContentBrowserSettings>()->SetDisplayPluginFolders(false);
		}
		// These singletons outlive the test, so whatever Apply left in them would leak into the
		// next one. The base class goes last, the reverse of SetUp.
		void TearDown() override
		{
			FQuorvelEditorTrim::UnregisterPermissions();
			UQuorvelExportSettings::SetActiveModPlugin(FString());
			IContentBrowserDataModule::Get().GetSubsystem()->ResetForTests();
			UToolMenus::ResetForTests();
			FEditorTestFixture::TearDown();
		}

		void WritePolicy(const FString& Text) const
		{
			const FString Path = Temp / TEXT("Engine/Quorvel/Config/EditorTrimPolicy.json");
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
			// A failed ASSERT ends only this helper; the calling test goes on.
			ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path));
		}
		// Fills the settings fragment first and hands the result to the outer Printf as an
		// argument. Schema goes in without quotes, so "1.4" becomes a JSON number. Lists, like
		// PluginFolders, has to bring its own leading comma.
		static FString Policy(const TCHAR* Schema, const TCHAR* PluginFolders = TEXT(", \"DisplayPluginFolders\": \"True\""), const TCHAR* Lists = TEXT(""))
		{
			return FString::Printf(TEXT("{\"schemaVersion\": %s, %s%s}"), Schema, *FString::Printf(Settings, PluginFolders), Lists);
		}

		// The folders and the config files as they were before the test, restored after it.
		FScopedPathOverrides PathsBefore;
		FScopedConfigSystem ConfigBefore;
		FScopedTempDir Temp;
		// Members are built in this order and destroyed in reverse, so both snapshots above exist
		// before SetUp redirects anything, and Trim and Temp are gone before they restore.
		FQuorvelEditorTrim Trim;
	};
}

TEST_F(QuorvelEditorTrimTest, RefusesAPolicyOfAnotherSchemaAndCutsFractions)
{
	WritePolicy(Policy(TEXT("2")));
	EXPECT_FALSE(Trim.GetPolicy().IsValid());
	EXPECT_TRUE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_EQ(FPlatformMisc::GetExitRequest().ReturnCode, 1);
	// The request stays set until it is reset, and would fail the check on the second policy.
	FPlatformMisc::ResetExitRequest();

	// 1.4 is cut to 1 and accepted. The same Trim object reads the file again, so an earlier
	// refusal is not remembered.
	WritePolicy(Policy(TEXT("1.4")));
	EXPECT_TRUE(Trim.GetPolicy().IsValid());
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
}

TEST_F(QuorvelEditorTrimTest, AppliesSettingsFoldersAndMenusAndRepeatsHarmlessly)
{
	UToolMenu* Menu = UToolMenus::Get()->RegisterMenu(TEXT("LevelEditor.MainMenu.File"));
	Menu->FindOrAddSection(TEXT("FileProject"));
	IContentBrowserDataModule::Get().GetSubsystem()->SetPathViewSpecialSortFolders({TEXT("/Game"), TEXT("/SDK")});
	// Besides the real targets, the lists name a menu that does not exist and an element with
	// three values. Both must be passed over without a request to exit.
	WritePolicy(Policy(TEXT("1"), TEXT(", \"DisplayPluginFolders\": \"True\""),
		TEXT(", \"removedSections\": [[\"LevelEditor.MainMenu.File\", \"FileProject\"], [\"Missing.Menu\", \"X\"]], ")
		TEXT("\"hiddenEntries\": [[\"LevelEditor.MainMenu.File\", \"PackageProject\"], [\"LevelEditor.MainMenu.File\", \"A\", \"B\"]]")));
	Trim.Apply();
	// A second pass has to give the same state; the counts and lists below would show anything
	// added twice.
	Trim.Apply();
	ASSERT_FALSE(FPlatformMisc::GetExitRequest().bRequested);

	// "/SDK" was already in the list behind "/Game". It is moved to the front and not added again.
	EXPECT_EQ(IContentBrowserDataModule::Get().GetSubsystem()->GetPathViewSpecialSortFolders(), TArray<FName>({TEXT("/SDK"), TEXT("/Game")}));
	const TSharedRef<FPathPermissionList> Writable = IAssetTools::Get().GetWritableFolderPermissionList();
	EXPECT_EQ(Writable->GetAllowList().Num(), 1);
	EXPECT_TRUE(Writable->PassesStartsWithFilter(TEXT("/QV_Hello/Props")));
	// "/QV_Hello2" begins with the same characters as the allowed root, so this shows that
	// matching stops at a folder boundary.
	EXPECT_FALSE(Writable->PassesStartsWithFilter(TEXT("/QV_Hello2/Props")));
	EXPECT_FALSE(GetDefault<UEditorStyleSettings>()->bShowProjectMenus);
	EXPECT_TRUE(GetDefault<UEditorStyleSettings>()->bShowLaunchMenus);
	EXPECT_FALSE(GetDefault<UContentBrowserSettings>()->GetDisplayCppFolders());
	EXPECT_TRUE(GetDefault<UContentBrowserSettings>()->GetDisplayPluginFolders());
	FString Written;
	EXPECT_TRUE(GConfig->GetString(TEXT("/Script/UnrealEd.ContentBrowserSettings"), TEXT("DisplayCppFolders"), Written, GEditorPerProjectIni));
	// The config receives the policy's own spelling, not a normalized "False".
	EXPECT_EQ(Written, TEXT("FALSE"));
	EXPECT_EQ(Menu->FindSection(TEXT("FileProject")), nullptr);
	const FCustomizedToolMenu* Custom = UToolMenus::Get()->FindRuntimeMenuCustomization(TEXT("LevelEditor.MainMenu.File"));
	ASSERT_NE(Custom, nullptr);
	EXPECT_EQ(Custom->HiddenEntries, TArray<FName>({TEXT("PackageProject")})) << "a three-value element is skipped";
}

TEST_F(QuorvelEditorTrimTest, AnInvalidPluginNameLeavesNoFolderWritable)
{
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("Hello"));
	WritePolicy(Policy(TEXT("1")));
	Trim.Apply();
	// A name that is not accepted still yields a root. FPathPermissionList lets every path pass
	// when it has no entries, so having a root to list matters for keeping "/Game" closed.
	EXPECT_EQ(Trim.GetModContentRoot(), TEXT("/QV_Invalid"));
	EXPECT_FALSE(IAssetTools::Get().GetWritableFolderPermissionList()->PassesStartsWithFilter(TEXT("/Game/Props")));
}

TEST_F(QuorvelEditorTrimTest, AMissingSettingRefusesButShownPluginFoldersNeedNone)
{
	GetMutableDefault<UContentBrowserSettings>()->SetDisplayPluginFolders(true);
	WritePolicy(Policy(TEXT("1"), TEXT("")));
	Trim.Apply();
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested) << "DisplayPluginFolders is not read while plugin folders show";

	// The same file and the same Trim now refuse, because the flag is looked at again on each
	// Apply and the missing value is needed this time.
	GetMutableDefault<UContentBrowserSettings>()->SetDisplayPluginFolders(false);
	Trim.Apply();
	EXPECT_TRUE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_EQ(FPlatformMisc::GetExitRequest().ReturnCode, 1);
}
