#pragma once

#include "CoreMinimal.h"

#include <functional>
#include <string>

// Clients of a bridge served in this process: the test thread is the game thread, so it pumps the
// game-thread queue while the clients work on threads of their own.
namespace QuorvelBridgeTest
{
	struct FExchange
	{
		bool bOk = false;
		FString Response;
		FString Error;
	};

	// One exchange through FQuorvelBridgeClient on another thread, pumping until it has ended.
	FExchange RequestPumping(const FString& PipeName, const FString& Request, int32 TimeoutMs = 60000);

	// Runs Work on another thread and pumps the game thread until it has returned.
	void RunPumping(const std::function<void()>& Work);

	// A raw client through the engine's pipe: sends Bytes as one message and reads the reply (in
	// message mode); empty with bReplied false when the server closed without one.
	struct FRawReply
	{
		bool bReplied = false;
		uint32 Error = 0;
		std::string Bytes;
	};
	FRawReply RawRequest(const FString& PipeName, const std::string& Bytes);

	// The time every bridge server gives a client, for one scope.
	class FScopedClientTimeLimit
	{
	public:
		explicit FScopedClientTimeLimit(uint32 Milliseconds);
		~FScopedClientTimeLimit();
		FScopedClientTimeLimit(const FScopedClientTimeLimit&) = delete;
		FScopedClientTimeLimit& operator=(const FScopedClientTimeLimit&) = delete;
	};
}
