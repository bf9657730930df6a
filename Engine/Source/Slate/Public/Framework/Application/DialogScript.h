#pragma once

#include "CoreMinimal.h"
#include "Misc/MessageDialog.h"

// The one seam through which every dialog is answered: message boxes, the desktop platform's file
// dialogs and slow-task progress dialogs. Tests queue answers in the order the dialogs will be
// asked and read back what was asked (title, message, default, folder, file, filter, flags).
//
// A question without a queued answer of its kind never falls back to a default: it is recorded as
// a failure naming its title (the test fixtures fail the test on it) and answered with the
// refusing answer (Cancel, no files).
class SLATE_API FDialogScript
{
public:
	enum class EKind : uint8
	{
		Message,
		SaveFile,
		OpenFile,
		SlowTask,
		// A folder dialog; its answer is the first of the files given.
		OpenDirectory
	};

	struct FRequest
	{
		EKind Kind = EKind::Message;
		FString Title;
		FString Message;
		EAppMsgType::Type MessageType = EAppMsgType::Ok;
		EAppReturnType::Type DefaultAnswer = EAppReturnType::Cancel;
		FString DefaultPath;
		FString DefaultFile;
		FString FileTypes;
		uint32 Flags = 0;
		bool bHasParentWindow = false;
		float AmountOfWork = 0.0f;
		TArray<FString> Frames;
		bool bShownAsDialog = false;
		bool bAnswered = false;
	};

	static FDialogScript& Get();

	// Answers, consumed in order.
	void AnswerMessage(EAppReturnType::Type Answer);
	// Files picked in the next file dialog (save or open); an empty list cancels it.
	void AnswerFiles(const TArray<FString>& Files);
	void CancelNextFileDialog() { AnswerFiles({}); }
	// Slow tasks report a cancel once this many frames were entered (unset: never).
	void CancelSlowTaskAfterFrames(int32 Frames) { SlowTaskCancelFrames = Frames; }

	// The desktop platform may be absent (a run without one): its module then answers null.
	void SetDesktopPlatformAvailable(bool bAvailable) { bDesktopPlatformAvailable = bAvailable; }
	bool IsDesktopPlatformAvailable() const { return bDesktopPlatformAvailable; }

	const TArray<FRequest>& GetRequests() const { return Requests; }
	// "<kind> dialog "<title>" had no scripted answer", one per unanswered question.
	const TArray<FString>& GetFailures() const { return Failures; }
	int32 NumUnusedAnswers() const { return Answers.Num(); }
	void Reset();

	// Used by the dialogs themselves.
	EAppReturnType::Type AskMessage(EAppMsgType::Type Type, EAppReturnType::Type Default, const FText& Message, const FText& Title);
	bool AskFiles(EKind Kind, bool bHasParent, const FString& Title, const FString& DefaultPath, const FString& DefaultFile, const FString& FileTypes, uint32 Flags,
		TArray<FString>& OutFiles);
	int32 BeginSlowTask(const FText& Title, float AmountOfWork);
	void ShowSlowTaskDialog(int32 Index);
	void SlowTaskFrame(int32 Index, const FText& Text);
	bool ShouldCancelSlowTask(int32 Index) const;

private:
	struct FAnswer
	{
		bool bFiles = false;
		EAppReturnType::Type Message = EAppReturnType::Cancel;
		TArray<FString> Files;
	};
	bool PopAnswer(bool bFiles, FAnswer& OutAnswer, const FString& KindName, const FString& Title);

	TArray<FAnswer> Answers;
	TArray<FRequest> Requests;
	TArray<FString> Failures;
	int32 SlowTaskCancelFrames = INDEX_NONE;
	bool bDesktopPlatformAvailable = true;
};
