/*
 * Tests the resource center panel from its public calls down to the process it starts. The first
 * fixture swaps the tool for a shell script that answers from files a test lays out beforehand, so
 * a test sets the answers, starts a run, pumps until the panel is idle or shows a status, and then
 * reads the panel and the recorded runs. Blocking files hold a run open where a state would
 * otherwise pass too quickly to be seen. The last fixture uses the real tool on a signed local
 * source and follows one plugin from install to uninstall.
 */
#include "Panels/QuorvelResourceCenter.h"

#include "Common/QuorvelEditorPaths.h"
#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "QuorvelEditorUiFixture.h"
#include "QuorvelScriptedTool.h"
#include "Workspace/QuorvelModTool.h"

#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Internationalization/Internationalization.h"
#include "Misc/Base64.h"
#include "Misc/EngineVersion.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Serialization/JsonSerializer.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Notifications/SNotificationList.h"

#include "QuorvelSettings.h"
#include "QuorvelTestSigning.h"

#include <sys/stat.h>

namespace
{
	namespace Texts = QuorvelEditorTexts::Resources;
	// Upper bound handed to each PumpUntil here, so a run that never ends makes the wait return
	// false and fail the test rather than hang it.
	constexpr int32 MaxPumps = 50000000;

	// A catalogue of one source with one installable plugin, and one downloaded plugin.
	const TCHAR* const Catalog = TEXT(R"({"sources": [{"sourceId": "local", "displayName": "Local", "rows": [
		{"sourceId": "local", "resource": {"id": "rig", "type": "plugin", "name": "Rig Tools"}, "release": {"id": "2"}, "compatible": true}]}],
		"installedRows": [{"sourceId": "local", "resource": {"id": "paint", "type": "plugin", "name": "Paint"}, "release": {"id": "1"}, "enabled": true},
			{"sourceId": "local", "resource": {"id": "dev", "type": "plugin", "name": "Dev Kit", "metadata": {"audience": "developer"}}, "release": {"id": "1"}}]})");

	// A panel of its own on the fixture's workspace, with a scripted tool in place of QuorvelTool.
	// The tool copies its context file to "context-<n>", then writes the run's arguments, one per
	// line, to "run-<n>". For the run's action A: "progress-A" is copied to the progress file, "ready-A"
	// is printed, "block-A" holds the run until removed, "result-A" is copied to the result file and
	// "exit-A" gives the exit code.
	class QuorvelResourceCenterTest : public FQuorvelScriptedToolFixture
	{
	protected:
		void SetUp() override
		{
			// A run takes its number from the run- files already there, so the first is 0. The
			// context is saved before the arguments, and the arguments are moved into place from a
			// tmp- name: once a test sees run-<n>, that file is whole and context-<n> exists.
			// Progress is copied before the ready text is printed, because that text announces it.
			// The block comes after both, which lets a test look at an early catalogue while the
			// run is still going. The percent sign in printf is doubled so that formatting the
			// script leaves a plain one for the shell.
			SetUpScriptedTool(TEXT(R"(#!/bin/sh
d="%s"
n=$(ls "$d" | grep -c '^run-')
p=""; for a in "$@"; do case "$p" in --context) c="$a";; --output) o="$a";; --progress-output) g="$a";; --action) x="$a";; esac; p="$a"; done
cp "$c" "$d/context-$n"
printf '%%s\n' "$@" > "$d/tmp-$n"; mv "$d/tmp-$n" "$d/run-$n"
[ -f "$d/progress-$x" ] && [ -n "$g" ] && cp "$d/progress-$x" "$g"
[ -f "$d/ready-$x" ] && cat "$d/ready-$x"
while [ -f "$d/block-$x" ]; do sleep 0.01; done
[ -f "$d/result-$x" ] && cp "$d/result-$x" "$o"
code=0; [ -f "$d/exit-$x" ] && code=$(cat "$d/exit-$x")
exit $code
)"));
			// The manager is shared by the whole process; without the reset, Shown() would count
			// items left by earlier tests.
			FSlateNotificationManager::Get().ResetForTests();
		}
		void TearDown() override
		{
			// The panel goes before the fixture takes down the workspace it was built on.
			Panel.Reset();
			// The hook may hold a reference to a local of the test body, which is gone by now, so
			// it must not outlive the test.
			FPlatformProcess::SetExploreFolderHook(nullptr);
			FSlateNotificationManager::Get().ResetForTests();
			FQuorvelScriptedToolFixture::TearDown();
		}

		// Replaces the panel held by the fixture, so a test that needs fresh per-panel state
		// simply calls it again. Runs start by themselves only with bLoad.
		TSharedRef<SQuorvelResourceCenter> Make(bool bLoad, bool bNotify = false)
		{
			Panel = SNew(SQuorvelResourceCenter).bLoadOnConstruct(bLoad).bNotifyUpdates(bNotify);
			return Panel.ToSharedRef();
		}
		// True at once when nothing is running, so the run to wait for must have been started
		// before the call.
		bool WaitIdle() const
		{
			return FTestPump::PumpUntil([this]() { return !Panel->IsBusy(); }, MaxPumps, 0.0f);
		}
		// Waits for a text that may show only while a run is going. Pair it with a block file when
		// a later step would overwrite that text.
		bool WaitStatus(const FString& Status) const
		{
			return FTestPump::PumpUntil([this, Status]() { return Panel->GetStatusText() == Status; }, MaxPumps, 0.0f);
		}
		// The working files left in the resource center's folder.
		static TArray<FString> WorkingFiles()
		{
			TArray<FString> Files;
			IFileManager::Get().FindFiles(Files, *(FPaths::ProjectSavedDir() / TEXT("Quorvel/ResourceCenter")), TEXT("*"));
			return Files;
		}
		// The parse result is not checked, so the literals given here must be valid JSON; the
		// callers that want a null document pass one explicitly.
		static TSharedPtr<FJsonObject> Json(const FString& Text)
		{
			TSharedPtr<FJsonObject> Object;
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
			return Object;
		}
		// The ids reappear in the tool's arguments: sourceId as --source-id, resource.id as
		// --resource-id and release.id as --version-id. Any type but a plugin gives a row that the
		// panel refuses to operate on.
		static TSharedPtr<FJsonObject> PluginRow(const TCHAR* Type = TEXT("plugin"))
		{
			return Json(FString::Printf(TEXT(R"({"sourceId": "local", "resource": {"id": "rig", "type": "%s"}, "release": {"id": "2"}})"), Type));
		}
		const TArray<TSharedRef<SNotificationItem>>& Shown() const { return FSlateNotificationManager::Get().GetHistory(); }

		TSharedPtr<SQuorvelResourceCenter> Panel;
	};
}

