/*
 * Drives an author's Mod actions through the editor module: single tool tasks, the export made of
 * a build and a publish run, background source saves, and the question asked when the source
 * package has changed. A shell script takes the tool's place and logs each run, so a test can hold
 * a run with a block file, check the editor's state, release it and pump until the work ends. The
 * last two tests use a synchronous in-process runner instead. Dialog answers have to be queued
 * before the call that asks, and results are read from run files, callbacks and the notification
 * history.
 */
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelEditorModule.h"
#include "Panels/QuorvelModInfo.h"
#include "QuorvelEditorUiFixture.h"
#include "QuorvelScriptedTool.h"
#include "Workspace/QuorvelExportTargets.h"
#include "Editor/QuorvelModExport.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Workspace/QuorvelModExportTask.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelExportSettings.h"

#include "Dom/JsonObject.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/App.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Notifications/SNotificationList.h"

#include <sys/stat.h>

namespace
{
	// Upper bound for waits on a real child process. The waits pump in steps of 0.0 seconds, so
	// they add nothing to the pumped time that delays and elapsed texts are checked against.
	constexpr int32 MaxPumps = 50000000;

	// The author's editor on the fixture's workspace with a scripted tool in place of QuorvelTool.
	// The tool writes each run's arguments, one per line, to "run-<n>"; "build" reports the build
	// stages and "publish" its own and writes the package file; the information file of a run is
	// copied to "info-<n>". A file "block-<command>" holds the
	// run until it is removed, "exit-<command>" gives its exit code and "say-<command>" a coded text it
	// reports as the tool does (a diagnostic line on the output, the text on the error stream).
	class QuorvelAuthorRoadTest : public FQuorvelScriptedToolFixture
	{
	protected:
		void SetUp() override
		{
			// The text goes through a format call, so doubled percent signs reach the shell as
			// single ones. A run's number is the count of "run-" files already there, so runs
			// count from 0. Arguments go to a "tmp-" file that is then renamed, so a run file is
			// complete once it can be seen. The run file and the stage lines come before the block
			// loop, while the exit and say files are read after it. From "QV3999: text" the
			// diagnostic takes "QV3999" as code and "text" as message.
			SetUpScriptedTool(TEXT(R"(#!/bin/sh
d="%s"
n=$(ls "$d" | grep -c '^run-')
printf '%%s\n' "$@" > "$d/tmp-$n"; mv "$d/tmp-$n" "$d/run-$n"
c="$1"
if [ "$c" = build ]; then for s in sdk-offline source-save build-workspace 01-validate 01b-compile 02-cook 03-package; do echo "QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"$s\"}"; done; fi
if [ "$c" = publish ]; then echo 'QUORVEL_PROGRESS {"schemaVersion":1,"stage":"publish"}'; fi
while [ -f "$d/block-$c" ]; do sleep 0.01; done
code=0; [ -f "$d/exit-$c" ] && code=$(cat "$d/exit-$c")
if [ -f "$d/say-$c" ]; then t=$(cat "$d/say-$c"); echo "QUORVEL_DIAGNOSTIC {\"schemaVersion\":1,\"code\":\"${t%%%%:*}\",\"message\":\"${t#*: }\"}"; echo "$t" >&2; fi
p=""; for a in "$@"; do [ "$p" = "--package-file" ] && [ "$code" = 0 ] && echo package > "$a"; [ "$p" = "--info-file" ] && cp "$a" "$d/info-$n"; p="$a"; done
exit $code
)"));
			Start();
			// Accepts each check, so a refusal seen in these tests comes from the state the test
			// set up.
			Module.GetModWorkspace().SetLifecycleCheckForTests([](const FString&, FString&) { return true; });
			// This state file tells the editor which source package belongs to the workspace; the
			// burst test deletes it to get the "no active .umod" refusal.
			Workspace.WriteText(Workspace.ModDir() / TEXT(".source-state.json"), FString::Printf(TEXT("{\"source\": \"%s\"}"), *SourceFile()));
			FDialogScript::Get().Reset();
		}
		void TearDown() override
		{
			// Answering No to a changed source requests an editor exit. The request is
			// process-wide and would otherwise still stand in the next test.
			FPlatformMisc::ResetExitRequest();
			FDialogScript::Get().Reset();
			FQuorvelScriptedToolFixture::TearDown();
			// Cleared after the base teardown, so notifications shown during that teardown are
			// dropped as well.
			FSlateNotificationManager::Get().ResetForTests();
		}

		// Counts run files, which the script writes at its start. A true result means the run has
		// begun, not that it has ended.
		bool WaitForRuns(int32 Count)
		{
			return FTestPump::PumpUntil([this, Count]() { return Runs().Num() >= Count; }, MaxPumps, 0.0f);
		}
		// Returns at once when no export is under way, so it is meaningful only after an export
		// has started.
		bool WaitForExport()
		{
			return FTestPump::PumpUntil([this]() { return !Module.GetModExport().GetCurrentTask().IsValid(); }, MaxPumps, 0.0f);
		}
		// This path and the export path hold a space and a non-ASCII letter, so comparing them
		// with the logged arguments also checks quoting and encoding.
		FString SourceFile() const { return Workspace.Root() / TEXT("Library/Hello Ü.umod"); }
		FString ExportFile() const { return Workspace.GameDir() / TEXT("Mods/Hello Ü.umod"); }
		const TArray<TSharedRef<SNotificationItem>>& Shown() const { return FSlateNotificationManager::Get().GetHistory(); }
	};
}

// Walks one task through busy refusal, failure, retry, cancel and a missing tool. Callback results
// are gathered in an array, so a call made twice or not at all shows up as well as a wrong value.
TEST_F(QuorvelAuthorRoadTest, OneTaskRunsAtATimeAndRetryRepeatsItForItsFirstCaller)
{
	Set(TEXT("block"), TEXT("set-mod-info"));
	TArray<bool> First;
	// The path ends in a backslash, which placed right before a closing quote would escape that
	// quote on a command line and pull later text into the argument.
	Module.RunModTool(TEXT("set-mod-info --mod-project ") + QuorvelModTool::QuotePath(TEXT("C:\\My Mods\\")), FText::FromString(TEXT("Saving ")),
		[&First](bool bSucceeded) { First.Add(bSucceeded); });
	ASSERT_TRUE(WaitForRuns(1));
	EXPECT_EQ(Runs()[0], (TArray<FString>{TEXT("set-mod-info"), TEXT("--mod-project"), TEXT("C:\\My Mods\\")})) << "a trailing backslash swallows nothing";

	// Starts as true so that only a callback can turn it false. Nothing is pumped before the
	// check, so the refusal has to call back before RunModTool returns.
	bool bSecond = true;
	Module.RunModTool(TEXT("source-check"), FText::FromString(TEXT("Other")), [&bSecond](bool bSucceeded) { bSecond = bSucceeded; });
	EXPECT_FALSE(bSecond);
	EXPECT_EQ(Shown().Last()->GetText().ToString(), TEXT("A Mod operation is already running. See the Output Log."));
	EXPECT_TRUE(Module.GetModTaskRunner().IsRunning()) << "the running task is left alone";

	// The run is already held in its block loop and reads these files only after it, so they still
	// decide the outcome of this run. They must be in place before the block is cleared.
	Set(TEXT("exit"), TEXT("set-mod-info"), TEXT("3"));
	Set(TEXT("say"), TEXT("set-mod-info"), TEXT("QV3999: the information file is unreadable"));
	Clear(TEXT("block"), TEXT("set-mod-info"));
	ASSERT_TRUE(WaitForTask());
	ASSERT_EQ(First, TArray<bool>{false});
	// The failure is the entry before the last one, because another notification follows it when a
	// task fails.
	const TSharedRef<SNotificationItem> Failed = Shown()[Shown().Num() - 2];
	EXPECT_EQ(Failed->GetText().ToString(), TEXT("Saving QV3999: the information file is unreadable")) << ToDisplay(Failed->GetText().ToString());
	EXPECT_EQ(Failed->GetCompletionState(), SNotificationItem::CS_Fail);
	EXPECT_EQ(Module.GetModTaskRunner().GetLastToolMessage(), TEXT("QV3999: the information file is unreadable")) << ToDisplay(Module.GetModTaskRunner().GetLastToolMessage());

	// Retry runs the same line again; the first caller hears its outcome.
	Clear(TEXT("exit"), TEXT("set-mod-info"));
	Clear(TEXT("say"), TEXT("set-mod-info"));
	Module.RetryLastModTask();
	ASSERT_TRUE(WaitForTask());
	// Two runs, both with the same arguments: the refused "source-check" neither ran nor took the
	// place of the task that Retry repeats.
	EXPECT_EQ(Runs().Num(), 2);
	EXPECT_EQ(Runs()[1], Runs()[0]);
	EXPECT_EQ(First, (TArray<bool>{false, true}));
	EXPECT_EQ(Shown().Last()->GetText().ToString(), TEXT("Saving Completed."));
	EXPECT_EQ(Shown().Last()->GetCompletionState(), SNotificationItem::CS_Success);

	// Cancel ends the tool.
	Set(TEXT("block"), TEXT("set-mod-info"));
	bool bCancelled = true;
	Module.RunModTool(TEXT("set-mod-info"), FText::FromString(TEXT("Saving ")), [&bCancelled](bool bSucceeded) { bCancelled = bSucceeded; });
	ASSERT_TRUE(WaitForRuns(3));
	Module.CancelModTask();
	ASSERT_TRUE(WaitForTask());
	EXPECT_FALSE(bCancelled);
	EXPECT_EQ(Shown().Last()->GetText().ToString(), TEXT("Mod task cancelled."));
	// The cancelled script never got to see the block removed, so the file is still there and
	// would hold a later run of this command.
	Clear(TEXT("block"), TEXT("set-mod-info"));

	// Without the tool nothing starts.
	IFileManager::Get().Delete(*(FQuorvelEditorModule::GetEditorDataDir() / TEXT("Tools/QuorvelTool/QuorvelTool.exe")));
	// True again as a start value, so the false proves that the callback was called although no
	// process was launched.
	bool bMissing = true;
	Module.RunModTool(TEXT("set-mod-info"), FText::FromString(TEXT("Saving ")), [&bMissing](bool bSucceeded) { bMissing = bSucceeded; });
	EXPECT_FALSE(bMissing);
	EXPECT_FALSE(Module.GetModTaskRunner().IsRunning());
	EXPECT_EQ(Shown().Last()->GetText().ToString(), QuorvelModTool::ToolMissing);
}

// Retrying a failed Mod information save saves what the panel holds now, not the file of the
// failed run, and only when a Mod action may run.
TEST_F(QuorvelAuthorRoadTest, RetryingAModInfoSaveSavesWhatThePanelHoldsNow)
{
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::ModInfo));
	ASSERT_TRUE(Tab.IsValid());
	const TSharedRef<SQuorvelModInfo> Panel = StaticCastSharedRef<SQuorvelModInfo>(Tab->GetContent().ToSharedRef());
	ASSERT_TRUE(Panel->IsLoaded());
	const auto Type = [&Panel](const TCHAR* Tag, const TCHAR* Value) {
		return FWidgetHarness(Panel).TypeText(FWidgetHarness(Panel).FindByTag(Tag).ToSharedRef(), Value);
	};
	// The scripted tool writes nothing, so a successful save reloads the fixture's empty fields.
	const auto TypeName = [&Type](const TCHAR* Name) {
		// The fields are typed in turn and the chain stops at the first that fails, so a true
		// result means that all four were entered.
		return Type(TEXT("Quorvel.Info.Author"), TEXT("Ann")) && Type(TEXT("Quorvel.Info.Version"), TEXT("1.0.0"))
			&& Type(TEXT("Quorvel.Info.GameVersions"), TEXT("1.0.0")) && Type(TEXT("Quorvel.Info.Name"), Name);
	};
	// Reads the copy the script made of a run's information file. The file is parsed before Info
	// is used, and an unreadable file or a missing name gives an empty string, which matches none
	// of the typed names.
	const auto SavedName = [this](int32 Run) {
		TSharedPtr<FJsonObject> Info;
		FString Name;
		return SQuorvelModInfo::ReadJsonFile(Script / FString::Printf(TEXT("info-%d"), Run), Info) && Info->TryGetStringField(TEXT("name"), Name) ? Name : FString();
	};
	// A failing save must leave the panel dirty with its typing intact; that state is what the
	// later retry saves from.
	Set(TEXT("exit"), TEXT("set-mod-info"), TEXT("3"));
	ASSERT_TRUE(TypeName(TEXT("First try")));
	Panel->SaveChanges();
	ASSERT_TRUE(WaitForTask());
	EXPECT_TRUE(Panel->IsDirty());
	EXPECT_EQ(SavedName(0), TEXT("First try"));

	ASSERT_TRUE(TypeName(TEXT("Second try")));
	Clear(TEXT("exit"), TEXT("set-mod-info"));
	Module.RetryLastModTask();
	ASSERT_TRUE(WaitForTask());
	ASSERT_EQ(Runs().Num(), 2);
	EXPECT_EQ(SavedName(1), TEXT("Second try")) << "the retry carries the later typing";
	EXPECT_NE(Runs()[1], Runs()[0]) << "a new information file";

	// A retry asked for while no Mod action may run starts nothing.
	Set(TEXT("exit"), TEXT("set-mod-info"), TEXT("3"));
	ASSERT_TRUE(TypeName(TEXT("Third try")));
	Panel->SaveChanges();
	ASSERT_TRUE(WaitForTask());
	ASSERT_EQ(Runs().Num(), 3);
	Clear(TEXT("exit"), TEXT("set-mod-info"));
	const FString Template = QuorvelModProject::GetManifestTemplatePath();
	const FString Kept = Template + TEXT(".kept");
	// Move takes the destination first, so this renames the template away. Without it
	// CanRunModAction turns false, and the line at the end of the test puts it back.
	ASSERT_TRUE(IFileManager::Get().Move(*Kept, *Template));
	ASSERT_FALSE(Module.CanRunModAction());
	Module.RetryLastModTask();
	// A run started by mistake would appear only after some pumping, so the count is compared
	// after a few rounds rather than at once.
	FTestPump::PumpTimes(10, 0.0f);
	EXPECT_EQ(Runs().Num(), 3);
	EXPECT_TRUE(Panel->IsDirty());
	ASSERT_TRUE(IFileManager::Get().Move(*Template, *Kept));
}

