#include "Workspace/QuorvelModTool.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorTexts.h"

#include "QuorvelDiagnostics.h"
#include "QuorvelLog.h"
#include "QuorvelText.h"

#include "Async/Async.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/MonitoredProcess.h"
#include "Misc/Paths.h"
#include "Widgets/Notifications/SNotificationList.h"

struct FQuorvelModTaskRunner::FRun
{
	FText Title;
	TSharedPtr<TFunction<void(bool)>> Completion;
	TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> Feedback;
	TSharedPtr<SNotificationItem> Notification;
};

bool QuorvelModTool::FindToolExecutable(FQuorvelToolCommand& OutCommand, FString& OutError)
{
	const FString Path = FPaths::ConvertRelativePathToFull(FQuorvelEditorModule::GetEditorDataDir() / TEXT("Tools/QuorvelTool/QuorvelTool.exe"));
	if (!IFileManager::Get().FileExists(*Path))
	{
		OutError = ToolMissing;
		return false;
	}
	OutCommand.Executable = Path;
	OutCommand.Arguments.Reset();
	return true;
}

FString QuorvelModTool::QuoteArgument(const FString& Value)
{
	FString Quoted(TEXT("\""));
	int32 Backslashes = 0;
	for (const TCHAR Char : Value)
	{
		if (Char == TEXT('\\'))
		{
			++Backslashes;
			continue;
		}
		// Backslashes before a quote are doubled and the quote escaped; others stay as they are.
		Quoted += FString::ChrN(Char == TEXT('"') ? Backslashes * 2 + 1 : Backslashes, TEXT('\\'));
		Quoted += Char;
		Backslashes = 0;
	}
	Quoted += FString::ChrN(Backslashes * 2, TEXT('\\'));
	Quoted += TEXT('"');
	return Quoted;
}

FText QuorvelModTool::GetStageText(const FString& Stage)
{
	using namespace QuorvelEditorTexts;
	const auto Is = [&Stage](const TCHAR* Id) { return Stage.Equals(Id, ESearchCase::IgnoreCase); };
	const auto Begins = [&Stage](const TCHAR* Prefix) { return Stage.StartsWith(Prefix, ESearchCase::IgnoreCase); };
	const FQuorvelTextId& Id = Is(TEXT("sdk-offline"))			  ? ModStageSDK
		: Is(TEXT("source-save"))								  ? ModStageSource
		: Is(TEXT("build-workspace"))							  ? ModStageWorkspace
		: Begins(TEXT("01-"))									  ? ModStageValidate
		: Begins(TEXT("01b-"))									  ? ModStageCompile
		: Begins(TEXT("02-"))									  ? ModStageCook
		: Begins(TEXT("03-")) || Stage.Contains(TEXT("override")) ? ModStagePackage
		: Is(TEXT("publish"))									  ? ModStagePublish
																  : ModStageWorking;
	return Make(Id);
}

FText QuorvelModTool::GetProgressText(const FQuorvelToolFeedback& Feedback, double StartSeconds)
{
	const int64 Elapsed = static_cast<int64>(FPlatformTime::Seconds() - StartSeconds);
	return FText::Format(QuorvelEditorTexts::Make(QuorvelEditorTexts::ModTaskProgress), GetStageText(Feedback.GetStage()), FText::AsNumber(Elapsed));
}

FQuorvelModTaskRunner::FQuorvelModTaskRunner(const FQuorvelEditorModule& InModule)
	: Module(InModule)
	, AliveToken(MakeShared<int32>(0))
{
}

FQuorvelModTaskRunner::~FQuorvelModTaskRunner()
{
	AliveToken.Reset();
	if (ModTaskProcess.IsValid())
	{
		ModTaskProcess->Cancel(true);
	}
}

void FQuorvelModTaskRunner::Fail(const FString& Message, TFunction<void(bool)>& OnComplete)
{
	LastToolMessage = Message;
	Module.ShowNotification(QuorvelText::FromSource(LastToolMessage), false);
	if (OnComplete)
	{
		OnComplete(false);
	}
}

