#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FMonitoredProcess;
class FQuorvelEditorModule;
class FQuorvelToolFeedback;
class SNotificationItem;
struct FQuorvelExportTask;

// The outside tool as the editor module runs it: where it is, how its command lines are quoted, and
// the one visible Mod task at a time.
struct FQuorvelToolCommand
{
	FString Executable;
	FString Arguments;
};

// The result of one synchronous tool run.
struct FQuorvelToolRunResult
{
	bool bLaunched = false;
	// 1 when the process never ran.
	int32 ExitCode = 1;
	FString StdOut;
	// The refusal text when the command was refused before a process started.
	FString StdErr;
};

// Stands in for the real process run (tests); unbound means the real run.
using FQuorvelToolRunner = TFunction<FQuorvelToolRunResult(const FQuorvelToolCommand&)>;

namespace QuorvelModTool
{
	inline constexpr const TCHAR* ToolMissing = TEXT("QV4210: QuorvelTool.exe is missing. Repair or reinstall the complete Mod Editor package.");

	// "<editor data folder>/Tools/QuorvelTool/QuorvelTool.exe" when it exists.
	[[nodiscard]] bool FindToolExecutable(FQuorvelToolCommand& OutCommand, FString& OutError);

	// Quotes one argument so that a Windows program's start-up code splits it back into exactly
	// Value: the value in double quotes, a double quote inside escaped as \", and the backslashes
	// that stand before a double quote or before the closing quote doubled. (Dropping quotes and
	// leaving backslashes alone would let a path ending in "\" swallow the closing quote.)
	FString QuoteArgument(const FString& Value);
	// Every path or name on a tool command line: its double quotes dropped (no path or name holds
	// one), then quoted as above.
	FString QuotePath(const FString& Value);

	// The display text of a tool stage id.
	FText GetStageText(const FString& Stage);
	// The clock of an operation's elapsed time: the host's, which a scripted run's frames do not move.
	double GetElapsedClockSeconds();
	// Whole seconds since StartSeconds (read from the clock above), as a number in the UI's culture.
	FText GetElapsedSecondsText(double StartSeconds);
	// "<stage>\nElapsed: <seconds> seconds", for the progress notification's second line.
	FText GetProgressText(const FQuorvelToolFeedback& Feedback, double StartSeconds);

	// One synchronous run of Command on the calling thread (Runner replaces the process when bound).
	FQuorvelToolRunResult ExecuteCommand(const FQuorvelToolCommand& Command, const FQuorvelToolRunner& Runner);
	// Locates the tool and runs it with Arguments to its end on the calling thread; false when it
	// did not start (OutStdErr then holds the reason, OutExitCode 1).
	bool RunToolSync(const FString& Arguments, int32& OutExitCode, FString& OutStdOut, FString& OutStdErr);
	// The synchronous runs of the module go through this when bound (tests); unbound, the real tool.
	void SetSyncRunnerForTests(FQuorvelToolRunner Runner);
}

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
	// same line again: a panel's save retries with what the panel holds by then.
	void RunModTool(const FString& Params, const FText& Title, TFunction<void(bool)> OnComplete, const TSharedPtr<FQuorvelExportTask>& Task = nullptr,
		TFunction<void()> Retry = nullptr);
	void CancelModTask();
	// Nothing while a task runs or a Mod action may not run.
	void RetryLastModTask();

	// A task counts as running from the moment it is asked for, also while it still waits behind
	// background source saves: a second task asked for meanwhile is refused as busy instead of
	// starting first and making the waiting one fail when its turn comes.
	bool IsRunning() const { return ToolProcess.IsValid() || WaitingRun.IsValid(); }
	const FString& GetLastToolArguments() const { return LastToolParams; }
	const FString& GetLastToolMessage() const { return LastToolMessage; }
	// The background source save reports its failures here as well.
	void SetLastToolMessage(const FString& Message) { LastToolMessage = Message; }
	const FText& GetLastTaskTitle() const { return LastToolTitle; }

private:
	struct FRun;
	void FinishModTask(const TSharedRef<FRun>& Run, int32 ExitCode);
	void HandleModTaskCancelled(const TSharedRef<FRun>& Run);
	void Refuse(const FString& Message, const TSharedPtr<FQuorvelExportTask>& Task, TFunction<void(bool)>& OnComplete);
	// Empties ToolProcess only while it still holds this run's process, so that a newer run stays
	// busy and cancellable.
	void ReleaseProcess(const TSharedRef<FRun>& Run);

	FQuorvelEditorModule& Module;
	TSharedPtr<FMonitoredProcess> ToolProcess;
	// Valid while a task waits for the background source saves; the queue's waiter owns the token,
	// so a waiter the queue drops uncalled (at exit) leaves nothing waiting.
	TWeakPtr<int32> WaitingRun;
	FString LastToolParams;
	FString LastToolMessage;
	FText LastToolTitle;
	TSharedPtr<TFunction<void(bool)>> LastToolCompletion;
	TFunction<void()> LastToolRetry;
	// Callbacks posted by the process hold a weak reference; after the runner is gone they only
	// fade the notification.
	TSharedPtr<int32> AliveToken;
};
