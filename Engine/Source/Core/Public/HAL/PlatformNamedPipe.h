#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "HAL/PlatformMisc.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Windows named pipes ("\\.\pipe\<name>") of message type, with the Windows behaviour that callers
// rely on, for a server and its clients in the same or other processes of the user.
//
// - A server is one duplex pipe instance in message read mode; a second server of the same name fails
//   with ERROR_PIPE_BUSY (231) while the first is open. Clients may connect as soon as it exists;
//   Connect then reports ERROR_PIPE_CONNECTED (535), which counts as connected. After Disconnect the
//   instance takes no client until Connect is called again.
// - Write sends one whole message. In message read mode, Read with a buffer shorter than the message
//   fills the buffer, fails with ERROR_MORE_DATA (234) and keeps the rest for the next Read; the
//   Read that returns the last part succeeds. In byte read mode the same parts arrive as successful
//   reads. A server reads in message mode; a client starts in byte mode, as a client opened with
//   CreateFile does, and switches with SetReadMode.
// - WaitForServer fails at once with ERROR_FILE_NOT_FOUND (2) when no pipe has the name, waits while
//   the instance is busy and fails with ERROR_SEM_TIMEOUT (121) when it stays busy. OpenClient fails
//   with ERROR_PIPE_BUSY (231) when another client holds the instance.
// - Reading when the other end has gone (closed or disconnected) fails with ERROR_BROKEN_PIPE (109);
//   writing then fails with ERROR_NO_DATA (232).
// - Names are compared ignoring case, as Windows does; a name without the "\\.\pipe\" prefix fails
//   with ERROR_INVALID_NAME (123).
// - CreateServer's flags are the Windows open-mode flags. FirstInstance (FILE_FLAG_FIRST_PIPE_INSTANCE)
//   makes the creation fail with ERROR_ACCESS_DENIED (5) when the name exists, whoever made it.
//   RejectRemoteClients (PIPE_REJECT_REMOTE_CLIENTS) is kept; every client of this model is local.
// - OpenClient takes the client's security quality of service (SECURITY_SQOS_PRESENT with an
//   impersonation level); the server sees the level of its connected client. Without one the level
//   is Impersonation, as for CreateFile without SQOS flags.
// - CancelIo (CancelIoEx on the handle, from any thread) ends every call blocked on the handle at
//   that moment with ERROR_OPERATION_ABORTED (995); the handle stays usable. A call that begins
//   after it is not ended by it; with no call blocked, CancelIo does nothing and returns false.
// - Read, Write and Flush take a time limit; a call that runs out of it fails with ERROR_SEM_TIMEOUT
//   (121). A timed-out Read keeps its place in the message (what arrived is counted). A Write that
//   ran out after part of its message left breaks the connection (the other end reads
//   ERROR_BROKEN_PIPE), since a message never arrives in part.
//
// Model: a Unix stream socket in the user's private folder (see HAL/PlatformNamedEvent.h), carrying
// messages as a 4-byte little-endian length and the bytes. A server-held lock file makes the
// instance unique; a small thread of the server answers clients that ask whether the instance is
// free and hands the instance to the first that opens it. All errors are Win32 numbers
// (HAL/PlatformMisc.h).
class CORE_API FPlatformNamedPipe
{
public:
	// NMPWAIT_* time-outs of WaitForServer: the default is 50 ms, as for a server with none of its own.
	static constexpr uint32 WaitUseDefault = 0;
	static constexpr uint32 WaitForever = 0xFFFFFFFF;

	// Open-mode flags of CreateServer.
	static constexpr uint32 FlagRejectRemoteClients = 0x00000008;
	static constexpr uint32 FlagFirstInstance = 0x00080000;

	// Impersonation levels a client grants the server (SECURITY_IMPERSONATION_LEVEL).
	enum class EImpersonationLevel : uint8
	{
		Anonymous = 0,
		Identification = 1,
		Impersonation = 2,
		Delegation = 3
	};

	// CreateNamedPipe(duplex, message type, message read mode, blocking, one instance, Flags).
	static TUniquePtr<FPlatformNamedPipe> CreateServer(const TCHAR* PipeName, uint32& OutError);
	static TUniquePtr<FPlatformNamedPipe> CreateServer(const TCHAR* PipeName, uint32 Flags, uint32& OutError);
	uint32 GetServerFlags() const { return ServerFlags; }
	// The level the connected client opened with. Servers only.
	EImpersonationLevel GetClientImpersonationLevel();

