/*
 * Builds the tool's command lines, runs them as a monitored background process or synchronously,
 * and tells from the live tasks whether an operation is under way. Begin returns the strong
 * reference and keeps a weak one, so a task counts until its owner drops it, whether or not Launch
 * has given it a process. Execute does not touch that list; the state it shares between threads,
 * the test runner, is behind a lock.
 */
#include "Workspace/QuorvelToolTasks.h"

#include "HAL/PlatformProcess.h"
#include "Misc/MonitoredProcess.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"

namespace
{
	FCriticalSection SyncRunnerLock;
	FQuorvelToolRunner& SyncRunner()
	{
		static FQuorvelToolRunner Runner;
		return Runner;
	}
}

FQuorvelToolTask::FQuorvelToolTask(EQuorvelToolTaskKind InKind)
	: Kind(InKind)
{
}

FQuorvelToolTask::~FQuorvelToolTask()
{
	// The monitored process ends a run still going, with its tree, and joins its monitor.
	Process.Reset();
}

bool FQuorvelToolTask::IsProcessRunning() const
{
	return Process.IsValid() && Process->IsRunning();
}

void FQuorvelToolTask::Cancel()
{
	if (Process.IsValid())
	{
		Process->Cancel(true);
	}
}

FQuorvelToolTasks& FQuorvelToolTasks::Get()
{
	static FQuorvelToolTasks Service;
	return Service;
}

bool FQuorvelToolTasks::MakeCommand(const FString& Arguments, FQuorvelToolCommand& OutCommand, FString& OutError)
{
	if (!QuorvelModTool::FindToolExecutable(OutCommand, OutError))
	{
		return false;
	}
	// Appended, so that arguments FindToolExecutable may have set stay in front.
	OutCommand.Arguments += Arguments;
	return true;
}

FString FQuorvelToolTasks::SourceCommand(const TCHAR* Command, const FString& Workspace, const FString& SourceFile)
{
	return FString(Command) + TEXT(" --workspace ") + QuorvelModTool::QuotePath(Workspace) + TEXT(" --mod-file ") + QuorvelModTool::QuotePath(SourceFile);
}

TSharedRef<FQuorvelToolTask> FQuorvelToolTasks::Begin(EQuorvelToolTaskKind Kind)
{
	// Entries of dropped tasks are cleared only here; IsRunning skips them by pinning.
	Tasks.RemoveAll([](const TWeakPtr<FQuorvelToolTask>& Task) { return !Task.IsValid(); });
	const TSharedRef<FQuorvelToolTask> Task = MakeShared<FQuorvelToolTask>(Kind);
	Tasks.Add(Task);
	return Task;
}

bool FQuorvelToolTasks::Launch(const TSharedRef<FQuorvelToolTask>& Task, const FQuorvelToolCommand& Command, FQuorvelToolTaskCallbacks Callbacks)
{
	check(!Task->Process.IsValid());
	// Hidden, and with pipes, without which no output lines would reach OnOutput.
	const TSharedRef<FMonitoredProcess> Process = MakeShared<FMonitoredProcess>(Command.Executable, Command.Arguments, true, true);
	if (Callbacks.OnOutput)
	{
		// The delegates are bound before Launch because the monitor thread may call them as soon
		// as the process starts.
		Process->OnOutput().BindLambda([OnOutput = MoveTemp(Callbacks.OnOutput)](FString Line) { OnOutput(Line); });
	}
	if (Callbacks.OnCompleted)
	{
		Process->OnCompleted().BindLambda([OnCompleted = MoveTemp(Callbacks.OnCompleted)](int32 ExitCode) { OnCompleted(ExitCode); });
	}
	if (Callbacks.OnCanceled)
	{
		Process->OnCanceled().BindLambda([OnCanceled = MoveTemp(Callbacks.OnCanceled)]() { OnCanceled(); });
	}
	if (!Process->Launch())
	{
		return false;
	}
	// Stored only after a successful start, so after a failure the task still has no process and
	// may be launched again.
	Task->Process = Process;
	return true;
}

bool FQuorvelToolTasks::IsRunning(EQuorvelToolTaskKind Kind) const
{
	return Tasks.ContainsByPredicate([Kind](const TWeakPtr<FQuorvelToolTask>& Weak) {
		const TSharedPtr<FQuorvelToolTask> Task = Weak.Pin();
		return Task.IsValid() && Task->GetKind() == Kind;
	});
}

bool FQuorvelToolTasks::IsModOperationRunning() const
{
	return IsRunning(EQuorvelToolTaskKind::ModTask) || IsRunning(EQuorvelToolTaskKind::Export) || IsRunning(EQuorvelToolTaskKind::TranslationSave);
}

FQuorvelToolRunResult FQuorvelToolTasks::Execute(const FQuorvelToolCommand& Command, const FQuorvelToolRunner& Runner)
{
	if (Runner)
	{
		return Runner(Command);
	}
	FQuorvelToolRunner ForTests;
	{
		// The lock covers just the copy. The run itself happens outside it, so a long run blocks
		// neither other threads' runs nor SetSyncRunnerForTests.
		FScopeLock Lock(&SyncRunnerLock);
		ForTests = SyncRunner();
	}
	if (ForTests)
	{
		return ForTests(Command);
	}
	FQuorvelToolRunResult Result;
	Result.bLaunched = FPlatformProcess::ExecProcess(*Command.Executable, *Command.Arguments, &Result.ExitCode, &Result.StdOut, &Result.StdErr);
	if (!Result.bLaunched)
	{
		// Keeps a failed launch from reading as success to a caller that checks only the exit
		// code.
		Result.ExitCode = 1;
	}
	return Result;
}

FQuorvelToolRunResult FQuorvelToolTasks::Run(const FString& Arguments)
{
	FQuorvelToolCommand Command;
	FQuorvelToolRunResult Result;
	// The error text goes straight into StdErr, so the early return already carries it.
	if (!MakeCommand(Arguments, Command, Result.StdErr))
	{
		return Result;
	}
	return Execute(Command);
}

void FQuorvelToolTasks::SetSyncRunnerForTests(FQuorvelToolRunner Runner)
{
	FScopeLock Lock(&SyncRunnerLock);
	SyncRunner() = MoveTemp(Runner);
}

bool FQuorvelToolTasks::StartModPicker(const FString& Launcher)
{
	// For process id 4120 the argument is "-QuorvelWaitForEditorPid=4120".
	const FString Arguments = FString::Printf(TEXT("-QuorvelWaitForEditorPid=%u"), FPlatformProcess::GetCurrentProcessId());
	FProcHandle Process = FPlatformProcess::CreateProc(*Launcher, *Arguments, true, false, false, nullptr, 0, *FPaths::GetPath(Launcher), nullptr);
	if (!Process.IsValid())
	{
		return false;
	}
	// Releases only this process's handle; the launcher keeps running.
	FPlatformProcess::CloseProc(Process);
	return true;
}
