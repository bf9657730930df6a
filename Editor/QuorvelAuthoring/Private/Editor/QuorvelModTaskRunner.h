#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "Workspace/QuorvelModTool.h"

class FQuorvelEditorModule;
class FQuorvelToolTask;
struct FQuorvelExportTask;

// The editor's single Mod task: one tool process at a time, its progress notification with Cancel
// and Retry, its output lines fed to a tool-feedback record and to the log, and its completion
// callback called once on the game thread. A run may belong to an export task, whose notification
// and feedback it then uses; the export reports the outcome itself.
class FQuorvelModTaskRunner
{
public:
	explicit FQuorvelModTaskRunner(FQuorvelEditorModule& InModule);
	~FQuorvelModTaskRunner();

	// Retry, when given, is what the notification's Retry does for this run instead of running the
	// same line again: a panel's save retries with what the panel holds by then, an export exports
	// again. An export's Retry stands from the export's first run until a run of no export starts.
	void RunModTool(const FString& Params, const FText& Title, TFunction<void(bool)> OnComplete, const TSharedPtr<FQuorvelExportTask>& Task = nullptr,
		TFunction<void()> Retry = nullptr);
	void CancelModTask();
	// Nothing while a task runs or a Mod action may not run.
	void RetryLastModTask();

	// A task counts as running from the moment it is asked for, also while it still waits behind
	// background source saves: a second task asked for meanwhile is refused as busy instead of
	// starting first and making the waiting one fail when its turn comes.
	bool IsRunning() const { return Current.IsValid() || WaitingRun.IsValid(); }
	const FString& GetLastToolArguments() const { return LastToolParams; }
	const FString& GetLastToolMessage() const { return LastToolMessage; }
	// The background source save reports its failures here as well.
	void SetLastToolMessage(const FString& Message) { LastToolMessage = Message; }
	const FText& GetLastTaskTitle() const { return LastToolTitle; }

private:
	struct FRun;
	// The checks before a run: false, after refusing it, when it may not start now (another task
	// runs, or it waits for the background source saves and starts from the top once they ended).
	bool RefuseWhileBusy(TFunction<void(bool)>& OnComplete);
	bool WaitForSourceSaves(const FString& Params, const FText& Title, TFunction<void(bool)>& OnComplete, const TSharedPtr<FQuorvelExportTask>& Task,
		TFunction<void()>& Retry);
	// The run's own progress notification with Cancel and Retry; an export's run uses the export's.
	void ShowRunNotification(FRun& Run, double StartSeconds);
	void StartProcess(const TSharedRef<FRun>& Run, const FQuorvelToolCommand& Command);
	void FinishModTask(const TSharedRef<FRun>& Run, int32 ExitCode);
	void HandleModTaskCancelled(const TSharedRef<FRun>& Run);
	void HandleLaunchFailure(const TSharedRef<FRun>& Run);
	void Refuse(const FString& Message, const TSharedPtr<FQuorvelExportTask>& Task, TFunction<void(bool)>& OnComplete);
	// Lets go of Current only while it is still this run's task, so that a newer run stays busy
	// and cancellable.
	void ReleaseTask(const TSharedRef<FRun>& Run);

	FQuorvelEditorModule& Module;
	// The task of the run in progress.
	TSharedPtr<FQuorvelToolTask> Current;
	// Valid while a run waits for the background source saves; the queue's waiter owns the task,
	// so a waiter the queue drops uncalled (at exit) leaves nothing waiting.
	TWeakPtr<FQuorvelToolTask> WaitingRun;
	FString LastToolParams;
	FString LastToolMessage;
	FText LastToolTitle;
	TSharedPtr<TFunction<void(bool)>> LastToolCompletion;
	TFunction<void()> LastToolRetry;
	// Callbacks posted by the process hold a weak reference; after the runner is gone they only
	// fade the notification.
	TSharedPtr<int32> AliveToken;
};
