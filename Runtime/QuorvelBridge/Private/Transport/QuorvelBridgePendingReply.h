#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

#include <atomic>

class FEvent;

// One request in flight between the pipe thread and its game-thread task, shared by both so that
// whichever finishes last frees it; its pooled event goes back to the pool with that last holder.
struct FQuorvelBridgePendingReply
{
	FQuorvelBridgePendingReply();
	~FQuorvelBridgePendingReply();
	FQuorvelBridgePendingReply(const FQuorvelBridgePendingReply&) = delete;
	FQuorvelBridgePendingReply& operator=(const FQuorvelBridgePendingReply&) = delete;

	// Manual-reset; triggered once Reply is written.
	FEvent* Event = nullptr;
	// Message bytes.
	TArray<uint8> Reply;
};

// What the game-thread answer of one request is waited on with: the alive flag of the server's owner,
// cleared first when the owner goes, and the reply text given when it is gone.
struct FQuorvelBridgeAnswerWait
{
	TSharedRef<std::atomic<bool>> bAlive;
	const TCHAR* GoneText;
};

namespace QuorvelBridgeAnswer
{
	// How often a waiting pipe thread looks whether the owner is still alive.
	inline constexpr uint32 AliveCheckMs = 100;

	// Posts Answer to the game thread and waits for it in steps of AliveCheckMs. When the owner goes
	// first, the reply is the gone text (error code 3000), within one step; the task then still runs
	// safely on the shared record, and answers the gone text itself without calling Answer. Replies
	// are message bytes.
	TArray<uint8> OnGameThread(const FQuorvelBridgeAnswerWait& Wait, TUniqueFunction<TArray<uint8>()> Answer);

	// Reads Request on the calling (pipe) thread and hands only its parsed root to Answer on the
	// game thread: reading a request, up to the message limit, never holds the game thread. A text
	// that QuorvelBridgeProtocol::ParseRequest refuses is answered here with the QV3200 error.
	TArray<uint8> AnswerParsedOnGameThread(const FQuorvelBridgeAnswerWait& Wait, const FString& Request, TUniqueFunction<TArray<uint8>(const FJsonObject& Root)> Answer);
}
