/*
 * Saves the Mod workspace into its source package by running tool commands, either in the
 * background or while the caller waits. A background request reaches the queue, a core ticker
 * pumps it, and the queue calls back here to build the command and to judge the result. The
 * waiting save runs the same command and, like the failed export, can put a source conflict to the
 * author. Keeping the workspace resolves the conflict in place; taking the source ends the
 * session. The shutting-down and session-closing flags hold back further work, and a weak token
 * stops late callbacks.
 */
#include "Editor/QuorvelModWorkspace.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelModExport.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSourceSaveQueue.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelLog.h"
#include "QuorvelText.h"

#include "Containers/Ticker.h"
#include "Framework/Docking/TabManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"
#include "Misc/MessageDialog.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

// The Mod's source package kept current: background "save-source" runs through one coalescing
// queue, the blocking save with the source-conflict question, the same question after a failed
// export, and the hand-over to the launcher after the author chose to reload the source.

namespace
{
	constexpr const TCHAR* NoSourcePackage = TEXT("QV3647: no active .umod author project");
	constexpr const TCHAR* SaveFailed = TEXT("QV3647: could not save the Mod source package; workspace edits are preserved");

	bool IsSourceConflict(const FString& Message)
	{
		// The message text is all that is looked at, so a code counts wherever it stands and in
		// either letter case, as in "error: qv3648 ...".
		return Message.Contains(TEXT("QV3648"), ESearchCase::IgnoreCase) || Message.Contains(TEXT("QV3651"), ESearchCase::IgnoreCase);
	}

	FString WorkspaceFolder()
	{
		return FPaths::GetPath(QuorvelModProject::GetModProjectFile());
	}

	FString SourceCommand(const TCHAR* Command, const FString& Source)
	{
		return FQuorvelToolTasks::SourceCommand(Command, WorkspaceFolder(), Source);
	}

	// The author's answer to a changed source. No reloads the source and ends the session, so the
	// open tabs are asked first, as any close of the editor asks them: one that keeps its unsaved
	// typing turns No into Cancel, which keeps both versions and reloads nothing.
	EAppReturnType::Type AskAboutChangedSource(const FQuorvelTextId& Question)
	{
		const EAppReturnType::Type Answer = FMessageDialog::Open(EAppMsgType::YesNoCancel, QuorvelEditorTexts::Make(Question));
		// The tab check can put questions of its own, so the short circuit keeps it to the No
		// answer.
		return Answer == EAppReturnType::No && !FGlobalTabmanager::Get()->CanCloseManager() ? EAppReturnType::Cancel : Answer;
	}

	FString ResolveCommand(const FString& Source, bool bKeepWorkspace)
	{
		// Keeping the workspace ends the command with "--resolution workspace", otherwise with
		// "--resolution source".
		return SourceCommand(TEXT("resolve-source"), Source) + TEXT(" --resolution ") + (bKeepWorkspace ? TEXT("workspace") : TEXT("source"));
	}

	// The source package a save writes into, once the Mod's lifecycle Blueprint passes its check.
	bool FindSaveableSource(const TFunction<bool(const FString&, FString&)>& ValidateLifecycle, FString& OutSource, FString& OutError)
	{
		// Checked before the path is looked up, so a lifecycle error is the one reported when both
		// would fail, and OutSource stays untouched.
		if (!ValidateLifecycle(QuorvelModProject::GetModProjectFile(), OutError))
		{
			return false;
		}
		OutSource = QuorvelModProject::GetSourcePackagePath();
		if (OutSource.IsEmpty())
		{
			OutError = NoSourcePackage;
			return false;
		}
		return true;
	}

	// Runs the tool and waits; on failure OutError holds its error text, else what it printed.
	bool RunSourceTool(const FString& Arguments, FString& OutError)
	{
		const FQuorvelToolRunResult Result = FQuorvelToolTasks::Run(Arguments);
		if (Result.bLaunched && Result.ExitCode == 0)
		{
			OutError.Reset();
			return true;
		}
		// May still be empty when the tool failed without printing; a caller that shows the text
		// needs its own fallback.
		OutError = Result.StdErr.IsEmpty() ? Result.StdOut : Result.StdErr;
		return false;
	}
}

