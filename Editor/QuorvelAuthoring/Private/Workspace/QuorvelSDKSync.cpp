/*
 * Keeps a running editor in step with an SDK file on disk. A ticker compares the file's stamp with
 * the last one handled and, once the file has been quiet, has the external tool write a plan
 * report. When that run ends, a later tick applies the plan: packages are unloaded or detached,
 * the tool runs again to change the project, and packages, asset registry and settings are
 * refreshed. The shared state carries the stamps, the running task and its result between ticks.
 * StartLiveSync must fill in its paths before anything else runs.
 */
#include "Workspace/QuorvelSDKSync.h"

#include "Common/QuorvelEngineJson.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelToolTasks.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"
#include "QuorvelText.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Containers/Ticker.h"
#include "DirectoryWatcherModule.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Misc/ScopedSlowTask.h"
#include "Modules/ModuleManager.h"
#include "PackageTools.h"
#include "PropertyEditorModule.h"
#include "UObject/Package.h"
#include "UObject/PackageLoaders.h"
#include "UObject/UObjectIterator.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	// Appends to Out and leaves it untouched when the field is missing or no array. The type is
	// tested first because a JSON number also converts to text: ["A", 5, null, "B"] adds only A
	// and B.
	void ReadStrings(const FJsonObject& Object, const TCHAR* Field, TArray<FString>& Out)
	{
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Object.TryGetArrayField(Field, Values))
		{
			return;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			FString Text;
			if (Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(Text))
			{
				Out.Add(Text);
			}
		}
	}

	// The whole relative path must match, but slash direction and letter case do not matter:
	// "config\defaultinput.ini" matches "Config/DefaultInput.ini".
	bool NamesFile(const TArray<FString>& Files, const TCHAR* Relative)
	{
		return Files.ContainsByPredicate([Relative](const FString& File) { return File.Replace(TEXT("\\"), TEXT("/")).Equals(Relative, ESearchCase::IgnoreCase); });
	}

	// Covers a play session that is running, queued or ending, as well as async loading. An unset
	// CanApply counts as permission.
	bool IsEditorBusy(const FQuorvelSDKSyncState& State)
	{
		if (GEditor == nullptr || GEditor->PlayWorld != nullptr || GEditor->IsPlaySessionRequestQueued() || GEditor->ShouldEndPlayMap() || GEditor->IsAsyncLoading())
		{
			return true;
		}
		return State.CanApply && !State.CanApply();
	}

	// Full path without trailing slashes, so "C:/Work/Mod/" becomes "C:/Work/Mod". The length test
	// keeps a bare "/" from being cut to nothing.
	FString ProjectDirectory()
	{
		FString Directory = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
		while (Directory.Len() > 1 && Directory.EndsWith(TEXT("/")))
		{
			Directory.LeftChopInline(1);
		}
		return Directory;
	}

	// Restores the state's applying flag on every way out of an update.
	struct FApplyingScope
	{
		// Puts back the earlier value instead of false, so an inner scope does not clear the flag
		// of an outer one. The flag is held by reference and must outlive the scope.
		explicit FApplyingScope(bool& InFlag)
			: Flag(InFlag), bWas(InFlag)
		{
			Flag = true;
		}
		~FApplyingScope() { Flag = bWas; }
		bool& Flag;
		bool bWas;
	};

	// The settings that come from the SDK: the Game configuration again, then the Contract's
	// description, written back; the Editor configuration again with the active Mod kept.
	void RefreshSdkSettings()
	{
		if (GConfig == nullptr)
		{
			return;
		}
		// The file has to be read again before LoadConfig, which takes its values from the cached
		// configuration and would otherwise return the old ones.
		GConfig->LoadFile(GGameIni);
		UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
		Settings->LoadConfig();
		TSharedPtr<FJsonObject> Api;
		FString Error;
		// If the Contract cannot be read, the settings stay as the configuration gave them,
		// without a message.
		if (QuorvelFiles::ReadJson(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/api.json"), QuorvelSDKSync::ApiMaxBytes, Api, Error) && Api.IsValid())
		{
			TArray<FString> Allowed;
			ReadStrings(*Api, TEXT("allowedOverridePackages"), Allowed);
			// The list is replaced as a whole, so a Contract without this field gives an empty
			// one. A missing game version, in contrast, keeps the configured value.
			Settings->AllowedOverridePackages = Allowed;
			FString GameVersion;
			if (QuorvelEngineJson::GetString(*Api, TEXT("gameVersion"), GameVersion))
			{
				Settings->GameVersion = GameVersion;
			}
			GConfig->SetArray(QuorvelSDKSync::SettingsSection, TEXT("AllowedOverridePackages"), Settings->AllowedOverridePackages, GGameIni);
			GConfig->SetString(QuorvelSDKSync::SettingsSection, TEXT("GameVersion"), *Settings->GameVersion, GGameIni);
			GConfig->Flush(false, GGameIni);
		}
		// Read before the Editor configuration is loaded again, because that load can bring back
		// an older choice from disk.
		const FString ActiveModPlugin = UQuorvelExportSettings::GetActiveModPlugin();
		GConfig->LoadFile(GEditorIni);
		UQuorvelExportSettings::SetActiveModPlugin(ActiveModPlugin);
	}
}

FQuorvelSDKSyncState::~FQuorvelSDKSyncState()
{
	FTSTicker::RemoveTicker(TickerHandle);
	TickerHandle.Reset();
	// The handle is unset if StartLiveSync returned early or no watcher was there. The module is
	// only used if still loaded, since it can be gone before this state during shutdown.
	if (WatcherHandle.IsValid() && FModuleManager::Get().IsModuleLoaded(TEXT("DirectoryWatcher")))
	{
		if (IDirectoryWatcher* Watcher = FModuleManager::GetModuleChecked<FDirectoryWatcherModule>(TEXT("DirectoryWatcher")).Get())
		{
			Watcher->UnregisterDirectoryChangedCallback_Handle(SdkDirectory, WatcherHandle);
		}
	}
	WatcherHandle.Reset();
	// A plan run still going ends with the state.
	PlanTask.Reset();
	OnUpdated = nullptr;
	CanApply = nullptr;
}

// Without a readable workspace file, an "sdkFile" entry and an editor build id, it returns before
// adding the watcher or ticker, and live sync stays off without a notice.
void QuorvelSDKSync::StartLiveSync(const TSharedRef<FQuorvelSDKSyncState>& State, const FString& ModProjectFile, TFunction<void()> OnUpdated, TFunction<bool()> CanApply)
{
	State->ModProjectFile = ModProjectFile;
	State->OnUpdated = MoveTemp(OnUpdated);
	State->CanApply = MoveTemp(CanApply);

	TSharedPtr<FJsonObject> Workspace;
	FString Error;
	FString SdkFile;
	FString BuildId;
	if (!QuorvelFiles::ReadJson(FPaths::ProjectDir() / QuorvelSDKWorkspace::WorkspaceFileName, WorkspaceFileMaxBytes, Workspace, Error) || !Workspace.IsValid()
		|| !QuorvelEngineJson::GetString(*Workspace, TEXT("sdkFile"), SdkFile) || SdkFile.IsEmpty() || !QuorvelSDKOffline::ReadEditorBuildId(BuildId, Error))
	{
		return;
	}
	State->SdkFile = FPaths::ConvertRelativePathToFull(SdkFile.Replace(TEXT("\\"), TEXT("/")));
	State->SdkDirectory = FPaths::GetPath(State->SdkFile);
	State->EditorBuildId = BuildId;
	State->ReportPath = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / ReportRelativePath);
	// The file as found at start counts as already applied, so only a later change leads to a plan
	// run.
	State->AppliedStamp = StampOf(State->SdkFile);

	// The watcher and ticker callbacks hold the state weakly. A strong reference would keep it
	// alive through its own callbacks, and the destructor that removes them would not run.
	const TWeakPtr<FQuorvelSDKSyncState> Weak = State;
	// The watcher only supplies the time of the last change. If it is unavailable, the ticker
	// still finds updates by comparing stamps, but without the quiet time being extended.
	if (FDirectoryWatcherModule* Module = FModuleManager::LoadModulePtr<FDirectoryWatcherModule>(TEXT("DirectoryWatcher")))
	{
		if (IDirectoryWatcher* Watcher = Module->Get())
		{
			Watcher->RegisterDirectoryChangedCallback_Handle(State->SdkDirectory, IDirectoryWatcher::FDirectoryChanged::CreateLambda([Weak](const TArray<FFileChangeData>& Changes) {
				if (const TSharedPtr<FQuorvelSDKSyncState> Pinned = Weak.Pin())
				{
					OnDirectoryChanged(*Pinned, Changes);
				}
			}),
				State->WatcherHandle, IDirectoryWatcher::WatchOptions::IgnoreChangesInSubtree | IDirectoryWatcher::WatchOptions::IncludeDirectoryChanges);
		}
	}
	State->TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelSDKSync"), static_cast<float>(TickSeconds), [Weak](float) {
		const TSharedPtr<FQuorvelSDKSyncState> Pinned = Weak.Pin();
		// Returning false removes the ticker, which happens here once the state is gone.
		return Pinned.IsValid() && Tick(Pinned.ToSharedRef());
	});
	UE_LOG(LogQuorvel, Display, Texts::Watching, *State->SdkFile);
}

