#pragma once

#include "Sockets.h"

// A stream socket over a POSIX descriptor.
class FSocketBSD : public FSocket
{
public:
	FSocketBSD(int InDescriptor, const FString& InSocketDescription);
	~FSocketBSD() override;

	bool Close() override;
	bool Shutdown(ESocketShutdownMode Mode) override;
	bool Bind(const FInternetAddr& Addr) override;
	bool Connect(const FInternetAddr& Addr) override;
	bool Listen(int32 MaxBacklog) override;
	bool WaitForPendingConnection(bool& bHasPendingConnection, const FTimespan& WaitTime) override;
	bool HasPendingConnection(bool& bHasPendingConnection) override;
	FSocket* Accept(const FString& InSocketDescription) override;
	FSocket* Accept(FInternetAddr& OutAddr, const FString& InSocketDescription) override;
	bool Send(const uint8* Data, int32 Count, int32& BytesSent) override;
	bool Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None) override;
	bool Wait(ESocketWaitConditions::Type Condition, FTimespan WaitTime) override;
	ESocketConnectionState GetConnectionState() override;
	void GetAddress(FInternetAddr& OutAddr) override;
	bool GetPeerAddress(FInternetAddr& OutAddr) override;
	bool SetNonBlocking(bool bIsNonBlocking = true) override;
	bool SetNoDelay(bool bIsNoDelay = true) override;
	bool SetReceiveBufferSize(int32 Size, int32& NewSize) override;
	bool SetReuseAddr(bool bAllowReuse = true) override;
	int32 GetPortNo() override;

private:
	// Polls for the events; 1 when one is signalled, 0 on time-out, -1 on failure.
	int Poll(short Events, FTimespan WaitTime, short& OutRevents);

	int Descriptor;
	bool bNonBlocking = false;
	bool bReuseAddr = false;
	// The error that ended a connection attempt, kept once read from the socket.
	int ConnectError = 0;
};

// The calling thread's last socket error.
void SetLastSocketError(ESocketErrors Error);
ESocketErrors GetLastSocketError();
// The subsystem's code for an errno value.
ESocketErrors TranslateErrno(int ErrorNumber);