TEST_F(QuorvelResourceCenterTest, ViewButtonsAreLiveTextsAndNothingRunsWithoutLoading)
{
	Make(false);
	// A few pumps give a run queued by construction the chance to show up before its absence is
	// checked.
	FTestPump::PumpTimes(3, 0.0f);
	EXPECT_TRUE(Runs().IsEmpty());
	EXPECT_FALSE(Panel->IsBusy());
	EXPECT_TRUE(Panel->IsShowingDownloaded());
	EXPECT_EQ(Panel->GetResourceType(), TEXT("plugin"));
	const FWidgetHarness Harness(Panel.ToSharedRef());
	// Both widgets are looked up once and kept across the language switch, so the checks below
	// prove that the same buttons change their text without being rebuilt.
	const TSharedRef<SWidget> Downloaded = Harness.FindByTag(TEXT("Quorvel.Resources.Downloaded")).ToSharedRef();
	const TSharedRef<SWidget> Online = Harness.FindByTag(TEXT("Quorvel.Resources.Online")).ToSharedRef();
	EXPECT_EQ(FWidgetHarness::GetText(Downloaded), TEXT("Downloaded"));
	EXPECT_EQ(FWidgetHarness::GetText(Online), TEXT("Online plugins"));
	// The language is global to the process and has to be put back. The checks in between are
	// EXPECT, not ASSERT, so a mismatch still reaches the restore.
	const FString Previous = FInternationalization::Get().GetCurrentLanguage()->GetName();
	FInternationalization::Get().SetCurrentLanguage(TEXT("zh-Hans"));
	EXPECT_EQ(FWidgetHarness::GetText(Downloaded), QuorvelEditorTextTable::Find(Texts::InstalledPlugins.Namespace, Texts::InstalledPlugins.Key)->Chinese);
	EXPECT_EQ(FWidgetHarness::GetText(Online), QuorvelEditorTextTable::Find(Texts::OnlinePlugins.Namespace, Texts::OnlinePlugins.Key)->Chinese);
	FInternationalization::Get().SetCurrentLanguage(Previous);
	EXPECT_EQ(FWidgetHarness::GetText(Downloaded), TEXT("Downloaded"));
}

