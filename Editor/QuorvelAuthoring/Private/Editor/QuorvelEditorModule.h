#pragma once

#include "CoreMinimal.h"
#include "Common/QuorvelNotifications.h"
#include "Modules/ModuleInterface.h"
#include "Templates/UniquePtr.h"

class FJsonValue;
class FQuorvelAuthoringTabs;
class FQuorvelBlueprintFilters;
class FQuorvelDeferredStartup;
class FQuorvelEditorMenus;
class FQuorvelEditorStartup;
class FQuorvelEditorTrim;
class FQuorvelGuiExportRun;
class FQuorvelModExport;
class FQuorvelModTaskRunner;
class FQuorvelModWorkspace;
class FQuorvelPackagingActions;
class FQuorvelPlayGuard;
class FQuorvelPlayPreflight;
class FQuorvelSDKSyncState;
class FQuorvelSourceCheckService;
class FQuorvelSourceSaveQueue;
class FObjectPostSaveContext;
class SQuorvelResourceCenter;
class UObject;
class UPackage;
struct FQuorvelExportTask;

// The one module object of QuorvelAuthoring. The engine creates it when it loads the module and
// calls its start-up and shut-down. It answers the call-backs the other editor parts ask of it
// (the Mod action guard, notifications, the Mod's tool runs and source saves); the state and the
// work live in the collaborators it owns: the start-up and shut-down steps and what they bind, the
// deferred start-up, the source check with the live SDK sync, the GUI export run, the trim pass,
// the Mod task runner, the open Mod workspace, menus, tabs and guards.
class FQuorvelEditorModule : public IModuleInterface
{
public:
	// The named event an interactive Mod editor holds, and the one the launcher holds.
	static constexpr const TCHAR* InteractiveEditorEventName = TEXT("Local\\Quorvel.AuthorEditor.Interactive");
	static constexpr const TCHAR* LauncherEventName = TEXT("Local\\Quorvel.AuthorLauncher.Interactive");

	FQuorvelEditorModule();
	~FQuorvelEditorModule() override;

	void StartupModule() override;
	void ShutdownModule() override;
	bool SupportsDynamicReloading() override { return true; }
	bool SupportsAutomaticShutdown() override { return true; }
	bool IsGameModule() const override { return false; }

	// The module as the engine holds it; null before it is loaded.
	static FQuorvelEditorModule* Get();

	// Registers the bilingual text table, once per process.
	static void RegisterEditorTexts();
	static bool IsGuiExportCommandLine();
	// "<EngineDir>/Quorvel", absolute.
	static FString GetEditorDataDir();
	// The Chinese literal when the current language's name begins with "zh", else the English one.
	static FText LocalizedLiteral(const TCHAR* English, const TCHAR* Chinese);
	// "<root of the engine installation>/QuorvelEditor.exe", absolute.
	static FString GetLauncherPath();

	// Mod action guard: no Mod operation running (FQuorvelToolTasks), no play world, a valid active
	// plugin name and the Mod's manifest template beside its project.
	bool CanRunModAction() const;
	// Why Mod actions are disabled; empty when they are not, or when only the plugin name is bad.
	FText GetModActionBlockReason() const;
	// An editor notification: 6 s, the engine's fades and "Show Log" link, success or failure.
	void ShowNotification(const FText& Message, EQuorvelNotificationResult Result) const;

	// The play-in-editor preflight hook: true lets a play session of the Mod start
	// (FQuorvelPlayPreflight).
	bool RunPlayPreflight();
	// The end of a play session: releases the runtime names, then the SDK session.
	void OnEndPlay(bool bIsSimulating);
	// Once a play session has started with the SDK's offline test profile (editor started with
	// "-QuorvelSDKOffline"): each play world copied from an untitled map or the Basic template
	// loads the profile's "entryMap" instead, keeping the session's game instance. A Mod map or a
	// published map plays itself; the editor's own map never changes. An entry map that cannot
	// load is logged and ends the session.
	void UpdateOfflinePlayWorlds();

	// The tab id of the editor settings panel.
	static constexpr const TCHAR* EditorSettingsTabId = TEXT("QuorvelEditorSettings");
	// Invokes the editor settings tab and shows its first page, language and region.
	void OpenEditorSettingsTab();
	// Opens the documentation address in the default browser; an empty address does nothing.
	void OpenDocumentation();

	// The Mod menu's actions. A neighbour this build does not carry fails visibly with a failure
	// notification. "Mod lifecycle..." opens the lifecycle Blueprint's editor (repaired and
	// checked) and requests a source save; a refusal shows its text in a failure notification.
	void ShowExportDialog();
	void BuildAndExportMod(const FString& ExportPath);
	FString GetExportTarget() const;
	bool CanExportAgain() const;
	FText GetExportAgainTooltip() const;
	void ExportAgain();
	void OpenModLifecycle();
	// Starts the distribution's editor update through QuorvelUI; a refusal's reason is logged.
	void OpenEditorUpdater();
	// Closes the editor and starts the launcher's Mod picker, which waits for this process to end.
	// Without the launcher nothing happens; a cancelled close starts nothing.
	void ReopenModBrowser();

