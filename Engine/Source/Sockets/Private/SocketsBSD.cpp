/*
 * Runs TCP sockets over POSIX descriptors, turning each system result into a bool or state plus a
 * per-thread last error. Readiness checks meet in Poll, which also tells the wait hook about them.
 * Bind and Close share a process-wide table of held ports under a mutex, which gives the stricter
 * bind rule. A failed connection attempt is remembered in the socket, because the system reports
 * it only once.
 */
#include "SocketsBSD.h"

#include "IPAddress.h"
#include "SocketSubsystem.h"

#include "Containers/Array.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
	// Kept per thread, so a failure on one thread cannot replace the code another thread is about
	// to read.
	thread_local ESocketErrors GLastError = SE_NO_ERROR;

	std::mutex GWaitHookMutex;
	ISocketSubsystem::FWaitHook GWaitHook;

	// The hook runs with the mutex held, and the mutex is not recursive: a hook must not wait on a
	// socket or call SetWaitHook, or it would deadlock.
	void ReportWait(const FSocket& Socket, int64 AllowedMilliseconds, bool bReady)
	{
		std::lock_guard<std::mutex> Lock(GWaitHookMutex);
		if (GWaitHook)
		{
			GWaitHook(Socket, AllowedMilliseconds, bReady);
		}
	}

	// Ports bound by open stream sockets of this process with reuse off: Windows refuses a second
	// bind to such a port even before the first socket listens.
	struct FBoundPort
	{
		const FSocketBSD* Owner;
		uint32 Ip;
		uint16 Port;
	};

	// Function statics are built on first use, so the table works whatever the order of static
	// initialization.
	std::mutex& BoundPortsMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	TArray<FBoundPort>& BoundPorts()
	{
		static TArray<FBoundPort> Ports;
		return Ports;
	}

	bool IsPortHeld(uint32 Ip, uint16 Port)
	{
		for (const FBoundPort& Bound : BoundPorts())
		{
			if (Bound.Port == Port && (Bound.Ip == 0 || Ip == 0 || Bound.Ip == Ip))
			{
				return true;
			}
		}
		return false;
	}

	void ReleasePorts(const FSocketBSD* Owner)
	{
		std::lock_guard<std::mutex> Lock(BoundPortsMutex());
		TArray<FBoundPort>& Ports = BoundPorts();
		// Going backwards keeps the indexes still to be visited valid after a removal.
		for (int32 Index = Ports.Num() - 1; Index >= 0; --Index)
		{
			if (Ports[Index].Owner == Owner)
			{
				Ports.RemoveAt(Index);
			}
		}
	}

	sockaddr_in ToSockAddr(const FInternetAddr& Addr)
	{
		uint32 Ip = 0;
		Addr.GetIp(Ip);
		sockaddr_in Result{};
		Result.sin_family = AF_INET;
		Result.sin_addr.s_addr = htonl(Ip);
		Result.sin_port = htons(static_cast<uint16>(Addr.GetPort()));
		return Result;
	}

	void FromSockAddr(const sockaddr_in& In, FInternetAddr& Out)
	{
		Out.SetIp(ntohl(In.sin_addr.s_addr));
		Out.SetPort(ntohs(In.sin_port));
	}

	// Clears the last error as well, so a stale code is not taken for the outcome of this call.
	bool Succeed()
	{
		SetLastSocketError(SE_NO_ERROR);
		return true;
	}

	// Call it straight after the failing system call, before anything else can change errno.
	bool FailErrno()
	{
		SetLastSocketError(TranslateErrno(errno));
		return false;
	}

	bool Fail(ESocketErrors Error)
	{
		SetLastSocketError(Error);
		return false;
	}
}

void SetLastSocketError(ESocketErrors Error)
{
	GLastError = Error;
}

ESocketErrors GetLastSocketError()
{
	return GLastError;
}

