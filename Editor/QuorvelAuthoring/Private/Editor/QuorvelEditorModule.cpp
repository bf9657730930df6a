#include "Editor/QuorvelEditorModule.h"
#include "Names/QuorvelNameUsageDetails.h"
#include "Compiler/Commandlets/QuorvelBaselineExport.h"
#include "Compiler/QuorvelLifecycle.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelBlueprintFilters.h"
#include "Editor/QuorvelContentBrowserBadges.h"
#include "Editor/QuorvelEditorGuards.h"
#include "Editor/QuorvelEditorMenus.h"
#include "Editor/QuorvelPlayGuard.h"
#include "Editor/QuorvelStartupMap.h"
#include "Policy/QuorvelModCookPath.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Editor/QuorvelLevelEditorDragDropHandler.h"
#include "Editor/QuorvelPIEMounts.h"
#include "Editor/QuorvelPIENames.h"
#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Editor/QuorvelSlotHooks.h"
#include "Editor/QuorvelSourceOperations.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSDKSync.h"
#include "Editor/QuorvelEditorState.h"
#include "Editor/QuorvelEditorTextTable.h"
#include "Editor/QuorvelEditorTexts.h"
#include "Editor/QuorvelEditorTrim.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelEngineJson.h"
#include "Editor/QuorvelStartupChecks.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Panels/QuorvelResourceCenter.h"
#include "Workspace/QuorvelModProject.h"
#include "Workspace/QuorvelModExport.h"
#include "Workspace/QuorvelModExportTask.h"
#include "Workspace/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelToolTasks.h"
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Workspace/QuorvelSDKWorkspace.h"
#include "Translation/QuorvelTranslationOnlyMod.h"

#include "QuorvelAuthoringLayout.h"
#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelSubsystem.h"
#include "QuorvelText.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Containers/Ticker.h"
#include "ContentBrowserModule.h"
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "LevelEditor.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Internationalization/Internationalization.h"
#include "IPlacementModeModule.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"
#include "Misc/MessageDialog.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	constexpr float DeferredTickSeconds = 0.25f;
	constexpr int32 MaxDeferredTicks = 120;
	constexpr int32 ResourceCenterTick = 4;
	constexpr float NotificationSeconds = 6.0f;

	FQuorvelEditorModule* GModule = nullptr;
	// The in-memory asset creation binding, module-wide: it outlives a module object so that the
	// next start-up in the same process removes it before binding again.
	FDelegateHandle GAssetRegistryHandle;

	constexpr float SourceCheckTickSeconds = 1.0f;
}

FQuorvelEditorModule::FQuorvelEditorModule()
	: ValidateLifecycle(&QuorvelLifecycle::ValidateLifecycleBlueprints)
	, Workspace(MakeUnique<FQuorvelModWorkspace>(*this))
	, BlueprintFilters(MakeUnique<FQuorvelBlueprintFilters>())
	, AliveToken(MakeShared<int32>(0))
{
}

FQuorvelEditorModule::~FQuorvelEditorModule()
{
	// The single-interactive-editor claim lasts until the module object goes.
	InteractiveEditorEvent.Reset();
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
	return FPaths::ConvertRelativePathToFull(QuorvelAuthoringPaths::LayoutDirectory());
}

FText FQuorvelEditorModule::LocalizedLiteral(const TCHAR* English, const TCHAR* Chinese)
{
	const bool bChinese = FInternationalization::Get().GetCurrentLanguage()->GetName().StartsWith(TEXT("zh"), ESearchCase::IgnoreCase);
	return FText::FromString(bChinese ? Chinese : English);
}

FString FQuorvelEditorModule::GetLauncherPath()
{
	return FPaths::ConvertRelativePathToFull(FPaths::RootDir() / TEXT("QuorvelEditor.exe"));
}

void FQuorvelEditorModule::Refuse(const FString& Text, EStartupExit Exit, uint8 Code, const FString* MessageBoxText)
{
	UE_LOG(LogQuorvel, Error, TEXT("%s"), *Text);
	if (IsRunningCommandlet())
	{
		FPlatformMisc::RequestExitWithStatus(Exit == EStartupExit::Forced, Code == 0 ? 1 : Code);
		return;
	}
	if (MessageBoxText != nullptr)
	{
		FMessageDialog::Open(EAppMsgType::Ok, QuorvelText::FromSource(*MessageBoxText));
	}
	if (Exit == EStartupExit::Forced)
	{
		FPlatformMisc::RequestExitWithStatus(true, Code);
	}
	else
	{
		FPlatformMisc::RequestExit(false);
	}
}

