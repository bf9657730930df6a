/*
 * Starts the editor module in a test workspace and uses it as an author would, through menus,
 * toolbar buttons, tabs, dialogs and notifications. The module adds its entries during Start, so
 * menus are generated after it and then queried or executed by section and entry name. Config,
 * language, notification history, tool tasks and GEditor's delegates are shared by the whole
 * process, so tests set what they depend on and give back what they change. Where a test shuts the
 * module down itself, it also clears bStarted.
 */
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelContentBrowserBadges.h"
#include "Editor/QuorvelEditorMenus.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelPlayGuard.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Panels/QuorvelModInfo.h"
#include "Panels/QuorvelPackagingPanel.h"
#include "Panels/QuorvelResourceCenter.h"
#include "QuorvelEditorUiFixture.h"
#include "Translation/QuorvelTranslationWorkbench.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceCheck.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "ContentBrowserModule.h"
#include "Editor.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Internationalization/Internationalization.h"
#include "Kismet2/DebuggerCommands.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"
#include "Widgets/Input/SButton.h"

#include <sys/stat.h>

namespace
{
	using namespace QuorvelEditorTexts;

	class QuorvelEditorUiTest : public FQuorvelEditorUiFixture
	{
	protected:
		// Assembles the menu from what is registered at this moment, so a menu kept from an
		// earlier call does not gain entries added later. The context is empty.
		static TSharedPtr<UToolMenu> Generate(const TCHAR* Menu) { return UToolMenus::Get()->GenerateMenu(Menu, FToolMenuContext()); }

		// Gives the labels as shown in the current language, in menu order. A missing section
		// gives an empty list, the same as a section without entries.
		static TArray<FString> Labels(const UToolMenu& Menu, const TCHAR* Section)
		{
			TArray<FString> Result;
			if (const FToolMenuSection* Found = Menu.FindSection(Section))
			{
				for (const FToolMenuEntry& Entry : Found->Blocks)
				{
					Result.Add(Entry.GetLabel().ToString());
				}
			}
			return Result;
		}

		// Gives the internal names, which do not change with the language, so they suit checks of
		// order and membership.
		static TArray<FString> EntryNames(const UToolMenu& Menu, const TCHAR* Section)
		{
			TArray<FString> Result;
			if (const FToolMenuSection* Found = Menu.FindSection(Section))
			{
				for (const FToolMenuEntry& Entry : Found->Blocks)
				{
					Result.Add(Entry.Name.ToString());
				}
			}
			return Result;
		}

		// The id must have a row in the table, as the result of Find is used at once.
		static FString Chinese(const FQuorvelTextId& Id) { return QuorvelEditorTextTable::Find(Id.Namespace, Id.Key)->Chinese; }

		// A toolbar entry's button, clicked as the author would.
		static void ClickToolbar(const UToolMenu& Bar, const TCHAR* EntryName)
		{
			// Looks only in the module's own section of the bar. A failed ASSERT here ends this
			// helper and not the calling test.
			const FToolMenuEntry* Entry = Bar.FindEntry(FQuorvelEditorMenus::Section, EntryName);
			ASSERT_NE(Entry, nullptr) << ToDisplay(EntryName);
			ASSERT_TRUE(Entry->Widget.IsValid());
			FWidgetHarness Harness(Entry->Widget.ToSharedRef());
			ASSERT_TRUE(Harness.Click(Entry->Widget.ToSharedRef())) << ToDisplay(Harness.GetLastError());
		}

	};
}

