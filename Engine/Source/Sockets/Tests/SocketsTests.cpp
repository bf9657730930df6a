/*
 * Runs real TCP connections over the loopback address to check the behaviour that FSocket
 * promises. The fixture makes listeners, clients and accepted sockets, records them in one list
 * and destroys them after each test. Its helpers poll in short steps with an upper limit, so a
 * connection or read that never completes makes the test fail instead of hang. The tests then
 * cover data exchange, closing, half-closing, waiting, port reuse and refused connections.
 */
#include "Sockets.h"

#include "IPAddress.h"
#include "SocketSubsystem.h"

#include "Containers/StringConv.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// One polling step. The helpers repeat it up to 50 times, and 50 times 100 ms gives their
	// limit of about 5 s.
	const FTimespan Short = FTimespan::FromMilliseconds(100);

	// Sockets made by one test, destroyed at its end.
	class Sockets : public ::testing::Test
	{
	protected:
		// Sockets that a test has already closed are destroyed here too, so a test may call Close
		// on a kept socket but must not call DestroySocket on it, or it would be destroyed twice.
		void TearDown() override
		{
			for (FSocket* Socket : Made)
			{
				Subsystem.DestroySocket(Socket);
			}
		}

		// Null passes through without being recorded, so the result of a failed creation or accept
		// can be handed in directly and tested by the caller.
		FSocket* Keep(FSocket* Socket)
		{
			if (Socket != nullptr)
			{
				Made.Add(Socket);
			}
			return Socket;
		}

		FSocket* NewStream(const TCHAR* Description)
		{
			return Keep(Subsystem.CreateSocket(NAME_Stream, Description, FNetworkProtocolTypes::IPv4));
		}

		// A non-blocking listener on the any-address with reuse off, as a server sets it up.
		FSocket* NewListener(int32 Port = 0)
		{
			FSocket* Listener = NewStream(TEXT("listener"));
			TSharedRef<FInternetAddr> Addr = Subsystem.CreateInternetAddr();
			Addr->SetAnyAddress();
			// Port 0 lets the system pick a free port, which the tests read back with GetPortNo;
			// this keeps them independent of ports already in use.
			Addr->SetPort(Port);
			// Reuse has to be set before Bind, because it decides whether the bind is allowed. The
			// chain stops at the first failure, so LastError still gives the reason for that step.
			// The socket is already in Made, so returning null does not leak it.
			if (!Listener->SetReuseAddr(false) || !Listener->SetNonBlocking() || !Listener->Bind(*Addr) || !Listener->Listen(8))
			{
				return nullptr;
			}
			return Listener;
		}

		TSharedRef<FInternetAddr> Loopback(int32 Port)
		{
			TSharedRef<FInternetAddr> Addr = Subsystem.CreateInternetAddr();
			Addr->SetLoopbackAddress();
			Addr->SetPort(Port);
			return Addr;
		}

		// Polls the connection state as a client does, for at most about 5 s.
		ESocketConnectionState WaitForConnect(FSocket& Socket)
		{
			for (int32 Attempt = 0; Attempt < 50; ++Attempt)
			{
				const ESocketConnectionState State = Socket.GetConnectionState();
				if (State != ESocketConnectionState::SCS_NotConnected)
				{
					return State;
				}
				// A finished connect makes the socket writable, so this returns early when the
				// attempt ends and after 100 ms otherwise. Its result is not needed, since the
				// next pass reads the state again.
				Socket.Wait(ESocketWaitConditions::WaitForWrite, Short);
			}
			return ESocketConnectionState::SCS_NotConnected;
		}

		// A connected client and the server's accepted socket, both non-blocking with no delay.
		bool Connect(FSocket*& OutClient, FSocket*& OutServer, FSocket* Listener)
		{
			OutClient = NewStream(TEXT("client"));
			// On a non-blocking socket a true result only means that the attempt has started, so
			// the client's state is confirmed at the end with WaitForConnect.
			if (!OutClient->SetNonBlocking() || !OutClient->SetNoDelay() || !OutClient->Connect(*Loopback(Listener->GetPortNo())))
			{
				return false;
			}
			bool bPending = false;
			for (int32 Attempt = 0; Attempt < 50 && !bPending; ++Attempt)
			{
				// A time-out returns true with bPending still false and leads to another pass;
				// false means that the wait itself failed.
				if (!Listener->WaitForPendingConnection(bPending, Short))
				{
					return false;
				}
			}
			OutServer = bPending ? Keep(Listener->Accept(TEXT("accepted"))) : nullptr;
			return OutServer != nullptr && WaitForConnect(*OutClient) == ESocketConnectionState::SCS_Connected;
		}

		// Reads exactly Count bytes, waiting for each part.
		std::string ReadExactly(FSocket& Socket, int32 Count)
		{
			// Count must not exceed 256, the size of Buffer below, because the number of bytes
			// still missing is passed to Recv as the room available. If 8 bytes are wanted and 5
			// arrive first, the next call asks for 3, so later data stays in the socket. When the
			// passes run out, the shorter text is returned and the caller's comparison fails.
			std::string Result;
			for (int32 Attempt = 0; Attempt < 50 && static_cast<int32>(Result.size()) < Count; ++Attempt)
			{
				uint8 Buffer[256];
				int32 Read = 0;
				if (Socket.Wait(ESocketWaitConditions::WaitForRead, Short) && Socket.Recv(Buffer, Count - static_cast<int32>(Result.size()), Read))
				{
					Result.append(reinterpret_cast<const char*>(Buffer), Read);
				}
			}
			return Result;
		}

		std::string LastError() { return TCHAR_TO_UTF8(Subsystem.GetSocketError()); }

		ISocketSubsystem& Subsystem = *ISocketSubsystem::Get();
		TArray<FSocket*> Made;
	};
}

