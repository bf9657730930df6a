/*
 * Runs one command line of the Mod tool as a background process and brings its end back to the
 * game thread. RunModTool checks, lets pending source saves finish, then fills an FRun for
 * StartProcess. The end arrives in FinishModTask, HandleModTaskCancelled or HandleLaunchFailure;
 * each releases Current before calling the completion, because that callback may start the next
 * run. The LastTool members outlive the run: RetryLastModTask starts from them, and an export
 * reads LastToolMessage for its report.
 */
#include "Editor/QuorvelModTaskRunner.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "Workspace/QuorvelModExportTask.h"
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelDiagnostics.h"
#include "QuorvelLog.h"
#include "QuorvelText.h"

#include "Async/Async.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "Widgets/Notifications/SNotificationList.h"

// Shared by the process callbacks, so it can outlive the runner. Completion sits behind a shared
// pointer because LastToolCompletion keeps the same function for a later retry.
struct FQuorvelModTaskRunner::FRun
{
	FText Title;
	TSharedPtr<TFunction<void(bool)>> Completion;
	TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> Feedback;
	TSharedPtr<SNotificationItem> Notification;
	TSharedPtr<FQuorvelExportTask> Task;
	// The tool task of this run, to tell it from a newer run's (the process's callbacks hold the
	// run, so the run must not hold its task).
	const FQuorvelToolTask* ToolTask = nullptr;
};

FQuorvelModTaskRunner::FQuorvelModTaskRunner(FQuorvelEditorModule& InModule)
	: Module(InModule)
	, AliveToken(MakeShared<int32>(0))
{
}

FQuorvelModTaskRunner::~FQuorvelModTaskRunner()
{
	// The token goes first: an end that Cancel brings about then finds it expired and just fades
	// its notification instead of calling into the destroyed runner.
	AliveToken.Reset();
	if (Current.IsValid())
	{
		Current->Cancel();
	}
}

void FQuorvelModTaskRunner::Refuse(const FString& Message, const TSharedPtr<FQuorvelExportTask>& Task, TFunction<void(bool)>& OnComplete)
{
	// Stored before the callback, since an export's completion builds its failure text from it.
	// That is also why a run with a task gets no notification of its own here.
	LastToolMessage = Message;
	if (!Task.IsValid())
	{
		Module.ShowNotification(QuorvelText::FromSource(LastToolMessage), EQuorvelNotificationResult::Failure);
	}
	if (OnComplete)
	{
		OnComplete(false);
	}
}

void FQuorvelModTaskRunner::RunModTool(const FString& Params, const FText& Title, TFunction<void(bool)> OnComplete, const TSharedPtr<FQuorvelExportTask>& Task,
	TFunction<void()> Retry)
{
	using namespace QuorvelEditorTexts;
	if (Task.IsValid())
	{
		// Copied, not moved, because the rest of this call still needs Retry. Stored this early,
		// it is at hand even if a check below refuses the run.
		LastToolRetry = Retry;
	}
	// The busy check has to come first, or a second request would overwrite WaitingRun while the
	// first still waits. After a false, OnComplete has been called or handed to the queue, so it
	// must not be used here.
	if (!RefuseWhileBusy(OnComplete) || !WaitForSourceSaves(Params, Title, OnComplete, Task, Retry))
	{
		return;
	}
	if (!IFileManager::Get().DirectoryExists(*FQuorvelEditorModule::GetEditorDataDir()))
	{
		return Refuse(Make(QuorvelPluginMissing).ToString(), Task, OnComplete);
	}
	FQuorvelToolCommand Command;
	FString Error;
	if (!FQuorvelToolTasks::MakeCommand(Params, Command, Error))
	{
		return Refuse(Error, Task, OnComplete);
	}

	const TSharedRef<FRun> Run = MakeShared<FRun>();
	Run->Title = Title;
	Run->Task = Task;
	Run->Feedback = Task.IsValid() ? Task->Feedback : TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe>(FQuorvelToolFeedback::Begin());
	Run->Completion = MakeShared<TFunction<void(bool)>>(MoveTemp(OnComplete));
	LastToolParams = Params;
	LastToolRetry = MoveTemp(Retry);
	LastToolTitle = Title;
	LastToolMessage.Reset();
	LastToolCompletion = Run->Completion;
	ShowRunNotification(*Run, QuorvelModTool::GetElapsedClockSeconds());
	StartProcess(Run, Command);
}

bool FQuorvelModTaskRunner::RefuseWhileBusy(TFunction<void(bool)>& OnComplete)
{
	// A Current whose process has ended does not block: its FinishModTask may still be queued for
	// the game thread. The new run then replaces Current, and ReleaseTask keeps the older run from
	// clearing it.
	if ((Current.IsValid() && Current->IsProcessRunning()) || WaitingRun.IsValid())
	{
		Module.ShowNotification(QuorvelEditorTexts::Make(QuorvelEditorTexts::ModToolBusy), EQuorvelNotificationResult::Failure);
		if (OnComplete)
		{
			OnComplete(false);
		}
		return false;
	}
	return true;
}