TEST_F(QuorvelEditorUiTest, ToolsToolbarAndEditMenusHoldTheModulesEntriesInBothCultures)
{
	// The start-up decides the editor's language: the author's saved choice, else the system's
	// language among the installed ones (English here), whatever the language was before.
	struct FCase
	{
		// Null means that no settings file is written, so nothing has been saved.
		const TCHAR* Saved;
		// Differs from the expected culture in both cases; a start-up that left the language alone
		// would fail.
		const TCHAR* Before;
		const TCHAR* Culture;
		FString Compatibility;
		FString Resources;
	};
	const FCase Cases[] = {
		{nullptr, TEXT("zh-Hans"), TEXT("en"), TEXT("SDK compatibility issues"), ResourcesMenu.English},
		{TEXT("zh-Hans"), TEXT("en"), TEXT("zh-Hans"), TEXT("SDK 兼容性问题"), Chinese(ResourcesMenu)},
	};
	const FString Previous = FInternationalization::Get().GetCurrentCulture()->GetName();
	for (const FCase& Case : Cases)
	{
		IFileManager::Get().Delete(*GEditorSettingsIni);
		// Deleting the file is not enough, since GConfig may still hold it in memory. The first
		// case also leaves "en" saved, which would otherwise answer for the second one.
		GConfig->UnloadFile(GEditorSettingsIni);
		if (Case.Saved)
		{
			FFileHelper::SaveStringToFile(FString::Printf(TEXT("[Internationalization]\nLanguage=%s\n"), Case.Saved), *GEditorSettingsIni);
		}
		FInternationalization::Get().SetCurrentCulture(Case.Before);
		// An earlier layout left the developer entry in the section.
		UToolMenus::Get()->ExtendMenu(FQuorvelEditorMenus::UserToolBar)->FindOrAddSection(FQuorvelEditorMenus::Section)
			.AddMenuEntry(TEXT("OpenQuorvelDeveloper"), FText::FromString(TEXT("Developer")), FText::GetEmpty(), FSlateIcon(), FUIAction());
		Start();
		const TSharedPtr<UToolMenu> Tools = Generate(FQuorvelEditorMenus::ToolsMenu);
		// The last two labels are made after Start and so follow the language it chose, while the
		// first two come from the case and pin the exact words.
		EXPECT_EQ(Labels(*Tools, FQuorvelEditorMenus::Section),
			TArray<FString>({Case.Compatibility, Case.Resources, FString(Make(DocumentationToolbar).ToString()), Make(AuthoringMenu).ToString()}))
			<< ToDisplay(Case.Culture);
		EXPECT_TRUE(Tools->FindSection(FQuorvelEditorMenus::Section)->Label.Get().IsEmpty());
		const TSharedPtr<UToolMenu> Bar = Generate(FQuorvelEditorMenus::UserToolBar);
		// Compares the whole list in order, so the entry planted before Start must be gone and not
		// merely moved.
		EXPECT_EQ(EntryNames(*Bar, FQuorvelEditorMenus::Section), TArray<FString>({TEXT("OpenQuorvelPackaging"), TEXT("OpenQuorvelResources"),
																	 TEXT("OpenQuorvelTranslations"), TEXT("OpenQuorvelEditorSettings"), TEXT("OpenQuorvelDocumentation")}))
			<< "no developer entry";
		EXPECT_EQ(Labels(*Bar, FQuorvelEditorMenus::Section).Last(), Make(DocumentationToolbar).ToString());
		for (const TCHAR* Edit : {TEXT("MainFrame.MainMenu.Edit"), TEXT("LevelEditor.MainMenu.Edit")})
		{
			EXPECT_EQ(Labels(*Generate(Edit), FQuorvelEditorMenus::PreferencesSection), TArray<FString>({Make(EditorSettingsMenu).ToString()})) << ToDisplay(Edit);
		}
		EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), Case.Culture);
		// Reads the file itself rather than GConfig, which shows that the language reached the
		// disk and not just the cache.
		FConfigFile OnDisk;
		OnDisk.Read(GEditorSettingsIni);
		FString Language;
		EXPECT_TRUE(OnDisk.GetString(TEXT("Internationalization"), TEXT("Language"), Language));
		EXPECT_EQ(Language, Case.Culture) << "the resolved language is the saved one";
		// Shut down inside the loop so that the next case goes through a complete start-up of its
		// own.
		Module.ShutdownModule();
		bStarted = false;
		EXPECT_EQ(UToolMenus::Get()->NumEntriesOwnedBy(&Module), 0);
	}
	// The loop has no ASSERT, so a failed check still gets here and the old language comes back.
	FInternationalization::Get().SetCurrentCulture(Previous);
}

