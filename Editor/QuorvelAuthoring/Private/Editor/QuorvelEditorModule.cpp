/*
 * Ties the authoring module's parts together and gives the other editor code one object to call.
 * Most methods only forward to a collaborator; the logic kept here is the Mod action guard with
 * its reason text, and the opening of the settings tab and the documentation. Collaborators come
 * in two groups: some are made in the constructor, the rest in StartupModule, which then lets the
 * start-up object begin its work. Since the forwarding code does not test for null, anything that
 * uses the second group needs a started module.
 */
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelModExport.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelBlueprintFilters.h"
#include "Editor/QuorvelDeferredStartup.h"
#include "Editor/QuorvelEditorMenus.h"
#include "Editor/QuorvelEditorGuards.h"
#include "Editor/QuorvelEditorStartup.h"
#include "Common/QuorvelEditorPaths.h"
#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelEditorTrim.h"
#include "Editor/QuorvelGuiExportRun.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelPackagingActions.h"
#include "Editor/QuorvelPlayGuard.h"
#include "Editor/QuorvelPlayPreflight.h"
#include "Editor/QuorvelSourceCheckService.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Panels/QuorvelResourceCenter.h"
#include "Common/QuorvelModProject.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"

#include "Editor.h"
#include "Framework/Docking/TabManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"

namespace
{
	constexpr float NotificationSeconds = 6.0f;

	// Set at start-up and cleared by the destructor, not by ShutdownModule, so Get still answers
	// between shut-down and destruction.
	FQuorvelEditorModule* GModule = nullptr;
}

// The collaborators receive a reference to a module that is still being constructed. Their
// constructors may store it but must not use members initialised after them.
FQuorvelEditorModule::FQuorvelEditorModule()
	: Startup(MakeUnique<FQuorvelEditorStartup>(*this))
	, DeferredStartup(MakeUnique<FQuorvelDeferredStartup>(*this))
	, SourceCheck(MakeUnique<FQuorvelSourceCheckService>(*this))
	, GuiExport(MakeUnique<FQuorvelGuiExportRun>())
	, PlayPreflight(MakeUnique<FQuorvelPlayPreflight>(*this))
	, Packaging(MakeUnique<FQuorvelPackagingActions>(*this))
	, Workspace(MakeUnique<FQuorvelModWorkspace>(*this))
	, BlueprintFilters(MakeUnique<FQuorvelBlueprintFilters>())
{
}

// Members are destroyed in reverse order of declaration, which would make Startup the last to go.
// The explicit reset destroys it while the other collaborators still exist.
FQuorvelEditorModule::~FQuorvelEditorModule()
{
	// The single-interactive-editor claim (held by the start-up) lasts until the module object goes.
	Startup.Reset();
	// Clears the pointer only if it still names this object, so a newer module object's
	// registration is left alone.
	if (GModule == this)
	{
		GModule = nullptr;
	}
}

FQuorvelEditorModule* FQuorvelEditorModule::Get()
{
	return GModule;
}

void FQuorvelEditorModule::RegisterEditorTexts()
{
	QuorvelEditorTextTable::Register();
}

bool FQuorvelEditorModule::IsGuiExportCommandLine()
{
	return QuorvelGuiExport::IsGuiExportCommandLine(FCommandLine::Get());
}

FString FQuorvelEditorModule::GetEditorDataDir()
{
	return QuorvelEditorPaths::GetEditorDataDir();
}

FText FQuorvelEditorModule::LocalizedLiteral(const TCHAR* English, const TCHAR* Chinese)
{
	return QuorvelEditorTextTable::LocalizedLiteral(English, Chinese);
}

// Only builds the path; the file may be absent, which is why the menu entry for switching Mods
// tests for it.
FString FQuorvelEditorModule::GetLauncherPath()
{
	return FPaths::ConvertRelativePathToFull(FPaths::RootDir() / TEXT("QuorvelEditor.exe"));
}

// The order matters. GModule is set first so that Get works for code run by the steps below, and
// Start comes last, when the objects behind the unguarded getters exist. RegisterMenus, for
// example, dereferences the trim object. Starting the same module object again replaces the
// collaborators made here but keeps those made in the constructor.
void FQuorvelEditorModule::StartupModule()
{
	GModule = this;
	Startup->Revive();
	Trim = MakeUnique<FQuorvelEditorTrim>();
	TaskRunner = MakeUnique<FQuorvelModTaskRunner>(*this);
	Workspace->Begin();
	Menus = MakeUnique<FQuorvelEditorMenus>(*this);
	Tabs = MakeUnique<FQuorvelAuthoringTabs>(*this);
	PlayGuard = MakeUnique<FQuorvelPlayGuard>(*this);
	Startup->Start();
}