void FQuorvelModWorkspace::RequestSourceSave()
{
	if (bShuttingDown || bSessionClosing)
	{
		return;
	}
	// The first request makes the queue, its ticker and the exit binding together; later ones find
	// the queue and only add a request.
	if (!SourceSaveQueue.IsValid())
	{
		SourceSaveQueue = MakeUnique<FQuorvelSourceSaveQueue>();
		// The queue belongs to this object, so its callbacks can hold a plain this.
		SourceSaveQueue->PrepareCommand = [this](FQuorvelToolCommand& Command, FString& Error) { return PrepareSourceSaveCommand(Command, Error); };
		SourceSaveQueue->OnCompleted = [this](const FQuorvelToolRunResult& Result) { HandleSourceSaveResult(Result); };
		SourceSaveQueue->Runner = SourceSaveRunnerForTests;
		const TWeakPtr<int32> Alive = AliveToken;
		// A delay of 0 ticks on each pass of the core ticker. Once the token is gone the lambda
		// answers false, which removes the ticker without touching this.
		SourceSaveTicker = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelSourceSave"), 0.0f, [this, Alive](float DeltaSeconds) {
			return Alive.IsValid() ? TickSourceSaveQueue(DeltaSeconds) : false;
		});
		// A raw binding does not follow this object's lifetime, so Shutdown has to remove it
		// through the handle.
		EngineExitHandle = FCoreDelegates::OnEnginePreExit.AddRaw(this, &FQuorvelModWorkspace::HandleEngineExit);
	}
	SourceSaveQueue->Request();
}

void FQuorvelModWorkspace::SetSourceSaveRunnerForTests(FQuorvelToolRunner Runner)
{
	// Kept as well as handed over, so a runner set before the first request still reaches the
	// queue made later.
	SourceSaveRunnerForTests = MoveTemp(Runner);
	if (SourceSaveQueue.IsValid())
	{
		SourceSaveQueue->Runner = SourceSaveRunnerForTests;
	}
}

bool FQuorvelModWorkspace::TickSourceSaveQueue(float)
{
	// The translation panel's own source save counts as busy: no background save starts beside it.
	const bool bIdle = !FQuorvelToolTasks::Get().IsModOperationRunning() && !Module.IsApplyingSdkUpdate();
	// Needs no null check: the ticker is added after the queue is made and removed before the
	// queue is reset.
	SourceSaveQueue->Pump(bIdle);
	return true;
}

void FQuorvelModWorkspace::HandleEngineExit()
{
	// Set before the flush, so a save that fails during it asks no question and shows no
	// notification.
	bShuttingDown = true;
	if (SourceSaveQueue.IsValid())
	{
		SourceSaveQueue->Flush();
	}
}

void FQuorvelModWorkspace::Shutdown()
{
	// The flush needs the queue and its callbacks, so it comes first. The ticker and the binding
	// go next, because both lead back to the queue, and the token goes last.
	HandleEngineExit();
	FTSTicker::RemoveTicker(SourceSaveTicker);
	SourceSaveTicker.Reset();
	FCoreDelegates::OnEnginePreExit.Remove(EngineExitHandle);
	EngineExitHandle.Reset();
	SourceSaveQueue.Reset();
	AliveToken.Reset();
}

bool FQuorvelModWorkspace::HasSourceSaveWork() const
{
	return SourceSaveQueue.IsValid() && SourceSaveQueue->HasWork();
}

bool FQuorvelModWorkspace::PrepareSourceSaveCommand(FQuorvelToolCommand& OutCommand, FString& OutError)
{
	FString Source;
	// Check and path lookup are repeated for each command, so a project changed since the request
	// is seen. OutError comes from whichever part fails first.
	return FindSaveableSource(LifecycleCheck, Source, OutError) && FQuorvelToolTasks::MakeCommand(SourceCommand(TEXT("save-source"), Source), OutCommand, OutError);
}

void FQuorvelModWorkspace::HandleSourceSaveResult(const FQuorvelToolRunResult& Result)
{
	if (Result.bLaunched && Result.ExitCode == 0)
	{
		return;
	}
	FString Message = Result.StdErr.IsEmpty() ? Result.StdOut : Result.StdErr;
	if (Message.Contains(TEXT("QV3668"), ESearchCase::IgnoreCase))
	{
		// This failure is tried again through the blocking save, which may question the author; if
		// that fails too, its message replaces the first one.
		FString Error;
		if (SaveSourceNow(Error))
		{
			// The queue's own run failed, so the success of the second attempt has to be entered
			// by hand and the old message cleared.
			SourceSaveQueue->bLastSucceeded = true;
			Module.GetModTaskRunner().SetLastToolMessage(FString());
			return;
		}
		Message = Error;
	}
	// Covers a tool that failed with both output streams empty.
	if (Message.IsEmpty())
	{
		Message = SaveFailed;
	}
	Module.GetModTaskRunner().SetLastToolMessage(Message);
	UE_LOG(LogQuorvel, Warning, TEXT("Background source save failed; workspace preserved: %s"), *Message);
	if (!bShuttingDown)
	{
		Module.ShowNotification(QuorvelText::FromSource(Message), EQuorvelNotificationResult::Failure);
	}
}