// Follows one export through both of its tool runs. Each run is held by its own block file, so the
// state during the build, during the publish and after the end can be checked separately.
TEST_F(QuorvelAuthorRoadTest, BuildAndPublishAreOneExportWithOneNotificationAndRememberTheTarget)
{
	Set(TEXT("block"), TEXT("build"));
	Set(TEXT("block"), TEXT("publish"));
	const int32 NotificationsBefore = Shown().Num();
	Module.BuildAndExportMod(ExportFile());
	ASSERT_TRUE(Module.GetModExport().GetCurrentTask().IsValid());
	ASSERT_TRUE(WaitForRuns(1));
	// The build is given only "--stage-only" and no package file; this folder is where the publish
	// run is then told to take its input from.
	const FString Stage = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/Build/QV_Hello"));
	EXPECT_EQ(Runs()[0], (TArray<FString>{TEXT("build"), TEXT("--project"), FPaths::ConvertRelativePathToFull(FPaths::GetProjectFilePath()), TEXT("--mod-project"),
							 Workspace.ModProjectFile(), TEXT("--engine"), FPaths::ConvertRelativePathToFull(FPaths::RootDir()), TEXT("--plugin"), TEXT("QV_Hello"),
							 TEXT("--output"), Workspace.GameDir() / TEXT("Mods"), TEXT("--stage-only"), TEXT("--package-type"), TEXT("public")}));
	// The elapsed text later reads 3 seconds: 2 pumped here during the build and 1 during the
	// publish, with waits of 0 in between.
	FTestPump::Pump(2.0f);
	// A shared pointer taken while the task exists; the item's final text can still be read once
	// the export has ended and its task is gone.
	const TSharedPtr<SNotificationItem> Progress = Module.GetModExport().GetCurrentTask()->Notification;
	ASSERT_TRUE(Progress.IsValid());
	EXPECT_EQ(Shown().Num(), NotificationsBefore + 1) << "one notification for the whole export";
	EXPECT_EQ(Progress->GetText().ToString(), TEXT("Exporting Mod..."));
	EXPECT_FALSE(Module.CanRunModAction());

	Clear(TEXT("block"), TEXT("build"));
	ASSERT_TRUE(WaitForRuns(2));
	EXPECT_FALSE(Module.CanRunModAction()) << "the Mod actions stay reserved between the runs";
	EXPECT_FALSE(Module.CanExportAgain());
	EXPECT_EQ(Runs()[1], (TArray<FString>{TEXT("publish"), TEXT("--stage"), Stage, TEXT("--output"), Workspace.GameDir() / TEXT("Mods"), TEXT("--package-file"),
							 ExportFile(), TEXT("--source-file"), SourceFile(), TEXT("--mod-project"), Workspace.ModProjectFile()}));
	FTestPump::Pump(1.0f);
	// The run file appears before the script prints its progress line, so the stage text may
	// arrive later and has to be waited for.
	ASSERT_TRUE(FTestPump::PumpUntil([&Progress]() { return Progress->DrawSubText().ToString().StartsWith(TEXT("Validate and write export file")); }, MaxPumps, 0.0f));
	EXPECT_EQ(Progress->DrawSubText().ToString(), TEXT("Validate and write export file\nElapsed: 3 seconds")) << "elapsed counts across both runs";

	Clear(TEXT("block"), TEXT("publish"));
	ASSERT_TRUE(WaitForExport());
	EXPECT_EQ(Shown().Num(), NotificationsBefore + 1);
	EXPECT_EQ(Progress->GetText().ToString(), TEXT("Export succeeded."));
	EXPECT_EQ(Progress->DrawSubText().ToString(), ExportFile() + TEXT("\nElapsed: 3 seconds"));
	EXPECT_EQ(Progress->GetCompletionState(), SNotificationItem::CS_Success);
	EXPECT_TRUE(IFileManager::Get().FileExists(*ExportFile()));
	EXPECT_EQ(Module.GetExportTarget(), ExportFile());
	EXPECT_TRUE(Module.CanExportAgain());
	EXPECT_TRUE(Module.GetExportAgainTooltip().ToString().EndsWith(TEXT("\n") + ExportFile()));

	// "Export again" writes a deleted file anew at the same place.
	IFileManager::Get().Delete(*ExportFile());
	Module.ExportAgain();
	ASSERT_TRUE(WaitForExport());
	// An export is two runs, so the count goes 2, 4 and then 6 after the retry below. The single
	// "source-check" makes 7 and its own retry 8, which is the run at index 7.
	EXPECT_EQ(Runs().Num(), 4);
	EXPECT_TRUE(IFileManager::Get().FileExists(*ExportFile()));

	// The Mod task's Retry repeats the whole export until a task of no export runs; then that task.
	Module.RetryLastModTask();
	ASSERT_TRUE(WaitForExport());
	ASSERT_EQ(Runs().Num(), 6);
	EXPECT_EQ(Runs()[4][0], TEXT("build"));
	EXPECT_EQ(Runs()[5][0], TEXT("publish"));
	Module.RunModTool(TEXT("source-check"), FText::FromString(TEXT("Checking")));
	ASSERT_TRUE(WaitForTask());
	Module.RetryLastModTask();
	ASSERT_TRUE(WaitForTask());
	ASSERT_EQ(Runs().Num(), 8);
	EXPECT_EQ(Runs()[7], TArray<FString>{TEXT("source-check")});
}

