/*
 * Carries game joins and connection lifetimes over non-blocking TCP sockets. A client calls
 * PollJoin until it is welcomed or refused, then AttachServerConnection hands the join's socket to
 * a link. On the server, Tick listens for live server worlds, turns accepted sockets into
 * arrivals, and answers an arrival's request frame through AcceptConnection. Links then serve to
 * notice that a peer has gone or that a connection was closed here. The records sit in one shared
 * state, and each owns the socket it holds.
 */
#include "Engine/SocketGameNetwork.h"

#include "Engine/Engine.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "HAL/PlatformTime.h"
#include "IPAddress.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

DEFINE_LOG_CATEGORY_STATIC(LogNetSocket, Log, All);

namespace
{
	// Limits a frame's UTF-8 text; the four length bytes come on top.
	constexpr int32 MaxFrameBytes = 65536;
	constexpr double AnswerSeconds = 30.0;
	constexpr const TCHAR* WelcomeWord = TEXT("Welcome");
	constexpr const TCHAR* RefusedWord = TEXT("Refused");
	constexpr const TCHAR* ConnectionLostText = TEXT("Your connection to the host has been lost.");

	ISocketSubsystem& Sockets()
	{
		return *ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	}

	// Nulls the caller's pointer, so a second call on the same record does nothing.
	void Destroy(FSocket*& Socket)
	{
		if (Socket != nullptr)
		{
			Socket->Close();
			Sockets().DestroySocket(Socket);
			Socket = nullptr;
		}
	}

	TArray<uint8> Frame(const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		const uint32 Length = static_cast<uint32>(Utf8.Length());
		TArray<uint8> Bytes;
		// The length goes first, high byte first, and counts UTF-8 bytes, not characters: 300
		// bytes give 0, 0, 1, 44.
		Bytes.Add(static_cast<uint8>(Length >> 24));
		Bytes.Add(static_cast<uint8>(Length >> 16));
		Bytes.Add(static_cast<uint8>(Length >> 8));
		Bytes.Add(static_cast<uint8>(Length));
		Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		return Bytes;
	}

	// Takes one whole frame from the front of In: 1 when taken, 0 while it is incomplete, -1 when
	// its length is out of range.
	int32 TakeFrame(TArray<uint8>& In, FString& OutText)
	{
		if (In.Num() < 4)
		{
			return 0;
		}
		const uint32 Length = (uint32(In[0]) << 24) | (uint32(In[1]) << 16) | (uint32(In[2]) << 8) | uint32(In[3]);
		// Checked while still unsigned, so a huge length cannot turn negative in the int32
		// conversions below.
		if (Length < 1 || Length > MaxFrameBytes)
		{
			return -1;
		}
		if (In.Num() < int32(Length) + 4)
		{
			return 0;
		}
		const FUTF8ToTCHAR Text(In.GetData() + 4, int32(Length));
		OutText = FString(Text.Length(), Text.Get());
		In.RemoveAt(0, int32(Length) + 4);
		return 1;
	}

	// Appends what has arrived to In; false once the peer has closed or the socket failed. More than
	// one frame's worth is a broken peer.
	bool ReadAvailable(FSocket& Socket, TArray<uint8>& In)
	{
		uint8 Buffer[4096];
		for (;;)
		{
			int32 Read = 0;
			if (!Socket.Recv(Buffer, sizeof(Buffer), Read))
			{
				// With nothing left to read, a non-blocking socket reports SE_EWOULDBLOCK: the
				// peer is still there and In holds what has come so far.
				return Sockets().GetLastErrorCode() == SE_EWOULDBLOCK;
			}
			In.Append(Buffer, Read);
			// Tested after each buffer, so In passes 65540 bytes by at most one buffer before the
			// peer is given up.
			if (In.Num() > MaxFrameBytes + 4)
			{
				return false;
			}
		}
	}

