#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FMonitoredProcess;
class FQuorvelEditorModule;
class FQuorvelToolFeedback;
class SNotificationItem;

// The outside tool as the editor module runs it: where it is, how its command lines are quoted, and
// the one visible Mod task at a time.
struct FQuorvelToolCommand
{
	FString Executable;
	FString Arguments;
};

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
	// Every tool command line quotes its paths and names with this.
	inline FString QuotePath(const FString& Value) { return QuoteArgument(Value); }

	// The display text of a tool stage id.
	FText GetStageText(const FString& Stage);
	// "<stage>\nElapsed: <seconds> seconds", for the progress notification's second line.
	FText GetProgressText(const FQuorvelToolFeedback& Feedback, double StartSeconds);
}

// The editor's single Mod task: one tool process at a time, its progress notification with Cancel
// and Retry, its output lines fed to a tool-feedback record and to the log, and its completion
// callback called once on the game thread.
class FQuorvelModTaskRunner
{
public:
	explicit FQuorvelModTaskRunner(const FQuorvelEditorModule& InModule);
	~FQuorvelModTaskRunner();

	void RunModTool(const FString& Params, const FText& Title, TFunction<void(bool)> OnComplete);
	void CancelModTask();
	void RetryLastModTask();

	bool IsRunning() const { return ModTaskProcess.IsValid(); }
	const FString& GetLastToolArguments() const { return LastToolArguments; }
	const FString& GetLastToolMessage() const { return LastToolMessage; }
	const FText& GetLastTaskTitle() const { return LastTaskTitle; }

private:
	struct FRun;
	void FinishModTask(const TSharedRef<FRun>& Run, int32 ExitCode);
	void HandleModTaskCancelled(const TSharedRef<FRun>& Run);
	void Fail(const FString& Message, TFunction<void(bool)>& OnComplete);

	const FQuorvelEditorModule& Module;
	TSharedPtr<FMonitoredProcess> ModTaskProcess;
	FString LastToolArguments;
	FString LastToolMessage;
	FText LastTaskTitle;
	TSharedPtr<TFunction<void(bool)>> LastTaskCompletion;
	// Callbacks posted by the process hold a weak reference; after the runner is gone they only
	// fade the notification.
	TSharedPtr<int32> AliveToken;
};