// Each step is traced at Verbose, so a run of the editor shows the steps it walked.
void FQuorvelEditorModule::ReportStartupStep(int32 Step) const
{
	UE_LOG(LogQuorvel, Verbose, TEXT("Start-up step %d"), Step);
	if (OnStartupStep)
	{
		OnStartupStep(Step);
	}
}

void FQuorvelEditorModule::ReportShutdownStep(int32 Step) const
{
	UE_LOG(LogQuorvel, Verbose, TEXT("Shut-down step %d"), Step);
	if (OnShutdownStep)
	{
		OnShutdownStep(Step);
	}
}

// The start-up's steps, numbered as the kinds of run walk them: a GUI export run 1 and 3; a
// commandlet describing SDK baselines 1, 4 and 5; another commandlet 1, 4, 6 to 11, 13 to 19 and
// 22 to 25; an editor 1, 2 (interactive only), 4, 6 to 25 and 27 to 37.
void FQuorvelEditorModule::StartupModule()
{
	GModule = this;
	if (!AliveToken.IsValid())
	{
		// A start-up after a shut-down of the same object: its callbacks live again.
		AliveToken = MakeShared<int32>(0);
	}
	Trim = MakeUnique<FQuorvelEditorTrim>();
	TaskRunner = MakeUnique<FQuorvelModTaskRunner>(*this);
	Workspace->Begin();
	Menus = MakeUnique<FQuorvelEditorMenus>(*this);
	Tabs = MakeUnique<FQuorvelAuthoringTabs>(*this);
	PlayGuard = MakeUnique<FQuorvelPlayGuard>(*this);

	ReportStartupStep(1);
	RegisterEditorTexts();
	const bool bGuiExport = IsGuiExportCommandLine();
	if (!IsRunningCommandlet() && !FApp::IsUnattended() && !bGuiExport)
	{
		ReportStartupStep(2);
		if (!PassSingleEditorGate())
		{
			return;
		}
	}
	if (bGuiExport)
	{
		ReportStartupStep(3);
		StartGuiExport();
		return;
	}

	ReportStartupStep(4);
	FString Error;
	if (!QuorvelAuthoringPaths::Validate(Error))
	{
		Refuse(Error, EStartupExit::Forced, 1);
		return;
	}
	if (IsRunningCommandlet() && FParse::Param(FCommandLine::Get(), TEXT("DescribeSDKBaselines")))
	{
		ReportStartupStep(5);
		FString Commandlet;
		if (!FParse::Value(FCommandLine::Get(), TEXT("run="), Commandlet) || !Commandlet.Equals(TEXT("QuorvelAuthorBaselines"), ESearchCase::IgnoreCase))
		{
			Refuse(QuorvelStartupChecks::DescribeNeedsBaselines, EStartupExit::Forced, 1);
		}
		else if (!QuorvelSDKCompatibility::CheckEditorBinding(Error))
		{
			Refuse(FString::Printf(TEXT("SDK baseline refused: %s"), *Error), EStartupExit::Forced, 1);
		}
		return;
	}

	FString ProjectFile;
	TSharedPtr<FJsonObject> Project;
	if (!CheckModWorkspace(ProjectFile, Project))
	{
		return;
	}
	FString PluginName;
	FString ModId;
	Project->TryGetStringField(TEXT("pluginName"), PluginName);
	Project->TryGetStringField(TEXT("id"), ModId);

	// The SDK's dependency content is mounted only from a regular folder inside the SDK: a link
	// could otherwise put any folder under "/Quorvel/".
	ReportStartupStep(13);
	if (!QuorvelSDKOffline::MountCompilerDependencies(QuorvelSDKOffline::NormalizeDirectory(FPaths::ProjectDir()), Error))
	{
		Refuse(FString::Printf(TEXT("SDK dependency restrictions failed: %s"), *Error), EStartupExit::Normal);
		return;
	}
	ReportStartupStep(14);
	Workspace->Open(PluginName);
	UQuorvelExportSettings::SetActiveModPlugin(PluginName);
	ReportStartupStep(15);
	FEditorHookSlots::FunctionOverride.BindStatic(&QuorvelProtectionHooks::CanOverrideFunction);
	ReportStartupStep(16);
	if (!QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error))
	{
		Refuse(FString::Printf(TEXT("SDK dependency restrictions failed: %s"), *Error), EStartupExit::Normal);
		return;
	}
	ReportStartupStep(17);
	QuorvelProtectionHooks::InstallProtectionHooks();
	// The runtime loads the workspace Mod during play through the offline play source. Once the
	// hooks are bound the deferred start-up may open the Mod's first view.
	ReportStartupStep(18);
	UQuorvelSubsystem::PrepareEditorSource.BindStatic(&QuorvelSDKOffline::PrepareOfflinePlaySource);
	bStartupHooksBound = true;
	ReportStartupStep(19);
	MountModContent(ProjectFile, PluginName);
	if (!IsRunningCommandlet())
	{
		// The author's saved editor language, else the system's, before any menu or tab is made.
		ReportStartupStep(20);
		SQuorvelEditorSettings::ResolveAuthorLanguage(FString());
		ReportStartupStep(21);
		BindWorldPartitionLoading();
	}

	ReportStartupStep(22);
	QuorvelEditorGuards::FixEnhancedInputMetadata();
	Trim->Apply();
	if (FPlatformMisc::GetExitRequest().bRequested)
	{
		return;
	}
	ReportStartupStep(23);
	FEditorHookSlots::NameUsageDetails.BindStatic(&QuorvelNameMetadata::CustomizeNameUsage);
	ReportStartupStep(24);
	BindEditingHooks(Project, PluginName);
	ReportStartupStep(25);
	QuorvelEditorState::RestoreWorkspaceState(PluginName);
	BindAssetRegistryHook(PluginName);
	if (IsRunningCommandlet())
	{
		return;
	}
	InstallUserInterface();
}

