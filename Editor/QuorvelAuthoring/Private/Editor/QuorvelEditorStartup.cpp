/*
 * Brings the editor module up and takes it down by walking two tables of named steps, where a step
 * that returns false ends its table. The early start-up steps check the run and the Mod project
 * and fill ProjectFile, Project and PluginName in that order; the later ones read those members to
 * mount content and bind hooks, and a failed check goes through Refuse, which also ends the run.
 * The shut-down table undoes the bindings through handles and objects kept from the start-up.
 * Deferred work receives AliveToken, which the shut-down releases, so Revive has to come before
 * another Start on the same object.
 */
#include "Editor/QuorvelEditorStartup.h"
#include "Names/QuorvelNameUsageDetails.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelBlueprintFilters.h"
#include "Editor/QuorvelContentBrowserBadges.h"
#include "Editor/QuorvelDeferredStartup.h"
#include "Editor/QuorvelEditorMenus.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorState.h"
#include "Editor/QuorvelEditorTrim.h"
#include "Editor/QuorvelGuiExportRun.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelPIEMounts.h"
#include "Editor/QuorvelPIENames.h"
#include "Editor/QuorvelPlayGuard.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Editor/QuorvelSlotHooks.h"
#include "Editor/QuorvelSourceCheckService.h"
#include "Editor/QuorvelSourceOperations.h"
#include "Editor/QuorvelStartupChecks.h"
#include "Editor/QuorvelStartupMap.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Policy/QuorvelModCookPath.h"
#include "Policy/QuorvelTranslationOnlyMod.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelAuthoringLayout.h"
#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelLog.h"
#include "QuorvelSubsystem.h"
#include "QuorvelText.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "Dom/JsonValue.h"
#include "Editor/EditorHookSlots.h"
#include "HAL/PlatformMisc.h"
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
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// The in-memory asset creation binding, module-wide: it outlives a module object so that the
	// next start-up in the same process removes it before binding again.
	FDelegateHandle GAssetRegistryHandle;

	// True for interactive and unattended editors alike, so the steps conditioned on it are left
	// out of commandlets only.
	bool IsEditorRun()
	{
		return !IsRunningCommandlet();
	}

	// A step that cannot fail.
	TFunction<bool()> Always(TFunction<void()> Work)
	{
		// The work is moved into the returned function, which then owns it and can outlive this
		// call.
		return [Work = MoveTemp(Work)]() {
			Work();
			return true;
		};
	}
}

// Only stores the module reference, so the module must outlive this object; nothing is bound until
// Start. The destructor is defined in this file too, because the map tracking held by unique
// pointer is only forward-declared in the header.
FQuorvelEditorStartup::FQuorvelEditorStartup(FQuorvelEditorModule& InModule)
	: Module(InModule)
	, StartupRunner(TEXT("Start-up"))
	, ShutdownRunner(TEXT("Shut-down"))
	, AliveToken(MakeShared<int32>(0))
{
}

// The single-interactive-editor claim lasts until the module object goes.
FQuorvelEditorStartup::~FQuorvelEditorStartup() = default;

void FQuorvelEditorStartup::SetStepObserversForTests(TFunction<void(const TCHAR* Step)> OnStartupStep, TFunction<void(const TCHAR* Step)> OnShutdownStep)
{
	// Each runner has its own observer, to be set before the run it should report.
	StartupRunner.SetObserverForTests(MoveTemp(OnStartupStep));
	ShutdownRunner.SetObserverForTests(MoveTemp(OnShutdownStep));
}

void FQuorvelEditorStartup::Revive()
{
	// A live token is kept: replacing it would cut off callbacks that already hold a weak
	// reference to it.
	if (!AliveToken.IsValid())
	{
		// A start-up after a shut-down of the same object: its callbacks live again.
		AliveToken = MakeShared<int32>(0);
	}
}