ESocketErrors TranslateErrno(int ErrorNumber)
{
	switch (ErrorNumber)
	{
	case 0: return SE_NO_ERROR;
	case EINTR: return SE_EINTR;
	case EBADF: return SE_EBADF;
	case EACCES: return SE_EACCES;
	// Some system errors share one code: EPERM joins EACCES, ENFILE joins EMFILE, and EPIPE joins
	// ESHUTDOWN.
	case EPERM: return SE_EACCES;
	case EFAULT: return SE_EFAULT;
	case EINVAL: return SE_EINVAL;
	case EMFILE: return SE_EMFILE;
	case ENFILE: return SE_EMFILE;
	// EWOULDBLOCK has the same value on Linux, so a case of its own would be a duplicate label.
	case EAGAIN: return SE_EWOULDBLOCK;
	case EINPROGRESS: return SE_EINPROGRESS;
	case EALREADY: return SE_EALREADY;
	case ENOTSOCK: return SE_ENOTSOCK;
	case EDESTADDRREQ: return SE_EDESTADDRREQ;
	case EMSGSIZE: return SE_EMSGSIZE;
	case EPROTOTYPE: return SE_EPROTOTYPE;
	case ENOPROTOOPT: return SE_ENOPROTOOPT;
	case EPROTONOSUPPORT: return SE_EPROTONOSUPPORT;
	case ESOCKTNOSUPPORT: return SE_ESOCKTNOSUPPORT;
	case EOPNOTSUPP: return SE_EOPNOTSUPP;
	case EPFNOSUPPORT: return SE_EPFNOSUPPORT;
	case EAFNOSUPPORT: return SE_EAFNOSUPPORT;
	case EADDRINUSE: return SE_EADDRINUSE;
	case EADDRNOTAVAIL: return SE_EADDRNOTAVAIL;
	case ENETDOWN: return SE_ENETDOWN;
	case ENETUNREACH: return SE_ENETUNREACH;
	case ENETRESET: return SE_ENETRESET;
	case ECONNABORTED: return SE_ECONNABORTED;
	case ECONNRESET: return SE_ECONNRESET;
	case ENOBUFS: return SE_ENOBUFS;
	case EISCONN: return SE_EISCONN;
	case ENOTCONN: return SE_ENOTCONN;
	case EPIPE: return SE_ESHUTDOWN;
	case ESHUTDOWN: return SE_ESHUTDOWN;
	case ETOOMANYREFS: return SE_ETOOMANYREFS;
	case ETIMEDOUT: return SE_ETIMEDOUT;
	case ECONNREFUSED: return SE_ECONNREFUSED;
	case ELOOP: return SE_ELOOP;
	case ENAMETOOLONG: return SE_ENAMETOOLONG;
	case EHOSTDOWN: return SE_EHOSTDOWN;
	case EHOSTUNREACH: return SE_EHOSTUNREACH;
	case ENODEV: return SE_NODEV;
	default: return SE_SYSTEM;
	}
}

FSocketBSD::FSocketBSD(int InDescriptor, const FString& InSocketDescription)
	: FSocket(SOCKTYPE_Streaming, InSocketDescription, FNetworkProtocolTypes::IPv4), Descriptor(InDescriptor)
{
}

FSocketBSD::~FSocketBSD()
{
	// On a socket closed earlier this does nothing except set the last error to SE_EBADF, so read
	// the last error before destroying a socket.
	Close();
}

bool FSocketBSD::Close()
{
	if (Descriptor < 0)
	{
		return Fail(SE_EBADF);
	}
	// The table knows sockets by raw pointer. An entry left behind would keep the port refused and
	// could match a later socket at the same address.
	ReleasePorts(this);
	close(Descriptor);
	// Marks the socket closed. A second Close must not reach the system, which may already have
	// given the number to another file.
	Descriptor = -1;
	return Succeed();
}

bool FSocketBSD::Shutdown(ESocketShutdownMode Mode)
{
	if (Descriptor < 0)
	{
		return Fail(SE_EBADF);
	}
	const int How = Mode == ESocketShutdownMode::Read ? SHUT_RD : Mode == ESocketShutdownMode::Write ? SHUT_WR : SHUT_RDWR;
	// This ends traffic but keeps the descriptor and any held port; only Close gives those up.
	if (shutdown(Descriptor, How) != 0)
	{
		return FailErrno();
	}
	return Succeed();
}

