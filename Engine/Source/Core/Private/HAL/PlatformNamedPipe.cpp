/*
 * Carries message pipes over Unix stream sockets, with one server per name and one client at a
 * time. The server's acceptor thread answers each connection's one-byte request; an accepted open
 * becomes PeerFd, which Read, Write and Flush then use, while a query is answered and closed. Each
 * message travels as a four-byte length followed by its bytes, and Read keeps its place in that
 * framing between calls. Mutex guards the server's peer state, ReadMutex and WriteMutex keep each
 * direction in order, and FBlockingCall gives blocking calls their deadline and lets CancelIo end
 * them.
 */
#include "HAL/PlatformNamedPipe.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedObjectDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
	std::mutex GFlushHookMutex;
	FPlatformNamedPipe::FFlushHook GFlushHook;

	void ReportFlushCheck(int32 UnreadBytes)
	{
		// The hook runs with this lock held, so it must not call SetFlushHook itself.
		std::lock_guard<std::mutex> Lock(GFlushHookMutex);
		if (GFlushHook)
		{
			GFlushHook(UnreadBytes);
		}
	}
	// One request byte from a client, one answer byte from the server.
	constexpr char RequestQuery = 'Q';
	constexpr char RequestOpen = 'O';
	constexpr char AnswerFree = 'Y';
	constexpr char AnswerBusy = 'N';

	// How long either side waits for the other's handshake byte before giving up on it.
	constexpr int HandshakeTimeoutMs = 2000;
	constexpr uint32 DefaultWaitMs = 50;

	bool ResolveSocketPath(const TCHAR* RawName, std::string& OutPath, uint32& OutError)
	{
		static const TCHAR Prefix[] = TEXT("\\\\.\\pipe\\");
		const FString Name(RawName != nullptr ? RawName : TEXT(""));
		// The prefix is nine characters, the array count less its terminator; a name that is
		// nothing but the prefix is refused.
		if (!Name.StartsWith(Prefix, ESearchCase::IgnoreCase) || Name.Len() == UE_ARRAY_COUNT(Prefix) - 1)
		{
			OutError = ERROR_INVALID_NAME;
			return false;
		}
		FString Folded = Name.Mid(UE_ARRAY_COUNT(Prefix) - 1);
		// Only ASCII letters are folded, so "\\.\pipe\Build" and "\\.\pipe\BUILD" both hash as
		// "build", while other letters keep their case.
		for (TCHAR& Char : Folded.GetCharArray())
		{
			if (Char >= TEXT('A') && Char <= TEXT('Z'))
			{
				Char = static_cast<TCHAR>(Char - TEXT('A') + TEXT('a'));
			}
		}
		std::string Dir;
		if (!UE::Core::Private::GetNamedObjectDir(Dir, OutError))
		{
			return false;
		}
		OutPath = Dir + "/" + UE::Core::Private::NamedObjectFileName("pipe", Folded);
		// sun_path has 108 bytes on Linux, so a path of 102 characters passes (107) and one of 103
		// is refused (108).
		if (OutPath.size() + 5 >= sizeof(sockaddr_un::sun_path))
		{
			OutError = ERROR_FILENAME_EXCED_RANGE;
			return false;
		}
		return true;
	}

	sockaddr_un MakeAddress(const std::string& SocketPath)
	{
		sockaddr_un Address{};
		Address.sun_family = AF_UNIX;
		// Copies the terminator too and checks no length: the path must have passed
		// ResolveSocketPath.
		std::memcpy(Address.sun_path, SocketPath.c_str(), SocketPath.size() + 1);
		return Address;
	}

	bool WaitReadable(int Fd, int TimeoutMs)
	{
		pollfd Wait{Fd, POLLIN, 0};
		int Result;
		do
		{
			Result = poll(&Wait, 1, TimeoutMs);
		} while (Result < 0 && errno == EINTR);
		// A hang-up or socket error also counts as readable; the recv that follows then reports
		// it.
		return Result > 0;
	}

	bool SendAll(int Fd, const void* Data, size_t Size)
	{
		const uint8* Cursor = static_cast<const uint8*>(Data);
		while (Size > 0)
		{
			// MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could
			// end the process.
			const ssize_t Sent = send(Fd, Cursor, Size, MSG_NOSIGNAL);
			if (Sent < 0)
			{
				if (errno == EINTR)
				{
					continue;
				}
				return false;
			}
			Cursor += Sent;
			Size -= static_cast<size_t>(Sent);
		}
		return true;
	}

	// Reads exactly Size bytes; false when the other end went away first.
	bool ReceiveAll(int Fd, void* Data, size_t Size)
	{
		uint8* Cursor = static_cast<uint8*>(Data);
		while (Size > 0)
		{
			const ssize_t Received = recv(Fd, Cursor, Size, 0);
			if (Received < 0 && errno == EINTR)
			{
				continue;
			}
			if (Received <= 0)
			{
				return false;
			}
			Cursor += Received;
			Size -= static_cast<size_t>(Received);
		}
		return true;
	}

	// How often a blocked call looks whether CancelIo was called.
	constexpr int CancelPollMs = 10;

	using FClock = std::chrono::steady_clock;

	// Connects to the server's socket and asks one question (an open carries the client's
	// impersonation level as a second byte). Returns the connection (or -1 with OutError) and the
	// answer.
	int AskServer(const std::string& SocketPath, char Request, char Level, char& OutAnswer, uint32& OutError)
	{
		const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (Fd < 0)
		{
			OutError = FPlatformMisc::ErrnoToWin32Error(errno);
			return -1;
		}
		const sockaddr_un Address = MakeAddress(SocketPath);
		int Result;
		do
		{
			Result = connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address));
		} while (Result != 0 && errno == EINTR);
		// A missing socket, or one left by a server that is gone: no pipe of that name.
		const char Question[2] = {Request, Level};
		// An open sends two bytes and a query one, matching what RunAcceptor reads for each; a
		// different count would leave the acceptor waiting or a stray byte ahead of the first
		// message. A failure at any of these steps is reported as a missing pipe.
		if (Result != 0 || !SendAll(Fd, Question, Request == RequestOpen ? 2 : 1) || !WaitReadable(Fd, HandshakeTimeoutMs)
			|| !ReceiveAll(Fd, &OutAnswer, 1))
		{
			close(Fd);
			OutError = ERROR_FILE_NOT_FOUND;
			return -1;
		}
		return Fd;
	}
}

