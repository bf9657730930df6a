#pragma once

#include "CoreMinimal.h"
#include "Sessions/QuorvelSessionRecords.h"

#include <atomic>

class FJsonObject;
class FSocket;
class IPlatformFile;
struct FURL;

// The wire of Mod session sync: frames of "QVS1", a big-endian length of 1 to 1048576 and one JSON
// object as UTF-8, carried over the engine's stream sockets. Everything here runs on worker
// threads and blocks; every wait is at most 100 ms and reads the caller's cancellation flag, so a
// set flag ends any call within about that time.
//
// Choices:
// - IPv4 is the fixed protocol type of the client's look-up and socket and of the server's
//   listening socket.
// - Time-outs read the engine's clock (FPlatformTime::Seconds), so a virtual clock drives them.
// - An exact transfer normally restarts its 15 s time-out after every partial transfer. A server
//   also gives each whole step a hard deadline that progress does not move (see
//   FQuorvelTransferDeadline), so a peer that trickles bytes cannot hold a connection thread.
namespace QuorvelSessionTransport
{
	inline constexpr int32 MaxFrameBytes = 1048576;
	inline constexpr int32 MaxChunkBytes = 1048576;
	inline constexpr int64 MaxArchiveBytes = 18253611008LL;
	inline constexpr int32 MaxCatalogueChars = 524288;
	inline constexpr double NoProgressSeconds = 15.0;
	inline constexpr double ConnectSeconds = 15.0;
	inline constexpr double ReadinessWaitSeconds = 0.1;
	// Server limits that progress does not extend: a request frame is complete within 15 s of the
	// first wait for it, and a chunk reply with its bytes is sent within 120 s.
	inline constexpr double ServerRequestSeconds = 15.0;
	inline constexpr double ServerReplySeconds = 120.0;
	inline constexpr int32 MaxServerConnections = 4;

	// An absolute deadline on the engine's clock; 0 means none.
	struct FQuorvelTransferDeadline
	{
		double Seconds = 0.0;
	};

	[[nodiscard]] bool TransferExact(FSocket& Socket, uint8* Buffer, int32 Length, bool bSend, const std::atomic<bool>& CancelFlag,
		FQuorvelTransferDeadline HardDeadline = {});
	[[nodiscard]] bool SendFrame(FSocket& Socket, const FJsonObject& Object, const std::atomic<bool>& CancelFlag, FQuorvelTransferDeadline HardDeadline = {});
	[[nodiscard]] bool ReceiveFrame(FSocket& Socket, TSharedPtr<FJsonObject>& OutObject, const std::atomic<bool>& CancelFlag,
		FQuorvelTransferDeadline HardDeadline = {});
	// Sends Request and reads its reply. On failure Job.Error holds QV2001 (cancelled), QV2002, or
	// the peer's "error" text cut to 1024 characters.
	[[nodiscard]] bool Exchange(FSocket& Socket, const FJsonObject& Request, TSharedPtr<FJsonObject>& OutReply, FQuorvelSessionJob& Job);
	// The two halves of Exchange, for a client that asks for its next chunk as soon as the current
	// chunk's reply has been read, before its bytes (every reply is still read before the request
	// after it).
	[[nodiscard]] bool SendRequest(FSocket& Socket, const FJsonObject& Request, FQuorvelSessionJob& Job);
	[[nodiscard]] bool ReceiveReply(FSocket& Socket, TSharedPtr<FJsonObject>& OutReply, FQuorvelSessionJob& Job);
	// A connected, non-blocking, no-delay socket, or null. The caller closes and destroys it.
	FSocket* Connect(const FString& Host, int32 Port, FQuorvelSessionJob& Job);
	// Closes the socket and returns it to the socket subsystem; null is ignored.
	void CloseSocket(FSocket* Socket);
	// Reads and drops what has already arrived (at most one frame's worth) without waiting; true
	// once the peer's end has been read.
	bool HasPeerEnded(FSocket& Socket);
	// Ends a connection so that both sides receive everything already sent, then closes and
	// destroys Socket. Closing with unread input makes the system reset the connection, which drops
	// bytes still on their way; so this side's end is sent first, then what the peer still sends
	// is read and dropped until its end arrives, for at most 20 readiness waits and one frame's
	// worth of bytes, or until CancelFlag is set. A client that closes this way knows, once it
	// returns, that the server has seen its end; a server connection that saw its peer's end
	// first has given back its slot by then (see FQuorvelSessionTransferServer).
	void CloseGracefully(FSocket* Socket, const std::atomic<bool>& CancelFlag);
	// Sleeps until Bytes moved since StartSeconds average at most RateKiB KiB/s (below 1: no limit).
	void Throttle(double StartSeconds, int64 Bytes, int32 RateKiB, const std::atomic<bool>& CancelFlag);
	// 64 lower-case hexadecimal characters.
	bool IsDigest(const FString& Text);
	// The platform file at its lowest layer, below any Pak or sandbox layer.
	IPlatformFile& PhysicalFile();
	// A member that is a JSON string (a number is not read as its text).
	bool ReadString(const FJsonObject& Object, const FString& Field, FString& OutValue);
	// A JSON number that is a whole number from Min to Max.
	bool ReadWhole(const FJsonObject& Object, const FString& Field, int64 Min, int64 Max, int64& OutValue);

	// A game URL a client may prepare and join: at most 2048 characters without line breaks, an
	// "unreal" URL with a host of letters, digits, "-" and "." and a port.
	[[nodiscard]] bool ParseSessionUrl(const FString& Url, FURL& OutUrl, FString& OutError);
	// The transfer port's distance from the game port: the configured offset clamped to 1..1024,
	// with a warning that names the value used when it had to be clamped.
	int32 SyncPortOffset(int32 Configured);

	// Checks a catalogue text and fills OutCatalogue (Text, SetId, Entries). Text may be
	// OutCatalogue.Text itself.
	[[nodiscard]] bool ParseCatalogue(const FString& Text, FQuorvelSessionCatalogue& OutCatalogue, FString& OutError);
}