TEST_F(QuorvelEditorUiTest, EditorSettingsAndToolbarButtonsOpenTheModulesTabs)
{
	Start();
	const TSharedPtr<UToolMenu> Bar = Generate(FQuorvelEditorMenus::UserToolBar);
	// Pairs each toolbar entry with the tab it opens. The clicks leave these four tabs open, and
	// the checks further down work on them.
	const TPair<const TCHAR*, const TCHAR*> Buttons[] = {{TEXT("OpenQuorvelPackaging"), FQuorvelAuthoringTabs::Packaging},
		{TEXT("OpenQuorvelResources"), FQuorvelAuthoringTabs::Resources}, {TEXT("OpenQuorvelTranslations"), FQuorvelAuthoringTabs::Translations},
		{TEXT("OpenQuorvelEditorSettings"), FQuorvelAuthoringTabs::EditorSettings}};
	for (const TPair<const TCHAR*, const TCHAR*>& Button : Buttons)
	{
		ClickToolbar(*Bar, Button.Key);
		EXPECT_TRUE(FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(Button.Value)).IsValid()) << ToDisplay(Button.Key);
	}
	// Five tabs for four buttons: Mod information has a spawner but no button here, so it is
	// opened through the tab manager below.
	const TMap<FString, FString> Names = {{FQuorvelAuthoringTabs::Resources, ResourceCenterTab.English}, {FQuorvelAuthoringTabs::Packaging, PackagingContent.English},
		{FQuorvelAuthoringTabs::ModInfo, ModInfoTab.English}, {FQuorvelAuthoringTabs::Translations, LocalizationTab.English},
		{FQuorvelAuthoringTabs::EditorSettings, EditorSettingsTab.English}};
	for (const TPair<FString, FString>& Name : Names)
	{
		const FTabSpawnerEntry* Spawner = FGlobalTabmanager::Get()->FindTabSpawner(*Name.Key);
		ASSERT_NE(Spawner, nullptr) << ToDisplay(Name.Key);
		EXPECT_EQ(Spawner->GetDisplayName().ToString(), Name.Value);
	}

	// "Plugin management" keeps its one panel; a reopened Mod information tab reads the project anew.
	const TSharedPtr<SDockTab> Resources = FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(FQuorvelAuthoringTabs::Resources));
	// Kept from before the tab closes, to compare with the content after it is opened again.
	const TSharedPtr<SWidget> Panel = Resources->GetContent();
	ASSERT_TRUE(Resources->RequestCloseTab());
	ClickToolbar(*Bar, TEXT("OpenQuorvelResources"));
	EXPECT_EQ(FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(FQuorvelAuthoringTabs::Resources))->GetContent(), Panel);
	EXPECT_EQ(Module.GetResourceCenterPanel(), Panel);

	const TSharedPtr<SDockTab> Info = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::ModInfo));
	ASSERT_TRUE(Info.IsValid());
	// Holding this pointer keeps the old panel alive, so a new panel cannot land on the same
	// address and make the comparison after reopening meaningless.
	const TSharedPtr<SQuorvelModInfo> InfoPanel = StaticCastSharedPtr<SQuorvelModInfo>(Info->GetContent());
	EXPECT_EQ(InfoPanel->GetModProjectFile(), FPaths::ConvertRelativePathToFull(Workspace.ModProjectFile()));
	EXPECT_TRUE(InfoPanel->CanEdit());
	ASSERT_TRUE(Info->RequestCloseTab());
	EXPECT_NE(FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::ModInfo))->GetContent(), InfoPanel) << "a new panel";

	const TSharedPtr<SDockTab> Packaging = FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(FQuorvelAuthoringTabs::Packaging));
	EXPECT_EQ(Packaging->GetTabRole(), ETabRole::NomadTab);
	const TSharedPtr<SQuorvelPackagingPanel> PackagingPanel = StaticCastSharedPtr<SQuorvelPackagingPanel>(Packaging->GetContent());
	EXPECT_TRUE(PackagingPanel->CanModify());
	// The task counts as running while this pointer is held. The panel was opened earlier, so the
	// changed answer comes from asking the guard again.
	TSharedPtr<FQuorvelToolTask> PanelSave = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
	EXPECT_FALSE(PackagingPanel->CanModify()) << "an open panel follows the Mod-action guard without being reopened";
	// Lets the task go, so it does not block the steps that follow or a later test.
	PanelSave.Reset();

	// "Editor settings..." opens the module's own tab on its language page, also when it is open.
	const TSharedPtr<SQuorvelEditorSettings> Settings =
		StaticCastSharedPtr<SQuorvelEditorSettings>(FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(FQuorvelAuthoringTabs::EditorSettings))->GetContent());
	// Moves away from page 0 first; otherwise the check at the end would pass even if the menu
	// entry did nothing.
	Settings->SetActiveTab(3);
	EXPECT_TRUE(Generate(TEXT("LevelEditor.MainMenu.Edit"))->ExecuteEntry(FQuorvelEditorMenus::PreferencesSection, TEXT("OpenQuorvelLanguage")));
	EXPECT_EQ(Settings->GetActiveTab(), 0);
}

