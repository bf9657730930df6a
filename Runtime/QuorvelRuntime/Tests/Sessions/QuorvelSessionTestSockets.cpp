/*
 * Drives loopback TCP connections by hand, so that a test can play either end of the session
 * protocol. Listen and ConnectTo make non-blocking sockets, and the helpers poll them in short
 * waits with a step limit, so a silent peer fails a test instead of hanging it. Frame and Header
 * build wire bytes, Frames and ReadFrame take them apart, and FScriptedServer uses both directions
 * on threads of its own. The two sleep scopes at the end install the process-wide sleep hook and
 * clear it when they end, so they must not overlap.
 */
#include "QuorvelSessionTestSockets.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelTestSupport.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "HAL/PlatformTime.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace QuorvelSessionTestSockets
{
	namespace
	{
		ISocketSubsystem& Subsystem()
		{
			return *ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		}

		// Limits are counted in steps rather than read from a clock, so a test that moves the
		// virtual clock does not shorten them. 100 steps of 10 ms make about 1 s; loops that allow
		// ten times as many give up after about 10 s.
		constexpr int32 RealWaitSteps = 100;
		const FTimespan Step = FTimespan::FromMilliseconds(10);
	}

	FSocket* Listen()
	{
		FSocket* Listener = Subsystem().CreateSocket(NAME_Stream, TEXT("test listener"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Addr = Subsystem().CreateInternetAddr();
		Addr->SetLoopbackAddress();
		// Port 0 lets the system pick a free port; callers read it back with GetPortNo.
		Addr->SetPort(0);
		if (Listener == nullptr || !Listener->SetNonBlocking() || !Listener->Bind(*Addr) || !Listener->Listen(8))
		{
			Destroy(Listener);
			return nullptr;
		}
		return Listener;
	}

	FSocket* ConnectTo(int32 Port, int32 ReceiveBufferBytes)
	{
		FSocket* Socket = Subsystem().CreateSocket(NAME_Stream, TEXT("test peer"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Addr = Subsystem().CreateInternetAddr();
		Addr->SetLoopbackAddress();
		Addr->SetPort(Port);
		int32 Granted = 0;
		// The receive buffer is set before Connect so that it already applies when the connection
		// is made. Destroy accepts null, so one failure path also covers a socket that was never
		// created.
		if (Socket == nullptr || !Socket->SetNonBlocking() || !Socket->SetNoDelay()
			|| (ReceiveBufferBytes > 0 && !Socket->SetReceiveBufferSize(ReceiveBufferBytes, Granted)) || !Socket->Connect(*Addr))
		{
			Destroy(Socket);
			return nullptr;
		}
		for (int32 Attempt = 0; Attempt < RealWaitSteps * 10; ++Attempt)
		{
			const ESocketConnectionState State = Socket->GetConnectionState();
			if (State == ESocketConnectionState::SCS_Connected)
			{
				return Socket;
			}
			if (State == ESocketConnectionState::SCS_ConnectionError)
			{
				break;
			}
			Socket->Wait(ESocketWaitConditions::WaitForWrite, Step);
		}
		Destroy(Socket);
		return nullptr;
	}

	FSocket* AcceptOne(FSocket& Listener)
	{
		for (int32 Attempt = 0; Attempt < RealWaitSteps; ++Attempt)
		{
			bool bPending = false;
			if (Listener.WaitForPendingConnection(bPending, Step) && bPending)
			{
				return Listener.Accept(TEXT("test accepted"));
			}
		}
		return nullptr;
	}

	void Destroy(FSocket* Socket)
	{
		if (Socket != nullptr)
		{
			Socket->Close();
			Subsystem().DestroySocket(Socket);
		}
	}

	bool SendAll(FSocket& Socket, const std::vector<uint8>& Bytes)
	{
		size_t Done = 0;
		int32 Idle = 0;
		while (Done < Bytes.size())
		{
			int32 Sent = 0;
			if (Socket.Send(Bytes.data() + Done, int32(Bytes.size() - Done), Sent) && Sent > 0)
			{
				Done += size_t(Sent);
				Idle = 0;
				continue;
			}
			// Only a full send buffer is worth waiting for; another error ends the call. Idle
			// counts waits in a row and restarts on progress, so a slow reader may take more than
			// 10 s in total.
			if (Subsystem().GetLastErrorCode() != SE_EWOULDBLOCK || ++Idle > RealWaitSteps * 10)
			{
				return false;
			}
			Socket.Wait(ESocketWaitConditions::WaitForWrite, Step);
		}
		return true;
	}

	bool SendAll(FSocket& Socket, const std::string& Bytes)
	{
		return SendAll(Socket, std::vector<uint8>(Bytes.begin(), Bytes.end()));
	}

	// Appends to OutBytes without clearing it, and keeps what has arrived even when it returns
	// false.
	bool ReadUntilClosed(FSocket& Socket, std::vector<uint8>& OutBytes, double Seconds)
	{
		const int32 Steps = int32(Seconds / Step.GetTotalSeconds());
		uint8 Buffer[65536];
		for (int32 Idle = 0;;)
		{
			int32 Read = 0;
			if (Socket.Recv(Buffer, sizeof(Buffer), Read) && Read > 0)
			{
				OutBytes.insert(OutBytes.end(), Buffer, Buffer + Read);
				Idle = 0;
				continue;
			}
			// Every error except "would block" counts as the end of the stream, so a reset
			// connection also returns true.
			if (Subsystem().GetLastErrorCode() != SE_EWOULDBLOCK)
			{
				return true;
			}
			if (Idle >= Steps)
			{
				return false;
			}
			if (!Socket.Wait(ESocketWaitConditions::WaitForRead, Step))
			{
				++Idle;
			}
		}
	}

	// Neither argument is checked, which lets tests build headers that a receiver must refuse.
	// Magic needs at least four characters. A Length of 258 (0x00000102) ends the header with the
	// bytes 0, 0, 1, 2.
	std::vector<uint8> Header(uint32 Length, const char* Magic)
	{
		return {uint8(Magic[0]), uint8(Magic[1]), uint8(Magic[2]), uint8(Magic[3]), uint8(Length >> 24), uint8(Length >> 16), uint8(Length >> 8), uint8(Length)};
	}

	std::vector<uint8> Frame(const std::string& Payload)
	{
		std::vector<uint8> Bytes = Header(uint32(Payload.size()));
		Bytes.insert(Bytes.end(), Payload.begin(), Payload.end());
		return Bytes;
	}

	std::vector<std::string> Frames(const std::vector<uint8>& Bytes)
	{
		std::vector<std::string> Out;
		size_t At = 0;
		while (At + 8 <= Bytes.size() && std::equal(Bytes.begin() + At, Bytes.begin() + At + 4, "QVS1"))
		{
			const uint32 Length = (uint32(Bytes[At + 4]) << 24) | (uint32(Bytes[At + 5]) << 16) | (uint32(Bytes[At + 6]) << 8) | uint32(Bytes[At + 7]);
			// A frame cut short ends the scan, as does a wrong magic. With 20 bytes that start
			// with a frame of payload length 2, the first frame takes 10 bytes; if the next header
			// then claims 5, it would need 23 bytes, so only one payload is returned.
			if (At + 8 + Length > Bytes.size())
			{
				break;
			}
			Out.emplace_back(Bytes.begin() + At + 8, Bytes.begin() + At + 8 + Length);
			At += 8 + Length;
		}
		return Out;
	}

	// One thread can make both ends, because the system completes the connect through the
	// listener's backlog before AcceptOne runs. A failed step leaves the later pointers null,
	// which IsValid reports.
	FPair::FPair()
	{
		Listener = Listen();
		if (Listener != nullptr)
		{
			Client = ConnectTo(Listener->GetPortNo());
			Server = Client != nullptr ? AcceptOne(*Listener) : nullptr;
		}
	}

	// Owns all three sockets. A test that destroys one itself must set its member to null first,
	// or it would be destroyed twice.
	FPair::~FPair()
	{
		Destroy(Server);
		Destroy(Client);
		Destroy(Listener);
	}
}

namespace QuorvelSessionTestSockets
{
	namespace
	{
		// Fills Out with exactly Length bytes. On false, Out may be partly written and the bytes
		// already taken from the socket are gone, so the stream cannot be read on from a frame
		// boundary.
		bool ReadExact(FSocket& Socket, uint8* Out, int32 Length)
		{
			int32 Done = 0;
			int32 Idle = 0;
			while (Done < Length)
			{
				int32 Read = 0;
				if (Socket.Recv(Out + Done, Length - Done, Read) && Read > 0)
				{
					Done += Read;
					Idle = 0;
					continue;
				}
				if (Subsystem().GetLastErrorCode() != SE_EWOULDBLOCK || ++Idle > RealWaitSteps * 10)
				{
					return false;
				}
				Socket.Wait(ESocketWaitConditions::WaitForRead, Step);
			}
			return true;
		}
	}

	TSharedPtr<FJsonObject> ReadFrame(FSocket& Socket)
	{
		uint8 Head[8];
		if (!ReadExact(Socket, Head, 8) || !std::equal(Head, Head + 4, "QVS1"))
		{
			return nullptr;
		}
		const uint32 Length = (uint32(Head[4]) << 24) | (uint32(Head[5]) << 16) | (uint32(Head[6]) << 8) | uint32(Head[7]);
		std::vector<uint8> Payload(Length);
		// Accepts payloads of 1 to 1048576 bytes, which also keeps the cast to int32 in range.
		if (Length == 0 || Length > 1048576 || !ReadExact(Socket, Payload.data(), int32(Length)))
		{
			return nullptr;
		}
		const FUTF8ToTCHAR Text(Payload.data(), int32(Length));
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Text.Length(), Text.Get())), Object);
		return Object;
	}

	std::string Json(const FJsonObject& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(MakeShared<FJsonObject>(Object), TJsonWriterFactory<>::Create(&Text));
		return ToUtf8(Text);
	}

	// State shared by the accepting thread, the serving threads and the test. Mutex guards
	// Requests alone. Served belongs to the accepting thread until that thread has been joined.
	struct FScriptedServer::FState
	{
		FHandler Handler;
		int32 RefuseAfter = 0;
		FSocket* Listener = nullptr;
		std::atomic<bool> bStop{false};
		std::thread Thread;
		mutable std::mutex Mutex;
		std::vector<std::string> Requests;

		std::vector<std::thread> Served;

		// Owns Peer and destroys it at the end. The loop ends when the client closes, sends a bad
		// frame, stays silent for about 10 s, or the handler returns false. bStop is not looked at
		// here.
		void Serve(int32 Connection, FSocket* Peer)
		{
			for (;;)
			{
				const TSharedPtr<FJsonObject> Request = ReadFrame(*Peer);
				if (!Request.IsValid())
				{
					break;
				}
				{
					// Recorded before the handler runs, so a request is listed even if the handler
					// closes the connection. The lock is released first, as handlers of several
					// connections may run at once.
					std::lock_guard<std::mutex> Guard(Mutex);
					Requests.push_back(Json(*Request));
				}
				if (!Handler(Connection, *Request, *Peer))
				{
					break;
				}
			}
			Destroy(Peer);
		}

		// Connections are served at once, each on a thread of its own, as a client may hold one
		// while it opens the next.
		void Run()
		{
			for (int32 Connection = 0; !bStop.load() && Connection < RefuseAfter;)
			{
				bool bPending = false;
				if (!Listener->WaitForPendingConnection(bPending, Step) || !bPending)
				{
					continue;
				}
				FSocket* Peer = Listener->Accept(TEXT("scripted peer"));
				if (Peer == nullptr)
				{
					continue;
				}
				// Connection and Peer are captured by value, because the loop changes its counter
				// while the new thread runs.
				Served.emplace_back([this, Connection, Peer]() { Serve(Connection, Peer); });
				// With RefuseAfter 2, connections 0 and 1 are served and the second accept closes
				// the listener. Connections already open carry on.
				if (++Connection >= RefuseAfter)
				{
					Destroy(Listener);
					Listener = nullptr;
				}
			}
		}
	};

	FScriptedServer::FScriptedServer(FHandler InHandler, int32 InRefuseAfter)
		: State(new FState)
	{
		State->Handler = MoveTemp(InHandler);
		State->RefuseAfter = InRefuseAfter;
		State->Listener = Listen();
		check(State->Listener != nullptr);
		// The port is kept separately because the accepting thread may later destroy the listener.
		// That thread starts last, since Run reads the handler, the limit and the listener without
		// a lock.
		ListenPort = State->Listener->GetPortNo();
		State->Thread = std::thread([this]() { State->Run(); });
	}

	// The accepting thread is joined first, so that Served can no longer grow while it is walked.
	// The serving threads end by themselves, so a client should close its connections before this
	// runs to avoid a wait.
	FScriptedServer::~FScriptedServer()
	{
		State->bStop = true;
		State->Thread.join();
		for (std::thread& Thread : State->Served)
		{
			Thread.join();
		}
		Destroy(State->Listener);
		delete State;
	}

	std::vector<std::string> FScriptedServer::Requests() const
	{
		std::lock_guard<std::mutex> Guard(State->Mutex);
		return State->Requests;
	}

	bool ReplyCatalogue(FSocket& Peer, const FString& Text, const FString& SetId)
	{
		FJsonObject Reply;
		Reply.SetStringField(TEXT("catalogue"), Text);
		Reply.SetStringField(TEXT("setId"), SetId);
		return SendAll(Peer, Frame(Json(Reply)));
	}

	// Offset and Count must lie within File. Offset 4 and count 3 send bytes 4, 5 and 6. The bytes
	// follow the JSON frame raw, without a header of their own.
	bool ReplyChunk(FSocket& Peer, const std::vector<uint8>& File, const FJsonObject& Request)
	{
		const size_t Offset = size_t(Request.GetNumberField(TEXT("offset")));
		const size_t Count = size_t(Request.GetNumberField(TEXT("count")));
		const std::string Bytes(File.begin() + Offset, File.begin() + Offset + Count);
		FJsonObject Reply;
		Reply.SetNumberField(TEXT("count"), double(Count));
		Reply.SetStringField(TEXT("sha256"), UTF8_TO_TCHAR(FQuorvelManifestFixture::Sha256Hex(Bytes).c_str()));
		return SendAll(Peer, Frame(Json(Reply))) && SendAll(Peer, Bytes);
	}
}

struct FScopedVirtualSleep::FState
{
	mutable std::mutex Mutex;
	std::vector<float> Sleeps;
};

FScopedVirtualSleep::FScopedVirtualSleep()
	: State(new FState)
{
	// The hook holds a plain pointer to State, so threads that may still sleep must have finished
	// before this object ends.
	FPlatformProcess::SetSleepHook([State = State](float Seconds) {
		{
			std::lock_guard<std::mutex> Guard(State->Mutex);
			State->Sleeps.push_back(Seconds);
		}
		FPlatformTime::AdvanceClock(Seconds);
	});
}

FScopedVirtualSleep::~FScopedVirtualSleep()
{
	FPlatformProcess::SetSleepHook(nullptr);
	delete State;
}

std::vector<float> FScopedVirtualSleep::Sleeps() const
{
	std::lock_guard<std::mutex> Guard(State->Mutex);
	return State->Sleeps;
}

struct FScopedClockBoundSleep::FState
{
	std::mutex Mutex;
	std::condition_variable Moved;
	// Set while the constructor runs, so it names the thread that made the scope.
	std::thread::id Owner = std::this_thread::get_id();
	bool bReleased = false;
};

FScopedClockBoundSleep::FScopedClockBoundSleep()
	: State(std::make_shared<FState>())
{
	FPlatformProcess::SetSleepHook([State = State](float Seconds) {
		std::unique_lock<std::mutex> Lock(State->Mutex);
		if (std::this_thread::get_id() == State->Owner)
		{
			FPlatformTime::AdvanceClock(Seconds);
			State->Moved.notify_all();
			return;
		}
		// The deadline is taken under the lock, so an Advance cannot slip in between reading the
		// clock and starting to wait. A sleep of 0.05 s at clock 100 waits for 100.05: an Advance
		// of 0.03 wakes it in vain, a second one ends it at 100.06.
		const double Until = FPlatformTime::Seconds() + Seconds;
		State->Moved.wait(Lock, [&State, Until]() { return State->bReleased || FPlatformTime::Seconds() >= Until; });
	});
}

FScopedClockBoundSleep::~FScopedClockBoundSleep()
{
	// The hook goes first so that new sleeps no longer wait here; then the pending ones are
	// released.
	FPlatformProcess::SetSleepHook(nullptr);
	std::lock_guard<std::mutex> Guard(State->Mutex);
	State->bReleased = true;
	State->Moved.notify_all();
}

// Tests must move the clock through this method or a sleep on the making thread. A direct
// FPlatformTime::AdvanceClock would not wake the waiting threads.
void FScopedClockBoundSleep::Advance(double Seconds)
{
	std::lock_guard<std::mutex> Guard(State->Mutex);
	FPlatformTime::AdvanceClock(Seconds);
	State->Moved.notify_all();
}
