#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Editor/QuorvelGuiExport.h"
#include "Editor/QuorvelPlayPreflight.h"
#include "HAL/PlatformNamedEvent.h"
#include "Modules/ModuleInterface.h"
#include "Templates/UniquePtr.h"

class FQuorvelAuthoringTabs;
class FQuorvelBlueprintFilters;
class FQuorvelContentBrowserBadges;
class FQuorvelSDKSyncState;
class FQuorvelEditorMenus;
class FQuorvelEditorTrim;
class FQuorvelModExport;
class FQuorvelModWorkspace;
class FQuorvelModTaskRunner;
class FQuorvelSourceSaveQueue;
class UPackage;
class UObject;
class UQuorvelContract;
class FObjectPostSaveContext;
struct FQuorvelExportTask;
struct FQuorvelToolCommand;
struct FQuorvelToolRunResult;
class FQuorvelPlayGuard;
class SQuorvelModInfo;
class SQuorvelPackagingPanel;
class SQuorvelResourceCenter;
struct FAssetData;
class UToolMenu;
struct FQuorvelStartupMapTracking;

// The one module object of QuorvelAuthoring. The engine creates it when it loads the module and
// calls its start-up and shut-down. Everything the module binds into the editor for the run hangs
// off it; the concerns live in collaborators it owns (the trim pass, the Mod task runner, the open
// Mod workspace) and in the free functions of their areas.
//
// Exits: a start-up refusal is logged at Error and ends the run. An interactive run keeps the exit
// each refusal names (forced with a code, or a normal exit request). A commandlet ends every refusal
// with exit code 1, so that a refused commandlet never reads as success.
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
	void ShowNotification(const FText& Message, bool bSuccess) const;

	// The deferred start-up tick (0.25 s, at most 120 ticks).
	bool CompleteDeferredStartup(float DeltaSeconds);

	// The play-in-editor preflight hook: true lets a play session of the Mod start.
	bool RunPlayPreflight();
	// The end of a play session: releases the runtime names, then the SDK session.
	void OnEndPlay(bool bIsSimulating);
	// Once a play session has started with the SDK's offline test profile (editor started with
	// "-QuorvelSDKOffline"): each play world copied from an untitled map or the Basic template
	// loads the profile's "entryMap" instead, keeping the session's game instance. A Mod map or a
	// published map plays itself; the editor's own map never changes. An entry map that cannot
	// load is logged and ends the session.
	void UpdateOfflinePlayWorlds();
	// Adds the read-only actor rule to the level editor's are-objects-editable list, once, when the
	// level editor is loaded.
	void InstallObjectsEditableGuard();
	// Removes the module's binding of the asset registry's in-memory creation event (module-wide,
	// so that a second start-up in one process binds it once).
	static void RemoveAssetRegistryHook();

	// The GUI export's last step: writes the receipt, logs and ends the process with 0 or 1.
	void FinishGuiExport(bool bSuccess, FString Message, const FString& Stage, const TArray<TSharedPtr<FJsonValue>>& Outputs);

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
	// The asset context menu's "Add to packaging content", when a selected asset is Mod content.
	void AddPackagingMenuEntry(UToolMenu* Menu);
	// Adds the Mod assets among Assets to the manual references, saves and shows the packaging tab.
	void AddAssetsToPackaging(const TArray<FAssetData>& Assets);
	// The panels' save callbacks. The packaging save writes "Quorvel/PackagingSelection.json" in the
	// project's saved folder and runs "set-mod-info" with it; its end refreshes the newest panel.
	void SaveModInfo(const FString& InfoFile, TFunction<void(bool)> OnComplete);
	void SavePackagingSelection(const TArray<FString>& Packages);
	void RefreshPackagingPanel();
	static FString GetPackagingSelectionFile();
	// The newest packaging panel, kept by the tab spawner.
	TWeakPtr<SQuorvelPackagingPanel> PackagingPanel;
	// The newest Mod information panel, kept by the tab spawner: a retried save saves what it holds.
	TWeakPtr<SQuorvelModInfo> ModInfoPanel;

	// The SDK compatibility source check as the editor's Mod task; its end shows the issues window.
	void RunSourceCheck(bool bSaveFirst);
	void ShowModCompatibilityIssues();
	// The 1 s ticker: starts the source check once per SDK, when Mod actions may run and the
	// dependency policy is available. Always keeps ticking.
	bool TickAutomaticSourceCheck(float DeltaSeconds);
	// After a live SDK update: the read-only policies again (a failure ends the editor with code
	// 1), then the trim pass, the placement filter and the badges anew, and the source check re-armed.
	void OnSdkUpdated();
	bool IsSourceCheckStarted() const { return bSourceCheckStarted; }
	bool IsPlacementPolicyRegistered() const { return bPlacementPolicyRegistered; }
	// The live SDK sync (interactive runs only), and whether it is applying an update now.
	const TSharedPtr<FQuorvelSDKSyncState>& GetSdkSync() const { return SdkSync; }
	bool IsApplyingSdkUpdate() const;
	// What the live SDK sync waits for: Mod actions may run and no background source save is owed.
	bool CanApplySdkUpdate() const;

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
	void SetSourceSaveRunnerForTests(TFunction<FQuorvelToolRunResult(const FQuorvelToolCommand&)> Runner);

	FQuorvelModTaskRunner& GetModTaskRunner() { return *TaskRunner; }
	FQuorvelModWorkspace& GetModWorkspace() { return *Workspace; }
	FQuorvelModExport& GetModExport();
	FQuorvelEditorTrim& GetEditorTrim() { return *Trim; }
	const FString& GetActiveModPluginName() const;
	bool AreStartupHooksBound() const { return bStartupHooksBound; }
	bool IsDeferredUiOpened() const { return bDeferredUiOpened; }
	int32 GetDeferredStartupTicks() const { return DeferredStartupTicks; }
	const TSharedPtr<SQuorvelResourceCenter>& GetResourceCenterPanel() const { return ResourceCenterPanel; }
	TSharedPtr<SQuorvelResourceCenter>& GetResourceCenterSlot() { return ResourceCenterPanel; }
	FQuorvelEditorMenus& GetMenus() { return *Menus; }
	FQuorvelAuthoringTabs& GetTabs() { return *Tabs; }
	FQuorvelPlayGuard& GetPlayGuard() { return *PlayGuard; }
	const FQuorvelBlueprintFilters& GetBlueprintFilters() const { return *BlueprintFilters; }
	const TSharedPtr<FQuorvelContentBrowserBadges>& GetContentBrowserBadges() const { return ContentBrowserBadges; }
	bool HoldsInteractiveEditorEvent() const { return InteractiveEditorEvent.IsValid(); }
	const FQuorvelGuiExportRequest& GetGuiExportRequest() const { return GuiExportRequest; }

	// A Mod action's save of every dirty map and content package, without a question; the
	// workspace requests no source save for it. False when a package could not be saved.
	bool SaveDirtyPackagesForModAction();
	// The Mod's lifecycle Blueprint check before a source save or an export; only tests replace it.
	TFunction<bool(const FString& ModProjectFile, FString& OutError)> ValidateLifecycle;
	// The preflight's steps; only tests replace them.
	FQuorvelPlayPreflightSteps PreflightSteps = FQuorvelPlayPreflightSteps::Default();
	// Told the number of each start-up and shut-down step as it begins; only tests follow them.
	TFunction<void(int32 Step)> OnStartupStep;
	TFunction<void(int32 Step)> OnShutdownStep;