TEST_F(Sockets, LoopbackPeersExchangeDataAndSeeTheClose)
{
	FSocket* Listener = NewListener();
	ASSERT_NE(Listener, nullptr) << LastError();
	EXPECT_GT(Listener->GetPortNo(), 0);
	FSocket* Client = nullptr;
	FSocket* Server = nullptr;
	ASSERT_TRUE(Connect(Client, Server, Listener)) << LastError();

	TSharedRef<FInternetAddr> Peer = Subsystem.CreateInternetAddr();
	ASSERT_TRUE(Server->GetPeerAddress(*Peer));
	// The client never bound a port itself; the system gave it one while connecting, and the
	// server has to see that same number.
	EXPECT_EQ(Peer->GetPort(), Client->GetPortNo());

	int32 Sent = 0;
	ASSERT_TRUE(Client->Send(reinterpret_cast<const uint8*>("ping1234"), 8, Sent));
	EXPECT_EQ(Sent, 8);
	EXPECT_EQ(ReadExactly(*Server, 8), "ping1234");
	ASSERT_TRUE(Server->Send(reinterpret_cast<const uint8*>("pong"), 4, Sent));
	EXPECT_EQ(ReadExactly(*Client, 4), "pong");

	// The peer's close: readable, then a failed receive with no error and nothing read.
	ASSERT_TRUE(Client->Close());
	ASSERT_TRUE(Server->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(5)));
	uint8 Byte = 0;
	// Starting at -1 shows that Recv really writes the 0 and does not just leave the variable
	// alone.
	int32 Read = -1;
	EXPECT_FALSE(Server->Recv(&Byte, 1, Read));
	EXPECT_EQ(Read, 0);
	EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_NO_ERROR);

	// Sending to a closed peer fails instead of raising a signal.
	bool bSendFailed = false;
	// The first send after the peer's close can still succeed, because the refusal only comes back
	// once that data has reached the other side. Sending is therefore repeated with a short pause
	// until it fails.
	for (int32 Attempt = 0; Attempt < 50 && !bSendFailed; ++Attempt)
	{
		bSendFailed = !Server->Send(&Byte, 1, Sent);
		Server->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(10));
	}
	EXPECT_TRUE(bSendFailed);
	EXPECT_NE(Subsystem.GetLastErrorCode(), SE_EWOULDBLOCK);
}

