/*
 * Runs a Mod export as two tool runs that share one FQuorvelExportTask. BuildAndExportMod checks,
 * saves, fills an FAttempt and starts the build; its completion, PublishStagedMod, starts the
 * publish run, whose completion, FinishExport, remembers the target. Good or bad, the end goes
 * through ReportExportResult, which settles the notification and then has EndTask drop
 * CurrentExportTask and Reservation. Completions and buttons capture this beside a weak AliveToken
 * and test the token before touching a member.
 */
#include "Editor/QuorvelModExport.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Common/QuorvelEditorTexts.h"
#include "Workspace/QuorvelExportTargets.h"
#include "Workspace/QuorvelModExportTask.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelModTool.h"
#include "Common/QuorvelSDKWorkspace.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelExportSettings.h"
#include "QuorvelText.h"

#include "DesktopPlatformModule.h"
#include "FileHelpers.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

// What one export was started with, copied once so that the publish run uses the same paths and
// plugin as the build even if the active Mod changes between them. The completions hold it by
// shared reference, which also keeps Task alive through both runs.
struct FQuorvelModExport::FAttempt
{
	TSharedPtr<FQuorvelExportTask> Task;
	FString ExportFolder;
	FString StageFolder;
	FString ExportPath;
	FString SourceFile;
	FString ModProject;
	FString Plugin;
};

namespace
{
	bool IsModPackagePath(const FString& Path)
	{
		return Path.EndsWith(TEXT(".umod"), ESearchCase::IgnoreCase);
	}

	// The packages a failed save left dirty, one a line.
	FString UnsavedPackageNames()
	{
		TArray<UPackage*> Dirty;
		FEditorFileUtils::GetDirtyPackages(Dirty);
		TArray<FString> Names;
		for (const UPackage* Package : Dirty)
		{
			Names.Add(Package->GetName());
		}
		Names.Sort();
		return FString::Join(Names, TEXT("\n"));
	}
}

// The token's value does not matter, its lifetime does: it goes with this object, and the weak
// copies in the lambdas then turn invalid.
FQuorvelModExport::FQuorvelModExport(FQuorvelEditorModule& InModule)
	: Module(InModule)
	, AliveToken(MakeShared<int32>(0))
{
}

FString FQuorvelModExport::GetStageFolder(const FString& Plugin)
{
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/Build") / Plugin);
}

TFunction<void()> FQuorvelModExport::MakeRetry(const TSharedRef<FAttempt>& Attempt)
{
	// The two strings are copied instead of capturing Attempt. The notification keeps this
	// function in a button, and Attempt leads to Task and Task to the notification, so a captured
	// Attempt would close a ring of shared pointers that keeps itself alive.
	const TWeakPtr<int32> Alive = AliveToken;
	return [this, Alive, ExportPath = Attempt->ExportPath, ModProject = Attempt->ModProject]() {
		if (Alive.IsValid() && QuorvelModProject::GetModProjectFile().Equals(ModProject, ESearchCase::IgnoreCase))
		{
			BuildAndExportMod(ExportPath);
		}
	};
}

void FQuorvelModExport::EndTask(const TSharedPtr<FQuorvelExportTask>& Task)
{
	// A late report of an older task must not free the reservation that a newer export holds, so
	// both members are cleared only for the task they belong to.
	if (CurrentExportTask == Task)
	{
		CurrentExportTask.Reset();
		Reservation.Reset();
	}
}