	// Sends one small frame, waiting briefly for room.
	bool SendAll(FSocket& Socket, const TArray<uint8>& Bytes)
	{
		int32 Offset = 0;
		for (int32 Waits = 0; Offset < Bytes.Num();)
		{
			int32 Sent = 0;
			if (Socket.Send(Bytes.GetData() + Offset, Bytes.Num() - Offset, Sent))
			{
				Offset += Sent;
				continue;
			}
			// Send may take only part of the bytes, so Offset marks what is left. Up to fifty
			// waits of 100 ms allow about five seconds in total before the send fails.
			if (Sockets().GetLastErrorCode() != SE_EWOULDBLOCK || ++Waits > 50)
			{
				return false;
			}
			Socket.Wait(ESocketWaitConditions::WaitForWrite, FTimespan::FromMilliseconds(100));
		}
		return true;
	}

	// A client's join in flight, by world context.
	struct FJoin
	{
		FName Context;
		FString RequestText;
		FString HostPort;
		FSocket* Socket = nullptr;
		double Deadline = 0.0;
		bool bRequestSent = false;
		// Set once PollJoin has reported the welcome; AttachServerConnection requires it, and
		// another PollJoin then starts a new join.
		bool bWelcomed = false;
		TArray<uint8> In;
	};

	// The listening socket of a server's driver; null when the port could not be taken.
	struct FListener
	{
		TWeakObjectPtr<UNetDriver> Driver;
		FSocket* Socket = nullptr;
	};

	// An accepted socket whose request has not arrived yet.
	struct FArrival
	{
		TWeakObjectPtr<UNetDriver> Driver;
		FSocket* Socket = nullptr;
		FString Address;
		double Deadline = 0.0;
		TArray<uint8> In;
	};

	// A connection and the socket that carries it.
	struct FLink
	{
		TWeakObjectPtr<UNetConnection> Connection;
		FSocket* Socket = nullptr;
		// Decides what a lost peer causes in FollowLinks: Close on the server, a network failure
		// broadcast on the client.
		bool bServerEnd = false;
	};

	struct FNetworkState
	{
		bool bEnabled = false;
		TArray<FJoin> Joins;
		TArray<FListener> Listeners;
		TArray<FArrival> Arrivals;
		TArray<FLink> Links;
	};

	FNetworkState& State()
	{
		static FNetworkState Value;
		return Value;
	}

	FJoin* FindJoin(FName Context)
	{
		// The pointer goes into the Joins array and must not be used after a join is added or
		// removed.
		return State().Joins.FindByPredicate([Context](const FJoin& Join) { return Join.Context == Context; });
	}

	void RemoveJoin(FName Context)
	{
		TArray<FJoin>& Joins = State().Joins;
		for (int32 Index = Joins.Num() - 1; Index >= 0; --Index)
		{
			if (Joins[Index].Context == Context)
			{
				Destroy(Joins[Index].Socket);
				Joins.RemoveAt(Index);
			}
		}
	}

	// Starts the connection of a join; false when the host cannot be resolved or reached at once.
	bool StartConnect(FJoin& Join, const FURL& RequestURL)
	{
		FAddressInfoResult Lookup = Sockets().GetAddressInfo(*RequestURL.Host, *FString::FromInt(RequestURL.Port), EAddressInfoFlags::Default,
			FNetworkProtocolTypes::IPv4, SOCKTYPE_Streaming);
		if (Lookup.ReturnCode != SE_NO_ERROR || Lookup.Results.Num() == 0)
		{
			return false;
		}
		Join.Socket = Sockets().CreateSocket(NAME_Stream, TEXT("game connection"), FNetworkProtocolTypes::IPv4);
		// Non-blocking is set before Connect, so Connect only starts the attempt; PollJoin watches
		// the socket for its outcome.
		if (Join.Socket == nullptr || !Join.Socket->SetNonBlocking(true) || !Join.Socket->SetNoDelay(true) || !Join.Socket->Connect(*Lookup.Results[0].Address))
		{
			Destroy(Join.Socket);
			return false;
		}
		return true;
	}

