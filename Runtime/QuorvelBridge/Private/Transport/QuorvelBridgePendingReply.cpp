#include "Transport/QuorvelBridgePendingReply.h"

#include "QuorvelBridgeProtocol.h"

#include "Async/Async.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"

FQuorvelBridgePendingReply::FQuorvelBridgePendingReply()
	: Event(FPlatformProcess::GetSynchEventFromPool(true))
{
}

FQuorvelBridgePendingReply::~FQuorvelBridgePendingReply()
{
	FPlatformProcess::ReturnSynchEventToPool(Event);
}

FString QuorvelBridgeAnswer::OnGameThread(const FQuorvelBridgeAnswerWait& Wait, TUniqueFunction<FString()> Answer)
{
	const TSharedRef<FQuorvelBridgePendingReply, ESPMode::ThreadSafe> Pending = MakeShared<FQuorvelBridgePendingReply, ESPMode::ThreadSafe>();
	AsyncTask(ENamedThreads::GameThread, [Pending, Wait, Answer = MoveTemp(Answer)]() mutable
	{
		Pending->Reply = Wait.bAlive->load() ? Answer() : QuorvelBridgeProtocol::MakeError(Wait.GoneText, QuorvelBridgeProtocol::GeneralErrorCode);
		Pending->Event->Trigger();
	});
	for (;;)
	{
		if (Pending->Event->Wait(AliveCheckMs))
		{
			// The task wrote the reply before it triggered and never reads it again.
			return MoveTemp(Pending->Reply);
		}
		if (!Wait.bAlive->load())
		{
			return QuorvelBridgeProtocol::MakeError(Wait.GoneText, QuorvelBridgeProtocol::GeneralErrorCode);
		}
	}
}

FString QuorvelBridgeAnswer::AnswerParsedOnGameThread(const FQuorvelBridgeAnswerWait& Wait, const FString& Request, TUniqueFunction<FString(const FJsonObject& Root)> Answer)
{
	TSharedPtr<FJsonObject> Root;
	if (!QuorvelBridgeProtocol::ParseRequest(Request, Root))
	{
		return QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::InvalidRequestText, QuorvelBridgeProtocol::GeneralErrorCode);
	}
	return OnGameThread(Wait, [Root = MoveTemp(Root), Answer = MoveTemp(Answer)]() { return Answer(*Root); });
}