// The elapsed seconds an author reads are the host's time: the virtual clock, which a scripted
// run's frames move far ahead, counts for nothing there.
TEST_F(QuorvelAuthorRoadTest, ElapsedSecondsCountTheHostsTimeNotTheVirtualClock)
{
	// Sets the host clock on construction and releases it in the destructor, so a failed ASSERT
	// that leaves the test early cannot keep the clock held for later tests.
	struct FHeldHostClock
	{
		FHeldHostClock() { FPlatformTime::SetHostSecondsForTesting(50.0); }
		~FHeldHostClock() { FPlatformTime::ClearHostSecondsForTesting(); }
	} HostClock;
	Set(TEXT("block"), TEXT("build"));
	Module.BuildAndExportMod(ExportFile());
	ASSERT_TRUE(WaitForRuns(1));
	const TSharedPtr<SNotificationItem> Progress = Module.GetModExport().GetCurrentTask()->Notification;
	ASSERT_TRUE(Progress.IsValid());
	// The two clocks are moved far apart: 1073 seconds on the virtual one, 50.0 to 51.4 on the
	// host's. The text must show the host's 1.4 seconds, cut to 1.
	FPlatformTime::AdvanceClock(1073.0);
	FPlatformTime::SetHostSecondsForTesting(51.4);
	ASSERT_TRUE(FTestPump::PumpUntil([&Progress]() { return Progress->DrawSubText().ToString().StartsWith(TEXT("Package")); }, MaxPumps, 0.0f));
	EXPECT_EQ(Progress->DrawSubText().ToString(), TEXT("Package Mod and map changes\nElapsed: 1 seconds"));
	Clear(TEXT("block"), TEXT("build"));
	ASSERT_TRUE(WaitForExport());
	EXPECT_EQ(Progress->DrawSubText().ToString(), ExportFile() + TEXT("\nElapsed: 1 seconds"));
}