// Notes only the time; the update itself is started by Tick. The added slash limits the prefix
// test to paths below the SDK path: for "D:/Sdk/Pack", "D:/Sdk/Pack/a" counts but "D:/Sdk/Pack2"
// does not.
void QuorvelSDKSync::OnDirectoryChanged(FQuorvelSDKSyncState& State, const TArray<FFileChangeData>& Changes)
{
	for (const FFileChangeData& Change : Changes)
	{
		const FString Name = FPaths::ConvertRelativePathToFull(Change.Filename.Replace(TEXT("\\"), TEXT("/")));
		if (Name.Equals(State.SdkFile, ESearchCase::IgnoreCase) || Name.StartsWith(State.SdkFile + TEXT("/"), ESearchCase::IgnoreCase))
		{
			State.LastChangeSeconds = FPlatformTime::Seconds();
			return;
		}
	}
}

// Returns true on every path to keep the ticker going. The busy test comes first, so a plan that
// finishes during play waits and is applied after the session.
bool QuorvelSDKSync::Tick(const TSharedRef<FQuorvelSDKSyncState>& State)
{
	if (IsEditorBusy(*State))
	{
		return true;
	}
	if (State->PlanTask.IsValid())
	{
		const int32 Result = State->PlanResult.load();
		if (Result == FQuorvelSDKSyncState::PlanRunning)
		{
			return true;
		}
		State->PlanTask.Reset();
		if (Result != 0)
		{
			ShowNotice(Texts::PlanFailed, EQuorvelNotificationResult::Failure);
		}
		else
		{
			ApplyUpdate(*State);
		}
		// Marks the stamp as handled after failure too, so the same file is not planned again on
		// every tick. PendingStamp dates from before the plan, so a file changed meanwhile still
		// differs and gets its own run. If ApplyUpdate emptied it, the empty value differs from
		// any present file and a new plan follows.
		State->AppliedStamp = State->PendingStamp;
		return true;
	}
	const FString Stamp = StampOf(State->SdkFile);
	// A missing file has an empty stamp and starts nothing, as when it is briefly absent while
	// being replaced. Each watcher event restarts the quiet time, which lets a long copy finish
	// first.
	if (!Stamp.IsEmpty() && !Stamp.Equals(State->AppliedStamp, ESearchCase::IgnoreCase) && FPlatformTime::Seconds() - State->LastChangeSeconds >= QuietSeconds)
	{
		State->PendingStamp = Stamp;
		StartPlanRun(State);
	}
	return true;
}