void FQuorvelEditorStartup::Start()
{
	// The table is built afresh for each run, so its lambdas see the members as they are when
	// their step runs.
	StartupRunner.Run(StartupSteps());
}

void FQuorvelEditorStartup::Shutdown()
{
	ShutdownRunner.Run(ShutdownSteps());
}

// Exit and Code take full effect only for some callers: a commandlet leaves by the first branch,
// and an interactive run with a Normal exit does not pass Code on. MessageBoxText is optional and
// may differ from the logged Text.
bool FQuorvelEditorStartup::Refuse(const FString& Text, EExit Exit, uint8 Code, const FString* MessageBoxText)
{
	UE_LOG(LogQuorvel, Error, TEXT("%s"), *Text);
	if (IsRunningCommandlet())
	{
		// A Code of 0 becomes 1, so a refused commandlet cannot report success; the refusals a
		// commandlet can reach here pass 1 already. Returning at once also keeps it from waiting
		// on a message box.
		FPlatformMisc::RequestExitWithStatus(Exit == EExit::Forced, Code == 0 ? 1 : Code);
		return false;
	}
	if (MessageBoxText != nullptr)
	{
		// The box is modal, so the author has read the reason before the exit is requested below.
		FMessageDialog::Open(EAppMsgType::Ok, QuorvelText::FromSource(*MessageBoxText));
	}
	if (Exit == EExit::Forced)
	{
		FPlatformMisc::RequestExitWithStatus(true, Code);
	}
	else
	{
		// A normal request carries no exit code and lets the editor close in its usual way.
		FPlatformMisc::RequestExit(false);
	}
	return false;
}