void FQuorvelEditorModule::InstallUserInterface()
{
	bUserInterfaceInstalled = true;
	ReportStartupStep(27);
	if (StartupMapTracking.IsValid())
	{
		QuorvelStartupMap::Remove(*StartupMapTracking);
	}
	StartupMapTracking = MakeUnique<FQuorvelStartupMapTracking>();
	QuorvelStartupMap::Install(*StartupMapTracking);
	ReportStartupStep(28);
	QuorvelPIEMounts::Register();
	ReportStartupStep(29);
	Tabs->RegisterSpawners();
	ReportStartupStep(30);
	MenusStartupHandle = UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(Menus.Get(), &FQuorvelEditorMenus::RegisterMenus));
	ReportStartupStep(31);
	BlueprintFilters->InstallClassViewerFilter();
	ReportStartupStep(32);
	BlueprintFilters->InstallActionMenuTest();
	ReportStartupStep(33);
	const TWeakPtr<int32> Alive = AliveToken;
	DeferredStartupTicker = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelDeferredStartup"), DeferredTickSeconds, [this, Alive](float DeltaSeconds) {
		return Alive.IsValid() && CompleteDeferredStartup(DeltaSeconds);
	});
	ReportStartupStep(34);
	QuorvelScenePlacement::InstallDropGuard(bDropGuardInstalled);
	ReportStartupStep(35);
	ContentBrowserBadges = MakeShared<FQuorvelContentBrowserBadges>();
	QuorvelContentBrowserBadges::Install(*ContentBrowserBadges);
	ReportStartupStep(36);
	SdkSync = MakeShared<FQuorvelSDKSyncState>();
	QuorvelSDKSync::StartLiveSync(SdkSync.ToSharedRef(), QuorvelModProject::GetModProjectFile(), [this, Alive]() {
		if (Alive.IsValid())
		{
			OnSdkUpdated();
		}
	}, [this, Alive]() { return Alive.IsValid() && CanApplySdkUpdate(); });
	ReportStartupStep(37);
	SourceCheckTicker = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelSourceCheck"), SourceCheckTickSeconds, [this, Alive](float DeltaSeconds) {
		return Alive.IsValid() && TickAutomaticSourceCheck(DeltaSeconds);
	});
}