// Lives on the stack of one blocking call and records when it must end and which cancel generation
// it began in. While it exists the call counts as blocked, which is how CancelIo knows whether
// there is anything to end.
struct FPlatformNamedPipe::FBlockingCall
{
	FBlockingCall(FPlatformNamedPipe& InPipe, uint32 TimeoutMs)
		: Pipe(InPipe)
		, bForever(TimeoutMs == WaitForever)
		, Deadline(FClock::now() + std::chrono::milliseconds(bForever ? 0 : TimeoutMs))
	{
		// Counted and given its generation in one step: a CancelIo either sees this call and ends it,
		// or comes before it and leaves it alone.
		std::lock_guard<std::mutex> Lock(Pipe.CancelMutex);
		Generation = Pipe.CancelGeneration.load();
		Pipe.BlockedCalls.fetch_add(1);
	}
	~FBlockingCall() { Pipe.BlockedCalls.fetch_sub(1); }

	bool Cancelled() const { return Pipe.CancelGeneration.load() != Generation; }
	bool Expired() const { return !bForever && FClock::now() >= Deadline; }
	// How long the next wait may block: a short slice, so a cancel is seen soon.
	int NextWaitMs() const
	{
		if (bForever)
		{
			return CancelPollMs;
		}
		const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - FClock::now()).count();
		// The remainder is cut to whole milliseconds, so one is added to keep the last fraction
		// from spinning on zero waits: 3.4 ms left gives 4, 25 ms gives 10, and a deadline missed
		// by 5 ms gives 0.
		return static_cast<int>(std::clamp<long long>(Left + 1, 0, CancelPollMs));
	}

	FPlatformNamedPipe& Pipe;
	uint32 Generation = 0;
	// Must stay declared before Deadline, whose initialiser reads it, since members are
	// initialised in declaration order.
	const bool bForever;
	const FClock::time_point Deadline;
};

