// Feeds arbitrary bytes, as a peer would send them, to a transfer server's connection service and
// to the frame reader. The server offers one small staged archive. Besides memory and
// undefined-behaviour faults it stops on a broken contract: the service ends once the peer has
// ended its side (nothing hangs), every reply it sends is a well-formed frame, and a frame the reader
// accepts is a JSON object.
#include "Sessions/QuorvelSessionServer.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "FuzzScratch.h"
#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
	ISocketSubsystem& Sockets()
	{
		return *ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	}

	// A loopback connection: the peer end and the server end, both non-blocking.
	struct FConnection
	{
		FSocket* Peer = nullptr;
		FSocket* Server = nullptr;
	};

	FConnection Connect(FSocket& Listener)
	{
		FConnection Result;
		Result.Peer = Sockets().CreateSocket(NAME_Stream, TEXT("fuzz peer"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Address = Sockets().CreateInternetAddr();
		Address->SetLoopbackAddress();
		Address->SetPort(Listener.GetPortNo());
		FuzzRequire(Result.Peer->SetNonBlocking() && Result.Peer->Connect(*Address));
		for (int32 Attempt = 0; Attempt < 1000 && Result.Server == nullptr; ++Attempt)
		{
			bool bPending = false;
			if (Listener.WaitForPendingConnection(bPending, FTimespan::FromMilliseconds(10)) && bPending)
			{
				Result.Server = Listener.Accept(TEXT("fuzz server"));
			}
		}
		FuzzRequire(Result.Server != nullptr);
		return Result;
	}

	void SendAll(FSocket& Socket, const uint8_t* Data, size_t Size)
	{
		size_t Done = 0;
		while (Done < Size)
		{
			int32 Sent = 0;
			if (Socket.Send(Data + Done, int32(Size - Done), Sent) && Sent > 0)
			{
				Done += size_t(Sent);
				continue;
			}
			FuzzRequire(Sockets().GetLastErrorCode() == SE_EWOULDBLOCK);
			Socket.Wait(ESocketWaitConditions::WaitForWrite, FTimespan::FromMilliseconds(10));
		}
	}

	// Everything the server sent, up to its close, and how the connection ended. Bytes still on their
	// way over a loaded loopback are waited for instead of being read as the end of the replies.
	struct FReceived
	{
		std::vector<uint8> Bytes;
		ESocketErrors End = SE_NO_ERROR;
	};

	FReceived ReadAll(FSocket& Socket)
	{
		FReceived Received;
		uint8 Buffer[65536];
		for (;;)
		{
			int32 Read = 0;
			if (Socket.Recv(Buffer, sizeof(Buffer), Read) && Read > 0)
			{
				Received.Bytes.insert(Received.Bytes.end(), Buffer, Buffer + Read);
				continue;
			}
			Received.End = Sockets().GetLastErrorCode();
			if (Received.End != SE_EWOULDBLOCK)
			{
				return Received;
			}
			Socket.Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(10));
		}
	}

	// Replies are frames, each followed by the chunk bytes it announces. A connection that ends
	// with a reset (the server closed with requests unread) may have dropped the replies the peer
	// had not yet received: the bytes before it are then a cut sequence of whole frames, and only
	// the part that arrived is checked. A failed check says where, before it stops the run.
	void CheckReplies(const FReceived& Received)
	{
		const std::vector<uint8>& Bytes = Received.Bytes;
		const bool bReset = Received.End == SE_ECONNRESET;
		size_t At = 0;
		const auto Require = [&](bool bCondition, const char* What) {
			if (!bCondition)
			{
				std::fprintf(stderr, "reply check failed: %s at byte %zu of %zu, the connection ended with %d\n", What, At, Bytes.size(), int(Received.End));
			}
			FuzzRequire(bCondition);
		};
		while (At < Bytes.size())
		{
			if (bReset && At + 8 > Bytes.size())
			{
				const size_t Magic = std::min<size_t>(4, Bytes.size() - At);
				Require(std::equal(Bytes.begin() + At, Bytes.begin() + At + Magic, "QVS1"), "cut header");
				return;
			}
			Require(At + 8 <= Bytes.size() && std::equal(Bytes.begin() + At, Bytes.begin() + At + 4, "QVS1"), "frame header");
			const uint32 Length = (uint32(Bytes[At + 4]) << 24) | (uint32(Bytes[At + 5]) << 16) | (uint32(Bytes[At + 6]) << 8) | uint32(Bytes[At + 7]);
			Require(Length >= 1 && Length <= 1048576, "frame length");
			if (bReset && At + 8 + Length > Bytes.size())
			{
				return;
			}
			Require(At + 8 + Length <= Bytes.size(), "whole frame");
			const std::string Payload(Bytes.begin() + At + 8, Bytes.begin() + At + 8 + Length);
			At += 8 + Length;
			const size_t Count = Payload.find("\"count\": ");
			if (Count != std::string::npos)
			{
				At += size_t(std::stoll(Payload.substr(Count + 9)));
			}
		}
		Require(At == Bytes.size() || bReset, "whole chunk");
	}

	struct FOffer
	{
		FFuzzScratch Scratch{"session-frames"};
		FQuorvelSessionCatalogue Catalogue;
		FSocket* Listener = nullptr;

		FOffer()
		{
			// The seeds' set id and digest: a catalogue text of "{}" and an archive of "archive".
			const uint8_t Archive[] = {'a', 'r', 'c', 'h', 'i', 'v', 'e'};
			Scratch.Write("archive.umod", Archive, sizeof(Archive));
			Catalogue.Text = TEXT("{}");
			Catalogue.SetId = QuorvelFiles::Sha256Text(Catalogue.Text);
			FQuorvelSessionCatalogueEntry& Entry = Catalogue.Entries.AddDefaulted_GetRef();
			Entry.Sha256 = QuorvelFiles::Sha256Bytes(Archive, sizeof(Archive));
			Entry.Path = Scratch.Path("archive.umod");
			Entry.Extension = TEXT(".umod");
			Entry.Size = sizeof(Archive);
			Listener = Sockets().CreateSocket(NAME_Stream, TEXT("fuzz listener"), FNetworkProtocolTypes::IPv4);
			TSharedRef<FInternetAddr> Address = Sockets().CreateInternetAddr();
			Address->SetLoopbackAddress();
			Address->SetPort(0);
			FuzzRequire(Listener->SetNonBlocking() && Listener->Bind(*Address) && Listener->Listen(8));
		}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	// The peer reads the replies only after the service ended; more requests than loopback buffers
	// hold replies for would need a second thread to drain them.
	if (Size > 16 * 1024)
	{
		return 0;
	}
	static FOffer Offer;
	static const std::atomic<bool> NeverStop{false};

	// The server's service, after the peer has sent everything and ended its side.
	FConnection Served = Connect(*Offer.Listener);
	SendAll(*Served.Peer, Data, Size);
	FuzzRequire(Served.Peer->Shutdown(ESocketShutdownMode::Write));
	QuorvelSessionTransport::ServeConnection(Served.Server, Offer.Catalogue, 0, NeverStop);
	CheckReplies(ReadAll(*Served.Peer));
	Sockets().DestroySocket(Served.Peer);

	// The frame reader alone.
	FConnection Read = Connect(*Offer.Listener);
	SendAll(*Read.Peer, Data, Size);
	Read.Peer->Close();
	TSharedPtr<FJsonObject> Object;
	if (QuorvelSessionTransport::ReceiveFrame(*Read.Server, Object, NeverStop))
	{
		FuzzRequire(Object.IsValid());
	}
	else
	{
		FuzzRequire(!Object.IsValid());
	}
	Sockets().DestroySocket(Read.Server);
	Sockets().DestroySocket(Read.Peer);
	return 0;
}