TEST_F(Sockets, ShutdownOfTheSendingSideEndsTheStreamButKeepsTheOtherWay)
{
	FSocket* Listener = NewListener();
	ASSERT_NE(Listener, nullptr) << LastError();
	FSocket* Client = nullptr;
	FSocket* Server = nullptr;
	ASSERT_TRUE(Connect(Client, Server, Listener)) << LastError();

	int32 Sent = 0;
	ASSERT_TRUE(Client->Send(reinterpret_cast<const uint8*>("last"), 4, Sent));
	ASSERT_TRUE(Client->Shutdown(ESocketShutdownMode::Write));
	// The bytes sent before the shutdown have to arrive first; only then may the end of the stream
	// show.
	EXPECT_EQ(ReadExactly(*Server, 4), "last");
	ASSERT_TRUE(Server->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(5)));
	uint8 Byte = 0;
	int32 Read = -1;
	EXPECT_FALSE(Server->Recv(&Byte, 1, Read));
	EXPECT_EQ(Read, 0);
	EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_NO_ERROR);

	// The shutdown covered only the client's sending side, so data from the server still has to
	// reach it.
	ASSERT_TRUE(Server->Send(reinterpret_cast<const uint8*>("back"), 4, Sent));
	EXPECT_EQ(ReadExactly(*Client, 4), "back");
	ASSERT_TRUE(Client->Close());
	EXPECT_FALSE(Client->Shutdown(ESocketShutdownMode::Read));
	EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_EBADF);
}

TEST_F(Sockets, EmptyNonBlockingSocketWouldBlockAndWaitTimesOut)
{
	FSocket* Listener = NewListener();
	ASSERT_NE(Listener, nullptr);
	// Starting at true shows that the call writes false. Having no connection pending is a
	// successful answer, not an error.
	bool bPending = true;
	EXPECT_TRUE(Listener->HasPendingConnection(bPending));
	EXPECT_FALSE(bPending);
	EXPECT_EQ(Listener->Accept(TEXT("none")), nullptr);
	EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_EWOULDBLOCK);

	FSocket* Client = nullptr;
	FSocket* Server = nullptr;
	ASSERT_TRUE(Connect(Client, Server, Listener));
	// The accepted socket took the listener's non-blocking mode.
	for (FSocket* Socket : {Client, Server})
	{
		uint8 Buffer[4];
		int32 Read = -1;
		EXPECT_FALSE(Socket->Recv(Buffer, sizeof(Buffer), Read)) << TCHAR_TO_UTF8(*Socket->GetDescription());
		EXPECT_EQ(Read, 0);
		EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_EWOULDBLOCK) << TCHAR_TO_UTF8(*Socket->GetDescription());
	}

	// The system is given the whole time-out; a read wait ends without data, the others at once.
	std::vector<std::pair<int64, bool>> Waits;
	// The hook captures Waits by reference, so it has to be removed before this test returns. For
	// that reason only EXPECT checks stand between here and the reset: a failing ASSERT would
	// return with the hook still set.
	ISocketSubsystem::SetWaitHook([&Waits, Server](const FSocket& Socket, int64 AllowedMilliseconds, bool bReady) {
		if (&Socket == Server)
		{
			Waits.emplace_back(AllowedMilliseconds, bReady);
		}
	});
	// 20500 microseconds are 20.5 ms, which has to be rounded up to 21; cutting it to 20 would end
	// the wait before the time is up.
	const FTimespan Odd = FTimespan::FromMicroseconds(20500);
	EXPECT_FALSE(Server->Wait(ESocketWaitConditions::WaitForRead, Odd));
	EXPECT_TRUE(Server->Wait(ESocketWaitConditions::WaitForWrite, Short));
	EXPECT_TRUE(Server->Wait(ESocketWaitConditions::WaitForReadOrWrite, Short));
	ISocketSubsystem::SetWaitHook(nullptr);
	EXPECT_EQ(Waits, (std::vector<std::pair<int64, bool>>{{21, false}, {100, true}, {100, true}}));
}

