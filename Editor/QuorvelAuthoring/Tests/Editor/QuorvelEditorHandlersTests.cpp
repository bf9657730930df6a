/*
 * Runs the editor module as a whole and checks how it reacts to ticks, menu entries, editor events
 * and SDK updates. The fixture tests start the module on a workspace on disk, drive it by pumping
 * time, broadcasting delegates or executing entries, and wait for the background task where one is
 * started. Two tests do without the fixture and call the issue report and test profile functions
 * on a temporary directory. Config values, open windows, loaded modules and the Contract object
 * are shared by the whole process, so tests that change them set a known state first or restore
 * the old one.
 */
#include "Editor/QuorvelContentBrowserBadges.h"
#include "Editor/QuorvelEditorMenus.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelDeferredStartup.h"
#include "Editor/QuorvelSourceCheckService.h"
#include "Common/QuorvelEditorTextTable.h"
#include "Editor/QuorvelStartupMap.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "QuorvelAuthoringTestTypes.h"
#include "QuorvelEditorUiFixture.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceCheck.h"
#include "Editor/QuorvelModTaskRunner.h"

#include "QuorvelContract.h"
#include "QuorvelDiagnostics.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelUI.h"

#include "ContentBrowserModule.h"
#include "Editor.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Internationalization/Internationalization.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleInterface.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/SWindow.h"

#include <sys/stat.h>

namespace
{
	// Adds nothing to the fixture; it gives these tests a suite name of their own.
	class QuorvelEditorHandlersTest : public FQuorvelEditorUiFixture
	{
	};
}

TEST_F(QuorvelEditorHandlersTest, TheSourceCheckRunsOnceByItselfAndShowsItsIssuesInOneWindow)
{
	// One source asset too short for a package header: the tool reports one issue.
	Workspace.WriteText(Workspace.ModDir() / TEXT("Content/Broken.uasset"), TEXT("short"));
	// The broken asset is already on disk at this point, since the check starts by itself during
	// the pump that follows.
	Start();
	FTestPump::Pump(1.0f);
	ASSERT_TRUE(Module.GetSourceCheck().IsStarted());
	ASSERT_TRUE(Module.GetModTaskRunner().IsRunning()) << "the automatic check runs as the Mod task";
	// The whole command line is compared, so the order of the options counts, and each path has to
	// be made absolute before it is quoted.
	EXPECT_EQ(Module.GetModTaskRunner().GetLastToolArguments(),
		TEXT("source-check --project ") + QuorvelModTool::QuotePath(FPaths::ConvertRelativePathToFull(Workspace.SdkProjectFile())) + TEXT(" --engine ")
			+ QuorvelModTool::QuotePath(FPaths::ConvertRelativePathToFull(FPaths::RootDir())) + TEXT(" --mod-project ")
			+ QuorvelModTool::QuotePath(FPaths::ConvertRelativePathToFull(Workspace.ModProjectFile())));
	EXPECT_EQ(Module.GetModTaskRunner().GetLastTaskTitle().ToString(), TEXT("Checking SDK compatibility"));

	// The menu entry does nothing while the task runs.
	const TSharedPtr<UToolMenu> Tools = UToolMenus::Get()->GenerateMenu(FQuorvelEditorMenus::ToolsMenu, FToolMenuContext());
	const FString Running = Module.GetModTaskRunner().GetLastToolArguments();
	EXPECT_TRUE(Tools->ExecuteEntry(FQuorvelEditorMenus::Section, TEXT("QuorvelSDKCompatibility")));
	// The window is built from the finished report, so it can be looked for only after the task
	// has ended.
	ASSERT_TRUE(WaitForTask());
	const TSharedPtr<SWindow> Window = QuorvelSDKCompatibility::GetIssuesWindow();
	ASSERT_TRUE(Window.IsValid()) << ToDisplay(Module.GetModTaskRunner().GetLastToolMessage());
	EXPECT_EQ(Window->GetTitle().ToString(), TEXT("SDK compatibility issues"));
	FWidgetHarness Harness(Window.ToSharedRef());
	const TArray<TSharedRef<SWidget>> Rows = Harness.FindAllByTag(TEXT("Quorvel.CompatibilityIssue"));
	ASSERT_EQ(Rows.Num(), 1);
	// A row joins the code, two blanks and the path, then the message on a second line. The
	// message starts with the code as well, so QV4523 appears twice.
	EXPECT_EQ(FWidgetHarness::GetText(Rows[0]), TEXT("QV4523  ") + FPaths::ConvertRelativePathToFull(Workspace.ModDir() / TEXT("Content/Broken.uasset"))
		+ TEXT("\nQV4523: the source asset header is incomplete"));

	// The tick does not start it again; "Check again" does, and one window stays.
	FTestPump::Pump(1.0f);
	EXPECT_FALSE(Module.GetModTaskRunner().IsRunning());
	// With the broken file gone, the next check has nothing to report, which is what must make the
	// window disappear.
	IFileManager::Get().Delete(*(Workspace.ModDir() / TEXT("Content/Broken.uasset")));
	ASSERT_TRUE(Harness.Click(Harness.FindByTag(TEXT("Quorvel.CheckAgain")).ToSharedRef()));
	ASSERT_TRUE(Module.GetModTaskRunner().IsRunning());
	ASSERT_TRUE(WaitForTask());
	EXPECT_FALSE(QuorvelSDKCompatibility::GetIssuesWindow().IsValid()) << "no issues left, no window";
	// GetIssuesWindow only tells about the window it keeps track of. Going through the top-level
	// windows also finds one that was forgotten but left open.
	for (const TSharedRef<SWindow>& Open : FSlateApplication::Get().GetTopLevelWindows())
	{
		EXPECT_NE(Open->GetTitle().ToString(), TEXT("SDK compatibility issues"));
	}
}