bool FSocketBSD::Bind(const FInternetAddr& Addr)
{
	const sockaddr_in Address = ToSockAddr(Addr);
	const int One = 1;
	// Lets the port be bound again while old connections linger in TIME_WAIT, as Windows does.
	setsockopt(Descriptor, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));

	// The lock spans the check, the bind and the table entry, so two threads cannot both find the
	// port free.
	std::lock_guard<std::mutex> Lock(BoundPortsMutex());
	const uint32 Ip = ntohl(Address.sin_addr.s_addr);
	const uint16 RequestedPort = ntohs(Address.sin_port);
	// Port 0 asks the system to pick a free port, so there is nothing to compare yet.
	if (!bReuseAddr && RequestedPort != 0 && IsPortHeld(Ip, RequestedPort))
	{
		return Fail(SE_EADDRINUSE);
	}
	if (bind(Descriptor, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0)
	{
		return FailErrno();
	}
	if (!bReuseAddr)
	{
		// The port is read back from the system because a request for port 0 ends up with a real
		// one, such as 49152. Sockets with reuse on are not recorded, so they do not block later
		// binds through this table.
		BoundPorts().Add(FBoundPort{this, Ip, static_cast<uint16>(GetPortNo())});
	}
	return Succeed();
}

bool FSocketBSD::Connect(const FInternetAddr& Addr)
{
	const sockaddr_in Address = ToSockAddr(Addr);
	// A new attempt starts without the error of the previous one.
	ConnectError = 0;
	if (connect(Descriptor, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0)
	{
		return Succeed();
	}
	const int Error = errno;
	// The attempt goes on in the background, so this returns true with a code such as
	// SE_EINPROGRESS. The caller learns the outcome from GetConnectionState.
	if (Error == EINPROGRESS || Error == EAGAIN || Error == EINTR)
	{
		SetLastSocketError(TranslateErrno(Error));
		return true;
	}
	ConnectError = Error;
	SetLastSocketError(TranslateErrno(Error));
	return false;
}

bool FSocketBSD::Listen(int32 MaxBacklog)
{
	return listen(Descriptor, MaxBacklog) == 0 ? Succeed() : FailErrno();
}

// Restarts after a signal with only the time that is left, so repeated signals do not stretch the
// wait.
int FSocketBSD::Poll(short Events, FTimespan WaitTime, short& OutRevents)
{
	OutRevents = 0;
	if (Descriptor < 0)
	{
		SetLastSocketError(SE_EBADF);
		return -1;
	}
	const double Milliseconds = WaitTime.GetTotalMilliseconds();
	// Rounding up keeps a short wait from becoming a zero-time check: 0.4 ms becomes 1. Negative
	// times become 0, as poll takes a negative time-out to mean forever.
	const int64 Allowed = Milliseconds <= 0.0 ? 0 : static_cast<int64>(std::ceil(Milliseconds));
	int64 Remaining = Allowed;
	for (;;)
	{
		pollfd Entry{Descriptor, Events, 0};
		timespec Start{};
		clock_gettime(CLOCK_MONOTONIC, &Start);
		// The cap keeps the cast to int from turning negative.
		const int Result = poll(&Entry, 1, static_cast<int>(Remaining > 0x7FFFFFFF ? 0x7FFFFFFF : Remaining));
		if (Result >= 0)
		{
			OutRevents = Entry.revents;
			SetLastSocketError(SE_NO_ERROR);
			// Runs only for a finished check; interrupted rounds and failures are not reported.
			ReportWait(*this, Allowed, Result > 0);
			return Result > 0 ? 1 : 0;
		}
		if (errno != EINTR)
		{
			FailErrno();
			return -1;
		}
		timespec Now{};
		clock_gettime(CLOCK_MONOTONIC, &Now);
		// The nanosecond part may be negative and still add up: from 10.9 s to 12.1 s gives 2 *
		// 1000 - 800 = 1200 ms.
		Remaining -= (Now.tv_sec - Start.tv_sec) * 1000 + (Now.tv_nsec - Start.tv_nsec) / 1000000;
		if (Remaining < 0)
		{
			Remaining = 0;
		}
	}
}

bool FSocketBSD::WaitForPendingConnection(bool& bHasPendingConnection, const FTimespan& WaitTime)
{
	bHasPendingConnection = false;
	short Revents = 0;
	const int Result = Poll(POLLIN, WaitTime, Revents);
	if (Result < 0)
	{
		return false;
	}
	// On a listening socket POLLIN means a connection is queued. If only an error was signalled,
	// the call still returns true with no pending connection.
	bHasPendingConnection = Result > 0 && (Revents & POLLIN) != 0;
	return true;
}

bool FSocketBSD::HasPendingConnection(bool& bHasPendingConnection)
{
	return WaitForPendingConnection(bHasPendingConnection, FTimespan::Zero());
}

FSocket* FSocketBSD::Accept(const FString& InSocketDescription)
{
	// On Linux an accepted descriptor does not inherit O_NONBLOCK, so the mode is passed to
	// accept4, which also sets close-on-exec in the same step.
	sockaddr_in Address{};
	socklen_t Length = sizeof(Address);
	// Windows hands out accepted sockets in the listening socket's blocking mode.
	const int Accepted = accept4(Descriptor, reinterpret_cast<sockaddr*>(&Address), &Length, SOCK_CLOEXEC | (bNonBlocking ? SOCK_NONBLOCK : 0));
	if (Accepted < 0)
	{
		FailErrno();
		return nullptr;
	}
	FSocketBSD* Socket = new FSocketBSD(Accepted, InSocketDescription);
	// Records the mode accept4 has just set, keeping the field in step with the descriptor.
	Socket->bNonBlocking = bNonBlocking;
	Succeed();
	return Socket;
}

FSocket* FSocketBSD::Accept(FInternetAddr& OutAddr, const FString& InSocketDescription)
{
	FSocket* Socket = Accept(InSocketDescription);
	if (Socket != nullptr)
	{
		// The peer may already be gone. OutAddr then stays unchanged, and the accepted socket is
		// still returned as a success.
		Socket->GetPeerAddress(OutAddr);
		Succeed();
	}
	return Socket;
}

bool FSocketBSD::Send(const uint8* Data, int32 Count, int32& BytesSent)
{
	BytesSent = 0;
	// A negative count would become a huge size_t in the cast below.
	if (Count < 0)
	{
		return Fail(SE_EINVAL);
	}
	// MSG_NOSIGNAL stops a broken connection from raising SIGPIPE, which by default ends the
	// process; the caller gets SE_ESHUTDOWN instead.
	const ssize_t Sent = send(Descriptor, Data, static_cast<size_t>(Count), MSG_NOSIGNAL);
	if (Sent < 0)
	{
		return FailErrno();
	}
	// This can be less than Count, so callers must send the rest themselves.
	BytesSent = static_cast<int32>(Sent);
	return Succeed();
}

bool FSocketBSD::Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags)
{
	BytesRead = 0;
	if (BufferSize < 0)
	{
		return Fail(SE_EINVAL);
	}
	int SystemFlags = 0;
	SystemFlags |= (Flags & ESocketReceiveFlags::Peek) != 0 ? MSG_PEEK : 0;
	SystemFlags |= (Flags & ESocketReceiveFlags::WaitAll) != 0 ? MSG_WAITALL : 0;
	const ssize_t Received = recv(Descriptor, Data, static_cast<size_t>(BufferSize), SystemFlags);
	if (Received < 0)
	{
		return FailErrno();
	}
	BytesRead = static_cast<int32>(Received);
	// False together with SE_NO_ERROR is how callers tell an orderly close from a failure. A
	// zero-size read also returns 0 bytes but counts as success.
	if (Received == 0 && BufferSize > 0)
	{
		// The peer closed its side: nothing more will come.
		return Fail(SE_NO_ERROR);
	}
	return Succeed();
}

