/*
 * Answers message boxes and file dialogs from a queue instead of showing them, and records each
 * request for later inspection. Answers are queued beforehand and taken strictly from the front,
 * so they must be in the order in which the dialogs will come up. FMessageDialog and
 * FScopedSlowTask forward to the one FDialogScript instance. Slow tasks use up no answer: they
 * hold an index into the records, and cancelling depends on how many frames were recorded.
 */
#include "Framework/Application/DialogScript.h"

#include "Logging/LogMacros.h"
#include "Misc/ScopedSlowTask.h"

DEFINE_LOG_CATEGORY_STATIC(LogDialogScript, Log, All);

FDialogScript& FDialogScript::Get()
{
	static FDialogScript Instance;
	return Instance;
}

void FDialogScript::AnswerMessage(EAppReturnType::Type Answer)
{
	// bFiles keeps its default here, which has to be false for AskMessage to accept the entry.
	FAnswer Entry;
	Entry.Message = Answer;
	Answers.Add(Entry);
}

void FDialogScript::AnswerFiles(const TArray<FString>& Files)
{
	FAnswer Entry;
	Entry.bFiles = true;
	Entry.Files = Files;
	Answers.Add(Entry);
}

// Running slow tasks hold indices into Requests, so this belongs between tasks, not inside one.
void FDialogScript::Reset()
{
	Answers.Reset();
	Requests.Reset();
	Failures.Reset();
	SlowTaskCancelFrames = INDEX_NONE;
	bDesktopPlatformAvailable = true;
}

bool FDialogScript::PopAnswer(bool bFiles, FAnswer& OutAnswer, const FString& KindName, const FString& Title)
{
	// An answer of the wrong kind stays in the queue. With a file answer in front, a message box
	// fails, and the next file dialog still gets that answer.
	if (Answers.Num() == 0 || Answers[0].bFiles != bFiles)
	{
		const FString Failure = FString::Printf(TEXT("%s dialog \"%s\" had no scripted answer"), *KindName, *Title);
		UE_LOG(LogDialogScript, Error, TEXT("%s"), *Failure);
		Failures.Add(Failure);
		return false;
	}
	OutAnswer = Answers[0];
	Answers.RemoveAt(0);
	return true;
}

EAppReturnType::Type FDialogScript::AskMessage(EAppMsgType::Type Type, EAppReturnType::Type Default, const FText& Message, const FText& Title)
{
	// Recorded before an answer is looked for, so unanswered dialogs show up too. The reference
	// stays valid because PopAnswer does not touch Requests.
	FRequest& Request = Requests.AddDefaulted_GetRef();
	Request.Kind = EKind::Message;
	Request.Title = Title.ToString();
	Request.Message = Message.ToString();
	Request.MessageType = Type;
	Request.DefaultAnswer = Default;
	FAnswer Answer;
	if (!PopAnswer(false, Answer, TEXT("Message"), Request.Title))
	{
		// Without an answer the result is Cancel, not the caller's default, which is only
		// recorded.
		return EAppReturnType::Cancel;
	}
	Request.bAnswered = true;
	return Answer.Message;
}

bool FDialogScript::AskFiles(EKind Kind, bool bHasParent, const FString& Title, const FString& DefaultPath, const FString& DefaultFile, const FString& FileTypes,
	uint32 Flags, TArray<FString>& OutFiles)
{
	FRequest& Request = Requests.AddDefaulted_GetRef();
	Request.Kind = Kind;
	Request.Title = Title;
	Request.DefaultPath = DefaultPath;
	Request.DefaultFile = DefaultFile;
	Request.FileTypes = FileTypes;
	Request.Flags = Flags;
	Request.bHasParentWindow = bHasParent;
	OutFiles.Reset();
	FAnswer Answer;
	if (!PopAnswer(true, Answer, Kind == EKind::SaveFile ? TEXT("Save file") : Kind == EKind::OpenDirectory ? TEXT("Open folder") : TEXT("Open file"), Title))
	{
		return false;
	}
	Request.bAnswered = true;
	OutFiles = Answer.Files;
	// An empty scripted list plays a user who cancels: the request counts as answered, yet the
	// caller gets false.
	return OutFiles.Num() > 0;
}