void FQuorvelModExport::ShowExportDialog()
{
	using namespace QuorvelEditorTexts;
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	if (Platform == nullptr)
	{
		Module.ShowNotification(Make(ExportDialogMissing), EQuorvelNotificationResult::Failure);
		return;
	}
	const FString Previous = QuorvelExportTargets::GetExportTarget();
	const FString Source = QuorvelModProject::GetSourcePackagePath();
	const FString Base = Source.IsEmpty() ? FString() : FPaths::GetBaseFilename(Source);
	FString DefaultFile = Base + TEXT(".umod");
	// With source "Dragon.umod", a remembered "D:/Out/Dragon-Published.umod" is not offered as a
	// name: the default stays "Dragon.umod", though the folder is still "D:/Out". A remembered
	// "D:/Out/Beta.umod" gives "Beta.umod".
	if (!Previous.IsEmpty() && !FPaths::GetCleanFilename(Previous).Equals(Base + TEXT("-Published.umod"), ESearchCase::IgnoreCase))
	{
		DefaultFile = FPaths::GetCleanFilename(Previous);
	}
	FString DefaultFolder;
	if (!Previous.IsEmpty())
	{
		DefaultFolder = FPaths::GetPath(Previous);
	}
	else
	{
		const FString Game = QuorvelSDKWorkspace::GetGameDirectory();
		DefaultFolder = !Game.IsEmpty() && IFileManager::Get().DirectoryExists(*(Game / TEXT("Mods"))) ? Game / TEXT("Mods") : FString(FPlatformProcess::UserDir());
	}
	TArray<FString> Files;
	if (!Platform->SaveFileDialog(FSlateApplication::Get().FindBestParentWindowHandleForDialogs(nullptr), Make(ExportModDialog).ToString(), DefaultFolder,
			DefaultFile, TEXT("Public editable Mod (*.umod)|*.umod"), 0, Files)
		|| Files.Num() == 0)
	{
		return;
	}
	const FString Chosen = FPaths::ConvertRelativePathToFull(Files[0]);
	if (!IsModPackagePath(Chosen))
	{
		Module.ShowNotification(Make(ExportExtensionMismatch), EQuorvelNotificationResult::Failure);
		return;
	}
	BuildAndExportMod(Chosen);
}

void FQuorvelModExport::BuildAndExportMod(const FString& ExportPath)
{
	using namespace QuorvelEditorTexts;
	// A Retry or a script can ask while the menu entry is disabled: the author reads why.
	if (!Module.CanRunModAction())
	{
		const FText Reason = Module.GetModActionBlockReason();
		Module.ShowNotification(Reason.IsEmpty() ? Make(ModActionNoProject) : Reason, EQuorvelNotificationResult::Failure);
		return;
	}
	// The tool is a separate process and reads files, so edits that live only in the editor's
	// memory would be absent from the export.
	if (!Module.SaveDirtyPackagesForModAction())
	{
		Module.ShowNotification(FText::Format(Make(ExportSaveFailed), QuorvelText::FromSource(UnsavedPackageNames())), EQuorvelNotificationResult::Failure);
		return;
	}
	const FString Plugin = UQuorvelExportSettings::GetActiveModPlugin();
	FString Error;
	if (!QuorvelSDKCompatibility::CheckEditorBinding(Error))
	{
		Module.ShowNotification(QuorvelText::FromSource(Error), EQuorvelNotificationResult::Failure);
		return;
	}
	const FString ModProject = QuorvelModProject::GetModProjectFile();
	if (!Module.GetModWorkspace().ValidateLifecycle(ModProject, Error))
	{
		Module.ShowNotification(QuorvelText::FromSource(Error), EQuorvelNotificationResult::Failure);
		return;
	}
	// Asked again although ShowExportDialog has checked, because a Retry or another caller comes
	// here directly.
	if (!IsModPackagePath(ExportPath))
	{
		Module.ShowNotification(Make(RebuildExtensionMismatch), EQuorvelNotificationResult::Failure);
		return;
	}

	const TSharedRef<FAttempt> Attempt = MakeShared<FAttempt>();
	Attempt->ExportFolder = FPaths::GetPath(ExportPath);
	Attempt->SourceFile = QuorvelModProject::GetSourcePackagePath();
	Attempt->ModProject = ModProject;
	Attempt->StageFolder = GetStageFolder(Plugin);
	Attempt->ExportPath = ExportPath;
	Attempt->Plugin = Plugin;
	using QuorvelModTool::QuotePath;
	// The build line names no stage folder, yet PublishStagedMod passes the one from
	// GetStageFolder, so both sides must agree on that place.
	const FString Build = TEXT("build --project ") + QuotePath(FPaths::ConvertRelativePathToFull(FPaths::GetProjectFilePath())) + TEXT(" --mod-project ")
		+ QuotePath(ModProject) + TEXT(" --engine ") + QuotePath(FPaths::ConvertRelativePathToFull(FPaths::RootDir())) + TEXT(" --plugin ") + QuotePath(Plugin)
		+ TEXT(" --output ") + QuotePath(Attempt->ExportFolder) + TEXT(" --stage-only --package-type public");

	const TSharedRef<FQuorvelExportTask> Task = MakeShared<FQuorvelExportTask>();
	Task->ExportPath = ExportPath;
	Task->StartSeconds = QuorvelModTool::GetElapsedClockSeconds();
	Task->Feedback = FQuorvelToolFeedback::Begin();
	Attempt->Task = Task;
	// Task, notification and reservation have to stand before RunModTool, which can refuse and
	// call the completion with false before it returns. PublishStagedMod then reports on this
	// notification, and EndTask clears these members only if CurrentExportTask is already this
	// task.
	CurrentExportTask = Task;
	Reservation = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::Export);
	ShowTaskNotification(Attempt);

	const TWeakPtr<int32> Alive = AliveToken;
	Module.RunModTool(Build, Make(BuildModOfflineOperation), [this, Alive, Attempt](bool bSucceeded) {
		if (Alive.IsValid())
		{
			PublishStagedMod(Attempt, bSucceeded);
		}
	}, Task, MakeRetry(Attempt));
}

