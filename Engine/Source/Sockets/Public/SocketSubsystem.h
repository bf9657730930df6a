#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/EnumClassFlags.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include "IPAddress.h"
#include "SocketTypes.h"
#include "Sockets.h"

// The platform's socket subsystem, named as on Windows.
#define PLATFORM_SOCKETSUBSYSTEM FName(TEXT("WINDOWS"))

enum class EAddressInfoFlags : uint16
{
	Default = 0,
	// The host must be numeric text; no name look-up.
	NoResolveHost = 1 << 0,
	AllResults = 1 << 1,
	// Addresses meant for Bind (an empty host gives the any-address).
	BindableAddress = 1 << 3,
};
ENUM_CLASS_FLAGS(EAddressInfoFlags)

struct FAddressInfoResultData
{
	FAddressInfoResultData(const TSharedRef<FInternetAddr>& InAddress, SIZE_T InAddressLen, const FName& InProtocolName, ESocketType InSocketConfiguration)
		: Address(InAddress), AddressLen(InAddressLen), AddressProtocolName(InProtocolName), SocketConfiguration(InSocketConfiguration)
	{
	}

	TSharedRef<FInternetAddr> Address;
	SIZE_T AddressLen = 0;
	FName AddressProtocolName;
	ESocketType SocketConfiguration = SOCKTYPE_Unknown;
};

struct FAddressInfoResult
{
	FAddressInfoResult(const TCHAR* InHostName, const TCHAR* InServiceName)
		: QueryHostName(InHostName != nullptr ? InHostName : TEXT("")), QueryServiceName(InServiceName != nullptr ? InServiceName : TEXT(""))
	{
	}

	FString QueryHostName;
	FString QueryServiceName;
	// SE_NO_ERROR with at least one result, or why the look-up failed.
	ESocketErrors ReturnCode = SE_NO_ERROR;
	TArray<FAddressInfoResultData> Results;
};

// Stream (TCP) sockets over IPv4, with the Windows behaviour callers rely on, over POSIX sockets.
//
// Address reuse: with reuse off (the default, and SetReuseAddr(false)) a second bind to a port
// that another open socket of the process holds fails with SE_EADDRINUSE, as on Windows, and so
// does a bind to a port that another process listens on. Unlike Linux, Windows lets a new socket
// bind a port whose earlier connections still linger in TIME_WAIT; to keep that, every stream
// socket gets SO_REUSEADDR internally before it binds (Linux still refuses a port with an active
// listener). SetReuseAddr(true) drops the in-process check and does not let a socket take over a
// port that another socket listens on.
class SOCKETS_API ISocketSubsystem
{
public:
	// The subsystem for NAME_None or "WINDOWS" (ignoring case); null for any other name.
	static ISocketSubsystem* Get(const FName& SubsystemName = NAME_None);

	virtual ~ISocketSubsystem() = default;

	// SocketType is NAME_Stream; datagram sockets are not supported (null, SE_ESOCKTNOSUPPORT).
	virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, bool bForceUDP = false) = 0;
	// ProtocolType NAME_None or FNetworkProtocolTypes::IPv4; IPv6 gives null (SE_EAFNOSUPPORT).
	virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolType) = 0;
	// Closes the socket if needed and frees it.
	virtual void DestroySocket(FSocket* Socket) = 0;

	// IPv4 addresses of a host (name or numeric text); ServiceName is a port number or a service
	// name and sets the port of every result. Identical addresses are listed once.
	virtual FAddressInfoResult GetAddressInfo(const TCHAR* HostName, const TCHAR* ServiceName = nullptr,
		EAddressInfoFlags QueryFlags = EAddressInfoFlags::Default, const FName ProtocolTypeName = NAME_None,
		ESocketType SocketType = SOCKTYPE_Unknown) = 0;
	virtual TSharedRef<FInternetAddr> CreateInternetAddr() = 0;

	// The calling thread's last socket error.
	virtual ESocketErrors GetLastErrorCode() = 0;
	// The code's name ("SE_EWOULDBLOCK"); SE_GET_LAST_ERROR_CODE names the last error.
	virtual const TCHAR* GetSocketError(ESocketErrors Code = SE_GET_LAST_ERROR_CODE) = 0;

	// Reports each readiness check of a socket as it ends, on the calling thread: Wait,
	// WaitForPendingConnection and the zero-time checks of HasPendingConnection and
	// GetConnectionState. It passes the socket, the time the system was given in whole
	// milliseconds (rounded up) and whether the socket was ready (or had an error to report) before
	// that time was up. Tests check what a wait was asked and answered instead of timing it. An
	// empty hook removes it.
	using FWaitHook = TFunction<void(const FSocket& Socket, int64 AllowedMilliseconds, bool bReady)>;
	static void SetWaitHook(FWaitHook Hook);
};
