/*
 * Offers one fixed catalogue and its archives to clients over TCP. Start binds the port and
 * creates the accept thread, which gives each connection a thread of its own; that thread answers
 * catalogue and chunk requests until the peer, a refused request, a deadline or bStopping ends it.
 * Connection threads lower ActiveConnections and trigger SlotFreed to tell the accept thread that
 * a slot is back. Connections is used by the accept thread, and by the destructor once that thread
 * has been joined, so it needs no lock.
 */
#include "Sessions/QuorvelSessionServer.h"

#include "QuorvelFiles.h"
#include "QuorvelSessionTypes.h"
#include "Sessions/QuorvelSessionChunkReader.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"
#include "HAL/CriticalSection.h"
#include "HAL/GenericPlatformFile.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HAL/RunnableThread.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

namespace Messages = QuorvelSessionMessages;

namespace
{
	// Guards GStepHook, which one thread may set while server threads copy it.
	FCriticalSection GStepHookLock;
	TFunction<void(FQuorvelSessionTransferServer::EStepForTests)> GStepHook;

	// Runs the test hook outside the lock, so a hook may hold its thread without holding others.
	void ReportStep(FQuorvelSessionTransferServer::EStepForTests Step)
	{
		TFunction<void(FQuorvelSessionTransferServer::EStepForTests)> Hook;
		{
			FScopeLock Guard(&GStepHookLock);
			Hook = GStepHook;
		}
		if (Hook)
		{
			Hook(Step);
		}
	}
}

void FQuorvelSessionTransferServer::SetStepHookForTests(TFunction<void(EStepForTests)> Hook)
{
	FScopeLock Guard(&GStepHookLock);
	GStepHook = MoveTemp(Hook);
}

// One connection thread. It owns its socket until it has closed it.
//
// Its slot among the four is given back as soon as the peer has ended the connection in order,
// before this side's end is sent, and a connection that ends any other way keeps its slot until
// its socket is closed. A client that closes gracefully and then opens its next connection (a
// preparation makes three in turn) can still arrive before this thread has run: the accept thread
// then waits for the slot to come back (see WaitForFreeSlot).
class FQuorvelSessionTransferServer::FConnection : public FRunnable
{
public:
	FConnection(FQuorvelSessionTransferServer& InServer, FSocket* InSocket)
		: Server(InServer), Socket(InSocket)
	{
	}

	uint32 Run() override
	{
		QuorvelSessionTransport::ServeRequests(*Socket, Server.Catalogue, Server.UploadRateKiB, Server.bStopping);
		ReportStep(EStepForTests::ConnectionServed);
		// Asked before CloseGracefully, because the socket is gone afterwards. The answer picks
		// one of the two GiveBackSlot calls, so a connection returns its slot exactly once.
		const bool bPeerEnded = QuorvelSessionTransport::HasPeerEnded(*Socket);
		if (bPeerEnded)
		{
			Server.GiveBackSlot();
		}
		QuorvelSessionTransport::CloseGracefully(Socket, Server.bStopping);
		Socket = nullptr;
		if (!bPeerEnded)
		{
			Server.GiveBackSlot();
		}
		// Set after the last use of Server and Socket. From here on the accept thread may join
		// this thread and delete the object.
		bDone = true;
		return 0;
	}

	FQuorvelSessionTransferServer& Server;
	FSocket* Socket;
	FRunnableThread* Thread = nullptr;
	std::atomic<bool> bDone{false};
};

