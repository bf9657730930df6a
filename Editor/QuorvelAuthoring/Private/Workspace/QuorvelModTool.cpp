#include "Workspace/QuorvelModTool.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorTexts.h"

#include "QuorvelDiagnostics.h"
#include "QuorvelLog.h"
#include "QuorvelText.h"

#include "QuorvelArgumentQuoting.h"

#include "Async/Async.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/ScopeLock.h"
#include "Misc/MonitoredProcess.h"
#include "Misc/Paths.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	FCriticalSection SyncRunnerLock;
	FQuorvelToolRunner& SyncRunner()
	{
		static FQuorvelToolRunner Runner;
		return Runner;
	}
}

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
	FString Quoted;
	Quoted.Reserve(Value.Len() + 2);
	QuorvelArgumentQuoting::AppendQuoted(*Value, static_cast<unsigned long long>(Value.Len()), [&Quoted](TCHAR Character, unsigned long long Count) {
		for (unsigned long long Index = 0; Index < Count; ++Index)
		{
			Quoted.AppendChar(Character);
		}
	});
	return Quoted;
}

FString QuorvelModTool::QuotePath(const FString& Value)
{
	return QuoteArgument(Value.Replace(TEXT("\""), TEXT("")));
}

FQuorvelToolRunResult QuorvelModTool::ExecuteCommand(const FQuorvelToolCommand& Command, const FQuorvelToolRunner& Runner)
{
	if (Runner)
	{
		return Runner(Command);
	}
	FQuorvelToolRunResult Result;
	Result.bLaunched = FPlatformProcess::ExecProcess(*Command.Executable, *Command.Arguments, &Result.ExitCode, &Result.StdOut, &Result.StdErr);
	if (!Result.bLaunched)
	{
		Result.ExitCode = 1;
	}
	return Result;
}

void QuorvelModTool::SetSyncRunnerForTests(FQuorvelToolRunner Runner)
{
	FScopeLock Lock(&SyncRunnerLock);
	SyncRunner() = MoveTemp(Runner);
}

bool QuorvelModTool::RunToolSync(const FString& Arguments, int32& OutExitCode, FString& OutStdOut, FString& OutStdErr)
{
	FQuorvelToolCommand Command;
	if (!FindToolExecutable(Command, OutStdErr))
	{
		OutExitCode = 1;
		return false;
	}
	Command.Arguments += Arguments;
	FQuorvelToolRunner Runner;
	{
		FScopeLock Lock(&SyncRunnerLock);
		Runner = SyncRunner();
	}
	const FQuorvelToolRunResult Result = ExecuteCommand(Command, Runner);
	OutExitCode = Result.ExitCode;
	OutStdOut = Result.StdOut;
	OutStdErr = Result.StdErr;
	return Result.bLaunched;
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

double QuorvelModTool::GetElapsedClockSeconds()
{
	return FPlatformTime::HostSeconds();
}

FText QuorvelModTool::GetElapsedSecondsText(double StartSeconds)
{
	return FText::AsNumber(static_cast<int64>(GetElapsedClockSeconds() - StartSeconds));
}

FText QuorvelModTool::GetProgressText(const FQuorvelToolFeedback& Feedback, double StartSeconds)
{
	return FText::Format(QuorvelEditorTexts::Make(QuorvelEditorTexts::ModTaskProgress), GetStageText(Feedback.GetStage()), GetElapsedSecondsText(StartSeconds));
}

