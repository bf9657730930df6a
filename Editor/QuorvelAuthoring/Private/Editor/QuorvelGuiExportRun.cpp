/*
 * Drives one export from start-up to process exit. Start checks everything that can be checked
 * early and then waits for the engine; RunBaselineExport does the work and gathers the outputs.
 * Both paths end in Finish, which settles the exit code. Request is the shared state:
 * ValidateRequest fills it, and even a refused run needs its nonce and receipt path.
 */
#include "Editor/QuorvelGuiExportRun.h"
#include "Editor/Commandlets/QuorvelBaselineExport.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Common/QuorvelSDKWorkspace.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelAuthoringLayout.h"
#include "QuorvelLog.h"

#include "HAL/PlatformMisc.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"

void FQuorvelGuiExportRun::Start(const TWeakPtr<int32>& Alive)
{
	FString Error;
	// Each check runs only if the earlier ones passed, so Error holds the first refusal. Request
	// validation goes first because Finish uses what it fills in.
	bool bReady = ValidateRequest(Error) && QuorvelAuthoringPaths::Validate(Error);
	// Only an authenticated, pristine SDK bound to this editor may have its baselines exported.
	bReady = bReady && QuorvelSDKOffline::CanExportPolicyBaselines(Error) && QuorvelSDKCompatibility::CheckEditorBinding(Error);
	if (!bReady)
	{
		Finish(false, Error, QuorvelGuiExport::StagePreflight, {});
		return;
	}
	// The lambda holds a bare this; the token behind Alive must therefore expire no later than
	// this object.
	PostEngineInitHandle = FCoreDelegates::OnPostEngineInit.AddLambda([this, Alive]() {
		if (Alive.IsValid())
		{
			RunBaselineExport();
		}
	});
}

bool FQuorvelGuiExportRun::ValidateRequest(FString& OutError)
{
	return QuorvelGuiExport::ValidateRequest(FCommandLine::Get(), Request, OutError);
}

void FQuorvelGuiExportRun::Unbind()
{
	FCoreDelegates::OnPostEngineInit.Remove(PostEngineInitHandle);
	PostEngineInitHandle.Reset();
}

void FQuorvelGuiExportRun::RunBaselineExport()
{
	// Unbinding first keeps a further broadcast from starting a second export.
	Unbind();
	if (IsRunningCommandlet() || !GIsEditor || !IsInGameThread())
	{
		Finish(false, QuorvelGuiExport::NativeEditor, QuorvelGuiExport::StagePostEngineInit, {});
		return;
	}
	FString Message;
	bool bOk = QuorvelCommandletWork::ExportAuthorBaselines(Request.OutputPath, Message);
	TArray<TSharedPtr<FJsonValue>> Outputs;
	QuorvelGuiExport::CollectOutputs(Request, bOk, Message, Outputs);
	Finish(bOk, Message, QuorvelGuiExport::StagePostEngineInit, Outputs);
}

void FQuorvelGuiExportRun::Finish(bool bSuccess, FString Message, const FString& Stage, const TArray<TSharedPtr<FJsonValue>>& Outputs)
{
	FString ReceiptError;
	bool bOk = bSuccess;
	// WriteReceipt may clear bOk, so the exit code is chosen after it, not from bSuccess.
	const bool bWritten = QuorvelGuiExport::WriteReceipt(Request, bOk, Message, Stage, Outputs, ReceiptError);
	if (bWritten && bOk)
	{
		UE_LOG(LogQuorvel, Display, TEXT("%s"), *Message);
		FPlatformMisc::RequestExitWithStatus(true, 0);
		return;
	}
	// Without a receipt, the log is where this reason is reported.
	if (!bWritten)
	{
		Message += TEXT("\n") + ReceiptError;
	}
	UE_LOG(LogQuorvel, Error, TEXT("%s"), *Message);
	FPlatformMisc::RequestExitWithStatus(true, 1);
}