struct FQuorvelSessionServerStarter
{
	static FQuorvelSessionServerPtr Start(const FQuorvelSessionCatalogue& Catalogue, int32 Port, int32 UploadRateKiB, FString& OutError)
	{
		// The set id is recomputed from the text, so a catalogue changed after its id was made is
		// refused before a socket is opened.
		if (Port < 1 || Port > 65535 || !Catalogue.SetId.Equals(QuorvelFiles::Sha256Text(Catalogue.Text), ESearchCase::IgnoreCase)
			|| Catalogue.Text.Len() > QuorvelSessionTransport::MaxCatalogueChars)
		{
			OutError = Messages::BadEndpoint;
			return nullptr;
		}
		// An early return from here on destroys the server through its deleter, so the destructor
		// has to cope with a null Thread.
		FQuorvelSessionServerPtr Server(new FQuorvelSessionTransferServer(Catalogue, UploadRateKiB));
		ISocketSubsystem* Sockets = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		TSharedRef<FInternetAddr> Address = Sockets->CreateInternetAddr();
		Address->SetAnyAddress();
		Address->SetPort(Port);
		Server->ListenSocket = Sockets->CreateSocket(NAME_Stream, TEXT("Quorvel signed archive server"), FNetworkProtocolTypes::IPv4);
		// Address reuse is off so that a port already in use makes Bind fail. The 8 is the backlog
		// of connections that may wait for Accept.
		if (Server->ListenSocket == nullptr || !Server->ListenSocket->SetReuseAddr(false) || !Server->ListenSocket->SetNonBlocking(true)
			|| !Server->ListenSocket->Bind(*Address) || !Server->ListenSocket->Listen(8))
		{
			OutError = Messages::CannotBind;
			return nullptr;
		}
		Server->Thread = FRunnableThread::Create(Server.Get(), QuorvelSessionTransport::AcceptThreadName, 0, TPri_Normal);
		if (Server->Thread == nullptr)
		{
			OutError = Messages::CannotStartWorker;
			return nullptr;
		}
		return Server;
	}
};

void FQuorvelSessionServerDeleter::operator()(FQuorvelSessionTransferServer* Server) const
{
	delete Server;
}

// The false asks for an auto-reset event: one trigger releases one wait. The event is borrowed
// from the pool, and the destructor gives it back.
FQuorvelSessionTransferServer::FQuorvelSessionTransferServer(const FQuorvelSessionCatalogue& InCatalogue, int32 InUploadRateKiB)
	: Catalogue(InCatalogue), SlotFreed(FPlatformProcess::GetSynchEventFromPool(false)), UploadRateKiB(InUploadRateKiB)
{
}

uint32 FQuorvelSessionTransferServer::Run()
{
	while (!bStopping.load())
	{
		AcceptPending();
		ReapFinishedConnections(false);
	}
	return 0;
}

void FQuorvelSessionTransferServer::AcceptPending()
{
	bool bPending = false;
	// The wait is bounded, so the loop in Run keeps coming round to look at bStopping and to reap
	// connections even when no client arrives.
	if (!ListenSocket->WaitForPendingConnection(bPending, FTimespan::FromSeconds(QuorvelSessionTransport::ReadinessWaitSeconds)) || !bPending)
	{
		return;
	}
	FSocket* Socket = ListenSocket->Accept(TEXT("Quorvel transfer client"));
	if (Socket == nullptr)
	{
		return;
	}
	// At the limit the new client is held for up to one readiness wait and then closed if no slot
	// has come back. Other threads only lower the count, so a free slot seen here cannot be lost
	// before it is taken.
	if (ActiveConnections.load() >= QuorvelSessionTransport::MaxServerConnections && !WaitForFreeSlot())
	{
		QuorvelSessionTransport::CloseSocket(Socket);
		return;
	}
	// Counted before the thread exists, because the thread may finish and lower the count before
	// Create has even returned.
	ActiveConnections.fetch_add(1);
	FConnection* Connection = new FConnection(*this, Socket);
	Connection->Thread = FRunnableThread::Create(Connection, QuorvelSessionTransport::ConnectionThreadName, 0, TPri_Normal);
	if (Connection->Thread == nullptr)
	{
		// Without its thread nobody would lower the count, and the destructor would wait forever.
		ActiveConnections.fetch_sub(1);
		QuorvelSessionTransport::CloseSocket(Socket);
		delete Connection;
		return;
	}
	Connections.Add(Connection);
}

bool FQuorvelSessionTransferServer::WaitForFreeSlot()
{
	ReportStep(EStepForTests::WaitingForSlot);
	// Only this thread takes slots, so a trigger after the reset means the count went down after it.
	SlotFreed->Reset();
	// Looked at again after the reset: a slot given back just before it had its trigger wiped, and
	// would otherwise cost a full wait.
	if (ActiveConnections.load() < QuorvelSessionTransport::MaxServerConnections)
	{
		return true;
	}
	SlotFreed->Wait(FTimespan::FromSeconds(QuorvelSessionTransport::ReadinessWaitSeconds));
	// The count decides, not the result of the wait, so a slot that comes back right at the
	// timeout is still used.
	return ActiveConnections.load() < QuorvelSessionTransport::MaxServerConnections;
}

void FQuorvelSessionTransferServer::GiveBackSlot()
{
	// Lowered before the trigger; the other way round the accept thread could wake, read the old
	// count and turn its client away.
	ActiveConnections.fetch_sub(1);
	SlotFreed->Trigger();
}