TEST(QuorvelSDKCompatibilityIssues, ReportRowsKeepTheirFieldsAndABadNodeGuidIsZero)
{
	FScopedTempDir Temp;
	// Only the folder of this path matters: the project file is never written, and the report is
	// found beside it.
	const FString Project = Temp.Path() / TEXT("Mod.qvelproject");
	FString Error;
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Temp.Path() / QuorvelSDKCompatibility::ReportFile,
		TEXT("{\"issues\": [{\"code\": \"QV4524\", \"message\": \"m1\", \"assetPath\": \"/QV_Hello/A\", \"field\": \"F\", ")
		TEXT("\"nodeGuid\": \"0123456789ABCDEF0123456789ABCDEF\"}, 5, {\"code\": \"QV4523\", \"nodeGuid\": \"not a guid\"}]}"),
		Error));
	const TArray<FQuorvelDiagnostic> Issues = QuorvelSDKCompatibility::ReadIssues(Project);
	// The report has three entries, but the number 5 is no object and is skipped. The remaining
	// two keep their order, so the entry after it becomes index 1.
	ASSERT_EQ(Issues.Num(), 2);
	EXPECT_EQ(Issues[0].Code, TEXT("QV4524"));
	EXPECT_EQ(Issues[0].Message, TEXT("m1"));
	EXPECT_EQ(Issues[0].AssetPath, TEXT("/QV_Hello/A"));
	EXPECT_EQ(Issues[0].Field, TEXT("F"));
	EXPECT_EQ(Issues[0].NodeGuid.ToString(), TEXT("0123456789ABCDEF0123456789ABCDEF"));
	// An unreadable GUID does not cost the author the whole issue; the row stays and merely points
	// at no node.
	EXPECT_FALSE(Issues[1].NodeGuid.IsValid());

	TArray<FString> Opened;
	QuorvelSDKCompatibility::ShowIssuesWindow(Project, nullptr, [&Opened](const FQuorvelDiagnostic& Issue) { Opened.Add(Issue.Code); });
	ASSERT_TRUE(QuorvelSDKCompatibility::GetIssuesWindow().IsValid());
	FWidgetHarness Harness(QuorvelSDKCompatibility::GetIssuesWindow().ToSharedRef());
	// The second row is clicked, not the first, so the recorded code proves that each row passes
	// on its own issue.
	ASSERT_TRUE(Harness.Click(Harness.FindAllByTag(TEXT("Quorvel.CompatibilityIssue"))[1]));
	EXPECT_EQ(Opened, TArray<FString>({TEXT("QV4523")}));

	// The window from above is still open here, so the empty report has something to close.
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Temp.Path() / QuorvelSDKCompatibility::ReportFile, TEXT("{\"issues\": []}"), Error));
	QuorvelSDKCompatibility::ShowIssuesWindow(Project, nullptr, nullptr);
	EXPECT_FALSE(QuorvelSDKCompatibility::GetIssuesWindow().IsValid()) << "an empty report closes the open window";
	// No fixture cleans up after this test, so the windows it opened are dropped here.
	FSlateApplication::Get().ResetForTests();
}

