#pragma once

#include "CoreMinimal.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class FSocket;

// Loopback sockets for the session tests, made with the engine's socket subsystem and independent
// of the code under test.
namespace QuorvelSessionTestSockets
{
	// A listening socket on a free loopback port, or null.
	FSocket* Listen();
	// A connected, non-blocking socket to Port, or null. A ReceiveBufferBytes above 0 shrinks the
	// peer's receive buffer first, so a server's replies wait on its side until they are read.
	FSocket* ConnectTo(int32 Port, int32 ReceiveBufferBytes = 0);
	// Accepts one pending connection within about a second of real waiting, or null.
	FSocket* AcceptOne(FSocket& Listener);
	void Destroy(FSocket* Socket);

	// Writes all bytes, waiting for the socket as needed; false when the peer has gone.
	bool SendAll(FSocket& Socket, const std::vector<uint8>& Bytes);
	bool SendAll(FSocket& Socket, const std::string& Bytes);
	// Reads until the peer closes (true) or nothing arrives within Seconds of real waiting (false).
	bool ReadUntilClosed(FSocket& Socket, std::vector<uint8>& OutBytes, double Seconds = 10.0);

	// A frame as it travels: "QVS1", the big-endian length and the payload.
	std::vector<uint8> Frame(const std::string& Payload);
	std::vector<uint8> Header(uint32 Length, const char* Magic = "QVS1");
	// The payload of every whole frame at the start of Bytes.
	std::vector<std::string> Frames(const std::vector<uint8>& Bytes);

	// Two ends of one loopback connection.
	struct FPair
	{
		FPair();
		~FPair();
		FPair(const FPair&) = delete;
		FPair& operator=(const FPair&) = delete;
		bool IsValid() const { return Client != nullptr && Server != nullptr; }

		FSocket* Listener = nullptr;
		FSocket* Client = nullptr;
		FSocket* Server = nullptr;
	};
}

// While it lives, FPlatformProcess::Sleep advances the virtual clock instead of blocking, and the
// slept times are recorded.
class FScopedVirtualSleep
{
public:
	FScopedVirtualSleep();
	~FScopedVirtualSleep();
	FScopedVirtualSleep(const FScopedVirtualSleep&) = delete;
	FScopedVirtualSleep& operator=(const FScopedVirtualSleep&) = delete;

	std::vector<float> Sleeps() const;

private:
	struct FState;
	FState* State;
};

// While it lives, FPlatformProcess::Sleep on any other thread than the one that made it waits,
// without a wall-clock time-out, until the virtual clock has moved on by the slept time; Advance
// moves the clock and wakes those waits. The making thread's own sleeps move the clock. A worker's
// waits therefore follow the test's ticks: they never take real time, and a worker's time-out can
// never run ahead of the test. Waits still pending when it ends return at once.
class FScopedClockBoundSleep
{
public:
	FScopedClockBoundSleep();
	~FScopedClockBoundSleep();
	FScopedClockBoundSleep(const FScopedClockBoundSleep&) = delete;
	FScopedClockBoundSleep& operator=(const FScopedClockBoundSleep&) = delete;

	void Advance(double Seconds);

private:
	struct FState;
	std::shared_ptr<FState> State;
};

class FJsonObject;
struct FQuorvelSessionCatalogue;
struct FQuorvelSessionSource;
class FQuorvelSessionTransferServer;

namespace QuorvelSessionTestSockets
{
	// Reads one frame with real waiting and the engine's plain JSON reader; null when the peer
	// closed or sent something else.
	TSharedPtr<FJsonObject> ReadFrame(FSocket& Socket);
	std::string Json(const FJsonObject& Object);

	// A peer that plays a transfer server from a script, one connection after another on a thread
	// of its own. The handler answers one request and returns false to close the connection.
	// After RefuseAfter connections the listening socket closes, so later connects fail.
	class FScriptedServer
	{
	public:
		using FHandler = TFunction<bool(int32 Connection, const FJsonObject& Request, FSocket& Peer)>;
		explicit FScriptedServer(FHandler InHandler, int32 InRefuseAfter = 1000);
		~FScriptedServer();
		FScriptedServer(const FScriptedServer&) = delete;
		FScriptedServer& operator=(const FScriptedServer&) = delete;

		int32 Port() const { return ListenPort; }
		// Every request as received, in order.
		std::vector<std::string> Requests() const;

	private:
		struct FState;
		FState* State;
		int32 ListenPort = 0;
	};

	// Honest replies of a server, for scripts that change one thing.
	bool ReplyCatalogue(FSocket& Peer, const FString& Text, const FString& SetId);
	// The bytes Offset..Offset+Count of File with their digest.
	bool ReplyChunk(FSocket& Peer, const std::vector<uint8>& File, const FJsonObject& Request);
}