// Leaves the collaborators in place; they are released with the module object.
void FQuorvelEditorModule::ShutdownModule()
{
	Startup->Shutdown();
}

bool FQuorvelEditorModule::ValidateGuiExportRequest(FString& OutError)
{
	return GuiExport->ValidateRequest(OutError);
}

void FQuorvelEditorModule::FinishGuiExport(bool bSuccess, const FString& Message, const FString& Stage, const TArray<TSharedPtr<FJsonValue>>& Outputs)
{
	GuiExport->Finish(bSuccess, Message, Stage, Outputs);
}

bool FQuorvelEditorModule::CompleteDeferredStartup(float DeltaSeconds)
{
	return DeferredStartup->Tick(DeltaSeconds);
}

void FQuorvelEditorModule::InstallObjectsEditableGuard()
{
	DeferredStartup->InstallObjectsEditableGuard();
}

void FQuorvelEditorModule::FixEnhancedInputMetadata()
{
	QuorvelEditorGuards::FixEnhancedInputMetadata();
}

// The elapsed time is ignored. The token belongs to Startup and is fetched on each call, so the
// source check receives the current one.
bool FQuorvelEditorModule::TickAutomaticSourceCheck(float)
{
	return SourceCheck->TickAutomaticCheck(Startup->GetAliveToken());
}

void FQuorvelEditorModule::RemoveAssetRegistryHook()
{
	FQuorvelEditorStartup::RemoveAssetRegistryHook();
}

bool FQuorvelEditorModule::AreStartupHooksBound() const
{
	return Startup->AreHooksBound();
}

const TSharedPtr<SQuorvelResourceCenter>& FQuorvelEditorModule::GetResourceCenterPanel() const
{
	return DeferredStartup->GetResourceCenterSlot();
}

bool FQuorvelEditorModule::RunPlayPreflight()
{
	return PlayPreflight->Run();
}

// Ends the preflight in the same way whether the session was simulating or playing.
void FQuorvelEditorModule::OnEndPlay(bool)
{
	PlayPreflight->End();
}

void FQuorvelEditorModule::RunSourceCheck(bool bSaveFirst)
{
	SourceCheck->Run(bSaveFirst, Startup->GetAliveToken());
}

void FQuorvelEditorModule::ShowModCompatibilityIssues()
{
	SourceCheck->ShowIssues(Startup->GetAliveToken());
}

void FQuorvelEditorModule::OnSdkUpdated()
{
	SourceCheck->OnSdkUpdated();
}

const TSharedPtr<FQuorvelSDKSyncState>& FQuorvelEditorModule::GetSdkSync() const
{
	return SourceCheck->GetSdkSync();
}

bool FQuorvelEditorModule::IsApplyingSdkUpdate() const
{
	return SourceCheck->IsApplyingSdkUpdate();
}

void FQuorvelEditorModule::OpenEditorSettingsTab()
{
	// Invoking the tab can fail and give null, in which case nothing more happens.
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(EditorSettingsTabId));
	const TSharedPtr<SWidget> Content = Tab.IsValid() ? Tab->GetContent() : nullptr;
	// The static cast below does not verify the type, so the widget's type name is compared first.
	// If the panel were wrapped in another widget, the test would fail and the tab would open
	// without changing its page.
	if (Content.IsValid() && Content->GetType() == TEXT("SQuorvelEditorSettings"))
	{
		StaticCastSharedPtr<SQuorvelEditorSettings>(Content)->SetActiveTab(0);
	}
}

void FQuorvelEditorModule::OpenDocumentation()
{
	const FString Url = QuorvelResources::GetDocumentationUrl();
	if (Url.IsEmpty())
	{
		return;
	}
	FString Error;
	FPlatformProcess::LaunchURL(*Url, nullptr, &Error);
	if (!Error.IsEmpty())
	{
		// The message is passed as an argument, not as the format, because an address in it may
		// contain percent signs such as "%20".
		UE_LOG(LogQuorvel, Warning, TEXT("%s"), *Error);
	}
}