TEST_F(QuorvelEditorHandlersTest, AnSdkUpdateRearmsTheCheckAndTheFiltersOrLocksProtectedEditingWhenItsPoliciesFail)
{
	Start();
	// Time is advanced in two steps because the placement policy is already registered after a
	// quarter of a second, while the source check is only looked for after a further second.
	FTestPump::Pump(0.25f);
	ASSERT_TRUE(Module.GetDeferredStartup().IsPlacementPolicyRegistered());
	FTestPump::Pump(1.0f);
	ASSERT_TRUE(Module.GetSourceCheck().IsStarted());
	// The first check is allowed to finish, so that whatever is seen after the update was caused
	// by the update.
	ASSERT_TRUE(WaitForTask());

	// An update whose plan lists no read-only dependency registers again.
	Workspace.WriteText(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/sdk-plan.json"), TEXT("{\"automaticReadOnlyPackages\": []}"));
	Module.OnSdkUpdated();
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
	// The flag was true a moment ago, so false means that OnSdkUpdated has armed the check again.
	// The next pump then starts it.
	EXPECT_FALSE(Module.GetSourceCheck().IsStarted()) << "the check runs again for the new SDK";
	EXPECT_TRUE(Module.GetDeferredStartup().IsPlacementPolicyRegistered()) << "the placement filter is registered anew";
	FTestPump::Pump(1.0f);
	EXPECT_TRUE(Module.GetSourceCheck().IsStarted());
	ASSERT_TRUE(WaitForTask());

	// A registration that fails locks protected content instead of ending the editor: the author
	// can still save their own packages and reopen.
	Workspace.WriteText(Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/sdk-plan.json"), TEXT("{\"automaticReadOnlyPackages\": [\"/Game/Deps/Cable\"]}"));
	FScopedLogCapture Log;
	Module.OnSdkUpdated();
	// The plan now names a dependency that cannot be loaded, and the message has to end with the
	// name of that package.
	EXPECT_TRUE(Log.ContainsMessage(TEXT("Updated SDK dependency restrictions failed: ") + FString(QuorvelSDKOffline::DependencyCannotLoad) + TEXT("/Game/Deps/Cable")));
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
	// A successful update reset this flag to false above. Here it stays true, which shows that a
	// failed registration stops before the check is armed again.
	EXPECT_TRUE(Module.GetSourceCheck().IsStarted()) << "nothing else happens";
	EXPECT_FALSE(QuorvelAssetPolicy::IsDependencyPolicyAvailable()) << "protected editing is locked";
	struct FSave
	{
		const TCHAR* Package;
		bool bSaved;
	};
	// The two packages are saved in the same way and differ in their root. The Mod's own package
	// under /QV_Hello/ is still written, while the one under /Game/ is refused with exactly one
	// message.
	for (const FSave& Save : {FSave{TEXT("/QV_Hello/Data/DA_Work"), true}, FSave{TEXT("/Game/Data/DA_Locked"), false}})
	{
		const FString File = FPackageName::LongPackageNameToFilename(Save.Package, FPackageName::GetAssetPackageExtension());
		UPackage* Package = CreatePackage(Save.Package);
		UObject* Asset = NewObject<UQuorvelStateTestAsset>(Package, *FPackageName::GetShortName(Save.Package), RF_Public | RF_Standalone);
		FLogCaptureDevice Errors;
		EXPECT_EQ(UPackage::SavePackage(Package, Asset, RF_Standalone, *File, &Errors), Save.bSaved) << ToDisplay(Save.Package);
		// The file system is asked as well as the return value, so a refused save may not leave a
		// file behind.
		EXPECT_EQ(IFileManager::Get().FileExists(*File), Save.bSaved) << ToDisplay(Save.Package);
		EXPECT_EQ(Errors.GetMessages(), Save.bSaved ? TArray<FString>() : TArray<FString>({QuorvelAssetPolicy::DependencyPolicyUnavailable}));
		// RF_Standalone keeps an object alive without any reference. Clearing it and marking both
		// objects as garbage lets the collector remove them.
		Asset->ClearFlags(RF_Standalone);
		Asset->MarkAsGarbage();
		Package->MarkAsGarbage();
	}
}