void QuorvelSDKSync::StartPlanRun(const TSharedRef<FQuorvelSDKSyncState>& State)
{
	// Set before the launch, because a quick run may store its exit code before Launch returns and
	// a later store would overwrite it.
	State->PlanResult.store(FQuorvelSDKSyncState::PlanRunning);
	FQuorvelToolCommand Command;
	FString Error;
	if (!FQuorvelToolTasks::MakeCommand(BuildSyncCommand(*State, true, FString()), Command, Error))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Error);
		ShowNotice(Error, EQuorvelNotificationResult::Failure);
		// Counts the stamp as handled, so the error is shown once and not on every tick until the
		// file changes.
		State->AppliedStamp = State->PendingStamp;
		return;
	}
	FQuorvelToolTaskCallbacks Callbacks;
	Callbacks.OnOutput = [](const FString& Line) { UE_LOG(LogQuorvel, Display, TEXT("[SDK Sync] %s"), *Line); };
	const TWeakPtr<FQuorvelSDKSyncState> Weak = State;
	Callbacks.OnCompleted = [Weak](int32 ExitCode) {
		if (const TSharedPtr<FQuorvelSDKSyncState> Pinned = Weak.Pin())
		{
			Pinned->PlanResult.store(ExitCode);
		}
	};
	// A run that could not start stays as the plan task with a failed result: the next tick reports it.
	State->PlanTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::SdkSync);
	if (!FQuorvelToolTasks::Get().Launch(State->PlanTask.ToSharedRef(), Command, MoveTemp(Callbacks)))
	{
		State->PlanResult.store(1);
	}
}