bool FSocketBSD::Wait(ESocketWaitConditions::Type Condition, FTimespan WaitTime)
{
	short Events = 0;
	if (Condition == ESocketWaitConditions::WaitForRead || Condition == ESocketWaitConditions::WaitForReadOrWrite)
	{
		Events |= POLLIN;
	}
	if (Condition == ESocketWaitConditions::WaitForWrite || Condition == ESocketWaitConditions::WaitForReadOrWrite)
	{
		Events |= POLLOUT;
	}
	short Revents = 0;
	// poll reports POLLERR and POLLHUP even when not asked to. They count as ready, so the caller
	// goes on to the call that reveals the error.
	return Poll(Events, WaitTime, Revents) > 0 && (Revents & (Events | POLLERR | POLLHUP)) != 0;
}

ESocketConnectionState FSocketBSD::GetConnectionState()
{
	if (Descriptor < 0)
	{
		return ESocketConnectionState::SCS_NotConnected;
	}
	// Reading SO_ERROR also clears it in the system. Storing it keeps later calls answering
	// SCS_ConnectionError until the next Connect.
	if (ConnectError == 0)
	{
		int Error = 0;
		socklen_t Length = sizeof(Error);
		if (getsockopt(Descriptor, SOL_SOCKET, SO_ERROR, &Error, &Length) == 0 && Error != 0)
		{
			ConnectError = Error;
		}
	}
	if (ConnectError != 0)
	{
		SetLastSocketError(TranslateErrno(ConnectError));
		return ESocketConnectionState::SCS_ConnectionError;
	}
	short Revents = 0;
	if (Poll(POLLOUT, FTimespan::Zero(), Revents) < 0)
	{
		return ESocketConnectionState::SCS_ConnectionError;
	}
	sockaddr_in Peer{};
	socklen_t Length = sizeof(Peer);
	// Being writable is not enough, since a socket that never connected can poll as writable too;
	// only one with a peer passes getpeername.
	if ((Revents & POLLOUT) != 0 && getpeername(Descriptor, reinterpret_cast<sockaddr*>(&Peer), &Length) == 0)
	{
		return ESocketConnectionState::SCS_Connected;
	}
	return ESocketConnectionState::SCS_NotConnected;
}