TEST_F(QuorvelResourceCenterTest, AFreshPanelReadsTheDownloadedPluginsThroughOneRunAndLeavesNoFile)
{
	Set(TEXT("result"), TEXT("local"), Catalog);
	// Holds the run open so that its busy state and arguments can be checked. It must be in place
	// before Make, which starts the run at once.
	Set(TEXT("block"), TEXT("local"));
	Make(true);
	ASSERT_TRUE(Panel->IsBusy());
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::Processing);
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Runs().Num() == 1; }, MaxPumps, 0.0f));
	const TArray<FString> Run = Runs()[0];
	// The seven are resources, --context, its path, --output, its path, --action and local. This
	// is an ASSERT because the lines below index up to 6.
	ASSERT_EQ(Run.Num(), 7) << ToDisplay(FString::Join(Run, TEXT(" ")));
	const FString Folder = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/ResourceCenter"));
	EXPECT_EQ(FPaths::GetPath(Run[2]), Folder);
	EXPECT_TRUE(Run[2].EndsWith(TEXT(".context.json")));
	// The suffix ".context.json" is 13 characters long, so "abc.context.json" is cut to "abc" and
	// must pair with "abc.result.json".
	EXPECT_EQ(Run[4], Run[2].LeftChop(13) + TEXT(".result.json")) << "one stem per run";
	// Compares the fixed words only; the paths at 2 and 4 differ between runs and are checked
	// above.
	EXPECT_EQ(TArray<FString>({Run[0], Run[1], Run[3], Run[5], Run[6]}), TArray<FString>({TEXT("resources"), TEXT("--context"), TEXT("--output"), TEXT("--action"), TEXT("local")}));
	// Reads the copy made by the script, since the panel deletes its own context file when the run
	// ends.
	const TSharedPtr<FJsonObject> Context = QuorvelResources::ReadJsonFile(Script / TEXT("context-0"));
	FString ContextText;
	FFileHelper::LoadFileToString(ContextText, *(Script / TEXT("context-0")));
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("modId")), FQuorvelWorkspaceFixture::ModId) << ToDisplay(ContextText);

	Clear(TEXT("block"), TEXT("local"));
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(WorkingFiles(), TArray<FString>()) << "context, result and progress file are gone";
	EXPECT_EQ(Panel->GetStatusText(), Texts::PluginManagementRestart.English) << "the Downloaded view tells of the restart";
	// Both downloaded rows count, the developer one included: the panel stores the rows as they
	// come, and leaving developer plugins out is a matter for the list it draws.
	EXPECT_EQ(Panel->GetInstalledRows().Num(), 2);
	EXPECT_EQ(Panel->GetSources().Num(), 1);
}