int32 FDialogScript::BeginSlowTask(const FText& Title, float AmountOfWork)
{
	FRequest& Request = Requests.AddDefaulted_GetRef();
	Request.Kind = EKind::SlowTask;
	Request.Title = Title.ToString();
	Request.AmountOfWork = AmountOfWork;
	Request.bAnswered = true;
	// The index serves as the task's handle; records are only appended until Reset, so it keeps
	// pointing at the same one.
	return Requests.Num() - 1;
}

void FDialogScript::ShowSlowTaskDialog(int32 Index)
{
	// A disabled FScopedSlowTask gets no index from BeginSlowTask but still calls in here, so an
	// index outside the records is ignored.
	if (Requests.IsValidIndex(Index))
	{
		Requests[Index].bShownAsDialog = true;
	}
}

void FDialogScript::SlowTaskFrame(int32 Index, const FText& Text)
{
	if (Requests.IsValidIndex(Index))
	{
		Requests[Index].Frames.Add(Text.ToString());
	}
}

bool FDialogScript::ShouldCancelSlowTask(int32 Index) const
{
	// With SlowTaskCancelFrames at 2, one recorded frame gives false and the second turns it true
	// for good; 0 cancels before the first frame.
	return SlowTaskCancelFrames != INDEX_NONE && Requests.IsValidIndex(Index) && Requests[Index].Frames.Num() >= SlowTaskCancelFrames;
}

EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, const FText& Message, const FText* OptTitle)
{
	EAppReturnType::Type Default = EAppReturnType::Ok;
	// Picks the declining answer where the type has one; the remaining types keep Ok.
	switch (MessageType)
	{
	case EAppMsgType::YesNo:
	case EAppMsgType::YesNoCancel: Default = EAppReturnType::No; break;
	case EAppMsgType::OkCancel: Default = EAppReturnType::Cancel; break;
	default: break;
	}
	return Open(MessageType, Default, Message, OptTitle);
}

EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, EAppReturnType::Type DefaultValue, const FText& Message, const FText* OptTitle)
{
	return FDialogScript::Get().AskMessage(MessageType, DefaultValue, Message, OptTitle ? *OptTitle : FText::FromString(TEXT("Message")));
}

FScopedSlowTask::FScopedSlowTask(float InAmountOfWork, const FText& InDefaultMessage, bool bInEnabled)
	: TotalAmountOfWork(InAmountOfWork), DefaultMessage(InDefaultMessage), bEnabled(bInEnabled)
{
	if (bEnabled)
	{
		RecordIndex = FDialogScript::Get().BeginSlowTask(DefaultMessage, TotalAmountOfWork);
	}
}

FScopedSlowTask::~FScopedSlowTask() = default;

void FScopedSlowTask::MakeDialog(bool, bool)
{
	FDialogScript::Get().ShowSlowTaskDialog(RecordIndex);
}

void FScopedSlowTask::MakeDialogDelayed(float, bool bShowCancelButton, bool bAllowInPIE)
{
	// The delay is ignored: the dialog counts as shown at once.
	MakeDialog(bShowCancelButton, bAllowInPIE);
}

void FScopedSlowTask::EnterProgressFrame(float ExpectedWorkThisFrame, const FText& Text)
{
	CompletedWork += ExpectedWorkThisFrame;
	// An empty text is replaced by the task's message, so the frame is still recorded and counts
	// towards cancelling.
	FDialogScript::Get().SlowTaskFrame(RecordIndex, Text.IsEmpty() ? DefaultMessage : Text);
}

bool FScopedSlowTask::ShouldCancel() const
{
	return FDialogScript::Get().ShouldCancelSlowTask(RecordIndex);
}
