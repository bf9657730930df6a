/*
 * Creates TCP sockets, looks up host names and names error codes, all through one shared subsystem
 * object. Socket creation reports failure as null plus the thread's last error, while an address
 * look-up carries its own code in the result and leaves the last error alone. System errors are
 * translated to the subsystem's codes before callers see them. The created sockets do their own
 * work in FSocketBSD.
 */
#include "SocketSubsystem.h"

#include "SocketsBSD.h"

#include "Containers/StringConv.h"
#include "Logging/LogMacros.h"
#include "Modules/ModuleManager.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

DEFINE_LOG_CATEGORY_STATIC(LogSockets, Log, All);

const FName FNetworkProtocolTypes::IPv4(TEXT("IPv4"));
const FName FNetworkProtocolTypes::IPv6(TEXT("IPv6"));
const FName NAME_Stream(TEXT("Stream"));
const FName NAME_DGram(TEXT("DGram"));

namespace
{
	class FSocketSubsystemBSD : public ISocketSubsystem
	{
	public:
		// Forcing UDP swaps in the datagram kind, which the overload below then refuses, so the
		// flag leads to null and SE_ESOCKTNOSUPPORT.
		FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, bool bForceUDP) override
		{
			return CreateSocket(bForceUDP ? NAME_DGram : SocketType, SocketDescription, FNetworkProtocolTypes::IPv4);
		}

		FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolType) override
		{
			if (SocketType != NAME_Stream)
			{
				UE_LOG(LogSockets, Warning, TEXT("Socket %s: only stream sockets are supported"), *SocketDescription);
				SetLastSocketError(SE_ESOCKTNOSUPPORT);
				return nullptr;
			}
			if (ProtocolType != NAME_None && ProtocolType != FNetworkProtocolTypes::IPv4)
			{
				UE_LOG(LogSockets, Warning, TEXT("Socket %s: only IPv4 is supported"), *SocketDescription);
				SetLastSocketError(SE_EAFNOSUPPORT);
				return nullptr;
			}
			// SOCK_CLOEXEC keeps the descriptor from leaking into a program started by exec, where
			// it would hold the connection or port open.
			const int Descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
			if (Descriptor < 0)
			{
				SetLastSocketError(TranslateErrno(errno));
				return nullptr;
			}
			SetLastSocketError(SE_NO_ERROR);
			// The new object owns the descriptor from here on, and the caller owns the object
			// until it is passed to DestroySocket.
			return new FSocketBSD(Descriptor, SocketDescription);
		}

		void DestroySocket(FSocket* Socket) override
		{
			// The FSocketBSD destructor closes a descriptor that is still open. Null is accepted,
			// since deleting null does nothing.
			delete Socket;
		}

		FAddressInfoResult GetAddressInfo(const TCHAR* HostName, const TCHAR* ServiceName, EAddressInfoFlags QueryFlags,
			const FName ProtocolTypeName, ESocketType SocketType) override
		{
			FAddressInfoResult Result(HostName, ServiceName);
			if (ProtocolTypeName != NAME_None && ProtocolTypeName != FNetworkProtocolTypes::IPv4)
			{
				Result.ReturnCode = SE_EAFNOSUPPORT;
				return Result;
			}
			if (SocketType == SOCKTYPE_Datagram)
			{
				Result.ReturnCode = SE_ESOCKTNOSUPPORT;
				return Result;
			}
			addrinfo Hints{};
			Hints.ai_family = AF_INET;
			// Without a socket type, getaddrinfo may return the same address once for each kind of
			// socket.
			Hints.ai_socktype = SOCK_STREAM;
			if (EnumHasAnyFlags(QueryFlags, EAddressInfoFlags::NoResolveHost))
			{
				Hints.ai_flags |= AI_NUMERICHOST;
			}
			if (EnumHasAnyFlags(QueryFlags, EAddressInfoFlags::BindableAddress))
			{
				Hints.ai_flags |= AI_PASSIVE;
			}
			// The converters hold the UTF-8 text, so they are named locals that outlive the
			// getaddrinfo call using their pointers.
			const FTCHARToUTF8 Host(*Result.QueryHostName, Result.QueryHostName.Len());
			const FTCHARToUTF8 Service(*Result.QueryServiceName, Result.QueryServiceName.Len());
			addrinfo* List = nullptr;
			// An empty name must go in as null, which getaddrinfo treats as absent. With both
			// absent it fails with EAI_NONAME, reported as SE_HOST_NOT_FOUND.
			const int Error = getaddrinfo(Result.QueryHostName.IsEmpty() ? nullptr : Host.Get(),
				Result.QueryServiceName.IsEmpty() ? nullptr : Service.Get(), &Hints, &List);
			if (Error != 0)
			{
				// A failed call leaves no list to free. Translate at once, because EAI_SYSTEM
				// relies on errno still being that of the look-up.
				Result.ReturnCode = TranslateAddressError(Error);
				return Result;
			}
			for (const addrinfo* Entry = List; Entry != nullptr; Entry = Entry->ai_next)
			{
				// The length check guards the cast below, which reads a whole sockaddr_in.
				if (Entry->ai_family != AF_INET || Entry->ai_addrlen < sizeof(sockaddr_in))
				{
					continue;
				}
				const sockaddr_in* Address = reinterpret_cast<const sockaddr_in*>(Entry->ai_addr);
				TSharedRef<FInternetAddr> Addr = CreateInternetAddr();
				// The system gives address and port in network byte order, while FInternetAddr
				// keeps both in host order.
				Addr->SetIp(ntohl(Address->sin_addr.s_addr));
				Addr->SetPort(ntohs(Address->sin_port));
				bool bKnown = false;
				for (const FAddressInfoResultData& Existing : Result.Results)
				{
					bKnown = bKnown || *Existing.Address == *Addr;
				}
				if (!bKnown)
				{
					Result.Results.Add(FAddressInfoResultData(Addr, sizeof(sockaddr_in), FNetworkProtocolTypes::IPv4, SOCKTYPE_Streaming));
				}
			}
			// The entries were copied into Result above, so nothing points into the list any more.
			freeaddrinfo(List);
			// A look-up that succeeded but had all its entries skipped still counts as not found,
			// so SE_NO_ERROR guarantees at least one result.
			Result.ReturnCode = Result.Results.Num() > 0 ? SE_NO_ERROR : SE_HOST_NOT_FOUND;
			return Result;
		}

		TSharedRef<FInternetAddr> CreateInternetAddr() override
		{
			return MakeShared<FInternetAddr>();
		}

		ESocketErrors GetLastErrorCode() override
		{
			return GetLastSocketError();
		}

		const TCHAR* GetSocketError(ESocketErrors Code) override
		{
			// Swap the placeholder for the real code before the switch, or it would be answered
			// with its own name.
			if (Code == SE_GET_LAST_ERROR_CODE)
			{
				Code = GetLastSocketError();
			}
			switch (Code)
			{
// The # operator turns the enumerator into text, so label and returned string cannot drift apart.
// A new error code needs an entry in this list.
#define SOCKET_ERROR_NAME(Name) case Name: return TEXT(#Name);
				SOCKET_ERROR_NAME(SE_NO_ERROR) SOCKET_ERROR_NAME(SE_EINTR) SOCKET_ERROR_NAME(SE_EBADF) SOCKET_ERROR_NAME(SE_EACCES)
				SOCKET_ERROR_NAME(SE_EFAULT) SOCKET_ERROR_NAME(SE_EINVAL) SOCKET_ERROR_NAME(SE_EMFILE) SOCKET_ERROR_NAME(SE_EWOULDBLOCK)
				SOCKET_ERROR_NAME(SE_EINPROGRESS) SOCKET_ERROR_NAME(SE_EALREADY) SOCKET_ERROR_NAME(SE_ENOTSOCK)
				SOCKET_ERROR_NAME(SE_EDESTADDRREQ) SOCKET_ERROR_NAME(SE_EMSGSIZE) SOCKET_ERROR_NAME(SE_EPROTOTYPE)
				SOCKET_ERROR_NAME(SE_ENOPROTOOPT) SOCKET_ERROR_NAME(SE_EPROTONOSUPPORT) SOCKET_ERROR_NAME(SE_ESOCKTNOSUPPORT)
				SOCKET_ERROR_NAME(SE_EOPNOTSUPP) SOCKET_ERROR_NAME(SE_EPFNOSUPPORT) SOCKET_ERROR_NAME(SE_EAFNOSUPPORT)
				SOCKET_ERROR_NAME(SE_EADDRINUSE) SOCKET_ERROR_NAME(SE_EADDRNOTAVAIL) SOCKET_ERROR_NAME(SE_ENETDOWN)
				SOCKET_ERROR_NAME(SE_ENETUNREACH) SOCKET_ERROR_NAME(SE_ENETRESET) SOCKET_ERROR_NAME(SE_ECONNABORTED)
				SOCKET_ERROR_NAME(SE_ECONNRESET) SOCKET_ERROR_NAME(SE_ENOBUFS) SOCKET_ERROR_NAME(SE_EISCONN) SOCKET_ERROR_NAME(SE_ENOTCONN)
				SOCKET_ERROR_NAME(SE_ESHUTDOWN) SOCKET_ERROR_NAME(SE_ETOOMANYREFS) SOCKET_ERROR_NAME(SE_ETIMEDOUT)
				SOCKET_ERROR_NAME(SE_ECONNREFUSED) SOCKET_ERROR_NAME(SE_ELOOP) SOCKET_ERROR_NAME(SE_ENAMETOOLONG)
				SOCKET_ERROR_NAME(SE_EHOSTDOWN) SOCKET_ERROR_NAME(SE_EHOSTUNREACH) SOCKET_ERROR_NAME(SE_HOST_NOT_FOUND)
				SOCKET_ERROR_NAME(SE_TRY_AGAIN) SOCKET_ERROR_NAME(SE_NO_RECOVERY) SOCKET_ERROR_NAME(SE_NO_DATA)
				SOCKET_ERROR_NAME(SE_UDP_ERR_PORT_UNREACH) SOCKET_ERROR_NAME(SE_ADDRFAMILY) SOCKET_ERROR_NAME(SE_SYSTEM)
				SOCKET_ERROR_NAME(SE_NODEV) SOCKET_ERROR_NAME(SE_GET_LAST_ERROR_CODE)
#undef SOCKET_ERROR_NAME
			}
			// Reached only for a value with no entry above.
			return TEXT("SE_SYSTEM");
		}

	private:
		// getaddrinfo has its own range of error numbers, separate from errno, so they need their
		// own table.
		static ESocketErrors TranslateAddressError(int Error)
		{
			switch (Error)
			{
			case EAI_NONAME: return SE_HOST_NOT_FOUND;
			case EAI_AGAIN: return SE_TRY_AGAIN;
			case EAI_FAIL: return SE_NO_RECOVERY;
			case EAI_FAMILY: return SE_EAFNOSUPPORT;
			case EAI_SOCKTYPE: return SE_ESOCKTNOSUPPORT;
			case EAI_SERVICE: return SE_EINVAL;
			case EAI_MEMORY: return SE_ENOBUFS;
#ifdef EAI_NODATA
			// Not every C library defines this code or the next one, hence the guards.
			case EAI_NODATA: return SE_NO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
			case EAI_ADDRFAMILY: return SE_ADDRFAMILY;
#endif
			// Here the real reason is in errno.
			case EAI_SYSTEM: return TranslateErrno(errno);
			default: return SE_SYSTEM;
			}
		}
	};
}

ISocketSubsystem* ISocketSubsystem::Get(const FName& SubsystemName)
{
	// Built on the first call and shared by all callers, who must not delete it.
	static FSocketSubsystemBSD Subsystem;
	if (SubsystemName == NAME_None || SubsystemName == PLATFORM_SOCKETSUBSYSTEM)
	{
		return &Subsystem;
	}
	return nullptr;
}

IMPLEMENT_MODULE(FDefaultModuleImpl, Sockets)