void FQuorvelEditorModule::BindWorldPartitionLoading()
{
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	const bool bWorldPartition = Contract != nullptr && Contract->AuthoringCapabilities.ContainsByPredicate([](const FQuorvelCapabilityInfo& Capability) {
		return Capability.Id.Equals(TEXT("world-partition"), ESearchCase::IgnoreCase);
	});
	if (!bWorldPartition)
	{
		return;
	}
	WorldPartitionHandle = FCoreDelegates::OnPostEngineInit.AddLambda([]() { FModuleManager::Get().LoadModule(TEXT("WorldPartitionEditor")); });
}

bool FQuorvelEditorModule::TickAutomaticSourceCheck(float)
{
	if (bSourceCheckStarted || !CanRunModAction() || !QuorvelAssetPolicy::IsDependencyPolicyAvailable())
	{
		return true;
	}
	bSourceCheckStarted = true;
	RunSourceCheck(false);
	return true;
}

bool FQuorvelEditorModule::IsApplyingSdkUpdate() const
{
	return SdkSync.IsValid() && SdkSync->bApplying;
}

bool FQuorvelEditorModule::CanApplySdkUpdate() const
{
	return CanRunModAction() && !Workspace->HasSourceSaveWork();
}

void FQuorvelEditorModule::OnSdkUpdated()
{
	FString Error;
	if (!QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error))
	{
		// The failed registration leaves the registry unavailable, so every protected edit and save
		// is refused (the live sync tells the author editing is locked) while the author's own
		// packages still save; ending the editor here would lose their unsaved work.
		UE_LOG(LogQuorvel, Error, TEXT("Updated SDK dependency restrictions failed: %s"), *Error);
		return;
	}
	Trim->ForgetModContentRoot();
	if (bPlacementPolicyRegistered && FModuleManager::Get().IsModuleLoaded(TEXT("PlacementMode")))
	{
		IPlacementModeModule::Get().UnregisterPlaceableItemFilter(QuorvelScenePlacement::Owner);
	}
	bPlacementPolicyRegistered = false;
	Trim->Apply();
	QuorvelScenePlacement::RegisterPlacementPolicy(bPlacementPolicyRegistered);
	if (ContentBrowserBadges.IsValid())
	{
		ContentBrowserBadges->Refresh();
	}
	bSourceCheckStarted = false;
}

void FQuorvelEditorModule::BindEditingHooks(const TSharedPtr<FJsonObject>& Project, const FString& PluginName)
{
	TSet<FString> OverridePackages;
	const TArray<TSharedPtr<FJsonValue>>* Overrides = nullptr;
	if (Project->TryGetArrayField(TEXT("overridePackages"), Overrides))
	{
		for (const TSharedPtr<FJsonValue>& Value : *Overrides)
		{
			OverridePackages.Add(Value->AsString());
		}
	}
	FEditorHookSlots::BlueprintCompileGraph.BindLambda([OverridePackages](FKismetCompilerContext& Context, UEdGraph* Graph) {
		QuorvelProtectionHooks::ExpandTypedNames(OverridePackages, Context, Graph);
	});
	FEditorHookSlots::SocketAddition.BindStatic(&QuorvelProtectionHooks::CanAddSocket);
	FEditorHookSlots::SocketChange.BindStatic(&QuorvelProtectionHooks::CanModifySocket);
	FEditorHookSlots::SlotChange.BindStatic(&QuorvelSlotHooks::CanChangeSlot);
	FEditorHookSlots::PlayPreflight.BindRaw(this, &FQuorvelEditorModule::RunPlayPreflight);
	FEditorHookSlots::AssetCreation.BindStatic(&QuorvelSourceOperations::CheckAssetCreation, PluginName);
	FEditorHookSlots::CookPath.BindStatic(&QuorvelModCookPath::CookPathOfPackage);
	FObjectHookSlots::PackageSaveGate.BindStatic(&QuorvelPackageChecks::CheckPackageSave, PluginName);
	FCoreUObjectDelegates::IsPackageOKToSaveDelegate.BindStatic(&QuorvelPackageChecks::CheckSavePermission);
	FEditorDelegates::EndPIE.AddRaw(this, &FQuorvelEditorModule::OnEndPlay);
	PlaySessionWorldHandle = FEditorDelegates::PostPIEStarted.AddLambda([this](bool) { UpdateOfflinePlayWorlds(); });
	PackageSavedHandle = UPackage::PackageSavedWithContextEvent.AddRaw(this, &FQuorvelEditorModule::OnPackageSaved);
}