TArray<FQuorvelModuleStep> FQuorvelEditorStartup::StartupSteps()
{
	// Turns a check's result into a step's result: an empty refusal passes, and any text is
	// refused with a normal exit and no message box.
	const auto Check = [this](const QuorvelStartupChecks::FResult& Result) {
		return Result.Refusal.IsEmpty() || Refuse(Result.Refusal, EExit::Normal);
	};
	// Each entry is a name, a condition and the work, where nullptr stands for no condition. The
	// order matters: ProjectFile is found before it is read, Project is read before the steps that
	// dereference it, and PluginName is set before the mount and the hooks that carry it.
	return {
		{TEXT("editor texts"), nullptr, Always(&FQuorvelEditorModule::RegisterEditorTexts)},
		{TEXT("single interactive editor"),
			[] { return !IsRunningCommandlet() && !FApp::IsUnattended() && !FQuorvelEditorModule::IsGuiExportCommandLine(); },
			[this] { return PassSingleEditorGate(); }},
		{TEXT("GUI export"), &FQuorvelEditorModule::IsGuiExportCommandLine,
			[this] {
				// The export takes over from here. Returning false ends the table, so this kind of
				// run reaches neither the project checks nor the editing hooks.
				Module.GetGuiExport().Start(AliveToken);
				return false;
			}},
		{TEXT("authoring layout"), nullptr,
			[this] {
				// The left side of || runs first, so Error is filled by the time Refuse gets it,
				// and Refuse is not called at all on success. The later steps of this shape rely
				// on the same order.
				FString Error;
				return QuorvelAuthoringPaths::Validate(Error) || Refuse(Error, EExit::Forced, 1);
			}},
		{TEXT("SDK baseline description"), [] { return IsRunningCommandlet() && FParse::Param(FCommandLine::Get(), TEXT("DescribeSDKBaselines")); },
			[this] { return DescribeSdkBaselines(); }},
		{TEXT("Mod project file"), nullptr, [this, Check] { return Check(QuorvelStartupChecks::FindModProject(ProjectFile)); }},
		{TEXT("Mod project JSON"), nullptr, [this, Check] { return Check(QuorvelStartupChecks::ReadModProject(ProjectFile, Project)); }},
		{TEXT("Mod identity"), nullptr, [this, Check] { return Check(QuorvelStartupChecks::CheckModIdentity(ProjectFile, *Project)); }},
		{TEXT("Mod source against the SDK"), nullptr, [this, Check] { return Check(QuorvelStartupChecks::CheckModSource(ProjectFile, *Project)); }},
		{TEXT("SDK editor binding"), nullptr,
			[this] {
				FString Error;
				// The log line carries the prefix, while the message box shows the bare reason
				// through the last argument.
				return QuorvelSDKCompatibility::CheckEditorBinding(Error) || Refuse(FString::Printf(TEXT("Quorvel SDK refused: %s"), *Error), EExit::Normal, 1, &Error);
			}},
		{TEXT("translation-only Mod"), nullptr, [this] { return CheckTranslationOnlyMod(); }},
		{TEXT("launcher workspace"), &IsEditorRun,
			[this] { return QuorvelStartupChecks::IsWorkspaceOf(*Project) || Refuse(QuorvelStartupChecks::OpenThroughLauncher, EExit::Normal); }},
		// The SDK's dependency content is mounted only from a regular folder inside the SDK: a link
		// could otherwise put any folder under "/Quorvel/".
		{TEXT("SDK dependency mount"), nullptr,
			[this] {
				FString Error;
				return QuorvelSDKOffline::MountCompilerDependencies(QuorvelEditorPaths::NormalizeDirectory(FPaths::ProjectDir()), Error)
					|| Refuse(FString::Printf(TEXT("SDK dependency restrictions failed: %s"), *Error), EExit::Normal);
			}},
		{TEXT("Mod workspace"), nullptr,
			[this] {
				// Sets the name that the content mount, the save gate, the asset creation check
				// and the asset registry hook use, so this step must stay ahead of them.
				Project->TryGetStringField(TEXT("pluginName"), PluginName);
				Module.GetModWorkspace().Open(PluginName);
				UQuorvelExportSettings::SetActiveModPlugin(PluginName);
				return true;
			}},
		{TEXT("function override hook"), nullptr, Always([] { FEditorHookSlots::FunctionOverride.BindStatic(&QuorvelProtectionHooks::CanOverrideFunction); })},
		{TEXT("read-only policies"), nullptr,
			[this] {
				FString Error;
				return QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error)
					|| Refuse(FString::Printf(TEXT("SDK dependency restrictions failed: %s"), *Error), EExit::Normal);
			}},
		{TEXT("protection hooks"), nullptr, Always(&QuorvelProtectionHooks::InstallProtectionHooks)},
		// The runtime loads the workspace Mod during play through the offline play source. Once the
		// hooks are bound the deferred start-up may open the Mod's first view.
		{TEXT("editor play source"), nullptr,
			Always([this] {
				UQuorvelSubsystem::PrepareEditorSource.BindStatic(&QuorvelSDKOffline::PrepareOfflinePlaySource);
				bHooksBound = true;
			})},
		{TEXT("Mod content mount"), nullptr, Always([this] { MountModContent(); })},
		// The author's saved editor language, else the system's, before any menu or tab is made.
		{TEXT("author language"), &IsEditorRun, Always([] { SQuorvelEditorSettings::ResolveAuthorLanguage(FString()); })},
		{TEXT("world partition loading"), &IsEditorRun, Always([this] { BindWorldPartitionLoading(); })},
		{TEXT("editor trim"), nullptr,
			[this] {
				FQuorvelEditorModule::FixEnhancedInputMetadata();
				Module.GetEditorTrim().Apply();
				// The calls above do not report failure. A requested exit is what ends the table
				// here, so that no further step binds into an editor that is closing.
				return !FPlatformMisc::GetExitRequest().bRequested;
			}},
		{TEXT("name usage details"), nullptr, Always([] { FEditorHookSlots::NameUsageDetails.BindStatic(&QuorvelNameMetadata::CustomizeNameUsage); })},
		{TEXT("editing hooks"), nullptr, Always([this] { BindEditingHooks(); })},
		{TEXT("workspace state"), nullptr,
			Always([this] {
				// This step has no condition because its two halves differ: the state restore
				// returns by itself in a commandlet, while the asset registry hook is bound there
				// as well.
				QuorvelEditorState::RestoreWorkspaceState(PluginName);
				BindAssetRegistryHook();
			})},
		// The rest is the editor's user interface, which a commandlet has not.
		{TEXT("start-up map"), &IsEditorRun,
			Always([this] {
				// Set before any interface is made, since the shut-down's menus step reads it to
				// decide whether there are menus and tabs to take back.
				bUserInterfaceInstalled = true;
				if (StartupMapTracking.IsValid())
				{
					// Tracking left from an earlier start-up is removed first, as Remove needs the
					// very object that Install was given and the next line replaces it.
					QuorvelStartupMap::Remove(*StartupMapTracking);
				}
				StartupMapTracking = MakeUnique<FQuorvelStartupMapTracking>();
				QuorvelStartupMap::Install(*StartupMapTracking);
			})},
		{TEXT("play mounts"), &IsEditorRun, Always(&QuorvelPIEMounts::Register)},
		{TEXT("tab spawners"), &IsEditorRun, Always([this] { Module.GetTabs().RegisterSpawners(); })},
		{TEXT("menus"), &IsEditorRun,
			Always([this] {
				// The callback runs at once if the tool menus are already up, otherwise when they
				// start. It points at the module's menus object without owning it, so the handle
				// is kept for the shut-down to withdraw it.
				MenusStartupHandle = UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(&Module.GetMenus(), &FQuorvelEditorMenus::RegisterMenus));
			})},
		{TEXT("class viewer filter"), &IsEditorRun, Always([this] { Module.GetBlueprintFilters().InstallClassViewerFilter(); })},
		{TEXT("action menu filter"), &IsEditorRun, Always([this] { Module.GetBlueprintFilters().InstallActionMenuTest(); })},
		{TEXT("deferred start-up"), &IsEditorRun, Always([this] { Module.GetDeferredStartup().Start(AliveToken); })},
		{TEXT("drop guard"), &IsEditorRun, Always([this] { Module.GetDeferredStartup().InstallDropGuard(); })},
		{TEXT("content browser badges"), &IsEditorRun,
			Always([this] {
				// Held by shared pointer; the shut-down lets the badges go by resetting it.
				ContentBrowserBadges = MakeShared<FQuorvelContentBrowserBadges>();
				QuorvelContentBrowserBadges::Install(*ContentBrowserBadges);
			})},
		{TEXT("live SDK sync"), &IsEditorRun, Always([this] { Module.GetSourceCheck().StartLiveSync(AliveToken); })},
		{TEXT("automatic source check"), &IsEditorRun, Always([this] { Module.GetSourceCheck().StartAutomaticCheck(AliveToken); })},
	};
}