TEST_F(QuorvelEditorHandlersTest, OpeningOrSavingTheEditorsMapRemembersItAsTheStartupLevel)
{
	Start();
	Workspace.WriteText(Workspace.ModDir() / TEXT("Content/Maps/Arena.umap"), TEXT("map"));
	FString Value;
	EXPECT_TRUE(GConfig->GetString(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("LoadLevelAtStartup"), Value, GEditorPerProjectIni));
	EXPECT_EQ(Value, TEXT("LastOpened"));

	// The missing map has to come first: once Arena has been remembered the key exists, and an
	// ignored event could no longer be told by its absence.
	FEditorDelegates::OnMapOpened.Broadcast(Workspace.ModDir() / TEXT("Content/Maps/Missing.umap"), false);
	EXPECT_FALSE(GConfig->GetString(QuorvelStartupMap::Section, QuorvelStartupMap::Key, Value, GEditorPerProjectIni)) << "no package, no change";
	FEditorDelegates::OnMapOpened.Broadcast(Workspace.ModDir() / TEXT("Content/Maps/Arena.umap"), false);
	ASSERT_TRUE(GConfig->GetString(QuorvelStartupMap::Section, QuorvelStartupMap::Key, Value, GEditorPerProjectIni));
	// The file path is turned into a package name, with the Mod's Content folder standing for the
	// /QV_Hello/ root.
	EXPECT_EQ(Value, TEXT("/QV_Hello/Maps/Arena"));
	FString File;
	// The value is read from the file itself, because GConfig would answer from memory even if
	// nothing had been written to disk.
	ASSERT_TRUE(FFileHelper::LoadFileToString(File, *GEditorPerProjectIni));
	EXPECT_TRUE(File.Contains(TEXT("LastLevel=/QV_Hello/Maps/Arena"))) << "flushed at once: " << ToDisplay(File);

	// Saving a package that is not the editor world's leaves it.
	UPackage* Other = CreatePackage(TEXT("/QV_Hello/Props/Crate"));
	UPackage::PackageSavedWithContextEvent.Broadcast(Workspace.ModDir() / TEXT("Content/Maps/Arena.umap"), Other, FObjectPostSaveContext(TEXT(""), 0));
	// The saved file is Arena's, which is the level already stored, so a wrong write would leave
	// the same value and go unnoticed. With Kept in its place, the second broadcast would visibly
	// overwrite it.
	GConfig->SetString(QuorvelStartupMap::Section, QuorvelStartupMap::Key, TEXT("/QV_Hello/Maps/Kept"), GEditorPerProjectIni);
	UPackage::PackageSavedWithContextEvent.Broadcast(Workspace.ModDir() / TEXT("Content/Maps/Arena.umap"), Other, FObjectPostSaveContext(TEXT(""), 0));
	ASSERT_TRUE(GConfig->GetString(QuorvelStartupMap::Section, QuorvelStartupMap::Key, Value, GEditorPerProjectIni));
	EXPECT_EQ(Value, TEXT("/QV_Hello/Maps/Kept"));
}