private:
	enum class EStartupExit : uint8
	{
		Normal,
		Forced
	};

	// Logs Text at Error and ends the run (see the class comment on commandlets).
	void Refuse(const FString& Text, EStartupExit Exit, uint8 Code = 1, const FString* MessageBoxText = nullptr);
	bool PassSingleEditorGate();
	void StartGuiExport();
	void RunGuiBaselineExport();
	bool CheckModWorkspace(FString& OutProjectFile, TSharedPtr<FJsonObject>& OutProject);
	void MountModContent(const FString& ProjectFile, const FString& PluginName);
	void BindEditingHooks(const TSharedPtr<FJsonObject>& Project, const FString& PluginName);
	void BindAssetRegistryHook(const FString& PluginName);
	void ShowFirstView();
	void InstallUserInterface();
	void RemoveUserInterface();
	void ReportStartupStep(int32 Step) const;
	void ReportShutdownStep(int32 Step) const;
	void BindWorldPartitionLoading();

	TUniquePtr<FPlatformNamedEvent> InteractiveEditorEvent;
	FQuorvelGuiExportRequest GuiExportRequest;
	FDelegateHandle PostEngineInitHandle;
	FTSTicker::FDelegateHandle DeferredStartupTicker;
	TSharedPtr<SQuorvelResourceCenter> ResourceCenterPanel;
	int32 DeferredStartupTicks = 0;
	bool bStartupHooksBound = false;
	bool bDeferredUiOpened = false;
	bool bPlacementPolicyRegistered = false;
	bool bDropGuardInstalled = false;
	FDelegateHandle ObjectsEditableHandle;
	TUniquePtr<FQuorvelEditorTrim> Trim;
	TUniquePtr<FQuorvelModTaskRunner> TaskRunner;
	// The open Mod workspace: its project, Contract, export, source saves and override records.
	TUniquePtr<FQuorvelModWorkspace> Workspace;
	FDelegateHandle PackageSavedHandle;
	FDelegateHandle PlaySessionWorldHandle;
	TUniquePtr<FQuorvelEditorMenus> Menus;
	TUniquePtr<FQuorvelAuthoringTabs> Tabs;
	TUniquePtr<FQuorvelPlayGuard> PlayGuard;
	TUniquePtr<FQuorvelBlueprintFilters> BlueprintFilters;
	TUniquePtr<FQuorvelStartupMapTracking> StartupMapTracking;
	TSharedPtr<FQuorvelContentBrowserBadges> ContentBrowserBadges;
	// The live SDK sync of an interactive run; released at shut-down.
	TSharedPtr<FQuorvelSDKSyncState> SdkSync;
	FDelegateHandle MenusStartupHandle;
	FDelegateHandle WorldPartitionHandle;
	FTSTicker::FDelegateHandle SourceCheckTicker;
	bool bSourceCheckStarted = false;
	bool bUserInterfaceInstalled = false;
	TSharedPtr<int32> AliveToken;
};