TEST_F(QuorvelResourceCenterTest, OnlinePluginsShowTheEarlyCatalogueThenTheFinalOne)
{
	Make(false);
	Set(TEXT("progress"), TEXT("list"), Catalog);
	// The marker is found on a line of its own among other output, with spaces around it and in
	// lower case, so the match trims and ignores case.
	Set(TEXT("ready"), TEXT("list"), TEXT("starting\n  resource_catalog_ready  \n"));
	// Without this the final catalogue could replace the early one before the test has seen it.
	Set(TEXT("block"), TEXT("list"));
	Set(TEXT("result"), TEXT("list"), TEXT(R"({"sources": [{"sourceId": "a", "offline": true}, {"sourceId": "b"}]})"));
	Panel->ShowOnlineView();
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::ReadingCatalog);
	ASSERT_TRUE(WaitStatus(QuorvelResources::EarlyCatalog));
	// The early catalogue has one source and the final one two, so the count tells which of them
	// is applied.
	EXPECT_EQ(Panel->GetSources().Num(), 1);
	ASSERT_EQ(Runs().Num(), 1);
	// The progress option follows the seven arguments that a "local" run also has, which puts it
	// at index 7 and its path at 8.
	EXPECT_EQ(Runs()[0][7], TEXT("--progress-output"));
	EXPECT_EQ(Runs()[0][8], Runs()[0][2].LeftChop(13) + TEXT(".cached.json"));

	// A second run while one is in progress starts nothing and leaves the status alone.
	const FWidgetHarness Harness(Panel.ToSharedRef());
	EXPECT_FALSE(FWidgetHarness::IsEnabled(Harness.FindByTag(TEXT("Quorvel.Resources.CheckForUpdates")).ToSharedRef()));
	// Calls the panel directly, past the disabled button, to show that the panel itself refuses a
	// second run.
	Panel->RunResourceTool(TEXT("list"), nullptr, SQuorvelResourceCenter::ENotice::Clear);
	Panel->RunResourceTool(TEXT("install"), PluginRow(), SQuorvelResourceCenter::ENotice::Clear);
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::EarlyCatalog);

	Clear(TEXT("block"), TEXT("list"));
	ASSERT_TRUE(WaitIdle());
	// Still one run after the panel became idle: the refused requests were dropped, not queued for
	// later.
	EXPECT_EQ(Runs().Num(), 1);
	// One offline source is enough for this status, although the other source carries no such
	// flag.
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::SourcesOffline);
	EXPECT_EQ(Panel->GetSources().Num(), 2);
	EXPECT_EQ(WorkingFiles(), TArray<FString>());

	// Each final catalogue sets its status; one without "sources" leaves the running text.
	const struct
	{
		const TCHAR* Result;
		const TCHAR* Status;
		// Sources held after the run. The 0 of the last case is what the case before it left
		// behind, because a document without "sources" is not applied; the order of the cases
		// therefore matters.
		int32 Sources;
	} Finals[] = {
		{TEXT(R"({"sources": [{"sourceId": "a", "offline": false}]})"), QuorvelResources::CatalogUpdated, 1},
		{TEXT(R"({"sources": []})"), QuorvelResources::NoSources, 0},
		{TEXT(R"({"installedRows": []})"), QuorvelResources::ReadingCatalog, 0},
	};
	// With no ready line the panel is never told of the progress file, so the runs below go
	// straight to their final catalogue.
	Clear(TEXT("ready"), TEXT("list"));
	for (const auto& Final : Finals)
	{
		Set(TEXT("result"), TEXT("list"), Final.Result);
		// Goes through the "list" action because the online view is still the one shown.
		Panel->CheckForUpdates();
		ASSERT_TRUE(WaitIdle());
		EXPECT_EQ(Panel->GetStatusText(), Final.Status) << ToDisplay(Final.Result);
		EXPECT_EQ(Panel->GetSources().Num(), Final.Sources) << ToDisplay(Final.Result);
	}

	// A catalogue-ready line in a "local" run has no progress file to apply.
	Set(TEXT("ready"), TEXT("local"), TEXT("RESOURCE_CATALOG_READY\n"));
	Set(TEXT("progress"), TEXT("local"), Catalog);
	Set(TEXT("block"), TEXT("local"));
	Set(TEXT("result"), TEXT("local"), TEXT(R"({"installedRows": []})"));
	Panel->ShowDownloadedView();
	// One blocked "list" run and three from the loop came before, so the "local" run is the fifth,
	// at index 4.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Runs().Num() == 5; }, MaxPumps, 0.0f));
	// The script records its run before it prints the ready line, so seeing the run is not enough;
	// these pumps let the panel read the line and, if it were going to, react to it.
	FTestPump::PumpTimes(20, 0.0f);
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::Processing);
	// Seven arguments mean that no progress path was passed, and the script then copies no
	// progress either.
	EXPECT_EQ(Runs()[4].Num(), 7);
	Clear(TEXT("block"), TEXT("local"));
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::Processing) << "a result without sources leaves the running text";
}