// The order matters: ReceiveFor and WaitError get these as plain numbers and rely on Ready being 0
// and TimedOut being 1.
enum class FPlatformNamedPipe::EWait : uint8
{
	Ready,
	TimedOut,
	Cancelled
};

// Waits in slices of at most CancelPollMs until the descriptor is ready, the call is cancelled or
// its time is up. The deadline is looked at only after a poll, so data already there is still
// found with a timeout of 0.
FPlatformNamedPipe::EWait FPlatformNamedPipe::WaitFd(int Fd, short Events, const FBlockingCall& Call)
{
	for (;;)
	{
		if (Call.Cancelled())
		{
			return EWait::Cancelled;
		}
		pollfd Wait{Fd, Events, 0};
		const int Result = poll(&Wait, 1, Call.NextWaitMs());
		if (Result > 0)
		{
			return EWait::Ready;
		}
		if (Result < 0 && errno != EINTR)
		{
			// Let the call itself meet the error.
			return EWait::Ready;
		}
		if (Call.Cancelled())
		{
			return EWait::Cancelled;
		}
		if (Call.Expired())
		{
			return EWait::TimedOut;
		}
	}
}

namespace
{
	uint32 WaitError(uint8 Wait)
	{
		return Wait == 1 ? ERROR_SEM_TIMEOUT : ERROR_OPERATION_ABORTED;
	}
}

TUniquePtr<FPlatformNamedPipe> FPlatformNamedPipe::CreateServer(const TCHAR* PipeName, uint32& OutError)
{
	return CreateServer(PipeName, 0, OutError);
}