// No source save is accepted once the source saves shut down; the queued ones run to their end,
// then the queue's ticker, its exit binding and the queue itself go.
TArray<FQuorvelModuleStep> FQuorvelEditorStartup::ShutdownSteps()
{
	// Nearly all steps are wrapped in Always, so one having nothing to undo does not stop the
	// rest. The exception is the menus step, which can end the table before the tab spawners.
	return {
		{TEXT("asset registry hook"), nullptr, Always(&FQuorvelEditorModule::RemoveAssetRegistryHook)},
		{TEXT("automatic source check"), nullptr, Always([this] { Module.GetSourceCheck().StopAutomaticCheck(); })},
		{TEXT("editor state"), nullptr, Always(&QuorvelEditorState::ShutdownEditorState)},
		{TEXT("source saves"), nullptr, Always([this] { Module.GetModWorkspace().Shutdown(); })},
		{TEXT("asset reference filter"), nullptr,
			Always([this] {
				// A run that made no play guard has no asset reference filter to put back, hence
				// the null test here and in the next step.
				if (FQuorvelPlayGuard* Guard = Module.FindPlayGuard())
				{
					Guard->RestoreAssetReferenceFilter();
				}
			})},
		{TEXT("play toolbar"), nullptr,
			Always([this] {
				if (FQuorvelPlayGuard* Guard = Module.FindPlayGuard())
				{
					Guard->RestorePlayToolbar();
				}
			})},
		{TEXT("post-engine-init bindings"), nullptr,
			Always([this] {
				Module.GetGuiExport().Unbind();
				// The handle is set only when the contract has the world partition capability. In
				// other runs it is invalid and Remove finds nothing to take away.
				FCoreDelegates::OnPostEngineInit.Remove(WorldPartitionHandle);
				WorldPartitionHandle.Reset();
			})},
		{TEXT("play mounts"), nullptr, Always(&QuorvelPIEMounts::Unregister)},
		{TEXT("start-up map"), nullptr,
			Always([this] {
				// Empty when the start-up stopped before the user interface, or ran as a
				// commandlet.
				if (StartupMapTracking.IsValid())
				{
					QuorvelStartupMap::Remove(*StartupMapTracking);
					StartupMapTracking.Reset();
				}
			})},
		{TEXT("live SDK sync"), nullptr, Always([this] { Module.GetSourceCheck().ReleaseLiveSync(); })},
		{TEXT("read-only policies"), nullptr, Always([] { QuorvelSDKOffline::ResetReadOnlyPolicies(false); })},
		{TEXT("content browser badges"), nullptr, Always([this] { ContentBrowserBadges.Reset(); })},
		{TEXT("package saved handler"), nullptr,
			Always([this] {
				// The binding holds a raw pointer to the module, so it must be gone before the
				// module object is.
				UPackage::PackageSavedWithContextEvent.Remove(PackageSavedHandle);
				PackageSavedHandle.Reset();
			})},
		{TEXT("deferred start-up"), nullptr, Always([this] { Module.GetDeferredStartup().StopTicking(); })},
		{TEXT("protection hooks"), nullptr,
			Always([] {
				// These slots were filled by different start-up steps, and a start-up that stopped
				// early may have left some empty; unbinding an empty one does nothing.
				// PlayPreflight matters most, as it points at the module without owning it.
				FEditorHookSlots::FunctionOverride.Unbind();
				FEditorHookSlots::PlayPreflight.Unbind();
				FEditorHookSlots::AssetCreation.Unbind();
				FEditorHookSlots::CookPath.Unbind();
				FObjectHookSlots::PackageSaveGate.Unbind();
				FCoreUObjectDelegates::IsPackageOKToSaveDelegate.Unbind();
				QuorvelProtectionHooks::RemoveProtectionHooks();
			})},
		// No play-in-editor name map and no play-session change of the offline SDK support stays.
		{TEXT("play session"), nullptr,
			Always([this] {
				// EndPIE was bound with the module as its object, so RemoveAll can find it. The
				// PostPIEStarted binding is a lambda with no object attached and can be removed
				// only through its handle.
				FEditorDelegates::EndPIE.RemoveAll(&Module);
				FEditorDelegates::PostPIEStarted.Remove(PlaySessionWorldHandle);
				PlaySessionWorldHandle.Reset();
				QuorvelPIENames::End();
				QuorvelSDKOffline::EndPIESession();
			})},
		{TEXT("editor play source"), nullptr, Always([] { UQuorvelSubsystem::PrepareEditorSource.Unbind(); })},
		{TEXT("editing hooks"), nullptr,
			Always([this] {
				FEditorHookSlots::BlueprintCompileGraph.Unbind();
				FEditorHookSlots::NameUsageDetails.Unbind();
				FEditorHookSlots::SocketAddition.Unbind();
				FEditorHookSlots::SocketChange.Unbind();
				FEditorHookSlots::SlotChange.Unbind();
				Module.GetDeferredStartup().ReleaseResourceCenterPanel();
				// Weak references to the token expire here, which turns callbacks still waiting
				// into no-ops. This comes in the last step that a commandlet shares with an
				// editor; the entries after it concern the interface alone.
				AliveToken.Reset();
			})},
		// The rest is the editor's user interface, which a commandlet has not.
		{TEXT("Blueprint filters"), &IsEditorRun, Always([this] { Module.GetBlueprintFilters().Remove(); })},
		{TEXT("placement rule"), &IsEditorRun, Always([this] { Module.GetDeferredStartup().UnregisterPlacementPolicy(); })},
		{TEXT("trim permissions"), &IsEditorRun,
			Always([] {
				// Asks whether the module is loaded instead of loading it, so that the shut-down
				// does not bring AssetTools back up.
				if (FModuleManager::Get().IsModuleLoaded(TEXT("AssetTools")))
				{
					FQuorvelEditorTrim::UnregisterPermissions();
				}
			})},
		{TEXT("level editor guards"), &IsEditorRun, Always([this] { Module.GetDeferredStartup().RemoveLevelEditorGuards(); })},
		// Menus and tabs exist only when the start-up got as far as the user interface.
		{TEXT("menus"), &IsEditorRun,
			[this] {
				// Returning false ends the table, so the tab spawners step after this one is
				// skipped as well when the interface was never installed.
				if (!bUserInterfaceInstalled)
				{
					return false;
				}
				bUserInterfaceInstalled = false;
				// The callback is withdrawn before the entries are removed, so a late start of the
				// tool menus cannot register them again. UnregisterOwner then drops what was
				// registered under the module as owner.
				UToolMenus::UnRegisterStartupCallback(MenusStartupHandle);
				MenusStartupHandle.Reset();
				UToolMenus::Get()->UnregisterOwner(&Module);
				return true;
			}},
		{TEXT("tab spawners"), &IsEditorRun, Always([this] { Module.GetTabs().UnregisterSpawners(); })},
	};
}