void FQuorvelSessionTransferServer::ReapFinishedConnections(bool bWaitForAll)
{
	// Runs from the end, so RemoveAt shifts only entries that have been visited.
	for (int32 Index = Connections.Num() - 1; Index >= 0; --Index)
	{
		FConnection* Connection = Connections[Index];
		if (bWaitForAll || Connection->bDone.load())
		{
			// Needed even when bDone is set, since the thread may still be returning from Run
			// while its object is about to be deleted. With bWaitForAll this blocks until the
			// connection ends.
			Connection->Thread->WaitForCompletion();
			delete Connection->Thread;
			delete Connection;
			Connections.RemoveAt(Index);
		}
	}
}

// Only raises the flag. Joining the threads and closing the listening socket are left to the
// destructor.
void FQuorvelSessionTransferServer::Stop()
{
	bStopping = true;
}

// The order matters: the accept thread is joined first so that no connection is added during the
// reaping, and the event goes back to the pool only after the connection threads that trigger it
// have ended.
FQuorvelSessionTransferServer::~FQuorvelSessionTransferServer()
{
	bStopping = true;
	if (Thread != nullptr)
	{
		Thread->WaitForCompletion();
		delete Thread;
		Thread = nullptr;
	}
	// Each connection thread notices the flag within one readiness wait and closes its socket.
	ReapFinishedConnections(true);
	check(ActiveConnections.load() == 0);
	QuorvelSessionTransport::CloseSocket(ListenSocket);
	ListenSocket = nullptr;
	FPlatformProcess::ReturnSynchEventToPool(SlotFreed);
	SlotFreed = nullptr;
}

namespace QuorvelSessionTransport
{
	namespace
	{
		TSharedRef<FJsonObject> ErrorReply(const TCHAR* Text)
		{
			TSharedRef<FJsonObject> Reply = MakeShared<FJsonObject>();
			Reply->SetStringField(TEXT("error"), Text);
			return Reply;
		}

		FQuorvelTransferDeadline DeadlineIn(double Seconds)
		{
			// The deadline is a point in time, not a duration, so passing one value to several
			// calls makes them share the same budget.
			return {FPlatformTime::Seconds() + Seconds};
		}

		const FQuorvelSessionCatalogueEntry* FindEntry(const FQuorvelSessionCatalogue& Catalogue, const FString& Sha256)
		{
			return Catalogue.Entries.FindByPredicate([&Sha256](const FQuorvelSessionCatalogueEntry& Entry) { return Entry.Sha256.Equals(Sha256, ESearchCase::IgnoreCase); });
		}

		enum class EServeStep
		{
			Continue,
			Close,
		};

		// One "chunk" request, checked before any byte read for it is used. The reader is made at the
		// connection's first chunk request, so a connection that only asks for the catalogue starts
		// no thread.
		EServeStep ServeChunk(FSocket& Socket, const FJsonObject& Request, const FQuorvelSessionCatalogue& Catalogue, const std::atomic<bool>& StopFlag,
			TUniquePtr<FQuorvelSessionChunkReader>& Reader, TArray<uint8>& Bytes, int64& InOutBytes)
		{
			FString Sha256;
			int64 Offset = 0, Count = 0;
			if (!ReadString(Request, TEXT("sha256"), Sha256) || !IsDigest(Sha256) || !ReadWhole(Request, TEXT("offset"), 0, MaxArchiveBytes, Offset)
				|| !ReadWhole(Request, TEXT("count"), 1, MaxChunkBytes, Count))
			{
				return EServeStep::Close;
			}
			const FQuorvelSessionCatalogueEntry* Entry = FindEntry(Catalogue, Sha256);
			// Written as a subtraction so that no sum can overflow. For a Size of 100 and an
			// Offset of 90, a Count of 10 passes and 11 closes the connection; an Offset of 100
			// leaves 0, which the minimum Count of 1 exceeds.
			if (Entry == nullptr || Offset > Entry->Size || Count > Entry->Size - Offset)
			{
				return EServeStep::Close;
			}
			// One deadline covers the read from disk, the reply frame and the bytes after it.
			const FQuorvelTransferDeadline ReplyDeadline = DeadlineIn(ServerReplySeconds);
			if (!Reader.IsValid())
			{
				Reader = MakeUnique<FQuorvelSessionChunkReader>();
			}
			FString Digest;
			// The bytes are read before a reply is sent, so a failure can still be told as an
			// error frame and a success carries the digest of this chunk.
			if (!Reader->Read(*Entry, Offset, int32(Count), Bytes, Digest))
			{
				(void)SendFrame(Socket, *ErrorReply(QuorvelSessionMessages::PackageUnavailable), StopFlag, ReplyDeadline);
				return EServeStep::Close;
			}
			TSharedRef<FJsonObject> Reply = MakeShared<FJsonObject>();
			Reply->SetNumberField(TEXT("count"), double(Count));
			Reply->SetStringField(TEXT("sha256"), Digest);
			// The frame announces count and digest, and the raw bytes follow it directly. After a
			// partial send the peer could not tell where the next frame starts, so the connection
			// is closed.
			if (!SendFrame(Socket, *Reply, StopFlag, ReplyDeadline) || !TransferExact(Socket, Bytes.GetData(), Bytes.Num(), true, StopFlag, ReplyDeadline))
			{
				return EServeStep::Close;
			}
			InOutBytes += Count;
			return EServeStep::Continue;
		}
	}

