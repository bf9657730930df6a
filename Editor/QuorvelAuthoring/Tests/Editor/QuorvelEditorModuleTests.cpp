#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorTextTable.h"
#include "Editor/QuorvelEditorTexts.h"
#include "Editor/QuorvelEditorTrim.h"
#include "EditorTestFixture.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Panels/QuorvelResourceCenter.h"
#include "QuorvelWorkspaceFixture.h"
#include "Workspace/QuorvelModTool.h"

#include "QuorvelExportSettings.h"

#include "ContentBrowserDataSubsystem.h"
#include "ContentBrowserModule.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "IAssetTools.h"
#include "Internationalization/Internationalization.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/TestPump.h"
#include "QuorvelSettings.h"
#include "Framework/Docking/TabManager.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// The module started in this process on the fixture's workspace, as an unattended editor (which
	// skips the single-interactive-editor gate).
	class QuorvelEditorModuleTest : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			Workspace.UseInProcess();
			FCommandLine::Set(*Workspace.LauncherArguments());
			GIsEditor = true;
			FApp::SetUnattended(true);
			FModuleManager::Get().LoadModule(TEXT("ContentBrowser"));
			IContentBrowserDataModule::Get().GetSubsystem()->SetPathViewSpecialSortFolders({TEXT("/Game"), TEXT("/SDK")});
			FDialogScript::Get().Reset();
		}
		void TearDown() override
		{
			Module.ShutdownModule();
			UQuorvelExportSettings::SetActiveModPlugin(FString());
			IContentBrowserDataModule::Get().GetSubsystem()->ResetForTests();
			FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"))->Get().ResetForTests();
			FSlateNotificationManager::Get().ResetForTests();
			FDialogScript::Get().Reset();
			FApp::SetUnattended(false);
			FEditorTestFixture::TearDown();
		}

		FQuorvelWorkspaceFixture Workspace;
		FQuorvelEditorModule Module;
	};
}

TEST_F(QuorvelEditorModuleTest, DeferredStartupTrimsOnceShowsTheModOnceAndStops)
{
	Module.StartupModule();
	ASSERT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_EQ(UQuorvelExportSettings::GetActiveModPlugin(), TEXT("QV_Hello"));
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Changed"));
	for (int32 Tick = 0; Tick < 130; ++Tick)
	{
		Pump(0.25f);
		if (Tick == 0)
		{
			EXPECT_EQ(UQuorvelExportSettings::GetActiveModPlugin(), TEXT("QV_Hello")) << "every tick copies the plugin name back";
		}
		if (Tick == 3)
		{
			EXPECT_FALSE(Module.GetResourceCenterPanel().IsValid()) << "not before the fifth tick";
		}
		if (Tick == 4)
		{
			// Made with the update notice, which its first final catalogue consumes.
			ASSERT_TRUE(Module.GetResourceCenterPanel().IsValid());
			EXPECT_TRUE(Module.GetResourceCenterPanel()->NotifiesUpdates());
		}
	}
	EXPECT_EQ(Module.GetDeferredStartupTicks(), 120);
	ASSERT_TRUE(Module.GetResourceCenterPanel().IsValid());

	EXPECT_EQ(IContentBrowserDataModule::Get().GetSubsystem()->GetPathViewSpecialSortFolders(), TArray<FName>({TEXT("/SDK"), TEXT("/Game")}));
	const TSharedRef<FPathPermissionList> Writable = IAssetTools::Get().GetWritableFolderPermissionList();
	EXPECT_TRUE(Writable->PassesStartsWithFilter(TEXT("/QV_Hello/Maps")));
	EXPECT_FALSE(Writable->PassesStartsWithFilter(TEXT("/Game/Props")));
	EXPECT_EQ(Writable->GetAllowList().Num(), 1);
	EXPECT_FALSE(IAssetTools::Get().GetFolderPermissionList()->PassesStartsWithFilter(TEXT("/QV_Hello/__QuorvelInternal/X")));

	const TArray<IContentBrowserSingleton::FSyncRequest>& Syncs = FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"))->Get().GetSyncRequests();
	ASSERT_EQ(Syncs.Num(), 1) << "the first view opens once";
	EXPECT_EQ(Syncs[0].Paths, TArray<FString>({TEXT("/QV_Hello")}));
	EXPECT_TRUE(Syncs[0].bFolders);
}

TEST_F(QuorvelEditorModuleTest, ModActionsWaitForAValidProjectAndNoPlayWorld)
{
	Module.StartupModule();
	EXPECT_TRUE(Module.CanRunModAction());
	EXPECT_TRUE(Module.GetModActionBlockReason().IsEmpty());

	IFileManager::Get().Delete(*(Workspace.ModDir() / TEXT("manifest.template.json")));
	EXPECT_FALSE(Module.CanRunModAction());
	EXPECT_EQ(Module.GetModActionBlockReason().ToString(), TEXT("Select a valid Mod project first. "));

	UQuorvelExportSettings::SetActiveModPlugin(TEXT("not-a-plugin"));
	Workspace.WriteText(Workspace.ModDir() / TEXT("manifest.template.json"), TEXT("{}"));
	EXPECT_FALSE(Module.CanRunModAction()) << "an invalid plugin name disables actions";
	EXPECT_TRUE(Module.GetModActionBlockReason().IsEmpty()) << "with no reason";
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Hello"));

	bool bBusy = true;
	Module.IsTranslationPanelBusy = [&bBusy]() { return bBusy; };
	EXPECT_FALSE(Module.CanRunModAction());
	EXPECT_EQ(Module.GetModActionBlockReason().ToString(), TEXT("A Mod task is running. Wait for it to finish or cancel it. "));
	bBusy = false;

	QuorvelEditorTextTable::Register();
	const FString Previous = FInternationalization::Get().GetCurrentLanguage()->GetName();
	FInternationalization::Get().SetCurrentCulture(TEXT("zh-Hans"));
	IFileManager::Get().Delete(*(Workspace.ModDir() / TEXT("manifest.template.json")));
	EXPECT_EQ(Module.GetModActionBlockReason().ToString(), QuorvelEditorTextTable::Find(TEXT("QuorvelEditor"), TEXT("ModActionNoProject"))->Chinese);
	EXPECT_EQ(FQuorvelEditorModule::LocalizedLiteral(TEXT("Play"), TEXT("运行")).ToString(), TEXT("运行"));
	FInternationalization::Get().SetCurrentCulture(Previous);
	EXPECT_EQ(FQuorvelEditorModule::LocalizedLiteral(TEXT("Play"), TEXT("运行")).ToString(), TEXT("Play"));
}