// Lets one interactive editor run at a time and gives way to a launcher. It looks for the
// launcher's event, claims the editor's own event, then looks for the launcher again. Each refusal
// is a forced exit with code 9.
bool FQuorvelEditorStartup::PassSingleEditorGate()
{
	// A run started with this switch skips both launcher tests, but must still be the first to
	// claim the interactive editor event.
	const bool bLauncherSession = FParse::Param(FCommandLine::Get(), TEXT("QuorvelLauncherSession"));
	uint32 Error = 0;
	if (!bLauncherSession && FPlatformNamedEvent::Exists(FQuorvelEditorModule::LauncherEventName))
	{
		return Refuse(QuorvelStartupChecks::EditorAlreadyOpen, EExit::Forced, 9);
	}
	TUniquePtr<FPlatformNamedEvent> Event = FPlatformNamedEvent::Create(FQuorvelEditorModule::InteractiveEditorEventName, Error);
	// On Windows, creating a named event that another process already holds still gives a valid
	// handle and reports ERROR_ALREADY_EXISTS, so a valid Event alone does not prove that this
	// editor is the first.
	if (!Event.IsValid() || Error == ERROR_ALREADY_EXISTS)
	{
		return Refuse(QuorvelStartupChecks::EditorAlreadyOpen, EExit::Forced, 9);
	}
	// A launcher that began its session meanwhile wins.
	if (!bLauncherSession && FPlatformNamedEvent::Exists(FQuorvelEditorModule::LauncherEventName))
	{
		// Event is still a local here, so returning gives up the claim just made. For example, a
		// launcher that appears after the first test but before the claim is caught by this second
		// one.
		return Refuse(QuorvelStartupChecks::EditorAlreadyOpen, EExit::Forced, 9);
	}
	// Stored only after every test has passed; from now on another editor's attempt to create the
	// event finds it taken.
	InteractiveEditorEvent = MoveTemp(Event);
	return true;
}