// An export that cannot start says why, and starts nothing: a package the save before it could not
// write, and Mod actions that are unavailable.
TEST_F(QuorvelAuthorRoadTest, AnExportThatCannotStartSaysWhy)
{
	// The package's file is a folder, so its save fails. The package stays in memory, clean, for a
	// later run of this test.
	UPackage* Unsaved = CreatePackage(TEXT("/Game/Maps/Unsaved"));
	if (FindObject<UObject>(Unsaved, TEXT("Unsaved")) == nullptr)
	{
		// The standalone flag keeps the object from garbage collection although nothing refers to
		// it, and the lookup above avoids making it twice.
		NewObject<UObject>(Unsaved, TEXT("Unsaved"), RF_Public | RF_Standalone);
	}
	// Only a dirty package is due for saving, so the flag is what makes the export try this one
	// and run into the folder at its path.
	Unsaved->SetDirtyFlag(true);
	const FString File = FPackageName::LongPackageNameToFilename(Unsaved->GetName(), FPackageName::GetAssetPackageExtension());
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*File, true));
	Module.BuildAndExportMod(ExportFile());
	// The flag and the folder are undone before the checks, so a failed ASSERT leaves no unsavable
	// package behind to stop the exports of later tests.
	Unsaved->SetDirtyFlag(false);
	IFileManager::Get().DeleteDirectory(*File, false, true);
	EXPECT_FALSE(Module.GetModExport().GetCurrentTask().IsValid());
	ASSERT_GT(Shown().Num(), 0);
	EXPECT_EQ(Shown().Last()->GetText().ToString(), TEXT("The export did not start: these packages could not be saved:\n/Game/Maps/Unsaved"));
	EXPECT_EQ(Shown().Last()->GetCompletionState(), SNotificationItem::CS_Fail);

	// Without the Mod's manifest template no Mod action runs.
	const FString Template = QuorvelModProject::GetManifestTemplatePath();
	const FString Kept = Template + TEXT(".kept");
	ASSERT_TRUE(IFileManager::Get().Move(*Kept, *Template));
	Module.BuildAndExportMod(ExportFile());
	ASSERT_TRUE(IFileManager::Get().Move(*Template, *Kept));
	EXPECT_FALSE(Module.GetModExport().GetCurrentTask().IsValid());
	EXPECT_EQ(Shown().Last()->GetText().ToString(), TEXT("Select a valid Mod project first. "));
	EXPECT_EQ(Shown().Last()->GetCompletionState(), SNotificationItem::CS_Fail);
	FTestPump::PumpTimes(10, 0.0f);
	EXPECT_EQ(Runs().Num(), 0) << "no tool ran";
}