void FQuorvelEditorModule::BindAssetRegistryHook(const FString& PluginName)
{
	RemoveAssetRegistryHook();
	if (FModuleManager::Get().ModuleExists(TEXT("AssetRegistry")))
	{
		FModuleManager::Get().LoadModule(TEXT("AssetRegistry"));
	}
	GAssetRegistryHandle = IAssetRegistry::Get().OnInMemoryAssetCreated().AddStatic(&QuorvelSlotHooks::OnInMemoryAssetCreated, TEXT("/") + PluginName + TEXT("/"));
}

void FQuorvelEditorModule::RemoveAssetRegistryHook()
{
	if (GAssetRegistryHandle.IsValid())
	{
		IAssetRegistry::Get().OnInMemoryAssetCreated().Remove(GAssetRegistryHandle);
	}
	GAssetRegistryHandle.Reset();
}

void FQuorvelEditorModule::InstallObjectsEditableGuard()
{
	FLevelEditorModule* LevelEditor = FModuleManager::GetModulePtr<FLevelEditorModule>(TEXT("LevelEditor"));
	if (ObjectsEditableHandle.IsValid() || LevelEditor == nullptr)
	{
		return;
	}
	ObjectsEditableHandle = LevelEditor->AddAreObjectsEditable(FLevelEditorModule::FAreObjectsEditable::CreateStatic(&QuorvelLevelEditor::AreObjectsEditable));
}

bool FQuorvelEditorModule::PassSingleEditorGate()
{
	const bool bLauncherSession = FParse::Param(FCommandLine::Get(), TEXT("QuorvelLauncherSession"));
	uint32 Error = 0;
	if (!bLauncherSession && FPlatformNamedEvent::Exists(LauncherEventName))
	{
		Refuse(QuorvelStartupChecks::EditorAlreadyOpen, EStartupExit::Forced, 9);
		return false;
	}
	TUniquePtr<FPlatformNamedEvent> Event = FPlatformNamedEvent::Create(InteractiveEditorEventName, Error);
	if (!Event.IsValid() || Error == ERROR_ALREADY_EXISTS)
	{
		Refuse(QuorvelStartupChecks::EditorAlreadyOpen, EStartupExit::Forced, 9);
		return false;
	}
	// A launcher that began its session meanwhile wins.
	if (!bLauncherSession && FPlatformNamedEvent::Exists(LauncherEventName))
	{
		Refuse(QuorvelStartupChecks::EditorAlreadyOpen, EStartupExit::Forced, 9);
		return false;
	}
	InteractiveEditorEvent = MoveTemp(Event);
	return true;
}

void FQuorvelEditorModule::StartGuiExport()
{
	FString Error;
	bool bReady = QuorvelGuiExport::ValidateRequest(FCommandLine::Get(), GuiExportRequest, Error) && QuorvelAuthoringPaths::Validate(Error);
	// Only an authenticated, pristine SDK bound to this editor may have its baselines exported.
	bReady = bReady && QuorvelSDKOffline::CanExportPolicyBaselines(Error) && QuorvelSDKCompatibility::CheckEditorBinding(Error);
	if (!bReady)
	{
		FinishGuiExport(false, Error, QuorvelGuiExport::StagePreflight, {});
		return;
	}
	const TWeakPtr<int32> Alive = AliveToken;
	PostEngineInitHandle = FCoreDelegates::OnPostEngineInit.AddLambda([this, Alive]() {
		if (Alive.IsValid())
		{
			RunGuiBaselineExport();
		}
	});
}

void FQuorvelEditorModule::RunGuiBaselineExport()
{
	FCoreDelegates::OnPostEngineInit.Remove(PostEngineInitHandle);
	PostEngineInitHandle.Reset();
	if (IsRunningCommandlet() || !GIsEditor || !IsInGameThread())
	{
		FinishGuiExport(false, QuorvelGuiExport::NativeEditor, QuorvelGuiExport::StagePostEngineInit, {});
		return;
	}
	FString Message;
	bool bOk = QuorvelCommandletWork::ExportAuthorBaselines(GuiExportRequest.OutputPath, Message);
	TArray<TSharedPtr<FJsonValue>> Outputs;
	QuorvelGuiExport::CollectOutputs(GuiExportRequest, bOk, Message, Outputs);
	FinishGuiExport(bOk, Message, QuorvelGuiExport::StagePostEngineInit, Outputs);
}

