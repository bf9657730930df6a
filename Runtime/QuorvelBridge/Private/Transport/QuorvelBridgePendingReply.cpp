/*
 * Carries a request from the pipe thread to the game thread and its reply back. Parsing happens on
 * the calling thread; the answer runs as a posted task that fills a shared record and triggers its
 * event, while the caller waits in short steps.
 */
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

namespace
{
	TArray<uint8> ErrorMessage(const TCHAR* Text)
	{
		return QuorvelBridgeProtocol::EncodeMessage(QuorvelBridgeProtocol::MakeError(Text, QuorvelBridgeProtocol::GeneralErrorCode));
	}
}

// Must not be called on the game thread: the task could not run while this waits, so only a
// lowered flag would end the loop.
TArray<uint8> QuorvelBridgeAnswer::OnGameThread(const FQuorvelBridgeAnswerWait& Wait, TUniqueFunction<TArray<uint8>()> Answer)
{
	const TSharedRef<FQuorvelBridgePendingReply, ESPMode::ThreadSafe> Pending = MakeShared<FQuorvelBridgePendingReply, ESPMode::ThreadSafe>();
	AsyncTask(ENamedThreads::GameThread, [Pending, Wait, Answer = MoveTemp(Answer)]() mutable
	{
		Pending->Reply = Wait.bAlive->load() ? Answer() : ErrorMessage(Wait.GoneText);
		Pending->Event->Trigger();
	});
	for (;;)
	{
		// The event is tested before the flag, so a finished reply is still delivered when the
		// owner goes at the same moment.
		if (Pending->Event->Wait(AliveCheckMs))
		{
			// The task wrote the reply before it triggered and never reads it again.
			return MoveTemp(Pending->Reply);
		}
		if (!Wait.bAlive->load())
		{
			return ErrorMessage(Wait.GoneText);
		}
	}
}

TArray<uint8> QuorvelBridgeAnswer::AnswerParsedOnGameThread(const FQuorvelBridgeAnswerWait& Wait, const FString& Request, TUniqueFunction<TArray<uint8>(const FJsonObject& Root)> Answer)
{
	TSharedPtr<FJsonObject> Root;
	if (!QuorvelBridgeProtocol::ParseRequest(Request, Root))
	{
		return ErrorMessage(QuorvelBridgeProtocol::InvalidRequestText);
	}
	return OnGameThread(Wait, [Root = MoveTemp(Root), Answer = MoveTemp(Answer)]() { return Answer(*Root); });
}
