#pragma once

#include "CoreMinimal.h"

// Progress of a long piece of work, shown as a modal dialog when asked. Nothing is shown: the
// dialog script records the title, the work and each frame, and may ask for a cancel.
class SLATE_API FScopedSlowTask
{
public:
	FScopedSlowTask(float InAmountOfWork, const FText& InDefaultMessage = FText::GetEmpty(), bool bInEnabled = true);
	~FScopedSlowTask();
	FScopedSlowTask(const FScopedSlowTask&) = delete;
	FScopedSlowTask& operator=(const FScopedSlowTask&) = delete;

	void MakeDialog(bool bShowCancelButton = false, bool bAllowInPIE = false);
	void MakeDialogDelayed(float Threshold, bool bShowCancelButton = false, bool bAllowInPIE = false);
	void EnterProgressFrame(float ExpectedWorkThisFrame = 1.0f, const FText& Text = FText::GetEmpty());
	bool ShouldCancel() const;

	float TotalAmountOfWork;
	float CompletedWork = 0.0f;
	FText DefaultMessage;

private:
	int32 RecordIndex = INDEX_NONE;
	bool bEnabled;
};