TEST_F(QuorvelAuthorRoadTest, ACancelledExportKeepsTheTargetAndAFailedOneAsksAboutAChangedSource)
{
	const FString Earlier = Workspace.Root() / TEXT("Earlier/hello.umod");
	// A target is remembered beforehand, so the check after the cancel can tell "kept" from "never
	// set" and from the new file.
	QuorvelExportTargets::RememberExportTarget(TEXT("QV_Hello"), Earlier);
	Set(TEXT("block"), TEXT("build"));
	Module.BuildAndExportMod(ExportFile());
	ASSERT_TRUE(WaitForRuns(1));
	const TSharedPtr<SNotificationItem> Cancelled = Module.GetModExport().GetCurrentTask()->Notification;
	// The same cancel call that ends a single Mod task also ends an export. Its notification
	// closes in the failed state, with a text of its own.
	Module.CancelModTask();
	ASSERT_TRUE(WaitForExport());
	EXPECT_EQ(Cancelled->GetText().ToString(), TEXT("Export cancelled."));
	EXPECT_EQ(Cancelled->GetCompletionState(), SNotificationItem::CS_Fail);
	EXPECT_EQ(Module.GetExportTarget(), Earlier);
	EXPECT_EQ(FDialogScript::Get().GetRequests().Num(), 0) << "a cancel asks nothing";
	EXPECT_TRUE(Module.CanRunModAction());
	Clear(TEXT("block"), TEXT("build"));

	// A changed source: the failure shows the tool's summary; Yes keeps the workspace and exports again.
	Set(TEXT("exit"), TEXT("build"));
	Set(TEXT("say"), TEXT("build"), TEXT("QV3651: source changed while a workspace exists"));
	// Queued before the export starts, because the question comes up while the test is pumping and
	// could not be answered then.
	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	Module.BuildAndExportMod(ExportFile());
	// Run 0 is the cancelled build, run 1 the failing one and run 2 "resolve-source". Nothing is
	// pumped between seeing run 2 and clearing the failure files, so the build that follows it
	// finds them gone.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Runs().Num() >= 3; }, MaxPumps, 0.0f));
	Clear(TEXT("exit"), TEXT("build"));
	Clear(TEXT("say"), TEXT("build"));
	// The fifth run file only shows that the publish has begun, so the wait also needs the current
	// task to be gone.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Runs().Num() >= 5 && !Module.GetModExport().GetCurrentTask().IsValid(); }, MaxPumps, 0.0f));
	const TArray<TArray<FString>> All = Runs();
	ASSERT_EQ(All.Num(), 5);
	EXPECT_EQ(All[2], (TArray<FString>{TEXT("resolve-source"), TEXT("--workspace"), Workspace.ModDir(), TEXT("--mod-file"), SourceFile(), TEXT("--resolution"),
						  TEXT("workspace")}));
	EXPECT_EQ(All[3][0], TEXT("build"));
	EXPECT_EQ(All[4][0], TEXT("publish"));
	EXPECT_EQ(Module.GetExportTarget(), ExportFile());
	ASSERT_EQ(FDialogScript::Get().GetRequests().Num(), 1);
	EXPECT_TRUE(FDialogScript::Get().GetRequests()[0].Message.StartsWith(TEXT("The source package changed outside the editor.")));
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);

	// No reloads the source and hands the author back to the launcher, which waits for this editor.
	WriteProgram(FQuorvelEditorModule::GetLauncherPath(), FString::Printf(TEXT("#!/bin/sh\nprintf '%%s\\n' \"$@\" > \"%s/launcher.tmp\"; mv \"%s/launcher.tmp\" \"%s/launcher\"\n"), *Script, *Script, *Script));
	// This time the publish run fails, and with another code, QV3648. The same question has to
	// come up for it as for QV3651 from the build.
	Set(TEXT("exit"), TEXT("publish"));
	Set(TEXT("say"), TEXT("publish"), TEXT("QV3648: source changed outside the Editor"));
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	Module.BuildAndExportMod(ExportFile());
	// The launcher script renames its output into place as the tool script does, so the file is
	// complete as soon as it exists.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return IFileManager::Get().FileExists(*(Script / TEXT("launcher"))); }, MaxPumps, 0.0f));
	EXPECT_EQ(Runs().Last(), (TArray<FString>{TEXT("resolve-source"), TEXT("--workspace"), Workspace.ModDir(), TEXT("--mod-file"), SourceFile(), TEXT("--resolution"),
								TEXT("source")}));
	FString Launcher;
	FFileHelper::LoadFileToString(Launcher, *(Script / TEXT("launcher")));
	// The launcher gets this process's id as its one argument, which is what lets it wait for this
	// very editor to end.
	EXPECT_EQ(Launcher, FString::Printf(TEXT("-QuorvelWaitForEditorPid=%u\n"), FPlatformProcess::GetCurrentProcessId()));
	EXPECT_TRUE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_TRUE(Module.IsSessionClosing());
	// This path lies in the Mod workspace and would normally queue a source save; once the session
	// is closing there must be no queue to take it.
	Module.OnPackageSaved(Workspace.ModDir() / TEXT("Content/DA_Tuning.uasset"), nullptr, FObjectPostSaveContext(FString(), 0));
	EXPECT_EQ(Module.GetSourceSaveQueue(), nullptr) << "package saves no longer queue source saves";
}