TEST_F(QuorvelEditorUiTest, TheModMenuIsTheSameInBothHostsAndFollowsTheModTask)
{
	Start();
	const TSharedPtr<UToolMenu> Registered = Generate(FQuorvelEditorMenus::ModMenu);
	// The same menu reached as a submenu of Tools, where the "QuorvelAuthoring" entry opens it.
	const TSharedPtr<UToolMenu> Sub = Generate(FQuorvelEditorMenus::ToolsMenu)->GenerateSubMenu(FQuorvelEditorMenus::Section, TEXT("QuorvelAuthoring"));
	ASSERT_TRUE(Sub.IsValid());
	struct FSection
	{
		const TCHAR* Key;
		TArray<FString> Value;
	};
	const FSection Expected[] = {
		{TEXT("QuorvelPublish"), {TEXT("ExportQuorvel"), TEXT("RebuildQuorvel")}},
		{TEXT("QuorvelManagement"), {TEXT("ConfigureQuorvelInfo"), TEXT("ReturnToQuorvelBrowser"), TEXT("CreateQuorvel"), TEXT("LoadQuorvel")}},
		{TEXT("QuorvelUpdate"), {TEXT("UpdateQuorvelEditor")}},
		{TEXT("QuorvelLifecycle"), {TEXT("OpenModLifecycle")}},
	};
	for (const TSharedPtr<UToolMenu>& Menu : {Registered, Sub})
	{
		int32 Entries = 0;
		for (const FSection& Section : Expected)
		{
			EXPECT_EQ(EntryNames(*Menu, Section.Key), Section.Value) << ToDisplay(Section.Key);
			Entries += EntryNames(*Menu, Section.Key).Num();
		}
		// 2 + 4 + 1 + 1 entries over the four sections. The sum covers only the sections listed in
		// Expected.
		EXPECT_EQ(Entries, 8);
	}
	EXPECT_EQ(Labels(*Registered, TEXT("QuorvelPublish")), TArray<FString>({ExportModMenu.English, RebuildModMenu.English}));
	EXPECT_EQ(Registered->FindSection(TEXT("QuorvelLifecycle"))->Label.Get().ToString(), Lifecycle::Section.English);

	// Idle: the launcher is missing, nothing was exported yet.
	const TMap<FString, bool> Idle = {{TEXT("ExportQuorvel"), true}, {TEXT("RebuildQuorvel"), false}, {TEXT("ConfigureQuorvelInfo"), true},
		{TEXT("ReturnToQuorvelBrowser"), false}, {TEXT("CreateQuorvel"), true}, {TEXT("LoadQuorvel"), true}, {TEXT("UpdateQuorvelEditor"), true},
		{TEXT("OpenModLifecycle"), true}};
	for (const FSection& Section : Expected)
	{
		for (const FString& Entry : Section.Value)
		{
			// Asks each entry's own condition without running it. Idle needs a value for each name
			// in Expected, because operator[] on a const map does not add one.
			EXPECT_EQ(Registered->CanExecuteEntry(Section.Key, *Entry), Idle[Entry]) << ToDisplay(Entry);
		}
	}
	EXPECT_EQ(Registered->GetEntryToolTip(TEXT("QuorvelPublish"), TEXT("ExportQuorvel")).ToString(), OfflineExportModTip.English);
	EXPECT_EQ(Registered->GetEntryToolTip(TEXT("QuorvelPublish"), TEXT("RebuildQuorvel")).ToString(), RebuildMissingOutputTip.English);

	// A remembered export enables "Export again" on the same menu, its path in the tooltip.
	const FString Target = Workspace.Root() / TEXT("Exports/hello.umod");
	// The setting's key is the plugin name followed by ".public". The menu was generated before
	// this line, so the next checks show that its entries work out state and tooltip each time
	// they are asked.
	GConfig->SetString(TEXT("Quorvel.ExportTargets"), TEXT("QV_Hello.public"), *Target, GEditorPerProjectIni);
	EXPECT_TRUE(Registered->CanExecuteEntry(TEXT("QuorvelPublish"), TEXT("RebuildQuorvel")));
	EXPECT_TRUE(Registered->GetEntryToolTip(TEXT("QuorvelPublish"), TEXT("RebuildQuorvel")).ToString().EndsWith(TEXT("\n") + Target));

	// "Build and export..." asks for the export file; a cancelled dialog starts nothing.
	FDialogScript::Get().CancelNextFileDialog();
	// The entry counts as executed although its dialog was cancelled. That the runner stays idle
	// is what proves nothing was started.
	EXPECT_TRUE(Registered->ExecuteEntry(TEXT("QuorvelPublish"), TEXT("ExportQuorvel")));
	ASSERT_GE(FDialogScript::Get().GetRequests().Num(), 1);
	EXPECT_EQ(FDialogScript::Get().GetRequests().Last().Title, TEXT("Export Mod"));
	EXPECT_FALSE(Module.GetModTaskRunner().IsRunning());
	// The fixture's Mod has no default lifecycle entry: the lifecycle action says so.
	EXPECT_TRUE(Registered->ExecuteEntry(TEXT("QuorvelLifecycle"), TEXT("OpenModLifecycle")));
	const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
	ASSERT_GE(Shown.Num(), 1);
	// The notification puts the code and a colon in front of the translatable message.
	EXPECT_EQ(Shown.Last()->GetText().ToString(), FString(TEXT("QV3673: ")) + Lifecycle::DefaultMissing.English);
	EXPECT_EQ(Shown.Last()->GetCompletionState(), SNotificationItem::CS_Fail);

	// While a Mod task runs (not yet pumped) only the updater stays.
	FDialogScript::Get().AnswerFiles({Workspace.PackageFile()});
	// Takes its package from the scripted dialog answer, which therefore has to be queued first.
	// Nothing pumps until the end of the test, so the task is still running for all the checks
	// below.
	Module.InstallModPackage();
	ASSERT_TRUE(Module.GetModTaskRunner().IsRunning());
	const TSharedPtr<UToolMenu> Busy = Generate(FQuorvelEditorMenus::ModMenu);
	for (const FSection& Section : Expected)
	{
		for (const FString& Entry : Section.Value)
		{
			// The expected value is true for the updater and false for each of the other seven
			// entries.
			EXPECT_EQ(Busy->CanExecuteEntry(Section.Key, *Entry), Entry == TEXT("UpdateQuorvelEditor")) << ToDisplay(Entry);
		}
	}
	EXPECT_EQ(Busy->GetEntryToolTip(TEXT("QuorvelPublish"), TEXT("ExportQuorvel")).ToString(), ModActionBusy.English);
	EXPECT_EQ(Busy->GetEntryToolTip(TEXT("QuorvelPublish"), TEXT("RebuildQuorvel")).ToString(), ModActionBusy.English);
	// Waits for the task to end, so that it does not run on while the fixture is taken down.
	ASSERT_TRUE(FTestPump::PumpUntil([this]() { return !Module.GetModTaskRunner().IsRunning(); }, 50000000, 0.0f));
}