TEST_F(QuorvelResourceCenterTest, OperationsActOnPluginRowsAndReportTheirOutcome)
{
	Make(false);
	// A null request, one without a resource and one of another type are all turned down before a
	// process starts, which is why the status can be read without pumping.
	for (const TSharedPtr<FJsonObject>& Request : {TSharedPtr<FJsonObject>(), Json(TEXT("{}")), PluginRow(TEXT("editor"))})
	{
		Panel->RunResourceTool(TEXT("install"), Request, SQuorvelResourceCenter::ENotice::Clear);
		EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::OnlyPlugins);
		EXPECT_FALSE(Panel->IsBusy());
	}
	EXPECT_TRUE(Runs().IsEmpty());

	// Success: the message, else the default text, and a refresh of the view shown.
	Set(TEXT("result"), TEXT("local"), Catalog);
	// Keeps the refresh after the install from ending, because its own status would replace the
	// one about the install.
	Set(TEXT("block"), TEXT("local"));
	// An empty message counts as none and brings up the default text.
	Set(TEXT("result"), TEXT("install"), TEXT(R"({"message": ""})"));
	Panel->RunResourceTool(TEXT("install"), PluginRow(), SQuorvelResourceCenter::ENotice::Clear);
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::Processing);
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Runs().Num() == 2; }, MaxPumps, 0.0f));
	ASSERT_TRUE(WaitStatus(QuorvelResources::InstallationComplete));
	// Skips the six words up to --action and compares the next seven: the action itself, then
	// three option and value pairs taken from PluginRow.
	EXPECT_EQ(TArray<FString>(Runs()[0].GetData() + 6, 7),
		TArray<FString>({TEXT("install"), TEXT("--source-id"), TEXT("local"), TEXT("--resource-id"), TEXT("rig"), TEXT("--version-id"), TEXT("2")}));
	EXPECT_EQ(Runs()[1][6], TEXT("local")) << "the Downloaded view refreshes";
	EXPECT_TRUE(Panel->IsBusy());
	Clear(TEXT("block"), TEXT("local"));
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(Panel->GetStatusText(), Texts::PluginManagementRestart.English);

	// Failures keep the lists and say why.
	const struct
	{
		// Null means that the tool writes no result file at all.
		const TCHAR* Result;
		const TCHAR* Exit;
		// An "error" text is shown as it is. A document that has only a "message" gives an empty
		// status when the exit code is 3. A missing or unreadable result is a failure even when
		// the exit code is 0.
		const TCHAR* Status;
	} Failures[] = {
		{TEXT(R"({"error": "QV4921: the release signature does not verify"})"), TEXT("1"), TEXT("QV4921: the release signature does not verify")},
		{TEXT(R"({"message": "x"})"), TEXT("3"), TEXT("")},
		{nullptr, TEXT("1"), QuorvelResources::OperationFailed},
		{nullptr, TEXT("0"), QuorvelResources::OperationFailed},
		{TEXT("not json"), TEXT("0"), QuorvelResources::OperationFailed},
	};
	for (const auto& Failure : Failures)
	{
		if (Failure.Result)
		{
			Set(TEXT("result"), TEXT("uninstall"), Failure.Result);
		}
		else
		{
			// The file of an earlier case would otherwise be served again.
			Clear(TEXT("result"), TEXT("uninstall"));
		}
		Set(TEXT("exit"), TEXT("uninstall"), Failure.Exit);
		// Runs add up over the whole test, so each case compares with its own starting count.
		const int32 Before = Runs().Num();
		Panel->RunResourceTool(TEXT("uninstall"), PluginRow(), SQuorvelResourceCenter::ENotice::Clear);
		ASSERT_TRUE(WaitIdle());
		EXPECT_EQ(Runs().Num(), Before + 1) << "no refresh after a failure";
		EXPECT_EQ(Panel->GetStatusText(), Failure.Status) << ToDisplay(Failure.Result ? Failure.Result : TEXT("(none)"));
		// The two rows came from the refresh after the install above, and no failure may drop
		// them.
		EXPECT_EQ(Panel->GetInstalledRows().Num(), 2);
		EXPECT_EQ(WorkingFiles(), TArray<FString>());
	}
}

TEST_F(QuorvelResourceCenterTest, ADeveloperPluginDownloadLeavesANoticeUntilTheAuthorStartsARun)
{
	// The space in the folder name has to survive the way from the tool's JSON to the explorer
	// call.
	const FString Download = Workspace.Root() / TEXT("Downloads/Developer Plugin");
	IFileManager::Get().MakeDirectory(*Download, true);
	Workspace.WriteText(Download / TEXT("Setup.exe"), TEXT("MZ"));
	// Filled by the hook through a reference; TearDown removes the hook.
	TArray<FString> Explored;
	FPlatformProcess::SetExploreFolderHook([&Explored](const FString& Folder) { Explored.Add(Folder); });
	Make(false);
	Set(TEXT("result"), TEXT("local"), Catalog);
	// Holds the refresh, so the install's message and the notice can be read together before the
	// message is replaced.
	Set(TEXT("block"), TEXT("local"));
	Set(TEXT("result"), TEXT("install"),
		FString::Printf(TEXT(R"({"type": "Developer-Plugin", "status": "DOWNLOADED", "directory": "%s", "message": "Downloaded"})"), *(Download / TEXT("Setup.exe"))));
	// The result above spells type and status in mixed case, so both are matched without regard to
	// case. Its "directory" names the file Setup.exe, not a folder, and the panel has to step up
	// to the folder.
	Panel->RunResourceTool(TEXT("install"), PluginRow(), SQuorvelResourceCenter::ENotice::Clear);
	const FString Notice = Texts::DeveloperPluginDownloaded.English;
	ASSERT_TRUE(WaitStatus(TEXT("Downloaded\n") + Notice));
	EXPECT_EQ(Panel->GetNoticeText(), Notice);
	// Guards Last(), which needs at least one item.
	ASSERT_GT(Shown().Num(), 0);
	const TSharedRef<SNotificationItem> Item = Shown().Last();
	EXPECT_EQ(Item->GetText().ToString(), Notice);
	EXPECT_EQ(Item->GetInfo().ExpireDuration, 30.0f);
	ASSERT_EQ(Item->GetVisibleButtonLabels().Num(), 1);
	EXPECT_EQ(Item->GetVisibleButtonLabels()[0].ToString(), Texts::OpenPluginDownload.English);
	EXPECT_TRUE(Item->ClickButton(Item->GetVisibleButtonLabels()[0]));
	EXPECT_EQ(Explored, TArray<FString>({Download})) << "the folder is shown, the file in it is never started";

	// The refresh keeps the notice as the status's second line.
	Clear(TEXT("block"), TEXT("local"));
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(Panel->GetStatusText(), FString(Texts::PluginManagementRestart.English) + TEXT("\n") + Notice);
	// The status is two texts joined by a line break, and localizing it has to keep both lines.
	EXPECT_EQ(QuorvelResources::LocalizeMessage(Panel->GetStatusText()).ToString(), Panel->GetStatusText());
	Panel->CheckForUpdates();
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::Processing) << "a run the author starts clears the notice";
	ASSERT_TRUE(WaitIdle());
	EXPECT_TRUE(Panel->GetNoticeText().IsEmpty());
}

