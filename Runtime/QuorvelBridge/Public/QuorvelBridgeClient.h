#pragma once

#include "CoreMinimal.h"

// The client side of the bridge pipe: the pipe path of a bridge name, and one request-reply
// exchange with a running game. Stateless; any thread.
class QUORVELBRIDGE_API FQuorvelBridgeClient
{
public:
	// "\\.\pipe\" + the name ("QuorvelBridge" when empty), with "\", "/" and " " made "_".
	static FString MakePipeName(const FString& Name);

	// Sends RequestText to the bridge named PipeName and returns its whole reply in OutResponse.
	// True only when a non-empty reply arrived; otherwise OutError holds one QV text. TimeoutMs (at
	// least 1) bounds the wait for a free pipe; once connected the call waits for the answer.
	// The pipe is opened with identification-level security: the game may learn who asks, never
	// act as the caller.
	static bool Request(const FString& PipeName, const FString& RequestText, FString& OutResponse, FString& OutError, int32 TimeoutMs);

	// Texts of the failures.
	static constexpr const TCHAR* UnavailableFormat = TEXT("QV3101: bridge pipe is unavailable: %s");
	static constexpr const TCHAR* OpenFailedFormat = TEXT("QV3102: failed to open bridge pipe (%d)");
	static constexpr const TCHAR* WriteFailedFormat = TEXT("QV3103: failed to write bridge request (%d)");
	static constexpr const TCHAR* TooLargeText = TEXT("QV3104: bridge response exceeds the message limit");
	static constexpr const TCHAR* ReadFailedFormat = TEXT("QV3105: failed to read bridge response (%d)");
};