TEST_F(QuorvelEditorUiTest, ExportTargetsComeFromTheModsFileThenTheSettingsAndOnlyAsAbsoluteModPackages)
{
	Start();
	const FString TargetFile = Workspace.ModDir() / TEXT("Saved/Quorvel/ExportTargets.json");
	const FString Absolute = Workspace.Root() / TEXT("Out/hello.umod");
	struct FCase
	{
		const char* Name;
		// Content of the Mod's own target file; empty means that there is no file.
		FString File;
		// Value of the setting in the per-project config, written even when it is empty.
		FString Configured;
		// Empty means that no target is accepted, which must also switch "Export again" off.
		FString Expected;
	};
	// The file that wins has "qv_hello" for the plugin QV_Hello and a ".UMOD" path, so neither the
	// name nor the extension depends on case. A file of another Mod gives no target, and a file
	// that cannot be parsed leaves the setting in charge.
	const FCase Cases[] = {
		{"nothing remembered", TEXT(""), TEXT(""), TEXT("")},
		{"settings", TEXT(""), Absolute, Absolute},
		{"relative in the settings", TEXT(""), TEXT("Out/hello.umod"), TEXT("")},
		{"not a package", TEXT(""), Workspace.Root() / TEXT("Out/hello.zip"), TEXT("")},
		{"the Mod's file wins", FString::Printf(TEXT("{\"pluginName\": \"qv_hello\", \"public\": \"%s\"}"), *(Workspace.Root() / TEXT("Mine.UMOD"))), Absolute,
			Workspace.Root() / TEXT("Mine.UMOD")},
		{"another Mod's file", FString::Printf(TEXT("{\"pluginName\": \"QV_Other\", \"public\": \"%s\"}"), *(Workspace.Root() / TEXT("Other.umod"))), TEXT(""),
			TEXT("")},
		{"broken file", TEXT("{"), Absolute, Absolute},
	};
	for (const FCase& Case : Cases)
	{
		// Removes what the case before wrote, since a leftover file would win over the setting.
		IFileManager::Get().Delete(*TargetFile);
		if (!Case.File.IsEmpty())
		{
			Workspace.WriteText(TargetFile, Case.File);
		}
		GConfig->SetString(TEXT("Quorvel.ExportTargets"), TEXT("QV_Hello.public"), *Case.Configured, GEditorPerProjectIni);
		EXPECT_EQ(Module.GetExportTarget(), Case.Expected) << Case.Name;
		// The button's state must agree with the target in each case, so the two cannot drift
		// apart.
		EXPECT_EQ(Module.CanExportAgain(), !Case.Expected.IsEmpty()) << Case.Name;
	}
	IFileManager::Get().Delete(*TargetFile);
	GConfig->SetString(TEXT("Quorvel.ExportTargets"), TEXT("QV_Hello.public"), TEXT(""), GEditorPerProjectIni);
	// With neither a file nor a setting there is nothing to repeat, and the author gets a message
	// instead of an export.
	Module.ExportAgain();
	ASSERT_GE(FSlateNotificationManager::Get().GetHistory().Num(), 1);
	EXPECT_EQ(FSlateNotificationManager::Get().GetHistory().Last()->GetText().ToString(), NoExportTarget.English);
}