	FSocket* OpenListener(int32 Port)
	{
		FSocket* Socket = Sockets().CreateSocket(NAME_Stream, TEXT("game server"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Address = Sockets().CreateInternetAddr();
		Address->SetAnyAddress();
		Address->SetPort(Port);
		if (Socket == nullptr || !Socket->SetReuseAddr(true) || !Socket->SetNonBlocking(true) || !Socket->Bind(*Address) || !Socket->Listen(16))
		{
			Destroy(Socket);
			return nullptr;
		}
		return Socket;
	}

	void FollowListeners()
	{
		FNetworkState& Network = State();
		// Walked backwards, so RemoveAt does not shift entries still to be visited.
		for (int32 Index = Network.Listeners.Num() - 1; Index >= 0; --Index)
		{
			const UNetDriver* Driver = Network.Listeners[Index].Driver.Get();
			const UWorld* World = Driver != nullptr ? Driver->GetWorld() : nullptr;
			if (World == nullptr || World->GetNetDriver() != Driver || World->IsTearingDown())
			{
				Destroy(Network.Listeners[Index].Socket);
				Network.Listeners.RemoveAt(Index);
			}
		}
		for (UWorld* World : UWorld::GetLiveWorlds())
		{
			UNetDriver* Driver = World->GetNetDriver();
			// A listener whose port could not be opened is kept with a null socket, so this check
			// also stops a new attempt and warning on each tick.
			if (Driver == nullptr || !Driver->IsServer() || World->WorldType == EWorldType::Inactive || World->IsTearingDown()
				|| Network.Listeners.ContainsByPredicate([Driver](const FListener& Listener) { return Listener.Driver.Get() == Driver; }))
			{
				continue;
			}
			FListener& Listener = Network.Listeners.AddDefaulted_GetRef();
			Listener.Driver = Driver;
			Listener.Socket = OpenListener(World->URL.Port);
			if (Listener.Socket == nullptr)
			{
				UE_LOG(LogNetSocket, Warning, TEXT("Cannot listen for game clients on port %d"), World->URL.Port);
			}
			else
			{
				UE_LOG(LogNetSocket, Log, TEXT("Listening for game clients on port %d"), World->URL.Port);
			}
		}
		for (const FListener& Listener : Network.Listeners)
		{
			for (bool bPending = false; Listener.Socket != nullptr && Listener.Socket->HasPendingConnection(bPending) && bPending;)
			{
				TSharedRef<FInternetAddr> Address = Sockets().CreateInternetAddr();
				FSocket* Accepted = Listener.Socket->Accept(*Address, TEXT("game client"));
				if (Accepted == nullptr)
				{
					break;
				}
				Accepted->SetNonBlocking(true);
				Accepted->SetNoDelay(true);
				FArrival& Arrival = Network.Arrivals.AddDefaulted_GetRef();
				Arrival.Driver = Listener.Driver;
				Arrival.Socket = Accepted;
				Arrival.Address = Address->ToString(true);
				Arrival.Deadline = FPlatformTime::Seconds() + AnswerSeconds;
			}
		}
	}

	void AnswerArrivals()
	{
		FNetworkState& Network = State();
		for (int32 Index = Network.Arrivals.Num() - 1; Index >= 0; --Index)
		{
			FArrival& Arrival = Network.Arrivals[Index];
			UNetDriver* Driver = Arrival.Driver.Get();
			// A driver that is gone, a closed socket or too much data all lead to -1 and so to
			// dropping the arrival.
			const bool bOpen = Driver != nullptr && ReadAvailable(*Arrival.Socket, Arrival.In);
			FString Request;
			const int32 Taken = bOpen ? TakeFrame(Arrival.In, Request) : -1;
			// Zero means the frame is still incomplete; it is waited for only until the deadline.
			if (Taken == 0 && FPlatformTime::Seconds() <= Arrival.Deadline)
			{
				continue;
			}
			// Copied out because the Arrival reference must not be used after RemoveAt. The record
			// is removed first, so it is gone whatever the login below does.
			FSocket* Socket = Arrival.Socket;
			const FString Address = Arrival.Address;
			Network.Arrivals.RemoveAt(Index);
			if (Taken != 1)
			{
				Destroy(Socket);
				continue;
			}
			FString Error;
			UNetConnection* Connection = Driver->AcceptConnection(Request, Address, FUniqueNetIdRepl(Address), Error);
			if (Connection == nullptr)
			{
				SendAll(*Socket, Frame(FString(RefusedWord) + TEXT("\n") + Error));
				// The write side is ended after the refusal text, which marks the end of the
				// stream for the client.
				Socket->Shutdown(ESocketShutdownMode::Write);
				Destroy(Socket);
				continue;
			}
			if (!SendAll(*Socket, Frame(FString(WelcomeWord) + TEXT("\n") + Driver->GetWorld()->URL.Map)))
			{
				// AcceptConnection has already spawned the player, so Close is needed to log it
				// out again.
				Destroy(Socket);
				Connection->Close();
				continue;
			}
			Network.Links.Add({Connection, Socket, true});
		}
	}

	void FollowLinks()
	{
		FNetworkState& Network = State();
		for (int32 Index = Network.Links.Num() - 1; Index >= 0; --Index)
		{
			UNetConnection* Connection = Network.Links[Index].Connection.Get();
			// Bytes on an established link are read and thrown away; the read serves only to learn
			// whether the peer is still there.
			TArray<uint8> Ignored;
			if (Connection != nullptr && Connection->State != USOCK_Closed && ReadAvailable(*Network.Links[Index].Socket, Ignored))
			{
				continue;
			}
			const bool bServerEnd = Network.Links[Index].bServerEnd;
			Destroy(Network.Links[Index].Socket);
			Network.Links.RemoveAt(Index);
			// Closed or destroyed on this side already, so freeing the socket was all that
			// remained.
			if (Connection == nullptr || Connection->State == USOCK_Closed)
			{
				continue;
			}
			// The peer has gone.
			if (bServerEnd)
			{
				Connection->Close();
				continue;
			}
			// The client end is marked closed without calling Close, so its controller is not
			// logged out or destroyed here; the failure is broadcast instead.
			Connection->State = USOCK_Closed;
			UNetDriver* Driver = Connection->GetDriver();
			if (Driver != nullptr)
			{
				Driver->ClosedConnections.Add(Connection);
			}
			if (GEngine != nullptr)
			{
				GEngine->BroadcastNetworkFailure(Driver != nullptr ? Driver->GetWorld() : nullptr, Driver, ENetworkFailure::ConnectionLost, ConnectionLostText);
			}
		}
	}
}

void FSocketGameNetwork::SetEnabled(bool bEnabled)
{
	if (!bEnabled)
	{
		Shutdown();
	}
	State().bEnabled = bEnabled;
}

bool FSocketGameNetwork::IsEnabled()
{
	return State().bEnabled;
}

bool FSocketGameNetwork::HasOpenSockets()
{
	const FNetworkState& Network = State();
	return Network.Joins.Num() > 0 || Network.Arrivals.Num() > 0 || Network.Links.Num() > 0
		|| Network.Listeners.ContainsByPredicate([](const FListener& Listener) { return Listener.Socket != nullptr; });
}

FSocketGameNetwork::EJoinState FSocketGameNetwork::PollJoin(const FWorldContext& Context, const FURL& RequestURL, FString& OutServerMap, FString& OutError)
{
	OutServerMap.Empty();
	OutError.Empty();
	const FString RequestText = RequestURL.ToString();
	FJoin* Join = FindJoin(Context.ContextHandle);
	// A changed URL gives up the join in flight, and a join already welcomed but polled again
	// starts over.
	if (Join != nullptr && (Join->RequestText != RequestText || Join->bWelcomed))
	{
		RemoveJoin(Context.ContextHandle);
		Join = nullptr;
	}
	const auto Refuse = [&Context, &OutError](const FString& HostPort)
	{
		// HostPort refers to the string inside the join, so the message is built before RemoveJoin
		// destroys it.
		OutError = FString::Printf(TEXT("No game server answers at %s"), *HostPort);
		RemoveJoin(Context.ContextHandle);
		return EJoinState::Refused;
	};
	if (Join == nullptr)
	{
		Join = &State().Joins.AddDefaulted_GetRef();
		Join->Context = Context.ContextHandle;
		Join->RequestText = RequestText;
		Join->HostPort = RequestURL.GetHostPortString();
		Join->Deadline = FPlatformTime::Seconds() + AnswerSeconds;
		if (!StartConnect(*Join, RequestURL))
		{
			return Refuse(Join->HostPort);
		}
	}
	if (FPlatformTime::Seconds() > Join->Deadline)
	{
		return Refuse(Join->HostPort);
	}
	if (!Join->bRequestSent)
	{
		const ESocketConnectionState Connection = Join->Socket->GetConnectionState();
		if (Connection == ESocketConnectionState::SCS_ConnectionError)
		{
			return Refuse(Join->HostPort);
		}
		if (Connection != ESocketConnectionState::SCS_Connected)
		{
			return EJoinState::Pending;
		}
		if (!SendAll(*Join->Socket, Frame(RequestText)))
		{
			return Refuse(Join->HostPort);
		}
		Join->bRequestSent = true;
	}
	const bool bOpen = ReadAvailable(*Join->Socket, Join->In);
	FString Verdict;
	// The frame is taken even when the socket has closed, since a server sends its refusal and
	// closes straight after.
	const int32 Taken = TakeFrame(Join->In, Verdict);
	if (Taken == 0 && bOpen)
	{
		return EJoinState::Pending;
	}
	FString Word;
	FString Rest;
	// Splits at the first line break: Refused, a break and Server full give the word Refused and
	// the rest Server full.
	if (Taken != 1 || !Verdict.Split(TEXT("\n"), &Word, &Rest))
	{
		return Refuse(Join->HostPort);
	}
	if (Word == WelcomeWord)
	{
		// The join and its socket stay in place for AttachServerConnection.
		Join->bWelcomed = true;
		OutServerMap = Rest;
		return EJoinState::Welcome;
	}
	if (Word != RefusedWord)
	{
		return Refuse(Join->HostPort);
	}
	OutError = Rest;
	RemoveJoin(Context.ContextHandle);
	return EJoinState::Refused;
}

void FSocketGameNetwork::AttachServerConnection(const FWorldContext& Context, UNetConnection* ClientEnd)
{
	FJoin* Join = FindJoin(Context.ContextHandle);
	checkf(Join != nullptr && Join->bWelcomed && ClientEnd != nullptr, TEXT("AttachServerConnection may only be called after a welcome"));
	State().Links.Add({ClientEnd, Join->Socket, false});
	// The link now owns the socket; without the null, RemoveJoin would close it.
	Join->Socket = nullptr;
	RemoveJoin(Context.ContextHandle);
}

void FSocketGameNetwork::CancelJoin(const FWorldContext& Context)
{
	RemoveJoin(Context.ContextHandle);
}

void FSocketGameNetwork::Tick()
{
	if (!State().bEnabled)
	{
		return;
	}
	// Listeners go first, so a socket accepted in this tick can have its request read in the same
	// tick. Client joins are advanced by PollJoin, not here.
	FollowListeners();
	AnswerArrivals();
	FollowLinks();
}

void FSocketGameNetwork::Shutdown()
{
	FNetworkState& Network = State();
	// Only sockets and their records are released; the connections keep their state and get no
	// notice.
	for (FJoin& Join : Network.Joins)
	{
		Destroy(Join.Socket);
	}
	for (FListener& Listener : Network.Listeners)
	{
		Destroy(Listener.Socket);
	}
	for (FArrival& Arrival : Network.Arrivals)
	{
		Destroy(Arrival.Socket);
	}
	for (FLink& Link : Network.Links)
	{
		Destroy(Link.Socket);
	}
	Network.Joins.Empty();
	Network.Listeners.Empty();
	Network.Arrivals.Empty();
	Network.Links.Empty();
}