// Menus ask this repeatedly while they are shown, so the file lookup comes last and is skipped
// once an earlier test fails. A null GEditor counts as no play session.
bool FQuorvelEditorModule::CanRunModAction() const
{
	const FString Template = QuorvelModProject::GetManifestTemplatePath();
	return !FQuorvelToolTasks::Get().IsModOperationRunning() && (GEditor == nullptr || GEditor->PlayWorld == nullptr)
		&& QuorvelFiles::IsPluginName(UQuorvelExportSettings::GetActiveModPlugin()) && !Template.IsEmpty()
		&& IFileManager::Get().FileExists(*Template);
}

// The first match wins: with an operation running during play, the busy text is returned. A
// condition added to CanRunModAction needs a text here as well, or entries will be disabled
// without an explanation.
FText FQuorvelEditorModule::GetModActionBlockReason() const
{
	using namespace QuorvelEditorTexts;
	if (FQuorvelToolTasks::Get().IsModOperationRunning())
	{
		return Make(ModActionBusy);
	}
	if (GEditor != nullptr && GEditor->PlayWorld != nullptr)
	{
		return Make(ModActionPIE);
	}
	const FString Template = QuorvelModProject::GetManifestTemplatePath();
	if (Template.IsEmpty() || !IFileManager::Get().FileExists(*Template))
	{
		return Make(ModActionNoProject);
	}
	return FText::GetEmpty();
}

void FQuorvelEditorModule::ShowNotification(const FText& Message, EQuorvelNotificationResult Result) const
{
	QuorvelNotifications::Show(Message, Result, NotificationSeconds);
}

// The workspace is made in the constructor, so the calls forwarded to it have a target even before
// StartupModule, although Begin has not run by then.
void FQuorvelEditorModule::RequestSourceSave()
{
	Workspace->RequestSourceSave();
}

FQuorvelSourceSaveQueue* FQuorvelEditorModule::GetSourceSaveQueue() const
{
	return Workspace->GetSourceSaveQueue();
}

void FQuorvelEditorModule::OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context)
{
	Workspace->OnPackageSaved(Filename, Package, Context);
}

void FQuorvelEditorModule::RecaptureSavedEditorState(UObject* Object)
{
	Workspace->RecaptureSavedEditorState(Object);
}

bool FQuorvelEditorModule::SaveSourceNow(FString& OutError)
{
	return Workspace->SaveSourceNow(OutError);
}

void FQuorvelEditorModule::ResolveExportSourceConflict(const FString& ExportPath)
{
	Workspace->ResolveExportSourceConflict(ExportPath);
}

bool FQuorvelEditorModule::IsSessionClosing() const
{
	return Workspace->IsSessionClosing();
}

bool FQuorvelEditorModule::IsShuttingDown() const
{
	return Workspace->IsShuttingDown();
}

void FQuorvelEditorModule::HandleEngineExit()
{
	Workspace->HandleEngineExit();
}

FQuorvelModExport& FQuorvelEditorModule::GetModExport()
{
	return Workspace->GetExport();
}

// This is the name the workspace holds, while CanRunModAction reads the export settings; the two
// are separate lookups.
const FString& FQuorvelEditorModule::GetActiveModPluginName() const
{
	return Workspace->GetPluginName();
}

bool FQuorvelEditorModule::SaveDirtyPackagesForModAction()
{
	return Workspace->SaveDirtyPackagesForModAction();
}

// The task runner exists only after StartupModule, so running, cancelling and retrying need a
// started module. The two callbacks are moved on, while Task stays shared with the caller.
void FQuorvelEditorModule::RunModTool(const FString& Params, const FText& Title, TFunction<void(bool)> OnComplete, const TSharedPtr<FQuorvelExportTask>& Task,
	TFunction<void()> Retry)
{
	TaskRunner->RunModTool(Params, Title, MoveTemp(OnComplete), Task, MoveTemp(Retry));
}

void FQuorvelEditorModule::CancelModTask()
{
	TaskRunner->CancelModTask();
}

void FQuorvelEditorModule::RetryLastModTask()
{
	TaskRunner->RetryLastModTask();
}

// The second argument must equal the module's name in the build rules, or the engine cannot find
// the module's entry point.
IMPLEMENT_MODULE(FQuorvelEditorModule, QuorvelAuthoring)