// A Mod task never overlaps a background source save: it waits until every requested save has
// finished and then starts from the top, or fails with the save.
bool FQuorvelModTaskRunner::WaitForSourceSaves(const FString& Params, const FText& Title, TFunction<void(bool)>& OnComplete,
	const TSharedPtr<FQuorvelExportTask>& Task, TFunction<void()>& Retry)
{
	FQuorvelSourceSaveQueue* Queue = Module.GetSourceSaveQueue();
	if (Queue == nullptr || !Queue->HasWork())
	{
		return true;
	}
	const TWeakPtr<int32> Alive = AliveToken;
	const TSharedRef<FQuorvelToolTask> Waiting = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::ModTask);
	WaitingRun = Waiting;
	Queue->AwaitIdle([this, Alive, Waiting, Params, Title, OnComplete = MoveTemp(OnComplete), Task, Retry = MoveTemp(Retry)](bool bSaved) mutable {
		if (!Alive.IsValid())
		{
			return;
		}
		// Cleared before RunModTool, whose busy check would otherwise refuse this very run.
		// Starting from the top also checks the queue again, so saves requested meanwhile are
		// waited for too.
		WaitingRun.Reset();
		if (bSaved)
		{
			RunModTool(Params, Title, MoveTemp(OnComplete), Task, MoveTemp(Retry));
		}
		else if (OnComplete)
		{
			OnComplete(false);
		}
	});
	return false;
}

void FQuorvelModTaskRunner::ShowRunNotification(FRun& Run, double StartSeconds)
{
	using namespace QuorvelEditorTexts;
	if (Run.Task.IsValid())
	{
		Run.Notification = Run.Task->Notification;
	}
	else
	{
		FNotificationInfo Info(Run.Title);
		// Captures the feedback and not the run, which owns the notification and would be kept
		// alive by it.
		const TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> Feedback = Run.Feedback;
		Info.SubText = TAttribute<FText>::CreateLambda([Feedback, StartSeconds]() { return QuorvelModTool::GetProgressText(*Feedback, StartSeconds); });
		Info.ExpireDuration = 15.0f;
		Info.WidthOverride = 420.0f;
		Info.bFireAndForget = false;
		const TWeakPtr<int32> Alive = AliveToken;
		Info.ButtonDetails.Add(FNotificationButtonInfo(Make(QuorvelEditorTexts::CancelModTask), FText::GetEmpty(), FSimpleDelegate::CreateLambda([this, Alive]() {
			if (Alive.IsValid())
			{
				this->CancelModTask();
			}
		}),
			SNotificationItem::CS_Pending));
		Info.ButtonDetails.Add(FNotificationButtonInfo(Make(QuorvelEditorTexts::RetryModTask), FText::GetEmpty(), FSimpleDelegate::CreateLambda([this, Alive]() {
			if (Alive.IsValid())
			{
				this->RetryLastModTask();
			}
		}),
			SNotificationItem::CS_Fail));
		Run.Notification = FSlateNotificationManager::Get().AddNotification(Info);
	}
	if (Run.Notification.IsValid())
	{
		Run.Notification->SetCompletionState(SNotificationItem::CS_Pending);
	}
}

void FQuorvelModTaskRunner::StartProcess(const TSharedRef<FRun>& Run, const FQuorvelToolCommand& Command)
{
	const TSharedRef<FQuorvelToolTask> ToolTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::ModTask);
	Current = ToolTask;
	Run->ToolTask = &ToolTask.Get();

	const TWeakPtr<int32> Alive = AliveToken;
	const auto FadeOnly = [](const TSharedRef<FRun>& Ended) {
		if (Ended->Notification.IsValid())
		{
			Ended->Notification->ExpireAndFadeout();
		}
	};
	FQuorvelToolTaskCallbacks Callbacks;
	// Lines arrive on the process's monitor thread; the record guards itself.
	Callbacks.OnOutput = [Feedback = Run->Feedback](const FString& Line) {
		Feedback->Consume(Line);
		UE_LOG(LogQuorvel, Display, TEXT("[Mod] %s"), *Line);
	};
	Callbacks.OnCompleted = [this, Alive, Run, FadeOnly](int32 ExitCode) {
		// The runner's members belong to the game thread, so the end is posted there. The token is
		// tested inside the posted task because the runner may be destroyed between posting and
		// running.
		AsyncTask(ENamedThreads::GameThread, [this, Alive, Run, FadeOnly, ExitCode]() {
			if (!Alive.IsValid())
			{
				return FadeOnly(Run);
			}
			FinishModTask(Run, ExitCode);
		});
	};
	Callbacks.OnCanceled = [this, Alive, Run, FadeOnly]() {
		AsyncTask(ENamedThreads::GameThread, [this, Alive, Run, FadeOnly]() {
			if (!Alive.IsValid())
			{
				return FadeOnly(Run);
			}
			HandleModTaskCancelled(Run);
		});
	};
	// On false the completion is called before RunModTool returns, so a caller must have its own
	// state ready beforehand, as BuildAndExportMod does.
	if (!FQuorvelToolTasks::Get().Launch(ToolTask, Command, MoveTemp(Callbacks)))
	{
		HandleLaunchFailure(Run);
	}
}