TEST_F(QuorvelResourceCenterTest, RunsThatCannotStartSayWhyAndLeaveNoFile)
{
	Make(false);
	// Not executable: the process does not start and its context file goes.
	ASSERT_EQ(chmod(TCHAR_TO_UTF8(*ToolPath()), 0644), 0);
	Panel->CheckForUpdates();
	// Read right after the call without pumping: a failed start is reported before CheckForUpdates
	// returns.
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::StartFailed);
	EXPECT_FALSE(Panel->IsBusy());
	EXPECT_EQ(WorkingFiles(), TArray<FString>());

	// A working folder that cannot be made.
	ASSERT_EQ(chmod(TCHAR_TO_UTF8(*ToolPath()), 0755), 0);
	// The folder has to go first, because a plain file is then put at the same path to make
	// creating the folder fail.
	IFileManager::Get().DeleteDirectory(*(FPaths::ProjectSavedDir() / TEXT("Quorvel/ResourceCenter")), false, true);
	Workspace.WriteText(FPaths::ProjectSavedDir() / TEXT("Quorvel/ResourceCenter"), TEXT("a file"));
	Panel->CheckForUpdates();
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::ContextWriteFailed);
	// Covers the attempt above as well; neither reached the script.
	EXPECT_TRUE(Runs().IsEmpty());

	IFileManager::Get().Delete(*ToolPath());
	Panel->CheckForUpdates();
	// The file that blocks the working folder is still there, so getting this status and not
	// ContextWriteFailed shows that the tool is looked for before the folder is made.
	EXPECT_EQ(Panel->GetStatusText(), QuorvelModTool::ToolMissing);
	EXPECT_FALSE(Panel->IsBusy());
}