void FQuorvelEditorModule::FinishGuiExport(bool bSuccess, FString Message, const FString& Stage, const TArray<TSharedPtr<FJsonValue>>& Outputs)
{
	FString ReceiptError;
	bool bOk = bSuccess;
	const bool bWritten = QuorvelGuiExport::WriteReceipt(GuiExportRequest, bOk, Message, Stage, Outputs, ReceiptError);
	if (bWritten && bOk)
	{
		UE_LOG(LogQuorvel, Display, TEXT("%s"), *Message);
		FPlatformMisc::RequestExitWithStatus(true, 0);
		return;
	}
	if (!bWritten)
	{
		Message += TEXT("\n") + ReceiptError;
	}
	UE_LOG(LogQuorvel, Error, TEXT("%s"), *Message);
	FPlatformMisc::RequestExitWithStatus(true, 1);
}

bool FQuorvelEditorModule::CheckModWorkspace(FString& OutProjectFile, TSharedPtr<FJsonObject>& OutProject)
{
	const QuorvelStartupChecks::FResult Workspace = QuorvelStartupChecks::CheckModWorkspace(OutProjectFile, OutProject, [this](int32 Step) { ReportStartupStep(Step); });
	if (!Workspace.Refusal.IsEmpty())
	{
		Refuse(Workspace.Refusal, EStartupExit::Normal);
		return false;
	}
	ReportStartupStep(10);
	FString Error;
	if (!QuorvelSDKCompatibility::CheckEditorBinding(Error))
	{
		Refuse(FString::Printf(TEXT("Quorvel SDK refused: %s"), *Error), EStartupExit::Normal, 1, &Error);
		return false;
	}
	ReportStartupStep(11);
	FString ModType;
	if (OutProject->TryGetStringField(TEXT("modType"), ModType) && ModType.Equals(TEXT("translation"), ESearchCase::IgnoreCase))
	{
		// A Mod that needs repair skips the translation-only rules so that the repair can open it.
		const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
		FString Reason;
		if (Contract == nullptr
			|| (!QuorvelStartupChecks::NeedsRepair(OutProjectFile) && !QuorvelTranslations::ValidateTranslationOnlyMod(OutProjectFile, Contract, Reason)))
		{
			Refuse(FString::Printf(TEXT("Translation workspace refused: %s"), *Reason), EStartupExit::Normal, 1, &Reason);
			return false;
		}
	}
	if (IsRunningCommandlet())
	{
		return true;
	}
	ReportStartupStep(12);
	if (!QuorvelStartupChecks::IsWorkspaceOf(*OutProject))
	{
		Refuse(QuorvelStartupChecks::OpenThroughLauncher, EStartupExit::Normal);
		return false;
	}
	return true;
}

void FQuorvelEditorModule::MountModContent(const FString& ProjectFile, const FString& PluginName)
{
	FString Content = FPaths::ConvertRelativePathToFull(FPaths::GetPath(ProjectFile) / TEXT("Content"));
	FPaths::NormalizeFilename(Content);
	FPackageName::RegisterMountPoint(TEXT("/") + PluginName + TEXT("/"), Content + TEXT("/"));
	UE_LOG(LogQuorvel, Display, TEXT("Standalone Mod project %s mounted from %s"), *PluginName, *Content);
}

bool FQuorvelEditorModule::CompleteDeferredStartup(float)
{
	if (DeferredStartupTicks == ResourceCenterTick && !ResourceCenterPanel.IsValid() && !IsRunningCommandlet())
	{
		ResourceCenterPanel = SNew(SQuorvelResourceCenter).bNotifyUpdates(true);
	}
	PlayGuard->InstallAssetReferenceFilter();
	PlayGuard->GuardPlayToolbar();
	UQuorvelExportSettings::SetActiveModPlugin(Workspace->GetPluginName());
	Trim->Apply();
	InstallObjectsEditableGuard();
	QuorvelScenePlacement::RegisterPlacementPolicy(bPlacementPolicyRegistered);
	QuorvelScenePlacement::InstallDropGuard(bDropGuardInstalled);
	if (bStartupHooksBound && !bDeferredUiOpened)
	{
		ShowFirstView();
	}
	++DeferredStartupTicks;
	return DeferredStartupTicks < MaxDeferredTicks;
}

