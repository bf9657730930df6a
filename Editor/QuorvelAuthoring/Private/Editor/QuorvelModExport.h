#pragma once

#include "CoreMinimal.h"
#include "Common/QuorvelNotifications.h"
#include "Templates/Function.h"

class FQuorvelEditorModule;
class FQuorvelToolTask;
struct FQuorvelExportTask;

// The public export of the Mod: "build" stages it, then "publish" validates the staged Mod and
// writes the ".umod" with its runtime content and editable source. Both runs are one export task
// with one progress notification, and the Mod actions stay reserved from the start of the build to
// the report, the gap between the runs included.
class FQuorvelModExport
{
public:
	explicit FQuorvelModExport(FQuorvelEditorModule& InModule);

	// "Build and export...": proposes the remembered target, else the source package's name in the
	// game's Mods folder, and exports to the chosen absolute ".umod" file.
	void ShowExportDialog();
	// Every outcome is shown to the author; refusals before the task exists start nothing.
	void BuildAndExportMod(const FString& ExportPath);

	const TSharedPtr<FQuorvelExportTask>& GetCurrentTask() const { return CurrentExportTask; }

	// The live second line of a task's notification; empty once the task is gone.
	static FText GetExportProgressText(const TWeakPtr<FQuorvelExportTask>& WeakTask);
	// "<Saved>/Quorvel/Build/<plugin>", absolute.
	static FString GetStageFolder(const FString& Plugin);

private:
	struct FAttempt;
	void PublishStagedMod(const TSharedRef<FAttempt>& Attempt, bool bBuildSucceeded);
	void FinishExport(const TSharedRef<FAttempt>& Attempt, bool bPublishSucceeded);
	void ReportExportResult(const TSharedPtr<FQuorvelExportTask>& Task, EQuorvelNotificationResult Result);
	void ShowTaskNotification(const TSharedRef<FAttempt>& Attempt);
	// Exports again to the attempt's target while the editor is still on the attempt's Mod: the
	// Retry of the task's notification and of the Mod task runner.
	TFunction<void()> MakeRetry(const TSharedRef<FAttempt>& Attempt);
	// Ends the export's reservation of the Mod actions once Task is the current one.
	void EndTask(const TSharedPtr<FQuorvelExportTask>& Task);

	FQuorvelEditorModule& Module;
	TSharedPtr<FQuorvelExportTask> CurrentExportTask;
	// The reservation of the Mod actions, held as long as CurrentExportTask.
	TSharedPtr<FQuorvelToolTask> Reservation;
	// Buttons and completions hold a weak reference; once the export is gone they do nothing.
	TSharedPtr<int32> AliveToken;
};