TEST_F(QuorvelResourceCenterTest, RecommendedUpdatesAreToldOncePerPanel)
{
	const struct
	{
		const char* Name;
		const TCHAR* Row;
		// True only for a plugin row that is compatible, not installed and recommended by either
		// flag. A flag that is absent counts as false, as in the "incompatible" case.
		bool bNotice;
	} Cases[] = {
		{"compatible recommended", TEXT(R"({"resource": {"type": "Plugin"}, "compatible": true, "recommended": true})"), true},
		{"game recommended", TEXT(R"({"resource": {"type": "plugin"}, "compatible": true, "gameRecommended": true})"), true},
		{"installed", TEXT(R"({"resource": {"type": "plugin"}, "compatible": true, "installed": true, "recommended": true})"), false},
		{"incompatible", TEXT(R"({"resource": {"type": "plugin"}, "recommended": true})"), false},
		{"editor", TEXT(R"({"resource": {"type": "editor"}, "compatible": true, "recommended": true})"), false},
		{"not recommended", TEXT(R"({"resource": {"type": "plugin"}, "compatible": true})"), false},
	};
	for (const auto& Case : Cases)
	{
		FSlateNotificationManager::Get().ResetForTests();
		const TSharedPtr<FJsonObject> Document = Json(FString::Printf(TEXT(R"({"sources": [{"sourceId": "s", "rows": [%s]}]})"), Case.Row));
		// The notice is spent once per panel, so each case needs a new one.
		Make(false, true);
		Panel->ApplyCatalog(Document, SQuorvelResourceCenter::ECatalogStage::Progress);
		EXPECT_TRUE(Shown().IsEmpty()) << Case.Name << ": not from an early catalogue";
		EXPECT_TRUE(Panel->NotifiesUpdates());
		Panel->ApplyCatalog(Document, SQuorvelResourceCenter::ECatalogStage::Final);
		// The same document a second time must not add a second notice.
		Panel->ApplyCatalog(Document, SQuorvelResourceCenter::ECatalogStage::Final);
		// The first final catalogue uses up the notice even when it held nothing worth telling.
		EXPECT_FALSE(Panel->NotifiesUpdates()) << Case.Name;
		ASSERT_EQ(Shown().Num(), Case.bNotice ? 1 : 0) << Case.Name;
		if (Case.bNotice)
		{
			EXPECT_EQ(Shown()[0]->GetText().ToString(), QuorvelResources::UpdatesAvailable);
			EXPECT_EQ(Shown()[0]->GetInfo().ExpireDuration, 12.0f);
			EXPECT_EQ(Shown()[0]->GetVisibleButtonLabels()[0].ToString(), QuorvelResources::OpenResourceCenter);
		}
	}
	// A panel made without the notice never shows it.
	Make(false);
	Panel->ApplyCatalog(Json(FString::Printf(TEXT(R"({"sources": [{"rows": [%s]}]})"), Cases[0].Row)), SQuorvelResourceCenter::ECatalogStage::Final);
	// Relies on the history being empty here: the last case resets it and shows nothing. A case
	// with a notice placed last would need a reset before this.
	EXPECT_EQ(Shown().Num(), 0);
}

TEST_F(QuorvelResourceCenterTest, ADocumentWithoutSourcesChangesNothing)
{
	Make(false, true);
	Panel->ApplyCatalog(Json(Catalog), SQuorvelResourceCenter::ECatalogStage::Final);
	const FString Status = Panel->GetStatusText();
	// No document, no "sources", and "sources" that is not an array. The second also has an empty
	// "installedRows", and the two rows from Catalog must still stay.
	for (const TSharedPtr<FJsonObject>& Document : {TSharedPtr<FJsonObject>(), Json(TEXT(R"({"installedRows": []})")), Json(TEXT(R"({"sources": {}})"))})
	{
		Panel->ApplyCatalog(Document, SQuorvelResourceCenter::ECatalogStage::Final);
		EXPECT_EQ(Panel->GetStatusText(), Status);
		EXPECT_EQ(Panel->GetInstalledRows().Num(), 2);
		EXPECT_EQ(Panel->GetSources().Num(), 1);
	}
}