TEST_F(QuorvelEditorHandlersTest, CheckEditorUpdatesStartsTheUpdaterOrLogsWhyNot)
{
	Workspace.UsePrivateDistribution();
	Workspace.UseInProcess();
	Start();
	const TSharedPtr<UToolMenu> Menu = UToolMenus::Get()->GenerateMenu(FQuorvelEditorMenus::ModMenu, FToolMenuContext());
	{
		// No updater exists yet, so the entry runs but only logs the reason. The block ends this
		// capture, which keeps its message out of the error count taken for the second attempt.
		FScopedLogCapture Log;
		EXPECT_TRUE(Menu->ExecuteEntry(TEXT("QuorvelUpdate"), TEXT("UpdateQuorvelEditor")));
		EXPECT_TRUE(Log.ContainsMessage(QuorvelUI::UpdaterMissing));
	}
	const FString Started = Workspace.Root() / TEXT("updater-started");
	Workspace.WriteText(QuorvelUI::GetUpdaterPath(), FString::Printf(TEXT("#!/bin/sh\ntouch \"%s\"\n"), *Started));
	// The script can be started as a program only with the execute permission, which 0755 grants.
	ASSERT_EQ(chmod(TCHAR_TO_UTF8(*QuorvelUI::GetUpdaterPath()), 0755), 0);
	FScopedLogCapture Log;
	EXPECT_TRUE(Menu->ExecuteEntry(TEXT("QuorvelUpdate"), TEXT("UpdateQuorvelEditor")));
	// The updater runs as a process of its own, so its marker file may appear some time after the
	// entry returns. Waiting for the file proves that the script really ran.
	ASSERT_TRUE(FTestPump::PumpUntil([&Started]() { return IFileManager::Get().FileExists(*Started); }, 50000000, 0.0f));
	EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Error), 0);
}

TEST(QuorvelSDKOfflineProfiles, ProfilesAreReadOnceAndDecideTheTestEnvironment)
{
	FScopedTempDir Temp;
	const FString PreviousProject = FPaths::ProjectDir();
	// The profiles are read from sdk.json in the project directory, so that directory is moved to
	// the temporary one for the length of the test.
	FPaths::SetProjectDir(Temp.Path() + TEXT("/"));
	FConfigCacheIni::InitializeConfigSystem(Temp.Path() / TEXT("Config"));
	struct FCase
	{
		const char* Name;
		FString Sdk;
		int32 Profiles;
		bool bRuntime;
		FString Default;
	};
	// A runtime needs at least one profile and no explicit false. The first case has no
	// offlineRuntimeSupported at all and still counts as supported, while true with an empty list
	// does not. Switching it off keeps the profile count at 1 but gives no default. Entries that
	// are not objects are skipped, so "a" and 3 leave only c, and c is not selected by itself
	// because no default is named.
	const FCase Cases[] = {
		{"two profiles", TEXT("{\"testProfiles\": [{\"id\": \"a\"}, {\"id\": \"b\"}], \"defaultTestProfile\": \"b\"}"), 2, true, TEXT("b")},
		{"supported without profiles", TEXT("{\"offlineRuntimeSupported\": true, \"testProfiles\": []}"), 0, false, TEXT("")},
		{"switched off", TEXT("{\"offlineRuntimeSupported\": false, \"testProfiles\": [{\"id\": \"a\"}]}"), 1, false, TEXT("")},
		{"objects only", TEXT("{\"testProfiles\": [\"a\", 3, {\"id\": \"c\"}]}"), 1, true, TEXT("")},
		{"not an array", TEXT("{\"testProfiles\": {\"id\": \"a\"}}"), 0, false, TEXT("")},
		{"malformed", TEXT("{"), 0, false, TEXT("")},
		{"missing", TEXT(""), 0, false, TEXT("")},
	};
	// A stored choice wins over the default of the SDK, so one left in the config would hide the
	// defaults expected below.
	GConfig->SetString(QuorvelSDKOffline::TestProfileSection, QuorvelSDKOffline::TestProfileKey, TEXT(""), GEditorPerProjectIni);
	for (const FCase& Case : Cases)
	{
		// An empty Sdk text means that no file is written, so the file of the previous case has to
		// be removed for the "missing" case to be true.
		IFileManager::Get().Delete(*(Temp.Path() / TEXT("sdk.json")));
		FString Error;
		if (!Case.Sdk.IsEmpty())
		{
			ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Temp.Path() / TEXT("sdk.json"), Case.Sdk, Error));
		}
		// The profiles are kept after the first read. Without this reset every later case would
		// still see the answers of the first.
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
		EXPECT_EQ(QuorvelSDKOffline::GetTestProfiles().Num(), Case.Profiles) << Case.Name;
		EXPECT_EQ(QuorvelSDKOffline::HasOfflineRuntime(), Case.bRuntime) << Case.Name;
		EXPECT_EQ(QuorvelSDKOffline::GetSelectedTestProfile(), Case.Default) << Case.Name;
	}

	// Read once: a file written later is not seen until the next reset.
	FString Error;
	// The loop ended with the "missing" case, whose empty result is still held, so the new file
	// changes nothing until the reset two lines on.
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Temp.Path() / TEXT("sdk.json"), Cases[0].Sdk, Error));
	EXPECT_FALSE(QuorvelSDKOffline::HasOfflineRuntime());
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	EXPECT_TRUE(QuorvelSDKOffline::HasOfflineRuntime());
	// The SDK lists "a" and "b" but not "A", so getting it back unchanged shows that the choice is
	// not compared with the list.
	QuorvelSDKOffline::SetSelectedTestProfile(TEXT("A"));
	EXPECT_EQ(QuorvelSDKOffline::GetSelectedTestProfile(), TEXT("A")) << "the author's choice, unchecked";
	QuorvelSDKOffline::SetSelectedTestProfile(TEXT(""));
	EXPECT_EQ(QuorvelSDKOffline::GetSelectedTestProfile(), TEXT("b")) << "an empty choice is no choice";
	// What was read from the temporary directory is dropped before the real project directory
	// returns, so later readers do not inherit these profiles.
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	FPaths::SetProjectDir(PreviousProject);
}