// The description needs the baselines commandlet and an SDK bound to this editor; either way the
// start-up ends here.
bool FQuorvelEditorStartup::DescribeSdkBaselines()
{
	FString Commandlet;
	FString Error;
	// The commandlet name is compared without regard to case, so "-run=quorvelauthorbaselines"
	// passes. A command line without "run=" is refused like a wrong name.
	if (!FParse::Value(FCommandLine::Get(), TEXT("run="), Commandlet) || !Commandlet.Equals(TEXT("QuorvelAuthorBaselines"), ESearchCase::IgnoreCase))
	{
		Refuse(QuorvelStartupChecks::DescribeNeedsBaselines, EExit::Forced, 1);
	}
	else if (!QuorvelSDKCompatibility::CheckEditorBinding(Error))
	{
		Refuse(FString::Printf(TEXT("SDK baseline refused: %s"), *Error), EExit::Forced, 1);
	}
	// On success nothing is logged and no exit is requested; false merely skips the remaining
	// steps, so the Mod project is not looked for.
	return false;
}

// A Mod that needs repair skips the translation-only rules so that the repair can open it.
bool FQuorvelEditorStartup::CheckTranslationOnlyMod()
{
	FString ModType;
	// A project with no modType, or with another type, is not subject to these rules and passes.
	if (!Project->TryGetStringField(TEXT("modType"), ModType) || !ModType.Equals(TEXT("translation"), ESearchCase::IgnoreCase))
	{
		return true;
	}
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	FString Reason;
	// The order of the tests counts. A missing contract refuses even a Mod that needs repair, and
	// the translation rules, which fill Reason, run only when no repair is needed.
	if (Contract == nullptr || (!QuorvelStartupChecks::NeedsRepair(ProjectFile) && !QuorvelTranslations::ValidateTranslationOnlyMod(ProjectFile, Contract, Reason)))
	{
		return Refuse(FString::Printf(TEXT("Translation workspace refused: %s"), *Reason), EExit::Normal, 1, &Reason);
	}
	return true;
}