bool FQuorvelModWorkspace::SaveSourceNow(FString& OutError)
{
	// The author has chosen the source by now; saving would write the workspace over it, so
	// nothing runs and the caller is not held up.
	if (bSessionClosing)
	{
		return true;
	}
	FString Source;
	if (!FindSaveableSource(LifecycleCheck, Source, OutError))
	{
		return false;
	}
	if (RunSourceTool(SourceCommand(TEXT("save-source"), Source), OutError))
	{
		return true;
	}
	// Nobody answers a question in a commandlet, an unattended run or the exit flush.
	if (IsRunningCommandlet() || FApp::IsUnattended() || bShuttingDown || !IsSourceConflict(OutError))
	{
		return false;
	}
	const EAppReturnType::Type Answer = AskAboutChangedSource(QuorvelEditorTexts::SourceConflictChoice);
	// Cancel leaves the tool's conflict message in OutError for the caller.
	if (Answer != EAppReturnType::Yes && Answer != EAppReturnType::No)
	{
		return false;
	}
	const bool bKeepWorkspace = Answer == EAppReturnType::Yes;
	if (!RunSourceTool(ResolveCommand(Source, bKeepWorkspace), OutError))
	{
		return false;
	}
	if (bKeepWorkspace)
	{
		return true;
	}
	CloseSessionForReload();
	// The tool run succeeded, yet the answer is false: the workspace was not saved and the editor
	// is about to exit, which the text tells the caller.
	OutError = QuorvelEditorTexts::Make(QuorvelEditorTexts::SourceReloadedClose).ToString();
	return false;
}

void FQuorvelModWorkspace::ResolveExportSourceConflict(const FString& ExportPath)
{
	// Relies on the message the failed export left behind, so it must be called before another
	// tool run replaces that message.
	if (!IsSourceConflict(Module.GetModTaskRunner().GetLastToolMessage()))
	{
		return;
	}
	const EAppReturnType::Type Answer = AskAboutChangedSource(QuorvelEditorTexts::ExportSourceConflict);
	if (Answer != EAppReturnType::Yes && Answer != EAppReturnType::No)
	{
		return;
	}
	const bool bKeepWorkspace = Answer == EAppReturnType::Yes;
	const TWeakPtr<int32> Alive = AliveToken;
	// The result arrives through a callback that may come after Shutdown, hence the weak token.
	// The lambda copies the path, since the caller's string may be gone by then.
	Module.RunModTool(ResolveCommand(QuorvelModProject::GetSourcePackagePath(), bKeepWorkspace), QuorvelEditorTexts::Make(QuorvelEditorTexts::ResolveSourceOperation),
		[this, Alive, ExportPath, bKeepWorkspace](bool bSucceeded) {
			if (Alive.IsValid())
			{
				OnSourceConflictResolved(bSucceeded, ExportPath, bKeepWorkspace);
			}
		});
}

void FQuorvelModWorkspace::OnSourceConflictResolved(bool bSucceeded, const FString& ExportPath, bool bKeptWorkspace)
{
	if (!bSucceeded)
	{
		return;
	}
	if (bKeptWorkspace)
	{
		// The conflict stopped the first export, so it is repeated to the same path.
		Export->BuildAndExportMod(ExportPath);
		return;
	}
	CloseSessionForReload();
}

void FQuorvelModWorkspace::CloseSessionForReload()
{
	// Set before anything else, so saves asked for on the way out are turned away.
	bSessionClosing = true;
	const FString Launcher = FQuorvelEditorModule::GetLauncherPath();
	// A launcher that does not exist is passed over without a log entry; one that fails to start
	// is logged. The editor exits in both cases.
	if (IFileManager::Get().FileExists(*Launcher) && !FQuorvelToolTasks::StartModPicker(Launcher))
	{
		UE_LOG(LogQuorvel, Error, TEXT("Could not start the Mod picker: %s"), *Launcher);
	}
	// Not forced: the engine leaves through its normal shut-down, and this call returns first.
	FPlatformMisc::RequestExit(false);
}