TUniquePtr<FPlatformNamedPipe> FPlatformNamedPipe::CreateServer(const TCHAR* PipeName, uint32 Flags, uint32& OutError)
{
	std::string SocketPath;
	if (!ResolveSocketPath(PipeName, SocketPath, OutError))
	{
		return nullptr;
	}
	// Made this early so that the destructor closes whatever has been opened when a later step
	// fails.
	TUniquePtr<FPlatformNamedPipe> Pipe(new FPlatformNamedPipe());
	Pipe->bServer = true;
	Pipe->bMessageMode = true;
	Pipe->ServerFlags = Flags;
	Pipe->LockFd = open((SocketPath + ".server").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (Pipe->LockFd < 0)
	{
		OutError = FPlatformMisc::ErrnoToWin32Error(errno);
		return nullptr;
	}
	// The lock, not the socket file, decides who owns the name: the kernel releases it when a
	// server dies, while the file stays behind.
	if (flock(Pipe->LockFd, LOCK_EX | LOCK_NB) != 0)
	{
		if (errno != EWOULDBLOCK)
		{
			OutError = FPlatformMisc::ErrnoToWin32Error(errno);
		}
		else
		{
			// The name exists: a first instance is refused outright, a further instance finds no room.
			OutError = (Flags & FlagFirstInstance) != 0 ? ERROR_ACCESS_DENIED : ERROR_PIPE_BUSY;
		}
		return nullptr;
	}
	// Holding the lock, any socket file left here belongs to a server that has gone.
	unlink(SocketPath.c_str());
	Pipe->ListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	const sockaddr_un Address = MakeAddress(SocketPath);
	if (Pipe->ListenFd < 0 || bind(Pipe->ListenFd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0
		|| listen(Pipe->ListenFd, 16) != 0 || pipe2(Pipe->WakeFds, O_CLOEXEC) != 0)
	{
		OutError = FPlatformMisc::ErrnoToWin32Error(errno);
		return nullptr;
	}
	// Stored only after every step has succeeded, because the destructor unlinks this path; a
	// refused second server would otherwise remove the running server's socket.
	Pipe->SocketPath = SocketPath;
	// Clients are let in from now on, even before the first Connect.
	Pipe->bListening = true;
	FPlatformNamedPipe* Raw = Pipe.Get();
	// Started last, as the thread uses the descriptors at once. The raw pointer stays valid
	// because the destructor joins the thread before the object goes.
	Pipe->Acceptor = std::thread([Raw]() { Raw->RunAcceptor(); });
	OutError = ERROR_SUCCESS;
	return Pipe;
}

void FPlatformNamedPipe::RunAcceptor()
{
	for (;;)
	{
		pollfd Waits[2] = {{ListenFd, POLLIN, 0}, {WakeFds[0], POLLIN, 0}};
		if (poll(Waits, 2, -1) < 0)
		{
			if (errno == EINTR)
			{
				continue;
			}
			return;
		}
		// Looked at before the listening socket, so a waiting client cannot delay the destructor's
		// request to stop.
		if (Waits[1].revents != 0)
		{
			return;
		}
		const int Fd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
		if (Fd < 0)
		{
			continue;
		}
		char Request = 0;
		char Level = static_cast<char>(EImpersonationLevel::Impersonation);
		// Read before Mutex is taken, so a slow client does not hold up Connect, Disconnect or the
		// server's reads and writes.
		if (!WaitReadable(Fd, HandshakeTimeoutMs) || !ReceiveAll(Fd, &Request, 1)
			|| (Request == RequestOpen && (!WaitReadable(Fd, HandshakeTimeoutMs) || !ReceiveAll(Fd, &Level, 1))))
		{
			close(Fd);
			continue;
		}
		std::unique_lock<std::mutex> Lock(Mutex);
		const bool bFree = bListening && PeerFd < 0;
		const char Answer = bFree ? AnswerFree : AnswerBusy;
		// The answer is sent before PeerFd is set; Write cannot see the client until then, so no
		// message byte can overtake the answer. If sending fails, the connection is closed below
		// and the instance stays free.
		if (Request == RequestOpen && bFree && SendAll(Fd, &Answer, 1))
		{
			PeerFd = Fd;
			// An out-of-range level byte is cut to the highest accepted value: 200 becomes 3.
			ClientLevel = static_cast<EImpersonationLevel>(std::min<uint8>(static_cast<uint8>(Level), 3));
			// The framing starts afresh, or what was left of the last client's message would be
			// taken from this client's bytes.
			bInMessage = false;
			MessageRemaining = 0;
			HeaderHave = 0;
			PeerArrived.notify_all();
			continue;
		}
		// Reached by queries and refused opens. A free answer to a query reserves nothing, so the
		// open that follows may still find the pipe busy.
		SendAll(Fd, &Answer, 1);
		close(Fd);
	}
}

int FPlatformNamedPipe::CurrentPeer()
{
	// A client's PeerFd is set before OpenClient hands the pipe out and stays until destruction,
	// so it needs no lock; the server's is changed by the acceptor and Disconnect.
	if (!bServer)
	{
		return PeerFd;
	}
	std::lock_guard<std::mutex> Lock(Mutex);
	return PeerFd;
}

bool FPlatformNamedPipe::Connect(uint32& OutError)
{
	checkf(bServer, TEXT("Connect may only be called on a server pipe"));
	std::unique_lock<std::mutex> Lock(Mutex);
	// A client that came in before this call gives false with ERROR_PIPE_CONNECTED, yet the
	// connection is ready for use.
	if (PeerFd >= 0)
	{
		OutError = ERROR_PIPE_CONNECTED;
		return false;
	}
	// Lets clients in again after a Disconnect.
	bListening = true;
	FBlockingCall Call(*this, WaitForever);
	// The wait releases Mutex, without which the acceptor could not store the peer. If a client
	// and a cancel arrive together, the client wins.
	PeerArrived.wait(Lock, [this, &Call]() { return PeerFd >= 0 || Call.Cancelled(); });
	if (PeerFd < 0)
	{
		OutError = ERROR_OPERATION_ABORTED;
		return false;
	}
	OutError = ERROR_SUCCESS;
	return true;
}

FPlatformNamedPipe::EImpersonationLevel FPlatformNamedPipe::GetClientImpersonationLevel()
{
	checkf(bServer, TEXT("GetClientImpersonationLevel may only be called on a server pipe"));
	std::lock_guard<std::mutex> Lock(Mutex);
	// Disconnect leaves this value alone, so it describes the client accepted last, connected or
	// not.
	return ClientLevel;
}

bool FPlatformNamedPipe::CancelIo()
{
	// Only the calls blocked now are ended, as CancelIoEx does: a call that starts later is not.
	// Moving the generation under the server's lock wakes a waiting Connect without a lost wake-up.
	bool bAny = false;
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		std::lock_guard<std::mutex> CancelLock(CancelMutex);
		// With nothing blocked the generation stays as it is and the result is false. Otherwise
		// Connect is woken by the notify below, while the polling calls notice within about
		// CancelPollMs.
		bAny = BlockedCalls.load() > 0;
		if (bAny)
		{
			CancelGeneration.fetch_add(1);
		}
	}
	if (bAny)
	{
		PeerArrived.notify_all();
	}
	return bAny;
}

bool FPlatformNamedPipe::Disconnect()
{
	checkf(bServer, TEXT("Disconnect may only be called on a server pipe"));
	std::lock_guard<std::mutex> Lock(Mutex);
	// Stops admission even when no client is connected: opens are answered busy until Connect is
	// called again.
	bListening = false;
	if (PeerFd < 0)
	{
		return false;
	}
	shutdown(PeerFd, SHUT_RDWR);
	close(PeerFd);
	PeerFd = -1;
	bInMessage = false;
	MessageRemaining = 0;
	HeaderHave = 0;
	return true;
}

bool FPlatformNamedPipe::WaitForServer(const TCHAR* PipeName, uint32 TimeoutMs, uint32& OutError)
{
	std::string SocketPath;
	if (!ResolveSocketPath(PipeName, SocketPath, OutError))
	{
		return false;
	}
	const uint32 Limit = TimeoutMs == WaitUseDefault ? DefaultWaitMs : TimeoutMs;
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Limit);
	for (;;)
	{
		char Answer = 0;
		// Asks at least once, whatever the limit. A missing server ends the wait at once with
		// ERROR_FILE_NOT_FOUND; only a busy one is worth waiting for.
		const int Fd = AskServer(SocketPath, RequestQuery, 0, Answer, OutError);
		if (Fd < 0)
		{
			return false;
		}
		close(Fd);
		if (Answer == AnswerFree)
		{
			OutError = ERROR_SUCCESS;
			return true;
		}
		if (Limit != WaitForever && std::chrono::steady_clock::now() >= Deadline)
		{
			OutError = ERROR_SEM_TIMEOUT;
			return false;
		}
		// The instance is busy: ask again shortly, as a waiting client is woken when it frees.
		auto Pause = std::chrono::milliseconds(2);
		if (Limit != WaitForever)
		{
			// Near the deadline the pause shrinks to the time left plus one millisecond, so the
			// last question comes just after it: 0.6 ms left gives a pause of 1 ms.
			Pause = std::min(Pause, std::chrono::duration_cast<std::chrono::milliseconds>(
				Deadline - std::chrono::steady_clock::now()) + std::chrono::milliseconds(1));
		}
		std::this_thread::sleep_for(Pause);
	}
}