void FQuorvelModExport::ShowTaskNotification(const TSharedRef<FAttempt>& Attempt)
{
	using namespace QuorvelEditorTexts;
	FNotificationInfo Info(Make(ExportModOperation));
	const TWeakPtr<FQuorvelExportTask> WeakTask = Attempt->Task;
	Info.SubText = TAttribute<FText>::CreateLambda([WeakTask]() { return GetExportProgressText(WeakTask); });
	// Without fire-and-forget the item stays up for as long as the export takes; the 15 seconds
	// begin when ReportExportResult calls ExpireAndFadeout.
	Info.bFireAndForget = false;
	Info.ExpireDuration = 15.0f;
	Info.WidthOverride = 420.0f;
	const TWeakPtr<int32> Alive = AliveToken;
	Info.ButtonDetails.Add(FNotificationButtonInfo(Make(CancelModTask), FText::GetEmpty(), FSimpleDelegate::CreateLambda([this, Alive]() {
		if (Alive.IsValid())
		{
			Module.CancelModTask();
		}
	}),
		SNotificationItem::CS_Pending));
	Info.ButtonDetails.Add(FNotificationButtonInfo(Make(RetryModTask), FText::GetEmpty(), FSimpleDelegate::CreateLambda(MakeRetry(Attempt)), SNotificationItem::CS_Fail));
	Attempt->Task->Notification = FSlateNotificationManager::Get().AddNotification(Info);
	if (Attempt->Task->Notification.IsValid())
	{
		Attempt->Task->Notification->SetCompletionState(SNotificationItem::CS_Pending);
	}
}

