/*
 * Runs the bridge's pipe server for an owner that supplies a Contract getter. A request is parsed
 * on the pipe thread and answered on the game thread, where the getter is called. The handler
 * holds the shared state, not the service, so a task still queued after Stop finds its flag alive.
 */
#include "QuorvelBridgeService.h"

#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeProtocol.h"
#include "QuorvelLog.h"
#include "Service/QuorvelBridgeServiceState.h"
#include "Transport/QuorvelBridgePendingReply.h"
#include "Transport/QuorvelBridgeRunnable.h"

FQuorvelBridgeService::FQuorvelBridgeService() = default;

FQuorvelBridgeService::~FQuorvelBridgeService()
{
	Stop();
}

bool FQuorvelBridgeService::Start(const FString& PipeName, FContractGetter ContractGetter)
{
	checkf(static_cast<bool>(ContractGetter), TEXT("FQuorvelBridgeService::Start may only be called with a bound Contract getter"));
	Stop();
	TSharedRef<FQuorvelBridgeServiceState> NewState = MakeShared<FQuorvelBridgeServiceState>();
	NewState->ContractGetter = MoveTemp(ContractGetter);
	const FQuorvelBridgeAnswerWait Wait{NewState->bAlive, QuorvelBridgeProtocol::ServiceStoppedText};
	TUniquePtr<FQuorvelBridgeRunnable> NewRunnable = MakeUnique<FQuorvelBridgeRunnable>(FQuorvelBridgeClient::MakePipeName(PipeName),
		[NewState, Wait](const FString& Request)
		{
			return QuorvelBridgeAnswer::AnswerParsedOnGameThread(Wait, Request, [NewState](const FJsonObject& Root)
			{
				return QuorvelBridgeProtocol::AnswerRequestMessage(Root, NewState->ContractGetter());
			});
		});
	uint32 PipeError = 0;
	if (!NewRunnable->Start(PipeError))
	{
		UE_LOG(LogQuorvel, Error, TEXT("Bridge service not started: pipe %s could not be created (%u)"), *NewRunnable->GetPipePath(), PipeError);
		return false;
	}
	// Kept only once the pipe exists: a failed Start leaves the service stopped, even if it ran
	// before.
	State = NewState;
	Runnable = MoveTemp(NewRunnable);
	return true;
}

void FQuorvelBridgeService::Stop()
{
	if (State.IsValid())
	{
		// Must precede the runnable's end: a pipe thread waiting on a blocked game thread leaves
		// its wait only through this flag.
		State->bAlive->store(false);
	}
	Runnable.Reset();
	State.Reset();
}