	// The SDK compatibility source check as the editor's Mod task; its end shows the issues window.
	void RunSourceCheck(bool bSaveFirst);
	void ShowModCompatibilityIssues();
	// After a live SDK update: the read-only policies again, then the trim pass, the placement
	// filter and the badges anew, and the source check re-armed (FQuorvelSourceCheckService).
	void OnSdkUpdated();
	// The live SDK sync (interactive runs only), and whether it is applying an update now.
	const TSharedPtr<FQuorvelSDKSyncState>& GetSdkSync() const;
	bool IsApplyingSdkUpdate() const;

	// Game directory and Mod package installation.
	bool ChooseGameDirectory();
	FString GetGameModsDirectory() const;
	void InstallModPackage();
	// Starts the outside tool as the editor's single Mod task (see FQuorvelModTaskRunner).
	void RunModTool(const FString& Params, const FText& Title, TFunction<void(bool)> OnComplete = nullptr, const TSharedPtr<FQuorvelExportTask>& Task = nullptr,
		TFunction<void()> Retry = nullptr);
	void CancelModTask();
	void RetryLastModTask();

	// The open Mod workspace's source saves and package-saved handling (FQuorvelModWorkspace).
	void RequestSourceSave();
	FQuorvelSourceSaveQueue* GetSourceSaveQueue() const;
	void OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context);
	void RecaptureSavedEditorState(UObject* Object);
	bool SaveSourceNow(FString& OutError);
	void ResolveExportSourceConflict(const FString& ExportPath);
	bool IsSessionClosing() const;
	bool IsShuttingDown() const;
	void HandleEngineExit();

	// The steps and ticks the module is known by; each hands the work to the collaborator that
	// owns it. The GUI export request from the command line, and the run's end: it writes the
	// receipt and ends the process (FQuorvelGuiExportRun).
	bool ValidateGuiExportRequest(FString& OutError);
	void FinishGuiExport(bool bSuccess, const FString& Message, const FString& Stage, const TArray<TSharedPtr<FJsonValue>>& Outputs);
	// One deferred start-up tick; false once the last one ran (FQuorvelDeferredStartup).
	bool CompleteDeferredStartup(float DeltaSeconds);
	void InstallObjectsEditableGuard();
	static void FixEnhancedInputMetadata();
	// One tick of the automatic source check; always keeps ticking (FQuorvelSourceCheckService).
	bool TickAutomaticSourceCheck(float DeltaSeconds);
	static void RemoveAssetRegistryHook();

	// The collaborators.
	FQuorvelEditorStartup& GetStartup() { return *Startup; }
	FQuorvelDeferredStartup& GetDeferredStartup() { return *DeferredStartup; }
	FQuorvelSourceCheckService& GetSourceCheck() { return *SourceCheck; }
	FQuorvelGuiExportRun& GetGuiExport() { return *GuiExport; }
	FQuorvelPlayPreflight& GetPlayPreflight() { return *PlayPreflight; }
	// The panels' saves of the Mod's packaging content and information.
	FQuorvelPackagingActions& GetPackaging() { return *Packaging; }
	FQuorvelModTaskRunner& GetModTaskRunner() { return *TaskRunner; }
	FQuorvelModWorkspace& GetModWorkspace() { return *Workspace; }
	FQuorvelModExport& GetModExport();
	FQuorvelEditorTrim& GetEditorTrim() { return *Trim; }
	FQuorvelEditorMenus& GetMenus() { return *Menus; }
	FQuorvelAuthoringTabs& GetTabs() { return *Tabs; }
	FQuorvelPlayGuard& GetPlayGuard() { return *PlayGuard; }
	// Null before the first start-up.
	FQuorvelPlayGuard* FindPlayGuard() { return PlayGuard.Get(); }
	FQuorvelBlueprintFilters& GetBlueprintFilters() { return *BlueprintFilters; }
	const FString& GetActiveModPluginName() const;
	bool AreStartupHooksBound() const;
	const TSharedPtr<SQuorvelResourceCenter>& GetResourceCenterPanel() const;

	// A Mod action's save of every dirty map and content package, without a question; the
	// workspace requests no source save for it. False when a package could not be saved.
	bool SaveDirtyPackagesForModAction();

private:
	TUniquePtr<FQuorvelEditorStartup> Startup;
	TUniquePtr<FQuorvelDeferredStartup> DeferredStartup;
	TUniquePtr<FQuorvelSourceCheckService> SourceCheck;
	TUniquePtr<FQuorvelGuiExportRun> GuiExport;
	TUniquePtr<FQuorvelPlayPreflight> PlayPreflight;
	TUniquePtr<FQuorvelPackagingActions> Packaging;
	TUniquePtr<FQuorvelEditorTrim> Trim;
	TUniquePtr<FQuorvelModTaskRunner> TaskRunner;
	// The open Mod workspace: its project, Contract, export, source saves and override records.
	TUniquePtr<FQuorvelModWorkspace> Workspace;
	TUniquePtr<FQuorvelEditorMenus> Menus;
	TUniquePtr<FQuorvelAuthoringTabs> Tabs;
	TUniquePtr<FQuorvelPlayGuard> PlayGuard;
	TUniquePtr<FQuorvelBlueprintFilters> BlueprintFilters;
};