namespace
{
	// The panel with the distribution's own QuorvelTool over a resource source in a local folder,
	// signed by the shared test key: one Mod plugin for this engine.
	class QuorvelResourceCenterToolTest : public FQuorvelEditorUiFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelEditorUiFixture::SetUp();
			Source = Workspace.Root() / TEXT("Resource Source");
			WriteRelease(TEXT("rig tools 1.0"));
			// The signature covers the same text that WriteRelease stored as rig.zip, and the
			// release names the running engine's version so that the row can be installed.
			Workspace.WriteText(Source / TEXT("catalog.json"), FString::Printf(TEXT(R"({"catalog": {"publishers": [{"id": "acme", "name": "Acme"}]}, "resources": [
				{"id": "rig", "type": "plugin", "name": "Rig Tools", "publisherId": "acme", "releases": [
					{"id": "r1", "version": "1.0", "ueVersion": "%d.%d", "file": "rig.zip", "signature": "%s"}]}]})"),
				FEngineVersion::Current().GetMajor(), FEngineVersion::Current().GetMinor(), *Signature(TEXT("rig tools 1.0"))));
			UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
			// The settings object is the process-wide default, so TearDown puts the old sources
			// back for the tests that follow.
			PreviousSources = Settings->ResourceSources;
			FQuorvelResourceSource Local;
			Local.SourceId = TEXT("local");
			Local.DisplayName = TEXT("Local");
			Local.ApiUrl = TEXT("file://") + Source;
			Local.PublicKey = FQuorvelTestSigningKey::Shared().PublicKeyBase64();
			Local.bEnabled = true;
			Settings->ResourceSources = {Local};
		}
		void TearDown() override
		{
			Panel.Reset();
			GetMutableDefault<UQuorvelSettings>()->ResourceSources = PreviousSources;
			FQuorvelEditorUiFixture::TearDown();
		}

		void WriteRelease(const FString& Bytes) const { Workspace.WriteText(Source / TEXT("rig.zip"), Bytes); }
		// Signs the UTF-8 bytes of the text. They have to equal the bytes in rig.zip, or the tool
		// refuses the release.
		static FString Signature(const FString& Bytes)
		{
			const std::vector<uint8> Signed = FQuorvelTestSigningKey::Shared().Sign(std::string(TCHAR_TO_UTF8(*Bytes)));
			return FBase64::Encode(Signed.data(), uint32(Signed.size()));
		}
		bool WaitIdle() const { return FTestPump::PumpUntil([this]() { return !Panel->IsBusy(); }, MaxPumps, 0.0f); }
		// False when no such button is found, the click is not taken or a wait runs out; a refusal
		// by the tool still gives true and shows in the status. The second wait covers the refresh
		// that starts once the operation has succeeded.
		bool Click(const TCHAR* Action) const
		{
			FWidgetHarness Harness(Panel.ToSharedRef());
			const TSharedPtr<SWidget> Button = Harness.FindByTag(FName(*(FString(TEXT("Quorvel.Resources.Row.")) + Action)));
			return Button.IsValid() && Harness.Click(Button.ToSharedRef()) && WaitIdle() && WaitIdle();
		}
		// The downloaded row's flags: installed, enabled.
		FString Downloaded() const
		{
			// Builds "id:" plus one digit for each flag and a space, so "rig:10 " is installed but
			// not enabled, and no rows give an empty string.
			FString Flags;
			for (const TSharedPtr<FJsonObject>& Row : Panel->GetInstalledRows())
			{
				Flags += FString::Printf(TEXT("%s:%d%d "), *QuorvelResources::GetStringField(QuorvelResources::GetObjectField(Row, TEXT("resource")), TEXT("id")),
					QuorvelResources::GetBoolField(Row, TEXT("installed")), QuorvelResources::GetBoolField(Row, TEXT("enabled")));
			}
			return Flags;
		}

		FString Source;
		TArray<FQuorvelResourceSource> PreviousSources;
		TSharedPtr<SQuorvelResourceCenter> Panel;
	};
}

TEST_F(QuorvelResourceCenterToolTest, AnAuthorInstallsDisablesAndUninstallsASignedPluginThroughTheTool)
{
	// Constructed without arguments, so this also covers the default of loading at once.
	Panel = SNew(SQuorvelResourceCenter);
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(Panel->GetStatusText(), Texts::PluginManagementRestart.English) << ToDisplay(Panel->GetStatusText());
	EXPECT_EQ(Downloaded(), TEXT(""));

	Panel->ShowOnlineView();
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::CatalogUpdated) << ToDisplay(Panel->GetStatusText());
	ASSERT_EQ(Panel->GetSources().Num(), 1);

	// A release changed after it was signed: the tool's refusal is the status.
	WriteRelease(TEXT("rig tools 1.0 with something added"));
	ASSERT_TRUE(Click(TEXT("install")));
	EXPECT_EQ(Panel->GetStatusText(), TEXT("QV4921: the release does not verify with the source's key: rig r1"));

	// The catalogue still carries the signature of this text, so putting the bytes back is enough
	// for the next install.
	WriteRelease(TEXT("rig tools 1.0"));
	ASSERT_TRUE(Click(TEXT("install")));
	EXPECT_EQ(Panel->GetStatusText(), QuorvelResources::CatalogUpdated) << "the refresh after the install";
	EXPECT_EQ(Downloaded(), TEXT("rig:11 "));

	Panel->ShowDownloadedView();
	ASSERT_TRUE(WaitIdle());
	// Has to come before the uninstall, because an enabled plugin's Uninstall button is off.
	ASSERT_TRUE(Click(TEXT("disable")));
	EXPECT_EQ(Downloaded(), TEXT("rig:10 "));
	ASSERT_TRUE(Click(TEXT("uninstall")));
	EXPECT_EQ(Downloaded(), TEXT(""));
	EXPECT_EQ(Panel->GetStatusText(), Texts::PluginManagementRestart.English);
	TArray<FString> Left;
	IFileManager::Get().FindFiles(Left, *(FPaths::ProjectSavedDir() / TEXT("Quorvel/ResourceCenter")), TEXT("*"));
	EXPECT_EQ(Left, TArray<FString>()) << "no working file is left";
}