// Runs in a fixed order: unload, detach, reset policies, run the tool, reload, rescan, refresh
// settings, notify. Each step relies on the ones before it, and the tool must not replace files
// that loaded packages still hold open.
void QuorvelSDKSync::ApplyUpdate(FQuorvelSDKSyncState& State)
{
	FQuorvelSDKSyncReport Plan;
	FString Error;
	if (!ReadReport(State.ReportPath, Plan, Error))
	{
		UE_LOG(LogQuorvel, Warning, Texts::ReportInvalidLog, *Error, *State.ReportPath);
		ShowNotice(Texts::ReportInvalid, EQuorvelNotificationResult::Failure);
		return;
	}
	// Leaves before any package or file is touched. Tick then marks the stamp as handled, so the
	// notice is not repeated for this file.
	if (Plan.Status.Equals(TEXT("restartRequired"), ESearchCase::IgnoreCase))
	{
		ShowNotice(Texts::RestartRequired, EQuorvelNotificationResult::Failure);
		return;
	}

	FApplyingScope Applying(State.bApplying);
	FScopedSlowTask Progress(1.0f, QuorvelText::FromSource(Texts::Progress));
	Progress.MakeDialog();

	// Removed packages are unloaded before any changed one is detached, so that a refusal leaves
	// every package as it was.
	TArray<UPackage*> ToUnload;
	for (const FString& Name : Plan.RemovedPackages)
	{
		UPackage* Package = FindPackage(nullptr, *Name);
		// Only loaded packages are found, and those with unsaved changes are left alone.
		// BuildSyncCommand names the same kind of package to the tool as protected.
		if (Package != nullptr && !Package->IsDirty())
		{
			ToUnload.Add(Package);
		}
	}
	FText UnloadError;
	if (!ToUnload.IsEmpty() && !UPackageTools::UnloadPackages(ToUnload, UnloadError, false))
	{
		ShowNotice(Texts::StillReferenced, EQuorvelNotificationResult::Failure);
		// Tick copies this empty stamp to AppliedStamp, so the update is planned again on a later
		// tick instead of being dropped.
		State.PendingStamp.Reset();
		return;
	}
	TArray<TWeakObjectPtr<UPackage>> ToReload;
	for (const FString& Name : Plan.ChangedPackages)
	{
		UPackage* Package = FindPackage(nullptr, *Name);
		if (Package != nullptr && !Package->IsDirty())
		{
			// Detaches the package from its file so that the tool can replace it on disk. The weak
			// pointer allows for the package being collected before the reload.
			ResetLoaders(Package);
			ToReload.Add(Package);
		}
	}

	// Done before the tool changes the project, so that policies of the old SDK are not used with
	// new files. The mark stays set if one of the next two steps fails and returns.
	QuorvelSDKOffline::ResetReadOnlyPolicies(true);

	// Waits for the tool to finish. Passing the plan's revision ties this run to the plan whose
	// packages were just prepared.
	const FQuorvelToolRunResult ApplyRun = FQuorvelToolTasks::Run(BuildSyncCommand(State, false, Plan.Revision));
	if (!ApplyRun.bLaunched || ApplyRun.ExitCode != 0)
	{
		UE_LOG(LogQuorvel, Warning, Texts::ApplyFailedLog, *ApplyRun.StdOut, *ApplyRun.StdErr);
		ShowNotice(Texts::ApplyFailed, EQuorvelNotificationResult::Failure);
		return;
	}
	FQuorvelSDKSyncReport Applied;
	if (!ReadReport(State.ReportPath, Applied, Error))
	{
		UE_LOG(LogQuorvel, Warning, Texts::ResultUnreadableLog, *Error);
		ShowNotice(Texts::ResultUnreadable, EQuorvelNotificationResult::Failure);
		return;
	}

	TArray<UPackage*> Reload;
	for (const TWeakObjectPtr<UPackage>& Package : ToReload)
	{
		// The second report decides: a package is reloaded only if it was detached above, still
		// exists and is listed as changed by the apply run.
		if (Package.IsValid() && Applied.ChangedPackages.ContainsByPredicate([&Package](const FString& Name) { return Name.Equals(Package->GetName(), ESearchCase::IgnoreCase); }))
		{
			Reload.Add(Package.Get());
		}
	}
	if (!Reload.IsEmpty())
	{
		TArray<UPackage*> Reloaded;
		FText ReloadError;
		// A failed reload is only logged and the update goes on, because the files on disk have
		// already been replaced.
		if (!UPackageTools::ReloadPackages(Reload, Reloaded, ReloadError) && !ReloadError.IsEmpty())
		{
			UE_LOG(LogQuorvel, Warning, Texts::ReloadLog, *ReloadError.ToString());
		}
	}

	const FString Project = ProjectDirectory();
	TArray<FString> Rescan;
	for (const FString& File : Applied.ChangedFiles)
	{
		if (File.EndsWith(TEXT(".uasset"), ESearchCase::IgnoreCase) || File.EndsWith(TEXT(".umap"), ESearchCase::IgnoreCase))
		{
			// Report paths are relative to the project: "Content\A.uasset" becomes
			// "C:/Work/Mod/Content/A.uasset" for a project in "C:/Work/Mod". Other file types are
			// no concern of the asset registry.
			Rescan.Add(FPaths::ConvertRelativePathToFull(Project / File.Replace(TEXT("\\"), TEXT("/"))));
		}
	}
	if (!Rescan.IsEmpty())
	{
		// The second argument forces a rescan; without it, files the registry already knows could
		// keep their old data.
		IAssetRegistry::Get().ScanFilesSynchronous(Rescan, true);
	}

	// A removed input file matters as much as a changed one, since its mappings would otherwise
	// stay in the cached configuration.
	if (GConfig != nullptr && (NamesFile(Applied.ChangedFiles, TEXT("Config/DefaultInput.ini")) || NamesFile(Applied.RemovedFiles, TEXT("Config/DefaultInput.ini"))))
	{
		GConfig->LoadFile(GInputIni);
		FEditorDelegates::OnActionAxisMappingsChanged.Broadcast();
	}

	// Comes before OnUpdated, so the callback already sees the new settings.
	RefreshSdkSettings();
	if (State.OnUpdated)
	{
		State.OnUpdated();
	}
	// Asked only after OnUpdated, because the registry was reset above and this function does not
	// fill it again itself. The new files are in place even when this returns early.
	if (!QuorvelAssetPolicy::IsDependencyPolicyAvailable())
	{
		UE_LOG(LogQuorvel, Warning, Texts::PolicyUnavailableLog, Texts::PolicyUnavailable);
		ShowNotice(Texts::EditingLocked, EQuorvelNotificationResult::Failure);
		return;
	}

	if (FPropertyEditorModule* PropertyEditor = FModuleManager::GetModulePtr<FPropertyEditorModule>(TEXT("PropertyEditor")))
	{
		PropertyEditor->NotifyCustomizationModuleChanged();
	}
	Progress.EnterProgressFrame(1.0f);
	const int32 Retained = Applied.DeferredPackages.Num();
	ShowNotice(Retained > 0 ? Texts::UpdatedKeptOverrides : Texts::Updated, EQuorvelNotificationResult::Success);
	UE_LOG(LogQuorvel, Display, Texts::AppliedLog, *Plan.Revision, Applied.ChangedPackages.Num(), Retained);
}