void FSocketBSD::GetAddress(FInternetAddr& OutAddr)
{
	sockaddr_in Address{};
	socklen_t Length = sizeof(Address);
	// With no return value, the last error is the only sign of failure, and OutAddr is then left
	// as it was.
	if (getsockname(Descriptor, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
	{
		FromSockAddr(Address, OutAddr);
		Succeed();
	}
	else
	{
		FailErrno();
	}
}

bool FSocketBSD::GetPeerAddress(FInternetAddr& OutAddr)
{
	sockaddr_in Address{};
	socklen_t Length = sizeof(Address);
	if (getpeername(Descriptor, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
	{
		return FailErrno();
	}
	FromSockAddr(Address, OutAddr);
	return Succeed();
}

bool FSocketBSD::SetNonBlocking(bool bIsNonBlocking)
{
	const int Flags = fcntl(Descriptor, F_GETFL, 0);
	// The flags are read first so that only O_NONBLOCK changes and the descriptor's other flags
	// survive.
	if (Flags < 0 || fcntl(Descriptor, F_SETFL, bIsNonBlocking ? (Flags | O_NONBLOCK) : (Flags & ~O_NONBLOCK)) != 0)
	{
		return FailErrno();
	}
	// Updated only after success, because Accept copies this mode to new sockets.
	bNonBlocking = bIsNonBlocking;
	return Succeed();
}

bool FSocketBSD::SetNoDelay(bool bIsNoDelay)
{
	// TCP_NODELAY turns off Nagle's algorithm, so small writes are not held back to be merged.
	const int Value = bIsNoDelay ? 1 : 0;
	return setsockopt(Descriptor, IPPROTO_TCP, TCP_NODELAY, &Value, sizeof(Value)) == 0 ? Succeed() : FailErrno();
}

bool FSocketBSD::SetReceiveBufferSize(int32 Size, int32& NewSize)
{
	NewSize = 0;
	const int Value = Size;
	int Granted = 0;
	socklen_t Length = sizeof(Granted);
	if (setsockopt(Descriptor, SOL_SOCKET, SO_RCVBUF, &Value, sizeof(Value)) != 0
		|| getsockopt(Descriptor, SOL_SOCKET, SO_RCVBUF, &Granted, &Length) != 0)
	{
		return FailErrno();
	}
	// Linux doubles the requested size for its own overhead and limits it, so a request for 65536
	// can read back as 131072.
	NewSize = Granted;
	return Succeed();
}

bool FSocketBSD::SetReuseAddr(bool bAllowReuse)
{
	if (Descriptor < 0)
	{
		return Fail(SE_EBADF);
	}
	// Only recorded here and used by the next Bind. A port already in the table stays held until
	// Close.
	bReuseAddr = bAllowReuse;
	return Succeed();
}

int32 FSocketBSD::GetPortNo()
{
	sockaddr_in Address{};
	socklen_t Length = sizeof(Address);
	if (Descriptor < 0 || getsockname(Descriptor, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
	{
		// Returns 0 when closed or on failure, without touching the last error. An unbound socket
		// also gives 0.
		return 0;
	}
	return ntohs(Address.sin_port);
}

void ISocketSubsystem::SetWaitHook(FWaitHook Hook)
{
	// Taking the lock waits for a hook call in progress, so the old hook is no longer running once
	// this returns.
	std::lock_guard<std::mutex> Lock(GWaitHookMutex);
	GWaitHook = MoveTemp(Hook);
}