TEST_F(Sockets, ReuseOffRefusesASecondBindButNotALingeringPort)
{
	FSocket* Listener = NewListener();
	ASSERT_NE(Listener, nullptr);
	const int32 Port = Listener->GetPortNo();

	TSharedRef<FInternetAddr> Any = Subsystem.CreateInternetAddr();
	Any->SetAnyAddress();
	Any->SetPort(Port);
	FSocket* Second = NewStream(TEXT("second"));
	ASSERT_TRUE(Second->SetReuseAddr(false));
	EXPECT_FALSE(Second->Bind(*Any)) << "the port has an active listener";
	EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_EADDRINUSE);
	EXPECT_FALSE(Second->Bind(*Loopback(Port))) << "a specific address on a port bound to any address";

	// Bound but not listening yet: still refused, as on Windows.
	FSocket* BoundOnly = NewStream(TEXT("bound only"));
	TSharedRef<FInternetAddr> Free = Subsystem.CreateInternetAddr();
	Free->SetAnyAddress();
	ASSERT_TRUE(BoundOnly->Bind(*Free));
	Any->SetPort(BoundOnly->GetPortNo());
	FSocket* Third = NewStream(TEXT("third"));
	// Neither BoundOnly nor Third calls SetReuseAddr, so the refusal has to hold with the default
	// setting as well.
	EXPECT_FALSE(Third->Bind(*Any));
	EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_EADDRINUSE);

	// A server that closed its side of a connection first leaves it in TIME_WAIT; its port can be
	// listened on again.
	FSocket* Client = nullptr;
	FSocket* Server = nullptr;
	ASSERT_TRUE(Connect(Client, Server, Listener));
	ASSERT_TRUE(Server->Close());
	// Waiting until the client sees the server's close keeps the order certain: the server's side
	// closes first and is the one left in TIME_WAIT on the listener's port.
	ASSERT_TRUE(Client->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(5)));
	ASSERT_TRUE(Client->Close());
	ASSERT_TRUE(Listener->Close());
	EXPECT_NE(NewListener(Port), nullptr) << LastError();
}

TEST_F(Sockets, ConnectToAClosedPortReportsAConnectionError)
{
	// A port that was free a moment ago and has no listener now.
	FSocket* Probe = NewStream(TEXT("probe"));
	TSharedRef<FInternetAddr> Addr = Subsystem.CreateInternetAddr();
	Addr->SetLoopbackAddress();
	ASSERT_TRUE(Probe->Bind(*Addr));
	const int32 Port = Probe->GetPortNo();
	ASSERT_TRUE(Probe->Close());

	FSocket* Client = NewStream(TEXT("client"));
	ASSERT_TRUE(Client->SetNonBlocking());
	// SCS_NotConnected describes both a socket before Connect and an attempt still under way,
	// which is why WaitForConnect keeps polling on it.
	EXPECT_EQ(Client->GetConnectionState(), ESocketConnectionState::SCS_NotConnected);
	// A refusal on loopback may come from Connect itself or only later. Polling is needed just in
	// the second case; the checks after the block hold for both.
	if (Client->Connect(*Loopback(Port)))
	{
		EXPECT_EQ(WaitForConnect(*Client), ESocketConnectionState::SCS_ConnectionError);
	}
	// The last error checked next belongs to this call, so asking for the state again has to
	// report the reason for the refusal too.
	EXPECT_EQ(Client->GetConnectionState(), ESocketConnectionState::SCS_ConnectionError) << "the failure stays";
	EXPECT_EQ(Subsystem.GetLastErrorCode(), SE_ECONNREFUSED);
}