TEST_F(QuorvelAuthorRoadTest, ABurstOfSavesIsOneSourceSaveAndAMissingSourceIsRefused)
{
	// The saves come 0.04 s apart, less than the 0.15 s delay, so each one starts the wait anew
	// and the three end up as one run.
	for (int32 Index = 0; Index < 3; ++Index)
	{
		Module.OnPackageSaved(Workspace.ModDir() / TEXT("Content/DA_Tuning.uasset"), nullptr, FObjectPostSaveContext(FString(), 0));
		FTestPump::Pump(0.04f);
	}
	Module.OnPackageSaved(Workspace.Root() / TEXT("Elsewhere/Other.uasset"), nullptr, FObjectPostSaveContext(FString(), 0));
	ASSERT_NE(Module.GetSourceSaveQueue(), nullptr);
	EXPECT_EQ(Module.GetSourceSaveQueue()->RequestedCount, 3u) << "only packages of the Mod workspace count";
	// The last save was followed by 0.04 s in the loop, so this makes 0.14 s, just short of the
	// 0.15 s delay. The 0.06 s pumped next brings it to 0.20 s and lets the save start.
	FTestPump::Pump(0.1f);
	EXPECT_FALSE(Module.GetSourceSaveQueue()->IsSaving()) << "not before 0.15 s after the last save";
	FTestPump::Pump(0.06f);
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return !Module.GetSourceSaveQueue()->HasWork(); }, MaxPumps, 0.0f));
	ASSERT_EQ(Runs().Num(), 1);
	EXPECT_EQ(Runs()[0], (TArray<FString>{TEXT("save-source"), TEXT("--workspace"), Workspace.ModDir(), TEXT("--mod-file"), SourceFile()}));

	// A Mod task asked for while a save is owed runs after it, and counts as running while it waits:
	// a second task asked for meanwhile is refused as busy and leaves the first to run.
	Module.RequestSourceSave();
	// An array rather than a flag, so the final comparison also shows that the waiting task called
	// back exactly once.
	TArray<bool> Waited;
	Module.RunModTool(TEXT("set-mod-info"), FText::FromString(TEXT("Saving ")), [&Waited](bool bSucceeded) { Waited.Add(bSucceeded); });
	EXPECT_TRUE(Module.GetModTaskRunner().IsRunning());
	bool bSecond = true;
	Module.RunModTool(TEXT("source-check"), FText::FromString(TEXT("Other")), [&bSecond](bool bSucceeded) { bSecond = bSucceeded; });
	EXPECT_FALSE(bSecond);
	EXPECT_EQ(Shown().Last()->GetText().ToString(), TEXT("A Mod operation is already running. See the Output Log."));
	// The order is the point: run 1 has to be the owed source save and run 2 the task that waited
	// for it.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Runs().Num() >= 3; }, MaxPumps, 0.0f));
	EXPECT_EQ(Runs()[1][0], TEXT("save-source"));
	EXPECT_EQ(Runs()[2][0], TEXT("set-mod-info"));
	ASSERT_TRUE(WaitForTask());
	EXPECT_EQ(Waited, TArray<bool>{true});
	EXPECT_EQ(Runs().Num(), 3) << "the refused task never ran";

	IFileManager::Get().Delete(*(Workspace.ModDir() / TEXT(".source-state.json")));
	Module.RequestSourceSave();
	// 0.2 s is past the 0.15 s delay, so the owed save comes due and is refused for want of a
	// source. The second pump gives one more round without adding time.
	FTestPump::Pump(0.2f);
	FTestPump::Pump(0.0f);
	EXPECT_EQ(Runs().Num(), 3) << "no tool runs without a source package";
	EXPECT_EQ(Shown().Last()->GetText().ToString(), TEXT("QV3647: no active .umod author project"));
}