void FQuorvelModTaskRunner::RunModTool(const FString& Params, const FText& Title, TFunction<void(bool)> OnComplete)
{
	using namespace QuorvelEditorTexts;
	if (ModTaskProcess.IsValid() && ModTaskProcess->IsRunning())
	{
		Module.ShowNotification(Make(ModToolBusy), false);
		if (OnComplete)
		{
			OnComplete(false);
		}
		return;
	}
	if (!IFileManager::Get().DirectoryExists(*FQuorvelEditorModule::GetEditorDataDir()))
	{
		return Fail(Make(QuorvelPluginMissing).ToString(), OnComplete);
	}
	FQuorvelToolCommand Command;
	FString Error;
	if (!QuorvelModTool::FindToolExecutable(Command, Error))
	{
		return Fail(Error, OnComplete);
	}

	const TSharedRef<FMonitoredProcess> Process = MakeShared<FMonitoredProcess>(Command.Executable, Command.Arguments + Params, true, true);
	ModTaskProcess = Process;
	const TSharedRef<FRun> Run = MakeShared<FRun>();
	Run->Title = Title;
	Run->Feedback = FQuorvelToolFeedback::Begin();
	LastToolArguments = Params;
	LastTaskTitle = Title;
	LastToolMessage.Reset();
	const double StartSeconds = FPlatformTime::Seconds();

	FNotificationInfo Info(Title);
	const TSharedPtr<FQuorvelToolFeedback, ESPMode::ThreadSafe> Feedback = Run->Feedback;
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
	Run->Notification = FSlateNotificationManager::Get().AddNotification(Info);
	if (Run->Notification.IsValid())
	{
		Run->Notification->SetCompletionState(SNotificationItem::CS_Pending);
	}

	// Lines arrive on the process's monitor thread; the record guards itself.
	Process->OnOutput().BindLambda([Feedback](FString Line) {
		Feedback->Consume(Line);
		UE_LOG(LogQuorvel, Display, TEXT("[Mod] %s"), *Line);
	});
	Process->OnCompleted().BindLambda([this, Alive, Run](int32 ExitCode) {
		AsyncTask(ENamedThreads::GameThread, [this, Alive, Run, ExitCode]() {
			if (!Alive.IsValid())
			{
				if (Run->Notification.IsValid())
				{
					Run->Notification->ExpireAndFadeout();
				}
				return;
			}
			FinishModTask(Run, ExitCode);
		});
	});
	Process->OnCanceled().BindLambda([this, Alive, Run]() {
		AsyncTask(ENamedThreads::GameThread, [this, Alive, Run]() {
			if (!Alive.IsValid())
			{
				if (Run->Notification.IsValid())
				{
					Run->Notification->ExpireAndFadeout();
				}
				return;
			}
			HandleModTaskCancelled(Run);
		});
	});
	Run->Completion = MakeShared<TFunction<void(bool)>>(MoveTemp(OnComplete));
	LastTaskCompletion = Run->Completion;

	if (!Process->Launch())
	{
		ModTaskProcess.Reset();
		LastToolMessage = Make(PythonLaunchFailed).ToString();
		if (Run->Notification.IsValid())
		{
			Run->Notification->SetCompletionState(SNotificationItem::CS_Fail);
			Run->Notification->ExpireAndFadeout();
		}
		Module.ShowNotification(QuorvelText::FromSource(LastToolMessage), false);
		if (*Run->Completion)
		{
			(*Run->Completion)(false);
		}
	}
}

void FQuorvelModTaskRunner::FinishModTask(const TSharedRef<FRun>& Run, int32 ExitCode)
{
	using namespace QuorvelEditorTexts;
	LastToolMessage = ExitCode == 0 ? FString() : Run->Feedback->CompletionSummary(ExitCode);
	if (Run->Notification.IsValid())
	{
		const FText Outcome = ExitCode == 0 ? Make(ModToolSucceeded) : QuorvelText::FromSource(LastToolMessage);
		Run->Notification->SetText(FText::Format(Make(ModToolFinished), Run->Title, Outcome));
		Run->Notification->SetCompletionState(ExitCode == 0 ? SNotificationItem::CS_Success : SNotificationItem::CS_Fail);
		Run->Notification->ExpireAndFadeout();
	}
	ModTaskProcess.Reset();
	if (*Run->Completion)
	{
		(*Run->Completion)(ExitCode == 0);
	}
}

void FQuorvelModTaskRunner::HandleModTaskCancelled(const TSharedRef<FRun>& Run)
{
	LastToolMessage = QuorvelEditorTexts::Make(QuorvelEditorTexts::ModToolCancelled).ToString();
	if (Run->Notification.IsValid())
	{
		Run->Notification->SetText(QuorvelText::FromSource(LastToolMessage));
		Run->Notification->SetCompletionState(SNotificationItem::CS_Fail);
		Run->Notification->ExpireAndFadeout();
	}
	ModTaskProcess.Reset();
	if (*Run->Completion)
	{
		(*Run->Completion)(false);
	}
}

void FQuorvelModTaskRunner::CancelModTask()
{
	if (ModTaskProcess.IsValid())
	{
		ModTaskProcess->Cancel(true);
	}
}

void FQuorvelModTaskRunner::RetryLastModTask()
{
	if (ModTaskProcess.IsValid() || LastToolArguments.IsEmpty())
	{
		return;
	}
	const TSharedPtr<TFunction<void(bool)>> Holder = LastTaskCompletion;
	RunModTool(LastToolArguments, LastTaskTitle, [Holder](bool bSucceeded) {
		if (Holder.IsValid() && *Holder)
		{
			(*Holder)(bSucceeded);
		}
	});
}