void FQuorvelEditorModule::ShowFirstView()
{
	FContentBrowserModule* Browser = FModuleManager::GetModulePtr<FContentBrowserModule>(TEXT("ContentBrowser"));
	if (Browser == nullptr || !Browser->IsReady())
	{
		return;
	}
	if (QuorvelModProject::IsTranslationMod())
	{
		FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TEXT("QuorvelTranslations")));
	}
	else
	{
		Browser->Get().SyncBrowserToFolders({Trim->GetModContentRoot()});
		UE_LOG(LogQuorvel, Display, TEXT("Showing Mod content %s"), *Trim->GetModContentRoot());
	}
	bDeferredUiOpened = true;
}

void FQuorvelEditorModule::OpenEditorSettingsTab()
{
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(EditorSettingsTabId));
	const TSharedPtr<SWidget> Content = Tab.IsValid() ? Tab->GetContent() : nullptr;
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
		UE_LOG(LogQuorvel, Warning, TEXT("%s"), *Error);
	}
}

bool FQuorvelEditorModule::CanRunModAction() const
{
	const FString Template = QuorvelModProject::GetManifestTemplatePath();
	return !FQuorvelToolTasks::Get().IsModOperationRunning() && (GEditor == nullptr || GEditor->PlayWorld == nullptr)
		&& QuorvelFiles::IsPluginName(UQuorvelExportSettings::GetActiveModPlugin()) && !Template.IsEmpty()
		&& IFileManager::Get().FileExists(*Template);
}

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

void FQuorvelEditorModule::ShowNotification(const FText& Message, bool bSuccess) const
{
	FNotificationInfo Info(Message);
	Info.ExpireDuration = NotificationSeconds;
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	if (Item.IsValid())
	{
		Item->SetCompletionState(bSuccess ? SNotificationItem::CS_Success : SNotificationItem::CS_Fail);
	}
}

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

void FQuorvelEditorModule::SetSourceSaveRunnerForTests(TFunction<FQuorvelToolRunResult(const FQuorvelToolCommand&)> Runner)
{
	Workspace->SetSourceSaveRunnerForTests(MoveTemp(Runner));
}

FQuorvelModExport& FQuorvelEditorModule::GetModExport()
{
	return Workspace->GetExport();
}

const FString& FQuorvelEditorModule::GetActiveModPluginName() const
{
	return Workspace->GetPluginName();
}

bool FQuorvelEditorModule::SaveDirtyPackagesForModAction()
{
	return Workspace->SaveDirtyPackagesForModAction();
}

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