void FQuorvelModTaskRunner::HandleLaunchFailure(const TSharedRef<FRun>& Run)
{
	ReleaseTask(Run);
	LastToolMessage = QuorvelEditorTexts::Make(QuorvelEditorTexts::PythonLaunchFailed).ToString();
	if (!Run->Task.IsValid())
	{
		if (Run->Notification.IsValid())
		{
			Run->Notification->SetCompletionState(SNotificationItem::CS_Fail);
			Run->Notification->ExpireAndFadeout();
		}
		Module.ShowNotification(QuorvelText::FromSource(LastToolMessage), EQuorvelNotificationResult::Failure);
	}
	if (*Run->Completion)
	{
		(*Run->Completion)(false);
	}
}

void FQuorvelModTaskRunner::ReleaseTask(const TSharedRef<FRun>& Run)
{
	// Compares addresses and does not dereference Run->ToolTask, which may point to a task already
	// destroyed.
	if (Current.Get() == Run->ToolTask)
	{
		Current.Reset();
	}
}

void FQuorvelModTaskRunner::FinishModTask(const TSharedRef<FRun>& Run, int32 ExitCode)
{
	using namespace QuorvelEditorTexts;
	// Exit code 0 is the one success: it leaves the message empty and passes true on. Code 2, say,
	// stores CompletionSummary(2) and passes false on.
	LastToolMessage = ExitCode == 0 ? FString() : Run->Feedback->CompletionSummary(ExitCode);
	// An export's item stays pending here, as the publish run may follow the build;
	// ReportExportResult settles it.
	if (Run->Notification.IsValid() && !Run->Task.IsValid())
	{
		const FText Outcome = ExitCode == 0 ? Make(ModToolSucceeded) : QuorvelText::FromSource(LastToolMessage);
		Run->Notification->SetText(FText::Format(Make(ModToolFinished), Run->Title, Outcome));
		Run->Notification->SetCompletionState(ExitCode == 0 ? SNotificationItem::CS_Success : SNotificationItem::CS_Fail);
		Run->Notification->ExpireAndFadeout();
	}
	ReleaseTask(Run);
	if (*Run->Completion)
	{
		(*Run->Completion)(ExitCode == 0);
	}
}

void FQuorvelModTaskRunner::HandleModTaskCancelled(const TSharedRef<FRun>& Run)
{
	LastToolMessage = QuorvelEditorTexts::Make(QuorvelEditorTexts::ModToolCancelled).ToString();
	if (Run->Task.IsValid())
	{
		// Set before the completion below, which receives the same false as after a failure; this
		// flag is how PublishStagedMod and FinishExport tell the two apart.
		Run->Task->bCancelled = true;
	}
	else if (Run->Notification.IsValid())
	{
		Run->Notification->SetText(QuorvelText::FromSource(LastToolMessage));
		Run->Notification->SetCompletionState(SNotificationItem::CS_Fail);
		Run->Notification->ExpireAndFadeout();
	}
	ReleaseTask(Run);
	if (*Run->Completion)
	{
		(*Run->Completion)(false);
	}
}

void FQuorvelModTaskRunner::CancelModTask()
{
	if (Current.IsValid())
	{
		Current->Cancel();
	}
}

void FQuorvelModTaskRunner::RetryLastModTask()
{
	if (Current.IsValid() || !Module.CanRunModAction())
	{
		return;
	}
	// The owner's Retry goes before the stored line. For an export that line may be the publish
	// alone, and replaying it would skip the build and the export's own report.
	if (LastToolRetry)
	{
		// The run's owner starts it anew (it may start another run, which replaces this retry).
		const TFunction<void()> Retry = LastToolRetry;
		Retry();
		return;
	}
	if (LastToolParams.IsEmpty())
	{
		return;
	}
	// RunModTool replaces LastToolCompletion with the wrapper passed here, so Holder keeps the old
	// function. Each further retry adds one wrapper, and the first completion still gets the
	// result.
	const TSharedPtr<TFunction<void(bool)>> Holder = LastToolCompletion;
	RunModTool(LastToolParams, LastToolTitle, [Holder](bool bSucceeded) {
		if (Holder.IsValid() && *Holder)
		{
			(*Holder)(bSucceeded);
		}
	});
}
