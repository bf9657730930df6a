/*
 * Drives the authoring editor module through start-up, deferred ticks, user actions and shut-down,
 * inside the test process and on a workspace laid out on disk. The module reads and changes
 * process-wide state such as the command line, hooks, menus and the active plugin name, so a
 * fixture sets that state before each test and resets it afterwards. The step test notes, as each
 * step begins, which entries of a probe table hold, then compares neighbouring notes to tell which
 * step bound or released a hook. The last two tests use a module that is never started and restore
 * by hand what they touch.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelDeferredStartup.h"
#include "Common/QuorvelEditorTextTable.h"
#include "Editor/QuorvelPIEMounts.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelEditorTrim.h"
#include "EditorTestFixture.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Panels/QuorvelResourceCenter.h"
#include "QuorvelModuleStepLists.h"
#include "QuorvelWorkspaceFixture.h"
#include "Editor/QuorvelEditorStartup.h"
#include "Workspace/QuorvelModTool.h"

#include "QuorvelExportSettings.h"
#include "QuorvelSubsystem.h"

#include "BlueprintGraphModule.h"
#include "ClassViewerModule.h"
#include "Editor/EditorHookSlots.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelToolTasks.h"
#include "Misc/PackageName.h"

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
#include "ToolMenus.h"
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
			// These arguments let the start-up run to its end. Tests that replace them with a bare
			// command line get a refusal instead.
			FCommandLine::Set(*Workspace.LauncherArguments());
			GIsEditor = true;
			FApp::SetUnattended(true);
			// Loaded first because the pointers that GetModulePtr returns here and in TearDown are
			// used without a null check.
			FModuleManager::Get().LoadModule(TEXT("ContentBrowser"));
			// Other suites may leave requests in the browser; each test here counts its own.
			IContentBrowserDataModule::Get().GetSubsystem()->ResetForTests();
			FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"))->Get().ResetForTests();
			// The reverse of the order the start-up must leave behind, so the check for /SDK
			// before /Game can't pass on the initial value.
			IContentBrowserDataModule::Get().GetSubsystem()->SetPathViewSpecialSortFolders({TEXT("/Game"), TEXT("/SDK")});
			FDialogScript::Get().Reset();
		}
		void TearDown() override
		{
			// Runs for tests that never started this module too, such as the step test with its
			// own instances, so shutting down an unstarted module has to be harmless.
			Module.ShutdownModule();
			// The active plugin name is static state and would otherwise carry over into the next
			// test.
			UQuorvelExportSettings::SetActiveModPlugin(FString());
			// The start-up trimmed the editor's menus; later suites start from menus of their own.
			UToolMenus::ResetForTests();
			IContentBrowserDataModule::Get().GetSubsystem()->ResetForTests();
			FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"))->Get().ResetForTests();
			FSlateNotificationManager::Get().ResetForTests();
			FDialogScript::Get().Reset();
			FApp::SetUnattended(false);
			FEditorTestFixture::TearDown();
		}

		FQuorvelWorkspaceFixture Workspace;
		// Declared after Workspace, so it is destroyed first, while the workspace object still
		// exists.
		FQuorvelEditorModule Module;
	};
}

// Pumps 130 times although the deferred start-up counts only 120 ticks; the ten spare pumps would
// push the count past 120 if the ticker failed to stop.
TEST_F(QuorvelEditorModuleTest, DeferredStartupTrimsOnceShowsTheModOnceAndStops)
{
	Module.StartupModule();
	ASSERT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_EQ(UQuorvelExportSettings::GetActiveModPlugin(), TEXT("QV_Hello"));
	// Plants a wrong name, since start-up has already set the right one and the check after the
	// first tick would otherwise pass without any copying.
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Changed"));
	for (int32 Tick = 0; Tick < 130; ++Tick)
	{
		Pump(0.25f);
		if (Tick == 0)
		{
			EXPECT_EQ(UQuorvelExportSettings::GetActiveModPlugin(), TEXT("QV_Hello")) << "every tick copies the plugin name back";
		}
		// Tick counts from zero: 3 is the fourth pump, where the panel must still be missing, and
		// 4 is the fifth, where it must exist.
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
	EXPECT_EQ(Module.GetDeferredStartup().GetTicks(), 120);
	ASSERT_TRUE(Module.GetResourceCenterPanel().IsValid());

	EXPECT_EQ(IContentBrowserDataModule::Get().GetSubsystem()->GetPathViewSpecialSortFolders(), TArray<FName>({TEXT("/SDK"), TEXT("/Game")}));
	const TSharedRef<FPathPermissionList> Writable = IAssetTools::Get().GetWritableFolderPermissionList();
	EXPECT_TRUE(Writable->PassesStartsWithFilter(TEXT("/QV_Hello/Maps")));
	EXPECT_FALSE(Writable->PassesStartsWithFilter(TEXT("/Game/Props")));
	// A single allowed entry means the Mod's own root is the whole writable area; the two checks
	// above only sample it.
	EXPECT_EQ(Writable->GetAllowList().Num(), 1);
	// A different list from the writable one: the internal folder is shut out here even though it
	// lies below the Mod's writable root.
	EXPECT_FALSE(IAssetTools::Get().GetFolderPermissionList()->PassesStartsWithFilter(TEXT("/QV_Hello/__QuorvelInternal/X")));

	// Read after all the pumps, so a view opened again by a later tick would show up as a second
	// request.
	const TArray<IContentBrowserSingleton::FSyncRequest>& Syncs = FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"))->Get().GetSyncRequests();
	ASSERT_EQ(Syncs.Num(), 1) << "the first view opens once";
	EXPECT_EQ(Syncs[0].Paths, TArray<FString>({TEXT("/QV_Hello")}));
	EXPECT_TRUE(Syncs[0].bFolders);
}

namespace
{
	// What one step of the start-up binds and which step of the shut-down takes it back (null: it
	// stays, as the Mod's content mount does).
	struct FStepProbe
	{
		const char* Name;
		const TCHAR* BoundBy;
		const TCHAR* UnboundBy;
		// A plain function pointer, so the lambdas below can't capture; each asks the live process
		// state and not the module under test.
		bool (*IsBound)();
	};

	// The position in this table is also the column in FStepRecord::Bound. The two step names of a
	// probe may differ: play preflight is bound by "editing hooks" but released by "protection
	// hooks", while "editing hooks" at shut-down releases the name usage details.
	const FStepProbe StepProbes[] = {
		{"function override hook", TEXT("function override hook"), TEXT("protection hooks"), []() { return FEditorHookSlots::FunctionOverride.IsBound(); }},
		{"editor source preparation", TEXT("editor play source"), TEXT("editor play source"), []() { return UQuorvelSubsystem::PrepareEditorSource.IsBound(); }},
		{"Mod content mount", TEXT("Mod content mount"), nullptr, []() { return FPackageName::MountPointExists(TEXT("/QV_Hello/")); }},
		{"name usage details hook", TEXT("name usage details"), TEXT("editing hooks"), []() { return FEditorHookSlots::NameUsageDetails.IsBound(); }},
		{"play preflight hook", TEXT("editing hooks"), TEXT("protection hooks"), []() { return FEditorHookSlots::PlayPreflight.IsBound(); }},
		{"play mount handlers", TEXT("play mounts"), TEXT("play mounts"), []() { return QuorvelPIEMounts::IsRegistered(); }},
		{"tab spawners", TEXT("tab spawners"), TEXT("tab spawners"), []() { return FGlobalTabmanager::Get()->HasTabSpawner(TEXT("QuorvelResources")); }},
		{"class viewer filter", TEXT("class viewer filter"), TEXT("Blueprint filters"),
			[]() {
				const FClassViewerModule* Viewer = FModuleManager::GetModulePtr<FClassViewerModule>(TEXT("ClassViewer"));
				// A viewer module that isn't loaded counts as unbound, so the probe can be asked
				// at any step.
				return Viewer != nullptr && Viewer->GetGlobalClassViewerFilter().IsValid();
			}},
		{"action menu test", TEXT("action menu filter"), TEXT("Blueprint filters"),
			[]() {
				FBlueprintGraphModule* Graph = FModuleManager::GetModulePtr<FBlueprintGraphModule>(TEXT("BlueprintGraph"));
				return Graph != nullptr && !Graph->GetExtendedActionMenuFilters().IsEmpty();
			}},
	};

	// Which probes held as each step began, in the order the steps were told.
	struct FStepRecord
	{
		TArray<FString> Order;
		// Bound[S][P] tells whether StepProbes[P] held as Order[S] began, so both arrays grow
		// together, one row for each step.
		TArray<TArray<bool>> Bound;

		// Called when a step is about to begin, so a step's own effect first appears in the row of
		// the step after it, and the last step has no such row.
		void Record(const TCHAR* Step)
		{
			Order.Add(Step);
			TArray<bool>& Now = Bound.AddDefaulted_GetRef();
			for (const FStepProbe& Probe : StepProbes)
			{
				Now.Add(Probe.IsBound());
			}
		}
	};

	// The probe is unbound when Step begins and bound when the step after it begins (or once the
	// whole sequence ended, when Step is the last); Bind false checks the reverse.
	void ExpectStepChanges(const char* Run, const FStepRecord& Record, int32 ProbeIndex, const TCHAR* Step, bool bBind, bool bAfterwards)
	{
		// For a binding step found at position 4, row 4 must show the probe unbound and row 5 must
		// show it bound. Find returns the first match, so step names have to be unique within a
		// run.
		const int32 At = Record.Order.Find(Step);
		// Some kinds of run leave this step out. One that is missing by mistake is caught by the
		// caller's comparison of the whole order.
		if (At == INDEX_NONE)
		{
			return;
		}
		const FStepProbe& Probe = StepProbes[ProbeIndex];
		EXPECT_EQ(Record.Bound[At][ProbeIndex], !bBind) << Run << ": " << Probe.Name << " as step " << ToDisplay(Step) << " begins";
		// After the last step there is no further row, so the caller's value is used; for the
		// shut-down, the caller also asks the live probe once the module is gone.
		const bool bNext = At + 1 < Record.Order.Num() ? Record.Bound[At + 1][ProbeIndex] : bAfterwards;
		EXPECT_EQ(bNext, bBind) << Run << ": " << Probe.Name << " after step " << ToDisplay(Step);
	}
}

// Every kind of run walks its steps of the start-up in order, each step binds what it names before
// the next begins, and the shut-down after any of them takes back what was bound, step by step,
// leaving nothing bound.
TEST_F(QuorvelEditorModuleTest, EveryKindOfRunWalksItsStartupAndShutdownStepsInOrder)
{
	using namespace QuorvelModuleStepLists;
	const FString Launcher = Workspace.LauncherArguments();
	// Carries none of the launcher arguments, as this run is chosen by its own switch. The paths
	// are quoted so that a root with spaces stays one value.
	const FString GuiExport = FString::Printf(TEXT("-quorvelguisdkbaselineexport -QuorvelExportReceipt=\"%s\" -QuorvelExportNonce=0123456789abcdef0123456789abcdef -Out=\"%s\""),
		*(Workspace.Root() / TEXT("receipt.json")), *(Workspace.Root() / TEXT("baselines.json")));
	const TArray<FString> EditorShutdown = Shutdown(EQuorvelShutdownKind::Editor);
	// Used for the runs that end before a full editor is up: the GUI export and the editor refused
	// at the Mod project.
	const TArray<FString> EarlyEditorShutdown = Shutdown(EQuorvelShutdownKind::EarlyEditor);
	const TArray<FString> CommandletShutdown = Shutdown(EQuorvelShutdownKind::Commandlet);
	struct FCase
	{
		const char* Run;
		bool bCommandlet;
		bool bUnattended;
		FString CommandLine;
		TArray<FString> Startup;
		TArray<FString> Shutdown;
		// -1 means no exit may be requested, 0 means an exit is requested but its code isn't
		// compared, and a positive value must match the return code as well.
		int32 ExitCode;
	};
	// The lists are built here, before the loop declares records named Startup and Shutdown that
	// hide the functions of the same names.
	const FCase Cases[] = {
		{"GUI export", false, false, GuiExport, Startup(EQuorvelRunKind::GuiExport), EarlyEditorShutdown, 1},
		{"commandlet describing SDK baselines", true, false, TEXT("-run=QuorvelAuthorBaselines -DescribeSDKBaselines"), Startup(EQuorvelRunKind::DescribeBaselines),
			CommandletShutdown, -1},
		{"other commandlet", true, false, Launcher + TEXT(" -run=QuorvelCatalog"), Startup(EQuorvelRunKind::Commandlet), CommandletShutdown, -1},
		{"unattended editor", false, true, Launcher, Startup(EQuorvelRunKind::UnattendedEditor), EditorShutdown, -1},
		{"interactive editor", false, false, Launcher, Startup(EQuorvelRunKind::InteractiveEditor), EditorShutdown, -1},
		{"editor refused at the Mod project", false, true, TEXT("-QuorvelSelectedMod=hello-arena"), StartupUntil(EQuorvelRunKind::UnattendedEditor, TEXT("Mod project file")),
			EarlyEditorShutdown, 0},
	};
	for (const FCase& Case : Cases)
	{
		// The GUI export case ends with an exit request; left standing, it would fail the next
		// case, which expects none.
		FPlatformMisc::ResetExitRequest();
		SetIsRunningCommandlet(Case.bCommandlet);
		FApp::SetUnattended(Case.bUnattended);
		FCommandLine::Set(*Case.CommandLine);
		// Both records are declared outside the block because the observers hold references to
		// them and must not outlive them.
		FStepRecord Startup;
		FStepRecord Shutdown;
		{
			// Each case gets a module of its own, destroyed before the checks, so that no case
			// starts with what another one bound.
			FQuorvelEditorModule Run;
			// Set before StartupModule, or the first steps would go unrecorded.
			Run.GetStartup().SetStepObserversForTests([&Startup](const TCHAR* Step) { Startup.Record(Step); }, [&Shutdown](const TCHAR* Step) { Shutdown.Record(Step); });
			Run.StartupModule();
			const FPlatformExitRequest Exit = FPlatformMisc::GetExitRequest();
			EXPECT_EQ(Exit.bRequested, Case.ExitCode >= 0) << Case.Run;
			if (Case.ExitCode > 0)
			{
				EXPECT_EQ(Exit.ReturnCode, Case.ExitCode) << Case.Run;
			}
			Run.ShutdownModule();
		}
		// Compared as joined text, so a failure prints both sequences in full.
		EXPECT_EQ(Join(Startup.Order), Join(Case.Startup)) << Case.Run;
		EXPECT_EQ(Join(Shutdown.Order), Join(Case.Shutdown)) << Case.Run;
		for (int32 Index = 0; Index < static_cast<int32>(UE_ARRAY_COUNT(StepProbes)); ++Index)
		{
			const FStepProbe& Probe = StepProbes[Index];
			ExpectStepChanges(Case.Run, Startup, Index, Probe.BoundBy, true, true);
			if (Probe.UnboundBy == nullptr)
			{
				continue;
			}
			// A run that never bound the probe has nothing to release; checking it would fail,
			// because the release step expects the probe to be bound as it begins.
			if (Startup.Order.Contains(Probe.BoundBy))
			{
				ExpectStepChanges(Case.Run, Shutdown, Index, Probe.UnboundBy, false, false);
			}
			// Asked for every probe with a releasing step, even in runs that never bound it.
			EXPECT_FALSE(Probe.IsBound()) << Case.Run << ": " << Probe.Name << " after the shut-down";
		}
		// The mount survives the shut-down by design. Without this removal the next case would
		// find it already present when its own mount step begins.
		FPackageName::UnRegisterMountPoint(TEXT("/QV_Hello/"), FString());
	}
	// The last case leaves an exit request behind. The unattended flag, also changed in the loop,
	// is reset by TearDown.
	SetIsRunningCommandlet(false);
	FPlatformMisc::ResetExitRequest();
}

// The stages build on each other: each one sets up a single obstacle and clears it before the
// next, so the reason that is read belongs to that obstacle alone.
TEST_F(QuorvelEditorModuleTest, ModActionsWaitForAValidProjectAndNoPlayWorld)
{
	Module.StartupModule();
	EXPECT_TRUE(Module.CanRunModAction());
	EXPECT_TRUE(Module.GetModActionBlockReason().IsEmpty());

	IFileManager::Get().Delete(*(Workspace.ModDir() / TEXT("manifest.template.json")));
	EXPECT_FALSE(Module.CanRunModAction());
	EXPECT_EQ(Module.GetModActionBlockReason().ToString(), TEXT("Select a valid Mod project first. "));

	UQuorvelExportSettings::SetActiveModPlugin(TEXT("not-a-plugin"));
	// The manifest is put back so that the bad plugin name is the only obstacle. Callers can't
	// take an empty reason as permission; CanRunModAction decides.
	Workspace.WriteText(Workspace.ModDir() / TEXT("manifest.template.json"), TEXT("{}"));
	EXPECT_FALSE(Module.CanRunModAction()) << "an invalid plugin name disables actions";
	EXPECT_TRUE(Module.GetModActionBlockReason().IsEmpty()) << "with no reason";
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Hello"));

	// The task counts as running while this handle is held, even though it was begun outside the
	// module.
	TSharedPtr<FQuorvelToolTask> PanelSave = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
	EXPECT_FALSE(Module.CanRunModAction());
	EXPECT_EQ(Module.GetModActionBlockReason().ToString(), TEXT("A Mod task is running. Wait for it to finish or cancel it. "));
	PanelSave.Reset();

	// Registered before the culture changes, since the expected Chinese text is looked up in this
	// table.
	QuorvelEditorTextTable::Register();
	const FString Previous = FInternationalization::Get().GetCurrentLanguage()->GetName();
	FInternationalization::Get().SetCurrentCulture(TEXT("zh-Hans"));
	// Brings back the missing-project obstacle, this time to read its reason in Chinese.
	IFileManager::Get().Delete(*(Workspace.ModDir() / TEXT("manifest.template.json")));
	EXPECT_EQ(Module.GetModActionBlockReason().ToString(), QuorvelEditorTextTable::Find(TEXT("QuorvelEditor"), TEXT("ModActionNoProject"))->Chinese);
	EXPECT_EQ(FQuorvelEditorModule::LocalizedLiteral(TEXT("Play"), TEXT("运行")).ToString(), TEXT("运行"));
	FInternationalization::Get().SetCurrentCulture(Previous);
	EXPECT_EQ(FQuorvelEditorModule::LocalizedLiteral(TEXT("Play"), TEXT("运行")).ToString(), TEXT("Play"));
}

TEST_F(QuorvelEditorModuleTest, ACommandletRefusalEndsWithCodeOne)
{
	// Together with a command line without launcher arguments, this turns the fixture's unattended
	// editor into a commandlet that must be refused.
	SetIsRunningCommandlet(true);
	FCommandLine::Set(TEXT("-run=QuorvelCatalog"));
	Module.StartupModule();
	EXPECT_TRUE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_EQ(FPlatformMisc::GetExitRequest().ReturnCode, 1) << "a refused commandlet never reads as success";
}

TEST_F(QuorvelEditorModuleTest, InstallingAPackageRunsTheToolIntoTheGameModsFolder)
{
	Module.StartupModule();
	// The answer is queued first because the install asks for the package file through a dialog.
	FDialogScript::Get().AnswerFiles({Workspace.PackageFile()});
	Module.InstallModPackage();
	ASSERT_EQ(FDialogScript::Get().GetFailures().Num(), 0);
	const FQuorvelModTaskRunner& Runner = Module.GetModTaskRunner();
	EXPECT_EQ(Runner.GetLastToolArguments(), TEXT("install ") + QuorvelModTool::QuoteArgument(Workspace.PackageFile()) + TEXT(" --mods-dir ")
		+ QuorvelModTool::QuoteArgument(Workspace.GameDir() / TEXT("Mods")));
	EXPECT_EQ(Runner.GetLastTaskTitle().ToString(), TEXT("Load Mod "));
	// Not a race with a fast tool: its end reaches the module only when the game thread is pumped,
	// which happens below.
	EXPECT_FALSE(Module.CanRunModAction()) << "one Mod task at a time";
	// The tool runs as a real child; its end is posted to the game thread.
	ASSERT_TRUE(FTestPump::PumpUntil([&Runner]() { return !Runner.IsRunning(); }, 50000000, 0.0f));
	// The tool's message is empty on success; otherwise it is printed as the cause of the failure.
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
		// Leaves the first page on purpose, so that page 0 below must come from
		// OpenEditorSettingsTab and not from the panel's initial state.
		Panel->SetActiveTab(3);
		return SNew(SDockTab).TabRole(ETabRole::NomadTab)[Panel.ToSharedRef()];
	}));
	Module.OpenEditorSettingsTab();
	ASSERT_TRUE(Panel.IsValid());
	EXPECT_EQ(Panel->GetActiveTab(), 0) << "a new tab shows the language page";
	// Out of range, so it is clamped to the last page, which also gives the next call a page to
	// come back from.
	Panel->SetActiveTab(9);
	EXPECT_EQ(Panel->GetActiveTab(), SQuorvelEditorSettings::PageCount - 1);
	Module.OpenEditorSettingsTab();
	EXPECT_EQ(Panel->GetActiveTab(), 0) << "an open tab goes back to the language page";
	// The spawner's lambda refers to the local Panel, so it has to be gone before this test
	// returns.
	FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(FQuorvelEditorModule::EditorSettingsTabId);
	FGlobalTabmanager::Get()->ResetForTests();
}

TEST(QuorvelEditorModuleActions, DocumentationOpensTheConfiguredAddressOnly)
{
	TArray<FString> Opened;
	// Collects the addresses in place of launching a browser.
	FPlatformProcess::SetLaunchURLHook([&Opened](const FString& Address) { Opened.Add(Address); });
	// The default settings object is shared by the whole process, hence the saved copies that are
	// put back at the end.
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	const FString PreviousUrl = Settings->EditorUpdateApiUrl;
	const TArray<FQuorvelResourceSource> PreviousSources = Settings->ResourceSources;
	Settings->ResourceSources.Reset();
	FQuorvelEditorModule Module;

	Settings->EditorUpdateApiUrl = TEXT("");
	Module.OpenDocumentation();
	EXPECT_EQ(Opened.Num(), 0) << "an empty address does nothing";

	// The query must be dropped before the docs segment is added to the path; appending to the
	// whole string would put it inside the key's value.
	Settings->EditorUpdateApiUrl = TEXT("https://service.test/api?key=1");
	Module.OpenDocumentation();
	ASSERT_EQ(Opened.Num(), 1);
	EXPECT_EQ(Opened[0], TEXT("https://service.test/api/docs"));

	Settings->EditorUpdateApiUrl = PreviousUrl;
	Settings->ResourceSources = PreviousSources;
	// The hook holds a reference to the local Opened and must not stay set after the test.
	FPlatformProcess::SetLaunchURLHook(nullptr);
}
