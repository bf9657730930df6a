#pragma once

#include "CoreMinimal.h"

#include <atomic>
#include <string>
#include <vector>

class FSocket;

// Loopback sockets for the session tests, made with the engine's socket subsystem and independent
// of the code under test.
namespace QuorvelSessionTestSockets
{
	// A listening socket on a free loopback port, or null.
	FSocket* Listen();
	// A connected, non-blocking socket to Port, or null.
	FSocket* ConnectTo(int32 Port);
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
