#include "QuorvelSessionTestSockets.h"

#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <mutex>

namespace QuorvelSessionTestSockets
{
	namespace
	{
		ISocketSubsystem& Subsystem()
		{
			return *ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		}

		constexpr int32 RealWaitSteps = 100;
		const FTimespan Step = FTimespan::FromMilliseconds(10);
	}

	FSocket* Listen()
	{
		FSocket* Listener = Subsystem().CreateSocket(NAME_Stream, TEXT("test listener"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Addr = Subsystem().CreateInternetAddr();
		Addr->SetLoopbackAddress();
		Addr->SetPort(0);
		if (Listener == nullptr || !Listener->SetNonBlocking() || !Listener->Bind(*Addr) || !Listener->Listen(8))
		{
			Destroy(Listener);
			return nullptr;
		}
		return Listener;
	}

	FSocket* ConnectTo(int32 Port)
	{
		FSocket* Socket = Subsystem().CreateSocket(NAME_Stream, TEXT("test peer"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Addr = Subsystem().CreateInternetAddr();
		Addr->SetLoopbackAddress();
		Addr->SetPort(Port);
		if (Socket == nullptr || !Socket->SetNonBlocking() || !Socket->SetNoDelay() || !Socket->Connect(*Addr))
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

	bool ReadUntilClosed(FSocket& Socket, std::vector<uint8>& OutBytes, double Seconds)
	{
		const int32 Steps = int32(Seconds / Step.GetTotalSeconds());
		int32 Idle = 0;
		uint8 Buffer[65536];
		while (Idle < Steps)
		{
			int32 Read = 0;
			if (Socket.Recv(Buffer, sizeof(Buffer), Read) && Read > 0)
			{
				OutBytes.insert(OutBytes.end(), Buffer, Buffer + Read);
				Idle = 0;
				continue;
			}
			const ESocketErrors Error = Subsystem().GetLastErrorCode();
			if (Error != SE_EWOULDBLOCK)
			{
				return true;
			}
			if (!Socket.Wait(ESocketWaitConditions::WaitForRead, Step))
			{
				++Idle;
			}
		}
		return false;
	}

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
			if (At + 8 + Length > Bytes.size())
			{
				break;
			}
			Out.emplace_back(Bytes.begin() + At + 8, Bytes.begin() + At + 8 + Length);
			At += 8 + Length;
		}
		return Out;
	}

	FPair::FPair()
	{
		Listener = Listen();
		if (Listener != nullptr)
		{
			Client = ConnectTo(Listener->GetPortNo());
			Server = Client != nullptr ? AcceptOne(*Listener) : nullptr;
		}
	}

	FPair::~FPair()
	{
		Destroy(Server);
		Destroy(Client);
		Destroy(Listener);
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
