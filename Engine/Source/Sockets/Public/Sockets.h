#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"
#include "SocketTypes.h"

class FInternetAddr;

// A socket of the socket subsystem. Every call that fails records the reason for the calling
// thread, which ISocketSubsystem::GetLastErrorCode returns; a call that succeeds records
// SE_NO_ERROR.
//
// Behaviour kept from Windows:
// - An accepted socket is non-blocking when the listening socket is.
// - Send never raises a signal when the peer has gone; it fails instead.
// - Recv on a non-blocking socket with nothing to read fails with SE_EWOULDBLOCK and 0 bytes read;
//   Recv after the peer closed its side fails with SE_NO_ERROR and 0 bytes read.
// - A connect that cannot finish at once returns true; GetConnectionState then tells
//   SCS_Connected or SCS_ConnectionError once the attempt ends.
class SOCKETS_API FSocket
{
public:
	FSocket(ESocketType InSocketType, const FString& InSocketDescription, const FName& InProtocol)
		: SocketType(InSocketType), SocketDescription(InSocketDescription), Protocol(InProtocol)
	{
	}
	virtual ~FSocket() = default;

	FSocket(const FSocket&) = delete;
	FSocket& operator=(const FSocket&) = delete;

	virtual bool Close() = 0;
	// Ends one or both directions of a connected socket; the peer reads the end of the stream
	// after everything sent before.
	virtual bool Shutdown(ESocketShutdownMode Mode) = 0;
	virtual bool Bind(const FInternetAddr& Addr) = 0;
	virtual bool Connect(const FInternetAddr& Addr) = 0;
	virtual bool Listen(int32 MaxBacklog) = 0;
	virtual bool WaitForPendingConnection(bool& bHasPendingConnection, const FTimespan& WaitTime) = 0;
	virtual bool HasPendingConnection(bool& bHasPendingConnection) = 0;
	// Null when nothing could be accepted (SE_EWOULDBLOCK on a non-blocking socket with none pending).
	virtual FSocket* Accept(const FString& InSocketDescription) = 0;
	virtual FSocket* Accept(FInternetAddr& OutAddr, const FString& InSocketDescription) = 0;
	virtual bool Send(const uint8* Data, int32 Count, int32& BytesSent) = 0;
	virtual bool Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None) = 0;
	// True when the condition holds (or the socket has an error to report) before the time is up.
	virtual bool Wait(ESocketWaitConditions::Type Condition, FTimespan WaitTime) = 0;
	virtual ESocketConnectionState GetConnectionState() = 0;
	virtual void GetAddress(FInternetAddr& OutAddr) = 0;
	virtual bool GetPeerAddress(FInternetAddr& OutAddr) = 0;
	virtual bool SetNonBlocking(bool bIsNonBlocking = true) = 0;
	virtual bool SetNoDelay(bool bIsNoDelay = true) = 0;
	// Asks for a receive buffer of Size bytes; NewSize is what the system granted. Set before
	// connecting, it also bounds the window the peer may fill.
	virtual bool SetReceiveBufferSize(int32 Size, int32& NewSize) = 0;
	// See ISocketSubsystem for what reuse off means here.
	virtual bool SetReuseAddr(bool bAllowReuse = true) = 0;
	// The local port, 0 before the socket is bound.
	virtual int32 GetPortNo() = 0;

	ESocketType GetSocketType() const { return SocketType; }
	const FString& GetDescription() const { return SocketDescription; }
	FName GetProtocol() const { return Protocol; }

protected:
	const ESocketType SocketType;
	const FString SocketDescription;
	const FName Protocol;
};