TUniquePtr<FPlatformNamedPipe> FPlatformNamedPipe::OpenClient(const TCHAR* PipeName, uint32& OutError)
{
	return OpenClient(PipeName, EImpersonationLevel::Impersonation, OutError);
}

TUniquePtr<FPlatformNamedPipe> FPlatformNamedPipe::OpenClient(const TCHAR* PipeName, EImpersonationLevel Level, uint32& OutError)
{
	std::string SocketPath;
	if (!ResolveSocketPath(PipeName, SocketPath, OutError))
	{
		return nullptr;
	}
	char Answer = 0;
	const int Fd = AskServer(SocketPath, RequestOpen, static_cast<char>(Level), Answer, OutError);
	if (Fd < 0)
	{
		return nullptr;
	}
	if (Answer != AnswerFree)
	{
		close(Fd);
		OutError = ERROR_PIPE_BUSY;
		return nullptr;
	}
	TUniquePtr<FPlatformNamedPipe> Pipe(new FPlatformNamedPipe());
	// The handshake connection itself becomes the pipe, so its descriptor now belongs to the
	// object.
	Pipe->PeerFd = Fd;
	OutError = ERROR_SUCCESS;
	return Pipe;
}

bool FPlatformNamedPipe::SetReadMode(bool bInMessageMode)
{
	// Changes only how this end's Read reports a message larger than the buffer; the bytes on the
	// wire stay the same.
	bMessageMode = bInMessageMode;
	return true;
}