void FQuorvelModExport::PublishStagedMod(const TSharedRef<FAttempt>& Attempt, bool bBuildSucceeded)
{
	using namespace QuorvelEditorTexts;
	const TSharedPtr<FQuorvelExportTask>& Task = Attempt->Task;
	if (Task->bFinished)
	{
		return;
	}
	// The runner sets bCancelled before it calls the completion. Testing it keeps a cancelled
	// export from reaching the publish run and, below, tells a cancel from a failure.
	if (bBuildSucceeded && !Task->bCancelled)
	{
		using QuorvelModTool::QuotePath;
		const FString Publish = TEXT("publish --stage ") + QuotePath(Attempt->StageFolder) + TEXT(" --output ") + QuotePath(Attempt->ExportFolder)
			+ TEXT(" --package-file ") + QuotePath(Attempt->ExportPath) + TEXT(" --source-file ") + QuotePath(Attempt->SourceFile) + TEXT(" --mod-project ")
			+ QuotePath(Attempt->ModProject);
		const TWeakPtr<int32> Alive = AliveToken;
		// Passing the same Task keeps notification, feedback and reservation across both runs. A
		// publish that is refused at once still ends in FinishExport with false.
		Module.RunModTool(Publish, Make(ExportModOperation), [this, Alive, Attempt](bool bSucceeded) {
			if (Alive.IsValid())
			{
				FinishExport(Attempt, bSucceeded);
			}
		}, Task, MakeRetry(Attempt));
		return;
	}
	// Reported before the two Module calls, so the export has already let go of its reservation
	// when they run.
	ReportExportResult(Task, EQuorvelNotificationResult::Failure);
	if (!Task->bCancelled)
	{
		Module.ShowModCompatibilityIssues();
		Module.ResolveExportSourceConflict(Attempt->ExportPath);
	}
}

void FQuorvelModExport::FinishExport(const TSharedRef<FAttempt>& Attempt, bool bPublishSucceeded)
{
	const TSharedPtr<FQuorvelExportTask>& Task = Attempt->Task;
	if (Task->bFinished)
	{
		return;
	}
	const bool bSucceeded = bPublishSucceeded && !Task->bCancelled;
	// A failed or cancelled publish leaves the remembered target as it was, and the next dialog
	// proposes that one.
	if (bSucceeded)
	{
		QuorvelExportTargets::RememberExportTarget(Attempt->Plugin, Attempt->ExportPath);
	}
	ReportExportResult(Task, bSucceeded ? EQuorvelNotificationResult::Success : EQuorvelNotificationResult::Failure);
	if (!bPublishSucceeded && !Task->bCancelled)
	{
		Module.ResolveExportSourceConflict(Attempt->ExportPath);
	}
}

void FQuorvelModExport::ReportExportResult(const TSharedPtr<FQuorvelExportTask>& Task, EQuorvelNotificationResult Result)
{
	using namespace QuorvelEditorTexts;
	const bool bSucceeded = Result == EQuorvelNotificationResult::Success;
	if (Task.IsValid() && !Task->bFinished)
	{
		// Set before anything is shown, so a second call for this task changes no text. It still
		// reaches EndTask, which does nothing once the task is no longer current.
		Task->bFinished = true;
		if (const TSharedPtr<SNotificationItem>& Item = Task->Notification; Item.IsValid())
		{
			const FText Elapsed = QuorvelModTool::GetElapsedSecondsText(Task->StartSeconds);
			const FText Path = QuorvelText::FromSource(Task->ExportPath);
			Item->SetText(Make(bSucceeded ? ModExportSucceeded : Task->bCancelled ? ModExportCancelled : ModExportFailed));
			// The failure text reads the runner's last message, so it has to be built before
			// another run starts and resets that message.
			Item->SetSubText(bSucceeded ? FText::Format(Make(ModExportResult), Path, Elapsed)
										: FText::Format(Make(ModExportFailure), QuorvelModTool::GetStageText(Task->Feedback->GetStage()),
											  QuorvelText::FromSource(Module.GetModTaskRunner().GetLastToolMessage()), Path, Elapsed));
			QuorvelNotifications::MarkResult(*Item, Result);
			Item->ExpireAndFadeout();
		}
	}
	EndTask(Task);
}

FText FQuorvelModExport::GetExportProgressText(const TWeakPtr<FQuorvelExportTask>& WeakTask)
{
	const TSharedPtr<FQuorvelExportTask> Task = WeakTask.Pin();
	return Task.IsValid() ? QuorvelModTool::GetProgressText(*Task->Feedback, Task->StartSeconds) : FText::GetEmpty();
}