// While the translation panel's own source save runs, no background save of the same source
// package starts beside it; the owed one starts once the panel is done.
TEST_F(QuorvelAuthorRoadTest, NoBackgroundSourceSaveStartsBesideTheTranslationPanelsOwn)
{
	// The returned pointer stands for the panel's running save; as long as the test holds it, the
	// queue has to wait.
	TSharedPtr<FQuorvelToolTask> PanelSave = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
	Module.OnPackageSaved(Workspace.ModDir() / TEXT("Content/DA_Tuning.uasset"), nullptr, FObjectPostSaveContext(FString(), 0));
	// Five steps of 0.1 s make 0.5 s, well over the 0.15 s delay. If the save is still owed then,
	// the panel's task is holding it back and not the timer.
	FTestPump::PumpTimes(5, 0.1f);
	ASSERT_NE(Module.GetSourceSaveQueue(), nullptr);
	EXPECT_TRUE(Module.GetSourceSaveQueue()->IsOwed());
	EXPECT_FALSE(Module.GetSourceSaveQueue()->IsSaving());
	EXPECT_EQ(Runs().Num(), 0);
	// Dropping the last reference ends the panel's task, with no other call needed, and the owed
	// save may start.
	PanelSave.Reset();
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return !Module.GetSourceSaveQueue()->HasWork(); }, MaxPumps, 0.0f));
	ASSERT_EQ(Runs().Num(), 1);
	EXPECT_EQ(Runs()[0][0], TEXT("save-source"));
}