// The plan and apply runs differ only in their last options: the plan gets "--plan-only", the
// apply run "--expected-revision" unless the revision is empty. Protected packages are collected
// anew each time, so one edited between the two runs is included in the second.
FString QuorvelSDKSync::BuildSyncCommand(const FQuorvelSDKSyncState& State, bool bPlanOnly, const FString& ExpectedRevision)
{
	using QuorvelModTool::QuotePath;
	FString Arguments = TEXT("sdk-sync --sdk ") + QuotePath(State.SdkFile) + TEXT(" --mod-project ") + QuotePath(State.ModProjectFile) + TEXT(" --workspace ")
		+ QuotePath(ProjectDirectory()) + TEXT(" --editor-build-id ") + QuotePath(State.EditorBuildId) + TEXT(" --report ") + QuotePath(State.ReportPath);
	if (bPlanOnly)
	{
		Arguments += TEXT(" --plan-only");
	}
	else if (!ExpectedRevision.IsEmpty())
	{
		Arguments += TEXT(" --expected-revision ") + QuotePath(ExpectedRevision);
	}
	for (const FString& Package : CollectProtectedPackages())
	{
		Arguments += TEXT(" --protected-package ") + QuotePath(Package);
	}
	return Arguments;
}

// Goes through the packages in memory and loads nothing; a package that is not loaded has no
// unsaved changes to protect.
TArray<FString> QuorvelSDKSync::CollectProtectedPackages()
{
	TArray<FString> Names;
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		if (It->IsDirty())
		{
			Names.Add(It->GetName());
		}
	}
	return Names;
}