TEST_F(QuorvelEditorUiTest, SwitchModQuitsTheEditorAndStartsTheLauncherWaitingForThisProcess)
{
	Workspace.UsePrivateDistribution();
	Workspace.UseInProcess();
	const FString Recorded = Workspace.Root() / TEXT("launcher-arguments.txt");
	const FString Launcher = Workspace.DistributionDir() / TEXT("QuorvelEditor.exe");
	// A shell script stands in for the launcher, despite the ".exe" name, and records its
	// arguments. It writes to a ".tmp" file and renames it, so once the recorded file exists its
	// content is complete. The wait below looks only for its existence.
	Workspace.WriteText(Launcher, FString::Printf(TEXT("#!/bin/sh\necho \"$@\" > \"%s.tmp\" && mv \"%s.tmp\" \"%s\"\n"), *Recorded, *Recorded, *Recorded));
	// The script needs the execute bit before the system will start it.
	ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Launcher), 0755), 0);
	Start();
	const TSharedPtr<UToolMenu> Menu = Generate(FQuorvelEditorMenus::ModMenu);
	// The launcher exists now, so the entry that was disabled in the idle menu can run.
	ASSERT_TRUE(Menu->CanExecuteEntry(TEXT("QuorvelManagement"), TEXT("ReturnToQuorvelBrowser")));
	ASSERT_TRUE(Menu->ExecuteEntry(TEXT("QuorvelManagement"), TEXT("ReturnToQuorvelBrowser")));
	// Quitting is queued as a deferred command, so the test can look for it without the process
	// ending.
	EXPECT_TRUE(GEditor->DeferredCommands.Contains(TEXT("QUIT_EDITOR")));
	ASSERT_TRUE(FTestPump::PumpUntil([&Recorded]() { return IFileManager::Get().FileExists(*Recorded); }, 50000000, 0.0f));
	FString Arguments;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Arguments, *Recorded));
	// The launcher receives the id of this very process, the one it has to wait for. The trim
	// removes the line break that echo adds.
	EXPECT_EQ(Arguments.TrimStartAndEnd(), FString::Printf(TEXT("-QuorvelWaitForEditorPid=%u"), FPlatformProcess::GetCurrentProcessId()));
}