TEST_F(QuorvelEditorHandlersTest, TheWorldPartitionEditorLoadsAfterEngineStartOnlyWhenTheContractAsksForIt)
{
	const FName WorldPartition(TEXT("WorldPartitionEditor"));
	if (!FModuleManager::Get().ModuleExists(TEXT("WorldPartitionEditor")))
	{
		// A module with the default implementation is enough, because the test only asks whether
		// it gets loaded. It is registered only when no module of that name exists.
		FModuleManager::Get().RegisterStaticallyLinkedModule(WorldPartition, []() -> IModuleInterface* { return new FDefaultModuleImpl(); });
	}
	UQuorvelContract* Contract = FindObject<UQuorvelContract>(nullptr, FQuorvelWorkspaceFixture::ContractObjectPath);
	ASSERT_NE(Contract, nullptr);
	// The Contract is a shared object in memory, so its capabilities are copied here, used as the
	// start of each round and written back at the end.
	const TArray<FQuorvelCapabilityInfo> Previous = Contract->AuthoringCapabilities;
	for (const bool bAsked : {false, true})
	{
		Contract->AuthoringCapabilities = Previous;
		// "world" is only the beginning of the wanted name and must not be enough to load the
		// module.
		Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = bAsked ? TEXT("World-Partition") : TEXT("world");
		// Each round begins with the module unloaded, so a loaded one can only be the work of that
		// round.
		FModuleManager::Get().UnloadModule(WorldPartition);
		Start();
		EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(WorldPartition)) << "nothing loads before the engine has started";
		// Start alone must load nothing. This broadcast is the moment at which the engine reports
		// that it is ready, and the loading decision is checked right after it.
		FCoreDelegates::OnPostEngineInit.Broadcast();
		EXPECT_EQ(FModuleManager::Get().IsModuleLoaded(WorldPartition), bAsked);
		// The module is stopped by hand so that the next round can start it with the other
		// capability. bStarted is cleared to match, as the module is no longer running.
		Module.ShutdownModule();
		bStarted = false;
	}
	Contract->AuthoringCapabilities = Previous;
	FModuleManager::Get().UnloadModule(WorldPartition);
}