	FQuorvelSessionServerPtr StartServer(const FQuorvelSessionCatalogue& Catalogue, int32 Port, int32 UploadRateKiB, FString& OutError)
	{
		return FQuorvelSessionServerStarter::Start(Catalogue, Port, UploadRateKiB, OutError);
	}

	// Answers requests one after another and returns with the socket still open; closing it is the
	// caller's part.
	void ServeRequests(FSocket& Socket, const FQuorvelSessionCatalogue& Catalogue, int32 UploadRateKiB, const std::atomic<bool>& StopFlag)
	{
		if (!Socket.SetNonBlocking(true) || !Socket.SetNoDelay(true))
		{
			return;
		}
		// Start and Bytes cover the whole connection, so Throttle gets the total sent since the
		// start and not just the last chunk. Each connection has its own pair.
		const double Start = FPlatformTime::Seconds();
		int64 Bytes = 0;
		TUniquePtr<FQuorvelSessionChunkReader> Reader;
		TArray<uint8> Chunk;
		while (!StopFlag.load())
		{
			TSharedPtr<FJsonObject> Request;
			FString Command;
			// Each request gets a fresh deadline, so a peer that stays silent too long ends the
			// connection.
			if (!ReceiveFrame(Socket, Request, StopFlag, DeadlineIn(ServerRequestSeconds)) || !ReadString(*Request, TEXT("command"), Command))
			{
				return;
			}
			if (Command.Equals(TEXT("catalogue"), ESearchCase::IgnoreCase))
			{
				TSharedRef<FJsonObject> Reply = MakeShared<FJsonObject>();
				Reply->SetStringField(TEXT("catalogue"), Catalogue.Text);
				Reply->SetStringField(TEXT("setId"), Catalogue.SetId);
				if (!SendFrame(Socket, *Reply, StopFlag, DeadlineIn(ServerReplySeconds)))
				{
					return;
				}
				// Skips Throttle: a catalogue reply does not count towards Bytes.
				continue;
			}
			FString SetId;
			// An unknown command and a chunk request for another set get the same reply. The set
			// id comes with each chunk request, so a client holding an older catalogue is stopped
			// before any archive is read.
			if (!Command.Equals(TEXT("chunk"), ESearchCase::IgnoreCase) || !ReadString(*Request, TEXT("setId"), SetId)
				|| !SetId.Equals(Catalogue.SetId, ESearchCase::IgnoreCase))
			{
				(void)SendFrame(Socket, *ErrorReply(QuorvelSessionMessages::SetChanged), StopFlag, DeadlineIn(ServerReplySeconds));
				return;
			}
			if (ServeChunk(Socket, *Request, Catalogue, StopFlag, Reader, Chunk, Bytes) == EServeStep::Close)
			{
				return;
			}
			Throttle(Start, Bytes, UploadRateKiB, StopFlag);
		}
	}

	// Serves and closes in one call, without the slot handling of FConnection. The socket is given
	// up here, and the caller must not use it afterwards.
	void ServeConnection(FSocket* Socket, const FQuorvelSessionCatalogue& Catalogue, int32 UploadRateKiB, const std::atomic<bool>& StopFlag)
	{
		ServeRequests(*Socket, Catalogue, UploadRateKiB, StopFlag);
		CloseGracefully(Socket, StopFlag);
	}
}
