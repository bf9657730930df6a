#pragma once

#include "CoreMinimal.h"
#include "QuorvelDiagnostics.h"

class SNotificationItem;

// One export attempt: its two tool runs ("build", then "publish") share the feedback record, the
// progress notification and the reservation of the Mod actions.
struct FQuorvelExportTask
{
	FString ExportPath;
	// The elapsed-time clock (QuorvelModTool::GetElapsedClockSeconds) when the task was made;
	// elapsed seconds count from here across both runs.
	double StartSeconds = 0.0;
	TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> Feedback;
	TSharedPtr<SNotificationItem> Notification;
	// Set once the result was reported; later completions of the task are ignored.
	bool bFinished = false;
	// Set by the runner when the author cancels a run of this task.
	bool bCancelled = false;
};