TEST_F(QuorvelEditorModuleTest, ACommandletRefusalEndsWithCodeOne)
{
	SetIsRunningCommandlet(true);
	FCommandLine::Set(TEXT("-run=QuorvelCatalog"));
	Module.StartupModule();
	EXPECT_TRUE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_EQ(FPlatformMisc::GetExitRequest().ReturnCode, 1) << "a refused commandlet never reads as success";
}

TEST_F(QuorvelEditorModuleTest, InstallingAPackageRunsTheToolIntoTheGameModsFolder)
{
	Module.StartupModule();
	FDialogScript::Get().AnswerFiles({Workspace.PackageFile()});
	Module.InstallModPackage();
	ASSERT_EQ(FDialogScript::Get().GetFailures().Num(), 0);
	const FQuorvelModTaskRunner& Runner = Module.GetModTaskRunner();
	EXPECT_EQ(Runner.GetLastToolArguments(), TEXT("install ") + QuorvelModTool::QuoteArgument(Workspace.PackageFile()) + TEXT(" --mods-dir ")
		+ QuorvelModTool::QuoteArgument(Workspace.GameDir() / TEXT("Mods")));
	EXPECT_EQ(Runner.GetLastTaskTitle().ToString(), TEXT("Load Mod "));
	EXPECT_FALSE(Module.CanRunModAction()) << "one Mod task at a time";
	// The tool runs as a real child; its end is posted to the game thread.
	ASSERT_TRUE(FTestPump::PumpUntil([&Runner]() { return !Runner.IsRunning(); }, 50000000, 0.0f));
	EXPECT_TRUE(Runner.GetLastToolMessage().IsEmpty()) << ToDisplay(Runner.GetLastToolMessage());
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Workspace.GameDir() / TEXT("Mods/hello.umod"))));
}

TEST(QuorvelEditorModuleActions, EditorSettingsTabOpensOnItsFirstPage)
{
	FQuorvelEditorModule Module;
	Module.OpenEditorSettingsTab();
	EXPECT_FALSE(FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(FQuorvelEditorModule::EditorSettingsTabId)).IsValid()) << "no spawner, no tab";

	TSharedPtr<SQuorvelEditorSettings> Panel;
	FGlobalTabmanager::Get()->RegisterNomadTabSpawner(FQuorvelEditorModule::EditorSettingsTabId, FOnSpawnTab::CreateLambda([&Panel](const FSpawnTabArgs&) {
		Panel = SNew(SQuorvelEditorSettings);
		Panel->SetActiveTab(3);
		return SNew(SDockTab).TabRole(ETabRole::NomadTab)[Panel.ToSharedRef()];
	}));
	Module.OpenEditorSettingsTab();
	ASSERT_TRUE(Panel.IsValid());
	EXPECT_EQ(Panel->GetActiveTab(), 0) << "a new tab shows the language page";
	Panel->SetActiveTab(9);
	EXPECT_EQ(Panel->GetActiveTab(), SQuorvelEditorSettings::PageCount - 1);
	Module.OpenEditorSettingsTab();
	EXPECT_EQ(Panel->GetActiveTab(), 0) << "an open tab goes back to the language page";
	FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(FQuorvelEditorModule::EditorSettingsTabId);
	FGlobalTabmanager::Get()->ResetForTests();
}

TEST(QuorvelEditorModuleActions, DocumentationOpensTheConfiguredAddressOnly)
{
	TArray<FString> Opened;
	FPlatformProcess::SetLaunchURLHook([&Opened](const FString& Address) { Opened.Add(Address); });
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	const FString PreviousUrl = Settings->EditorUpdateApiUrl;
	const TArray<FQuorvelResourceSource> PreviousSources = Settings->ResourceSources;
	Settings->ResourceSources.Reset();
	FQuorvelEditorModule Module;

	Settings->EditorUpdateApiUrl = TEXT("");
	Module.OpenDocumentation();
	EXPECT_EQ(Opened.Num(), 0) << "an empty address does nothing";

	Settings->EditorUpdateApiUrl = TEXT("https://service.test/api?key=1");
	Module.OpenDocumentation();
	ASSERT_EQ(Opened.Num(), 1);
	EXPECT_EQ(Opened[0], TEXT("https://service.test/api/docs"));

	Settings->EditorUpdateApiUrl = PreviousUrl;
	Settings->ResourceSources = PreviousSources;
	FPlatformProcess::SetLaunchURLHook(nullptr);
}