void FQuorvelEditorStartup::MountModContent()
{
	// The content folder sits beside the project file: with a project file in D:/Mods/QV_Sample
	// and the plugin name QV_Sample, "/QV_Sample/" maps to "D:/Mods/QV_Sample/Content/". Both the
	// root and the folder are registered with a closing slash.
	FString Content = FPaths::ConvertRelativePathToFull(FPaths::GetPath(ProjectFile) / TEXT("Content"));
	FPaths::NormalizeFilename(Content);
	FPackageName::RegisterMountPoint(TEXT("/") + PluginName + TEXT("/"), Content + TEXT("/"));
	UE_LOG(LogQuorvel, Display, TEXT("Standalone Mod project %s mounted from %s"), *PluginName, *Content);
}

void FQuorvelEditorStartup::BindWorldPartitionLoading()
{
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	// A contract that cannot be loaded counts as having no capabilities, so the module is not
	// loaded for it.
	const bool bWorldPartition = Contract != nullptr && Contract->AuthoringCapabilities.ContainsByPredicate([](const FQuorvelCapabilityInfo& Capability) {
		return Capability.Id.Equals(TEXT("world-partition"), ESearchCase::IgnoreCase);
	});
	if (!bWorldPartition)
	{
		return;
	}
	// The module load waits until the engine has finished initializing, so this binding has to be
	// made before that broadcast.
	WorldPartitionHandle = FCoreDelegates::OnPostEngineInit.AddLambda([]() { FModuleManager::Get().LoadModule(TEXT("WorldPartitionEditor")); });
}