// The shut-down's steps in their order; each removes only what exists, so it is safe after a
// start-up that stopped early. Steps 5 to 8 are one call (reported as 5); steps 10, 11, 14, 15
// and 33 have nothing to remove in this build (no shared menu object, editor registrations,
// second editor delegate, deferred start-up object or tab permission entry is kept), so they are
// not reported.
void FQuorvelEditorModule::ShutdownModule()
{
	ReportShutdownStep(1);
	RemoveAssetRegistryHook();
	ReportShutdownStep(2);
	FTSTicker::RemoveTicker(SourceCheckTicker);
	SourceCheckTicker.Reset();
	ReportShutdownStep(3);
	QuorvelEditorState::ShutdownEditorState();
	// No source save is accepted from here on (step 4); the queued ones run to their end, then the
	// queue's ticker, its exit binding and the queue itself go (steps 5 to 8 in one).
	ReportShutdownStep(4);
	ReportShutdownStep(5);
	Workspace->Shutdown();
	ReportShutdownStep(9);
	if (PlayGuard.IsValid())
	{
		PlayGuard->RestoreAssetReferenceFilter();
	}
	ReportShutdownStep(12);
	if (PlayGuard.IsValid())
	{
		PlayGuard->RestorePlayToolbar();
	}
	ReportShutdownStep(13);
	FCoreDelegates::OnPostEngineInit.Remove(PostEngineInitHandle);
	PostEngineInitHandle.Reset();
	FCoreDelegates::OnPostEngineInit.Remove(WorldPartitionHandle);
	WorldPartitionHandle.Reset();
	ReportShutdownStep(16);
	QuorvelPIEMounts::Unregister();
	ReportShutdownStep(17);
	if (StartupMapTracking.IsValid())
	{
		QuorvelStartupMap::Remove(*StartupMapTracking);
		StartupMapTracking.Reset();
	}
	ReportShutdownStep(18);
	SdkSync.Reset();
	ReportShutdownStep(19);
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	ReportShutdownStep(20);
	ContentBrowserBadges.Reset();
	ReportShutdownStep(21);
	UPackage::PackageSavedWithContextEvent.Remove(PackageSavedHandle);
	PackageSavedHandle.Reset();
	ReportShutdownStep(22);
	FTSTicker::RemoveTicker(DeferredStartupTicker);
	DeferredStartupTicker.Reset();
	ReportShutdownStep(23);
	FEditorHookSlots::FunctionOverride.Unbind();
	FEditorHookSlots::PlayPreflight.Unbind();
	FEditorHookSlots::AssetCreation.Unbind();
	FEditorHookSlots::CookPath.Unbind();
	FObjectHookSlots::PackageSaveGate.Unbind();
	FCoreUObjectDelegates::IsPackageOKToSaveDelegate.Unbind();
	QuorvelProtectionHooks::RemoveProtectionHooks();
	// No play-in-editor name map and no play-session change of the offline SDK support stays.
	ReportShutdownStep(24);
	FEditorDelegates::EndPIE.RemoveAll(this);
	FEditorDelegates::PostPIEStarted.Remove(PlaySessionWorldHandle);
	PlaySessionWorldHandle.Reset();
	QuorvelPIENames::End();
	QuorvelSDKOffline::EndPIESession();
	ReportShutdownStep(25);
	UQuorvelSubsystem::PrepareEditorSource.Unbind();
	ReportShutdownStep(26);
	FEditorHookSlots::BlueprintCompileGraph.Unbind();
	FEditorHookSlots::NameUsageDetails.Unbind();
	FEditorHookSlots::SocketAddition.Unbind();
	FEditorHookSlots::SocketChange.Unbind();
	FEditorHookSlots::SlotChange.Unbind();
	ResourceCenterPanel.Reset();
	AliveToken.Reset();
	if (IsRunningCommandlet())
	{
		return;
	}
	RemoveUserInterface();
}

void FQuorvelEditorModule::RemoveUserInterface()
{
	ReportShutdownStep(28);
	BlueprintFilters->Remove();
	ReportShutdownStep(29);
	if (bPlacementPolicyRegistered && FModuleManager::Get().IsModuleLoaded(TEXT("PlacementMode")))
	{
		IPlacementModeModule::Get().UnregisterPlaceableItemFilter(QuorvelScenePlacement::Owner);
	}
	bPlacementPolicyRegistered = false;
	ReportShutdownStep(30);
	if (FModuleManager::Get().IsModuleLoaded(TEXT("AssetTools")))
	{
		FQuorvelEditorTrim::UnregisterPermissions();
	}
	ReportShutdownStep(31);
	if (ObjectsEditableHandle.IsValid())
	{
		if (FLevelEditorModule* LevelEditor = FModuleManager::GetModulePtr<FLevelEditorModule>(TEXT("LevelEditor")))
		{
			LevelEditor->RemoveAreObjectsEditable(ObjectsEditableHandle);
		}
		ObjectsEditableHandle.Reset();
	}
	QuorvelScenePlacement::RemoveDropGuard();
	ReportShutdownStep(32);
	if (!bUserInterfaceInstalled)
	{
		return;
	}
	bUserInterfaceInstalled = false;
	UToolMenus::UnRegisterStartupCallback(MenusStartupHandle);
	MenusStartupHandle.Reset();
	UToolMenus::Get()->UnregisterOwner(this);
	ReportShutdownStep(34);
	Tabs->UnregisterSpawners();
}

IMPLEMENT_MODULE(FQuorvelEditorModule, QuorvelAuthoring)
