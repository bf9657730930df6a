#pragma once

#include "CoreTypes.h"
#include "UObject/NameTypes.h"

// Kinds, states and error codes of the socket subsystem.

enum ESocketType
{
	SOCKTYPE_Unknown,
	SOCKTYPE_Datagram,
	SOCKTYPE_Streaming,
};

enum class ESocketConnectionState
{
	SCS_NotConnected,
	SCS_Connected,
	// The connection attempt failed, or the connection broke.
	SCS_ConnectionError,
};

namespace ESocketWaitConditions
{
	enum Type
	{
		WaitForRead,
		WaitForWrite,
		WaitForReadOrWrite,
	};
}

namespace ESocketReceiveFlags
{
	enum Type
	{
		None = 0,
		Peek = 2,
		WaitAll = 0x100,
	};
}

// Which direction of a connection Shutdown ends.
enum class ESocketShutdownMode
{
	Read,
	Write,
	ReadWrite,
};

// Errors as the subsystem reports them (GetLastErrorCode), whatever the system's own numbers are.
enum ESocketErrors
{
	SE_NO_ERROR,
	SE_EINTR,
	SE_EBADF,
	SE_EACCES,
	SE_EFAULT,
	SE_EINVAL,
	SE_EMFILE,
	SE_EWOULDBLOCK,
	SE_EINPROGRESS,
	SE_EALREADY,
	SE_ENOTSOCK,
	SE_EDESTADDRREQ,
	SE_EMSGSIZE,
	SE_EPROTOTYPE,
	SE_ENOPROTOOPT,
	SE_EPROTONOSUPPORT,
	SE_ESOCKTNOSUPPORT,
	SE_EOPNOTSUPP,
	SE_EPFNOSUPPORT,
	SE_EAFNOSUPPORT,
	SE_EADDRINUSE,
	SE_EADDRNOTAVAIL,
	SE_ENETDOWN,
	SE_ENETUNREACH,
	SE_ENETRESET,
	SE_ECONNABORTED,
	SE_ECONNRESET,
	SE_ENOBUFS,
	SE_EISCONN,
	SE_ENOTCONN,
	SE_ESHUTDOWN,
	SE_ETOOMANYREFS,
	SE_ETIMEDOUT,
	SE_ECONNREFUSED,
	SE_ELOOP,
	SE_ENAMETOOLONG,
	SE_EHOSTDOWN,
	SE_EHOSTUNREACH,
	SE_HOST_NOT_FOUND,
	SE_TRY_AGAIN,
	SE_NO_RECOVERY,
	SE_NO_DATA,
	SE_UDP_ERR_PORT_UNREACH,
	SE_ADDRFAMILY,
	SE_SYSTEM,
	SE_NODEV,
	// Asks GetSocketError for the calling thread's last error.
	SE_GET_LAST_ERROR_CODE,
};

// Protocol names the subsystem knows. Only IPv4 is supported here.
struct SOCKETS_API FNetworkProtocolTypes
{
	static const FName IPv4;
	static const FName IPv6;
};

// Socket kinds by name, as CreateSocket takes them.
SOCKETS_API extern const FName NAME_Stream;
SOCKETS_API extern const FName NAME_DGram;