void FQuorvelEditorStartup::BindEditingHooks()
{
	TSet<FString> OverridePackages;
	const TArray<TSharedPtr<FJsonValue>>* Overrides = nullptr;
	// Without the array the set stays empty, and the compile hook below is bound all the same.
	if (Project->TryGetArrayField(TEXT("overridePackages"), Overrides))
	{
		for (const TSharedPtr<FJsonValue>& Value : *Overrides)
		{
			OverridePackages.Add(Value->AsString());
		}
	}
	// The lambda keeps its own copy of the set, so a change to overridePackages takes effect only
	// after the next start-up.
	FEditorHookSlots::BlueprintCompileGraph.BindLambda([OverridePackages](FKismetCompilerContext& Context, UEdGraph* Graph) {
		QuorvelProtectionHooks::ExpandTypedNames(OverridePackages, Context, Graph);
	});
	FEditorHookSlots::SocketAddition.BindStatic(&QuorvelProtectionHooks::CanAddSocket);
	FEditorHookSlots::SocketChange.BindStatic(&QuorvelProtectionHooks::CanModifySocket);
	FEditorHookSlots::SlotChange.BindStatic(&QuorvelSlotHooks::CanChangeSlot);
	// Bound to the raw module pointer, as are OnEndPlay and OnPackageSaved below; the shut-down
	// must remove all three while the module still exists.
	FEditorHookSlots::PlayPreflight.BindRaw(&Module, &FQuorvelEditorModule::RunPlayPreflight);
	// PluginName is copied into the binding as an extra argument, which is why it must hold its
	// final value before this step. The package save gate below does the same.
	FEditorHookSlots::AssetCreation.BindStatic(&QuorvelSourceOperations::CheckAssetCreation, PluginName);
	FEditorHookSlots::CookPath.BindStatic(&QuorvelModCookPath::CookPathOfPackage);
	FObjectHookSlots::PackageSaveGate.BindStatic(&QuorvelPackageChecks::CheckPackageSave, PluginName);
	// This engine delegate holds a single binding, so this one replaces any that was there, and
	// the shut-down's Unbind leaves it empty.
	FCoreUObjectDelegates::IsPackageOKToSaveDelegate.BindStatic(&QuorvelPackageChecks::CheckSavePermission);
	FEditorDelegates::EndPIE.AddRaw(&Module, &FQuorvelEditorModule::OnEndPlay);
	FQuorvelEditorModule* Owner = &Module;
	// Captures the module pointer alone, not this object. The handle is the only way to remove the
	// lambda later.
	PlaySessionWorldHandle = FEditorDelegates::PostPIEStarted.AddLambda([Owner](bool) { Owner->UpdateOfflinePlayWorlds(); });
	PackageSavedHandle = UPackage::PackageSavedWithContextEvent.AddRaw(&Module, &FQuorvelEditorModule::OnPackageSaved);
}

void FQuorvelEditorStartup::BindAssetRegistryHook()
{
	// The handle is shared by the whole module, so a binding left by an earlier start-up goes
	// first; otherwise each new asset would be reported twice.
	RemoveAssetRegistryHook();
	if (FModuleManager::Get().ModuleExists(TEXT("AssetRegistry")))
	{
		FModuleManager::Get().LoadModule(TEXT("AssetRegistry"));
	}
	// The extra argument is the root that MountModContent registered, for example "/QV_Sample/".
	GAssetRegistryHandle = IAssetRegistry::Get().OnInMemoryAssetCreated().AddStatic(&QuorvelSlotHooks::OnInMemoryAssetCreated, TEXT("/") + PluginName + TEXT("/"));
}

void FQuorvelEditorStartup::RemoveAssetRegistryHook()
{
	// With no binding made, as after a start-up that stopped early, the asset registry is not
	// touched at all.
	if (GAssetRegistryHandle.IsValid())
	{
		IAssetRegistry::Get().OnInMemoryAssetCreated().Remove(GAssetRegistryHandle);
	}
	GAssetRegistryHandle.Reset();
}

void FQuorvelEditorStartup::RefreshContentBrowserBadges()
{
	// The badges exist only between their start-up step and the shut-down; outside that time, or
	// in a commandlet, a refresh does nothing.
	if (ContentBrowserBadges.IsValid())
	{
		ContentBrowserBadges->Refresh();
	}
}