	// ConnectNamedPipe: blocks until a client holds the instance. False with ERROR_PIPE_CONNECTED
	// when one already did (connected all the same). Servers only.
	bool Connect(uint32& OutError);
	// DisconnectNamedPipe: drops the client; its further reads fail with ERROR_BROKEN_PIPE.
	bool Disconnect();

	// WaitNamedPipe.
	static bool WaitForServer(const TCHAR* PipeName, uint32 TimeoutMs, uint32& OutError);
	// CreateFile(OPEN_EXISTING) on the pipe, with the given security quality of service.
	static TUniquePtr<FPlatformNamedPipe> OpenClient(const TCHAR* PipeName, uint32& OutError);
	static TUniquePtr<FPlatformNamedPipe> OpenClient(const TCHAR* PipeName, EImpersonationLevel Level, uint32& OutError);
	// SetNamedPipeHandleState(PIPE_READMODE_MESSAGE or PIPE_READMODE_BYTE).
	bool SetReadMode(bool bMessageMode);

	// ReadFile: blocks until data arrives or TimeoutMs passed. OutBytesRead counts the bytes placed
	// in Buffer, also when the result is ERROR_MORE_DATA or ERROR_SEM_TIMEOUT.
	bool Read(void* Buffer, uint32 BufferSize, uint32& OutBytesRead, uint32& OutError, uint32 TimeoutMs = WaitForever);
	// WriteFile: one whole message.
	bool Write(const void* Data, uint32 Size, uint32& OutBytesWritten, uint32& OutError, uint32 TimeoutMs = WaitForever);
	// FlushFileBuffers: waits until the other end has read everything written.
	bool Flush(uint32& OutError, uint32 TimeoutMs = WaitForever);
	// Reports each look a Flush takes at the bytes the other end has not read yet, on the flushing
	// thread; a report of 0 ends the flush. Tests see a flush waiting instead of timing it. An empty
	// hook removes it.
	using FFlushHook = TFunction<void(int32 UnreadBytes)>;
	static void SetFlushHook(FFlushHook Hook);

	// CancelIoEx(handle, all): any thread. True when at least one blocked call was ended.
	bool CancelIo();

	// CloseHandle. A server removes its pipe; the name is free again.
	~FPlatformNamedPipe();

	FPlatformNamedPipe(const FPlatformNamedPipe&) = delete;
	FPlatformNamedPipe& operator=(const FPlatformNamedPipe&) = delete;

private:
	FPlatformNamedPipe() = default;

	void RunAcceptor();
	int CurrentPeer();

	// A blocking call in progress: counted for CancelIo, and ended when the cancel generation moves.
	struct FBlockingCall;
	enum class EWait : uint8;
	EWait WaitFd(int Fd, short Events, const FBlockingCall& Call);

	bool bServer = false;
	bool bMessageMode = false;
	uint32 ServerFlags = 0;
	EImpersonationLevel ClientLevel = EImpersonationLevel::Impersonation;

	std::atomic<uint32> CancelGeneration{0};
	std::atomic<int32> BlockedCalls{0};
	// Makes counting a blocked call and taking its cancel generation one step for CancelIo; taken
	// after Mutex where both are held.
	std::mutex CancelMutex;

	// Client: the connection. Server: the connected client (-1 when none), guarded by Mutex.
	int PeerFd = -1;

	// Position in the message being read.
	bool bInMessage = false;
	uint32 MessageRemaining = 0;
	// The part of a message's length header that has arrived (a timed-out read may stop inside it).
	uint8 Header[4] = {0, 0, 0, 0};
	uint32 HeaderHave = 0;
	std::mutex ReadMutex;
	std::mutex WriteMutex;

	// Server only.
	std::string SocketPath;
	int LockFd = -1;
	int ListenFd = -1;
	int WakeFds[2] = {-1, -1};
	bool bListening = false;
	std::mutex Mutex;
	std::condition_variable PeerArrived;
	std::thread Acceptor;
};