// "No" to a changed source reloads it and ends the session: the open tabs are asked first, and
// one that keeps its unsaved typing turns the answer into Cancel, with nothing reloaded.
TEST_F(QuorvelAuthorRoadTest, ReloadingAChangedSourceAsksTheOpenTabsFirst)
{
	const FString Conflict = TEXT("QV3651: source changed while a workspace exists");
	TArray<FString> Lines;
	// Stands in for the tool: "resolve-source" succeeds, and other commands fail with the
	// conflict. It holds references to the test's local variables, so it has to be removed before
	// they go out of scope.
	FQuorvelToolTasks::SetSyncRunnerForTests([&](const FQuorvelToolCommand& Command) {
		Lines.Add(Command.Arguments);
		FQuorvelToolRunResult Result;
		Result.bLaunched = true;
		Result.ExitCode = Command.Arguments.StartsWith(TEXT("resolve-source")) ? 0 : 1;
		Result.StdErr = Result.ExitCode == 0 ? FString() : Conflict;
		return Result;
	});
	// Questions are asked only in an attended editor, so the flag is turned off for this test and
	// set again at its end.
	FApp::SetUnattended(false);
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::ModInfo));
	ASSERT_TRUE(Tab.IsValid());
	const TSharedRef<SQuorvelModInfo> Panel = StaticCastSharedRef<SQuorvelModInfo>(Tab->GetContent().ToSharedRef());
	ASSERT_TRUE(Panel->IsLoaded());
	ASSERT_TRUE(FWidgetHarness(Panel).TypeText(FWidgetHarness(Panel).FindByTag(TEXT("Quorvel.Info.Name")).ToSharedRef(), TEXT("Typed, not saved")));
	ASSERT_TRUE(Panel->IsDirty());

	// Answers are used in the order they are queued: the first No picks reloading the source, the
	// second refuses to give up the panel's unsaved typing.
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	FString Error;
	EXPECT_FALSE(Module.SaveSourceNow(Error));
	EXPECT_EQ(Error, Conflict) << "as Cancel: both versions kept";
	EXPECT_EQ(Lines.Num(), 1) << "nothing reloaded";
	EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_FALSE(Module.IsSessionClosing());
	EXPECT_TRUE(Tab->IsOpen());
	EXPECT_TRUE(Panel->IsDirty());
	ASSERT_EQ(FDialogScript::Get().GetRequests().Num(), 2);
	EXPECT_TRUE(FDialogScript::Get().GetRequests()[0].Message.StartsWith(TEXT("The source package changed outside the editor.")));

	// The author lets the typing go: the source is reloaded and the session ends.
	FDialogScript::Get().AnswerMessage(EAppReturnType::No);
	// The same two questions again, now answered No and then Yes, so the tab lets go and the
	// reload may run.
	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	// False even though the reload works: the workspace was not saved to the source, and the
	// session is ending instead.
	EXPECT_FALSE(Module.SaveSourceNow(Error));
	// One line from the first attempt, then a save and a "resolve-source" from this one: 1 + 2 =
	// 3.
	ASSERT_EQ(Lines.Num(), 3);
	EXPECT_TRUE(Lines[2].StartsWith(TEXT("resolve-source ")) && Lines[2].EndsWith(TEXT(" --resolution source")));
	EXPECT_TRUE(FPlatformMisc::GetExitRequest().bRequested);
	EXPECT_TRUE(Module.IsSessionClosing());
	EXPECT_EQ(FDialogScript::Get().NumUnusedAnswers(), 0);
	FQuorvelToolTasks::SetSyncRunnerForTests(nullptr);
	FApp::SetUnattended(true);
}

TEST_F(QuorvelAuthorRoadTest, SaveSourceNowAsksOnlyWhenSomeoneCanAnswer)
{
	int32 ExitCode = 1;
	// The message has two lines with two codes. The conflict must be recognised in it, while the
	// caller still gets the whole text back unchanged.
	FString Answer = TEXT("QV3651: source changed while a workspace exists\nQV3668: the source package changed");
	TArray<FString> Lines;
	FQuorvelToolTasks::SetSyncRunnerForTests([&](const FQuorvelToolCommand& Command) {
		Lines.Add(Command.Arguments);
		FQuorvelToolRunResult Result;
		Result.bLaunched = true;
		Result.ExitCode = Command.Arguments.StartsWith(TEXT("resolve-source")) ? 0 : ExitCode;
		Result.StdErr = Result.ExitCode == 0 ? FString() : Answer;
		return Result;
	});
	FString Error;
	EXPECT_FALSE(Module.SaveSourceNow(Error)) << "unattended: no question";
	EXPECT_EQ(Error, Answer);
	EXPECT_EQ(FDialogScript::Get().GetRequests().Num(), 0);

	FApp::SetUnattended(false);
	FDialogScript::Get().AnswerMessage(EAppReturnType::Yes);
	EXPECT_TRUE(Module.SaveSourceNow(Error));
	// One line from the unattended call, then the failed save and the resolve. Keeping the
	// workspace counts as success without a second save run.
	ASSERT_EQ(Lines.Num(), 3);
	EXPECT_EQ(Lines[2], TEXT("resolve-source --workspace ") + QuorvelModTool::QuotePath(Workspace.ModDir()) + TEXT(" --mod-file ") + QuorvelModTool::QuotePath(SourceFile())
			+ TEXT(" --resolution workspace"));

	FDialogScript::Get().AnswerMessage(EAppReturnType::Cancel);
	EXPECT_FALSE(Module.SaveSourceNow(Error));
	EXPECT_EQ(Error, Answer) << "Cancel keeps both and returns the tool's message";

	Answer = TEXT("qv3651: lower case still asks");
	FDialogScript::Get().AnswerMessage(EAppReturnType::Cancel);
	EXPECT_FALSE(Module.SaveSourceNow(Error));
	// No unused answer means that the Cancel was consumed, so the lower-case code did bring up the
	// question.
	EXPECT_EQ(FDialogScript::Get().NumUnusedAnswers(), 0);

	// A failure with a code other than a conflict goes straight back to the caller. No answer is
	// queued from here on, as no question is expected.
	Answer = TEXT("QV3640: could not write the Mod source");
	EXPECT_FALSE(Module.SaveSourceNow(Error));
	EXPECT_EQ(Error, Answer) << "no conflict, no question";

	// The exit flush asks nothing either.
	Answer = TEXT("QV3651: source changed while a workspace exists");
	Module.HandleEngineExit();
	// The editor is still marked as attended here and the text is a conflict, so the silence comes
	// from the engine exit handled just before.
	EXPECT_FALSE(Module.SaveSourceNow(Error));
	EXPECT_EQ(Error, Answer);
	EXPECT_EQ(FDialogScript::Get().GetFailures().Num(), 0);
	// The runner refers to this test's local variables, so it is taken out before they are
	// destroyed.
	FQuorvelToolTasks::SetSyncRunnerForTests(nullptr);
	FApp::SetUnattended(true);
}