// Receives up to Size bytes into Data, waiting as the call allows; OutGot counts what arrived.
// Returns ERROR_SUCCESS when all arrived, else the error that ended it.
template <typename FWait>
static uint32 ReceiveFor(int Fd, uint8* Data, uint32 Size, uint32& OutGot, const FWait& Wait)
{
	OutGot = 0;
	while (OutGot < Size)
	{
		// Tries first and waits only when nothing is there. A Size of 0 skips the loop and
		// succeeds, which is how an empty message passes.
		const ssize_t Received = recv(Fd, Data + OutGot, Size - OutGot, MSG_DONTWAIT);
		if (Received > 0)
		{
			OutGot += static_cast<uint32>(Received);
			continue;
		}
		// A result of 0 means the peer closed its end. OutGot still holds what came before, so the
		// caller can keep its place.
		if (Received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
		{
			return ERROR_BROKEN_PIPE;
		}
		const uint8 Outcome = Wait(Fd, POLLIN);
		if (Outcome != 0)
		{
			return WaitError(Outcome);
		}
	}
	return ERROR_SUCCESS;
}

bool FPlatformNamedPipe::Read(void* Buffer, uint32 BufferSize, uint32& OutBytesRead, uint32& OutError, uint32 TimeoutMs)
{
	OutBytesRead = 0;
	const int Fd = CurrentPeer();
	if (Fd < 0)
	{
		OutError = ERROR_PIPE_NOT_CONNECTED;
		return false;
	}
	std::lock_guard<std::mutex> Lock(ReadMutex);
	// Made after the lock is taken, so the timeout runs from this reader's turn and not from its
	// time in the queue.
	FBlockingCall Call(*this, TimeoutMs);
	const auto Wait = [this, &Call](int WaitFdNumber, short Events) { return static_cast<uint8>(WaitFd(WaitFdNumber, Events, Call)); };
	if (!bInMessage)
	{
		uint32 Got = 0;
		// A header may arrive in pieces over several calls: if a timeout comes after two bytes,
		// HeaderHave is 2 and the next Read fetches the other two.
		const uint32 Result = ReceiveFor(Fd, Header + HeaderHave, sizeof(Header) - HeaderHave, Got, Wait);
		HeaderHave += Got;
		if (Result != ERROR_SUCCESS)
		{
			OutError = Result;
			return false;
		}
		// Lowest byte first, as Write sends it: 5, 1, 0, 0 gives 5 + 256 = 261.
		MessageRemaining = static_cast<uint32>(Header[0]) | (static_cast<uint32>(Header[1]) << 8)
			| (static_cast<uint32>(Header[2]) << 16) | (static_cast<uint32>(Header[3]) << 24);
		HeaderHave = 0;
		bInMessage = true;
	}
	// Never reads past the current message. For one of 10 bytes and a buffer of 4, three calls
	// return 4, 4 and 2 bytes; in message mode the first two return false with ERROR_MORE_DATA, in
	// byte mode all three return true.
	const uint32 Count = std::min(BufferSize, MessageRemaining);
	uint32 Got = 0;
	const uint32 Result = ReceiveFor(Fd, static_cast<uint8*>(Buffer), Count, Got, Wait);
	// Counted before the result is checked, so bytes received ahead of a timeout are not expected
	// again by the next Read.
	MessageRemaining -= Got;
	OutBytesRead = Got;
	if (Result != ERROR_SUCCESS)
	{
		OutError = Result;
		return false;
	}
	if (MessageRemaining == 0)
	{
		bInMessage = false;
	}
	else if (bMessageMode)
	{
		OutError = ERROR_MORE_DATA;
		return false;
	}
	OutError = ERROR_SUCCESS;
	return true;
}

bool FPlatformNamedPipe::Write(const void* Data, uint32 Size, uint32& OutBytesWritten, uint32& OutError, uint32 TimeoutMs)
{
	OutBytesWritten = 0;
	const int Fd = CurrentPeer();
	if (Fd < 0)
	{
		OutError = ERROR_PIPE_NOT_CONNECTED;
		return false;
	}
	const uint8 MessageHeader[4] = {static_cast<uint8>(Size), static_cast<uint8>(Size >> 8), static_cast<uint8>(Size >> 16),
		static_cast<uint8>(Size >> 24)};
	// Held over header and data together; two writers mixing their parts would break the framing
	// for good.
	std::lock_guard<std::mutex> Lock(WriteMutex);
	FBlockingCall Call(*this, TimeoutMs);
	const uint8* Parts[2] = {MessageHeader, static_cast<const uint8*>(Data)};
	const size_t Sizes[2] = {sizeof(MessageHeader), Size};
	size_t SentTotal = 0;
	for (int Part = 0; Part < 2; ++Part)
	{
		size_t Done = 0;
		while (Done < Sizes[Part])
		{
			const ssize_t Sent = send(Fd, Parts[Part] + Done, Sizes[Part] - Done, MSG_NOSIGNAL | MSG_DONTWAIT);
			if (Sent > 0)
			{
				Done += static_cast<size_t>(Sent);
				SentTotal += static_cast<size_t>(Sent);
				continue;
			}
			// On a full socket buffer the loop goes on to wait for room; real errors end the call.
			if (Sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
			{
				OutError = ERROR_NO_DATA;
				return false;
			}
			const EWait Outcome = WaitFd(Fd, POLLOUT, Call);
			if (Outcome != EWait::Ready)
			{
				// If nothing has left yet, the peer has seen no part of this message and the
				// connection stays usable after a timeout or cancel.
				if (SentTotal > 0)
				{
					// Part of the message left: the rest can never follow it, so the connection ends.
					shutdown(Fd, SHUT_RDWR);
				}
				OutError = WaitError(static_cast<uint8>(Outcome));
				return false;
			}
		}
	}
	// Set only when the whole message is out; a failed call reports 0 even if some bytes were
	// sent.
	OutBytesWritten = Size;
	OutError = ERROR_SUCCESS;
	return true;
}

bool FPlatformNamedPipe::Flush(uint32& OutError, uint32 TimeoutMs)
{
	const int Fd = CurrentPeer();
	if (Fd < 0)
	{
		OutError = ERROR_PIPE_NOT_CONNECTED;
		return false;
	}
	FBlockingCall Call(*this, TimeoutMs);
	// Bytes we sent stay counted against our socket until the other end has read them (or is gone).
	auto Pause = std::chrono::microseconds(100);
	for (;;)
	{
		int Unread = 0;
		if (ioctl(Fd, SIOCOUTQ, &Unread) != 0)
		{
			OutError = FPlatformMisc::ErrnoToWin32Error(errno);
			return false;
		}
		ReportFlushCheck(Unread);
		// Tested before the deadline, so a pipe already drained succeeds even with a timeout of 0.
		if (Unread == 0)
		{
			OutError = ERROR_SUCCESS;
			return true;
		}
		if (Call.Cancelled() || Call.Expired())
		{
			OutError = Call.Cancelled() ? ERROR_OPERATION_ABORTED : ERROR_SEM_TIMEOUT;
			return false;
		}
		std::this_thread::sleep_for(Pause);
		// Doubles from 100 microseconds through 6400 and then stays at 10000, so quick readers are
		// noticed early and slow ones cost few checks.
		Pause = std::min(Pause * 2, std::chrono::microseconds(CancelPollMs * 1000));
	}
}

void FPlatformNamedPipe::SetFlushHook(FFlushHook Hook)
{
	std::lock_guard<std::mutex> Lock(GFlushHookMutex);
	GFlushHook = MoveTemp(Hook);
}

FPlatformNamedPipe::~FPlatformNamedPipe()
{
	if (Acceptor.joinable())
	{
		// The byte makes the wake pipe readable, which ends the acceptor's endless poll. The join
		// must precede the closing below, as the thread still uses these descriptors.
		const char Wake = 1;
		[[maybe_unused]] const ssize_t Written = write(WakeFds[1], &Wake, 1);
		Acceptor.join();
	}
	if (!SocketPath.empty())
	{
		// Done while LockFd still holds the name; after its release a new server could have bound
		// this path and would lose its socket. LockFd is therefore closed last.
		unlink(SocketPath.c_str());
	}
	for (int Fd : {PeerFd, ListenFd, WakeFds[0], WakeFds[1], LockFd})
	{
		if (Fd >= 0)
		{
			close(Fd);
		}
	}
}