// Joins modification time in ticks and size, so 500 ticks and 20 bytes give "500:20". The content
// is not read, which keeps the check cheap enough for every tick. A missing file has a negative
// size and gives an empty stamp.
FString QuorvelSDKSync::StampOf(const FString& File)
{
	IFileManager& Files = IFileManager::Get();
	const int64 Size = Files.FileSize(*File);
	if (File.IsEmpty() || Size < 0)
	{
		return FString();
	}
	return FString::Printf(TEXT("%lld:%lld"), static_cast<long long>(Files.GetTimeStamp(*File).GetTicks()), static_cast<long long>(Size));
}

// Status and revision must be present as strings, while a missing list simply stays empty. On
// failure the report is left empty, so a caller cannot act on half of it.
bool QuorvelSDKSync::ParseReport(const FJsonObject& Object, FQuorvelSDKSyncReport& OutReport, FString& OutError)
{
	OutReport = FQuorvelSDKSyncReport();
	const TSharedPtr<FJsonValue> Status = Object.TryGetField(TEXT("status"));
	const TSharedPtr<FJsonValue> Revision = Object.TryGetField(TEXT("revision"));
	if (!Status.IsValid() || Status->Type != EJson::String || !Revision.IsValid() || Revision->Type != EJson::String)
	{
		OutError = Texts::ReportFieldsMissing;
		return false;
	}
	OutReport.Status = Status->AsString();
	OutReport.Revision = Revision->AsString();
	ReadStrings(Object, TEXT("changedPackages"), OutReport.ChangedPackages);
	ReadStrings(Object, TEXT("removedPackages"), OutReport.RemovedPackages);
	ReadStrings(Object, TEXT("changedFiles"), OutReport.ChangedFiles);
	ReadStrings(Object, TEXT("removedFiles"), OutReport.RemovedFiles);
	ReadStrings(Object, TEXT("deferredPackages"), OutReport.DeferredPackages);
	// Package names are looked up as engine names; a report is a file a person can edit.
	for (const TArray<FString>* Packages : {&OutReport.ChangedPackages, &OutReport.RemovedPackages, &OutReport.DeferredPackages})
	{
		if (Packages->ContainsByPredicate([](const FString& Name) { return !QuorvelFiles::IsEngineName(Name); }))
		{
			OutReport = FQuorvelSDKSyncReport();
			OutError = Texts::ReportPackageName;
			return false;
		}
	}
	return true;
}

// A file that cannot be read leaves OutReport as it was; one that is read but refused leaves it
// empty.
bool QuorvelSDKSync::ReadReport(const FString& Path, FQuorvelSDKSyncReport& OutReport, FString& OutError)
{
	TSharedPtr<FJsonObject> Object;
	if (!QuorvelFiles::ReadJson(Path, ReportMaxBytes, Object, OutError))
	{
		return false;
	}
	return Object.IsValid() && ParseReport(*Object, OutReport, OutError);
}

void QuorvelSDKSync::ShowNotice(const FString& English, EQuorvelNotificationResult Result)
{
	QuorvelNotifications::Show(QuorvelText::FromSource(English), Result, NoticeSeconds);
}