TEST_F(QuorvelEditorUiTest, ThePlayGuardSaysWhyPlayIsDisabledAndShutDownGivesEverythingBack)
{
	// Must be read before Start, because the module puts its own tooltip on this entry. The text
	// is compared again while Play is allowed and after shut-down.
	const TAttribute<FText> EngineTooltip = UToolMenus::Get()
												->FindMenu(FLevelEditorModule::PlayToolBarMenuName)
												->FindSection(TEXT("Play"))
												->FindEntry(TEXT("LevelToolbarPlay"))
												->ToolTip;
	const FString EngineText = EngineTooltip.Get().ToString();
	Start();
	FTestPump::Pump(0.25f);
	FQuorvelPlayGuard& Guard = Module.GetPlayGuard();
	// One saved action for each of the four Play commands that Enabled lists below.
	ASSERT_EQ(Guard.NumSavedPlayActions(), 4);
	// Guarding a second time must not save the guard's own wrappers as if they were the engine's;
	// shut-down would then put the wrappers back.
	Guard.GuardPlayToolbar();
	EXPECT_EQ(Guard.NumSavedPlayActions(), 4) << "wrapped once";
	const auto PlayBar = []() { return UToolMenus::Get()->GenerateMenu(FLevelEditorModule::PlayToolBarMenuName, FToolMenuContext()); };
	// Asks the global action list for each Play command in its fixed order, so the result can be
	// compared as one array.
	const auto Enabled = []() {
		TArray<bool> Result;
		for (const TSharedPtr<FUICommandInfo>& Command : FPlayWorldCommands::Get().GetCommandsInOrder())
		{
			Result.Add(FPlayWorldCommands::GlobalPlayWorldActions->GetActionForCommand(Command)->CanExecute());
		}
		return Result;
	};

	// The fixture's SDK has no test environment.
	EXPECT_EQ(Enabled(), TArray<bool>({false, false, false, false}));
	EXPECT_EQ(PlayBar()->GetEntryToolTip(TEXT("Play"), TEXT("LevelToolbarPlay")).ToString(), SDKNoOfflineRuntime.English);

	// With one: the engine's own text and test, unless a Mod task blocks.
	FString Sdk;
	// The fixture's own sdk.json is read and extended, so what it already says stays in place.
	ASSERT_TRUE(FFileHelper::LoadFileToString(Sdk, *(Workspace.SdkDir() / TEXT("sdk.json"))));
	Workspace.WriteText(Workspace.SdkDir() / TEXT("sdk.json"), Sdk.Replace(TEXT("{"), TEXT("{\"testProfiles\": [{\"id\": \"arena\"}], ")));
	FString Error;
	ASSERT_TRUE(QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	EXPECT_EQ(Enabled(), TArray<bool>({true, true, true, true}));
	EXPECT_EQ(PlayBar()->GetEntryToolTip(TEXT("Play"), TEXT("LevelToolbarPlay")).ToString(), EngineText);
	// A panel's save blocks Play just as a task of the Mod runner does, and the tooltip changes to
	// the busy text along with the commands.
	TSharedPtr<FQuorvelToolTask> PanelSave = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
	EXPECT_EQ(Enabled(), TArray<bool>({false, false, false, false}));
	EXPECT_EQ(PlayBar()->GetEntryToolTip(TEXT("Play"), TEXT("LevelToolbarPlay")).ToString(), ModActionBusy.English);
	PanelSave.Reset();

	// A picker's earlier filter still refuses.
	struct FRefuseAll : IAssetReferenceFilter
	{
		// Refuses whatever it is asked, so a pass further down would mean that the module had
		// dropped the earlier filter.
		bool PassesFilter(const FAssetData&, FText*) const override { return false; }
	};
	// The module must be down while the other filter is bound. The delegate holds a single
	// binding, and the next Start has to find that one and keep it in its chain.
	Module.ShutdownModule();
	bStarted = false;
	GEditor->OnMakeAssetReferenceFilter().BindLambda([](const FAssetReferenceFilterContext&) -> TSharedPtr<IAssetReferenceFilter> { return MakeShared<FRefuseAll>(); });
	Start();
	FTestPump::Pump(0.25f);
	ASSERT_TRUE(Module.GetPlayGuard().IsAssetReferenceFilterBound());
	FAssetData ModAsset;
	// The asset lies under the Mod's own root, so a refusal points to the earlier filter and not
	// to the asset's place.
	ModAsset.PackageName = TEXT("/QV_Hello/Props/Crate");
	EXPECT_FALSE(GEditor->MakeAssetReferenceFilter(FAssetReferenceFilterContext())->PassesFilter(ModAsset));

	// Shut-down: the engine's own Play entry, commands and filter, and nothing of the module's.
	Module.ShutdownModule();
	bStarted = false;
	// The entry shows the text read before the first Start, so the guard left nothing of its own
	// on it.
	EXPECT_EQ(PlayBar()->GetEntryToolTip(TEXT("Play"), TEXT("LevelToolbarPlay")).ToString(), EngineText);
	EXPECT_EQ(Enabled(), TArray<bool>({true, true, true, true}));
	// Two checks are needed: the guard must be off the delegate, yet the delegate must not be
	// empty, because the test's lambda was there first.
	EXPECT_FALSE(GEditor->OnMakeAssetReferenceFilter().IsBoundToObject(&Module.GetPlayGuard()));
	EXPECT_TRUE(GEditor->OnMakeAssetReferenceFilter().IsBound()) << "the earlier filter is back";
	EXPECT_EQ(UToolMenus::Get()->NumEntriesOwnedBy(&Module), 0);
	// Goes through the module's full list of tab ids, so a tab added to it later is covered too.
	for (const TCHAR* Id : FQuorvelAuthoringTabs::Ids)
	{
		EXPECT_FALSE(FGlobalTabmanager::Get()->HasTabSpawner(Id)) << ToDisplay(Id);
	}
	EXPECT_EQ(FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"))->GetAllAssetViewExtraStateGenerators().Num(), 0);
	// The test bound this lambda, so shutting the module down does not remove it. GEditor outlives
	// the test and would hand the refusing filter to the next one.
	GEditor->OnMakeAssetReferenceFilter().Unbind();
}
