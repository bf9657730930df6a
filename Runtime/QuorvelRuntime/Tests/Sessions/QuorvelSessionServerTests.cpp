#include "Sessions/QuorvelSessionServer.h"

#include "Sessions/QuorvelSessionClient.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionTransport.h"
#include "QuorvelSessionTestOffer.h"
#include "QuorvelSessionTestSockets.h"
#include "QuorvelFiles.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformTime.h"
#include "HAL/RunnableThread.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

namespace Messages = QuorvelSessionMessages;
namespace Transport = QuorvelSessionTransport;
using namespace QuorvelSessionTestSockets;

namespace
{
	// What a server sends to one raw connection before it closes it.
	struct FServerAnswer
	{
		bool bClosed = false;
		std::vector<std::string> Frames;
		size_t Bytes = 0;
	};

	FServerAnswer Ask(int32 Port, const std::vector<uint8>& Bytes)
	{
		FServerAnswer Answer;
		FSocket* Peer = ConnectTo(Port);
		if (Peer == nullptr)
		{
			return Answer;
		}
		SendAll(*Peer, Bytes);
		std::vector<uint8> Received;
		Answer.bClosed = ReadUntilClosed(*Peer, Received);
		Answer.Frames = Frames(Received);
		Answer.Bytes = Received.size();
		Destroy(Peer);
		return Answer;
	}

	// Yields until Done() holds, a bounded number of times (so a step that never comes fails the
	// test instead of hanging it); returns Done().
	template <typename FDone>
	bool YieldUntil(FDone Done)
	{
		for (int64 Turn = 0; Turn < 100000000 && !Done(); ++Turn)
		{
			std::this_thread::yield();
		}
		return Done();
	}

	// A connection ends on its own thread once its peer has closed, and the server takes only
	// MaxServerConnections at a time: a case that connects while earlier ones are still ending can
	// be turned away unanswered. Yields until the server reports that it holds no connection (a
	// bounded number of times, so a connection that never ends fails the test instead of hanging).
	bool WaitUntilIdle(const FQuorvelSessionTransferServer& Server)
	{
		return YieldUntil([&Server]() { return Server.GetActiveConnections() == 0; });
	}

	// A connection whose catalogue request was answered, or null.
	FSocket* AnsweredPeer(int32 Port)
	{
		FSocket* Peer = ConnectTo(Port);
		if (Peer != nullptr && (!SendAll(*Peer, Frame("{\"command\":\"catalogue\"}")) || !ReadFrame(*Peer).IsValid()))
		{
			Destroy(Peer);
			Peer = nullptr;
		}
		return Peer;
	}

	// As many answered connections as the server takes at once, or none.
	std::vector<FSocket*> AnsweredPeersInEverySlot(int32 Port)
	{
		std::vector<FSocket*> Peers;
		while (Peers.size() < size_t(Transport::MaxServerConnections))
		{
			FSocket* Peer = AnsweredPeer(Port);
			if (Peer == nullptr)
			{
				for (FSocket* Connected : Peers)
				{
					Destroy(Connected);
				}
				return {};
			}
			Peers.push_back(Peer);
		}
		return Peers;
	}

	// Holds every connection thread whose requests have ended before it gives back its slot. When
	// the accept thread finds all slots taken, lets them go and keeps the accept thread until a
	// slot has come back, so the order of the two threads is fixed.
	struct FHeldEndedConnections
	{
		using EStep = FQuorvelSessionTransferServer::EStepForTests;

		explicit FHeldEndedConnections(const FQuorvelSessionTransferServer& InServer)
			: Server(InServer)
		{
			FQuorvelSessionTransferServer::SetStepHookForTests([this](EStep Step) {
				if (Step == EStep::ConnectionServed)
				{
					++Held;
					YieldUntil([this]() { return bReleased.load(); });
					return;
				}
				bAcceptWaitedForSlot = true;
				bReleased = true;
				YieldUntil([this]() { return Server.GetActiveConnections() < Transport::MaxServerConnections; });
			});
		}
		// The server must be gone first: its threads call the hook.
		~FHeldEndedConnections()
		{
			FQuorvelSessionTransferServer::SetStepHookForTests(nullptr);
		}

		const FQuorvelSessionTransferServer& Server;
		std::atomic<int32> Held{0};
		std::atomic<bool> bReleased{false};
		std::atomic<bool> bAcceptWaitedForSlot{false};
	};

	std::string ErrorFrame(const TCHAR* Text)
	{
		FJsonObject Reply;
		Reply.SetStringField(TEXT("error"), Text);
		return Json(Reply);
	}

	std::string Chunk(const FString& SetId, const FString& Sha256, const std::string& Offset, const std::string& Count)
	{
		return "{\"command\":\"chunk\",\"setId\":\"" + ToUtf8(SetId) + "\",\"sha256\":\"" + ToUtf8(Sha256) + "\",\"offset\":" + Offset + ",\"count\":" + Count + "}";
	}
}

TEST(QuorvelSessionServer, StagesPackagesByDigestAndWritesTheCatalogue)
{
	FQuorvelSessionTestOffer Offer;
	Offer.Add(TEXT("base"), Pattern(3000, 1));
	Offer.Add(TEXT("addon"), Pattern(10, 2), {{TEXT("zeta"), TEXT("1.0.0")}, {TEXT("base"), TEXT("^1.0.0")}}, {TEXT("zeta")});
	const TSharedRef<FQuorvelSessionJob> Job = Offer.Build();
	ASSERT_TRUE(Job->Error.IsEmpty()) << ToDisplay(Job->Error);

	const FString Staged = Offer.Content() / (Hex(Offer.Packages[0]) + TEXT(".umod"));
	EXPECT_EQ(ReadBytes(Staged), Offer.Packages[0]);
	ASSERT_EQ(Job->Catalogue.Entries.Num(), 2);
	EXPECT_EQ(Job->Catalogue.Entries[0].Path, Staged);
	EXPECT_EQ(Job->Catalogue.SetId, QuorvelFiles::Sha256Text(Job->Catalogue.Text));

	// A client's reader accepts the document, with dependencies sorted by id.
	FQuorvelSessionCatalogue Parsed;
	FString Error;
	ASSERT_TRUE(Transport::ParseCatalogue(Job->Catalogue.Text, Parsed, Error)) << ToDisplay(Error);
	EXPECT_EQ(Parsed.Entries[1].Sha256, Hex(Offer.Packages[1]));
	EXPECT_EQ(Parsed.Entries[1].Size, 10);
	const int32 Base = Job->Catalogue.Text.Find(TEXT("\"id\": \"base\""), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	EXPECT_LT(Base, Job->Catalogue.Text.Find(TEXT("\"id\": \"zeta\"")));
	EXPECT_NE(Job->Catalogue.Text.Find(TEXT("\"guid\": \"00000011000000020000000300000004\"")), INDEX_NONE);
}

TEST(QuorvelSessionServer, StagingReusesAnIntactCopyAndRefusesChangedPackagesAndLinks)
{
	FQuorvelSessionTestOffer Offer;
	Offer.Add(TEXT("base"), Pattern(3000, 1));
	ASSERT_TRUE(Offer.Build()->Error.IsEmpty());
	const FString Staged = Offer.Content() / (Hex(Offer.Packages[0]) + TEXT(".umod"));
	const auto Stamp = std::filesystem::last_write_time(ToUtf8(Staged));
	std::filesystem::last_write_time(ToUtf8(Staged), Stamp - std::chrono::hours(1));
	ASSERT_TRUE(Offer.Build()->Error.IsEmpty());
	EXPECT_EQ(std::filesystem::last_write_time(ToUtf8(Staged)), Stamp - std::chrono::hours(1)) << "an intact copy is not copied again";

	std::filesystem::resize_file(ToUtf8(Staged), 100);
	ASSERT_TRUE(Offer.Build()->Error.IsEmpty());
	EXPECT_EQ(ReadBytes(Staged), Offer.Packages[0]);

	std::vector<uint8> Edited = Offer.Packages[0];
	Edited[0] ^= 1;
	WriteBytes(Offer.Sources[0].PackagePath, Edited);
	EXPECT_EQ(Offer.Build()->Error, Messages::InstalledChanged);
	WriteBytes(Offer.Sources[0].PackagePath, Offer.Packages[0]);

	std::filesystem::rename(ToUtf8(Offer.Content()), ToUtf8(Offer.Temp / TEXT("Real")));
	std::filesystem::create_directory_symlink(ToUtf8(Offer.Temp / TEXT("Real")), ToUtf8(Offer.Content()));
	const TSharedRef<FQuorvelSessionJob> Linked = Offer.Build();
	EXPECT_EQ(Linked->Error, Messages::ServerCacheLink);
	EXPECT_TRUE(Linked->Catalogue.Text.IsEmpty());
}

TEST(QuorvelSessionServer, StartRefusesABadOfferAndATakenPort)
{
	FQuorvelSessionTestOffer Offer;
	Offer.Add(TEXT("base"), Pattern(10, 1));
	const FQuorvelSessionCatalogue Catalogue = Offer.Build()->Catalogue;
	FString Error;
	FQuorvelSessionCatalogue WrongId = Catalogue;
	WrongId.SetId = FString::ChrN(64, TEXT('0'));
	EXPECT_FALSE(Transport::StartServer(WrongId, 18900, 0, Error).IsValid());
	EXPECT_EQ(Error, Messages::BadEndpoint);
	FQuorvelSessionCatalogue Long = Catalogue;
	Long.Text = FString::ChrN(524289, TEXT(' '));
	Long.SetId = QuorvelFiles::Sha256Text(Long.Text);
	EXPECT_FALSE(Transport::StartServer(Long, 18900, 0, Error).IsValid());
	EXPECT_EQ(Error, Messages::BadEndpoint);
	EXPECT_FALSE(Transport::StartServer(Catalogue, 0, 0, Error).IsValid());
	EXPECT_EQ(Error, Messages::BadEndpoint);

	int32 Port = 0;
	FQuorvelSessionServerPtr First = StartOnFreePort(Catalogue, Port);
	ASSERT_TRUE(First.IsValid());
	EXPECT_FALSE(Transport::StartServer(Catalogue, Port, 0, Error).IsValid());
	EXPECT_EQ(Error, Messages::CannotBind);

	First.Reset();
	FRunnableThread::SetCreateFailureHook([](const FString& Name) { return Name == Transport::AcceptThreadName; });
	EXPECT_FALSE(Transport::StartServer(Catalogue, Port, 0, Error).IsValid());
	FRunnableThread::SetCreateFailureHook(nullptr);
	EXPECT_EQ(Error, Messages::CannotStartWorker);
	// Nothing stayed open: the port can be taken again.
	EXPECT_TRUE(Transport::StartServer(Catalogue, Port, 0, Error).IsValid()) << ToDisplay(Error);
}

TEST(QuorvelSessionServer, AnswersHostileRequestsWithTheirTextOrACloseWithoutReply)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(3000, 1)}, {TEXT("gone"), Pattern(20, 2)}});
	ASSERT_TRUE(Served.Server.IsValid());
	std::filesystem::remove(ToUtf8(Served.Catalogue.Entries[1].Path));

	const FString SetId = Served.Catalogue.SetId;
	const FString Digest = Served.Catalogue.Entries[0].Sha256;
	const std::string Changed = ErrorFrame(Messages::SetChanged);
	struct FCase
	{
		const char* Name;
		std::vector<uint8> Bytes;
		std::vector<std::string> Expected;
	};
	auto Raw = [](std::vector<uint8> Head, const std::string& Payload) {
		Head.insert(Head.end(), Payload.begin(), Payload.end());
		return Head;
	};
	const FCase Cases[] = {
		{"length 0", Header(0), {}},
		{"length 1048577", Header(1048577), {}},
		{"bad magic", Raw(Header(2, "QVS0"), "{}"), {}},
		{"NUL byte", Frame(std::string("{\"command\":\"catalogue\0\"}", 24)), {}},
		{"bad UTF-8", Frame("{\"command\":\"catalogue\xFF\"}"), {}},
		{"array root", Frame("[\"catalogue\"]"), {}},
		{"repeated key", Frame("{\"command\":\"catalogue\",\"Command\":\"catalogue\"}"), {}},
		{"no command", Frame("{\"cmd\":\"catalogue\"}"), {}},
		{"command not a string", Frame("{\"command\":1}"), {}},
		{"offset 2.5", Frame(Chunk(SetId, Digest, "2.5", "1")), {}},
		{"count 1048577", Frame(Chunk(SetId, Digest, "0", "1048577")), {}},
		{"count 0", Frame(Chunk(SetId, Digest, "0", "0")), {}},
		{"offset = size", Frame(Chunk(SetId, Digest, "3000", "1")), {}},
		{"count past the end", Frame(Chunk(SetId, Digest, "2999", "2")), {}},
		{"unknown digest", Frame(Chunk(SetId, FString::ChrN(64, TEXT('e')), "0", "1")), {}},
		{"digest ../escape", Frame(Chunk(SetId, TEXT("../escape"), "0", "1")), {}},
		{"old set id", Frame(Chunk(FString::ChrN(64, TEXT('0')), Digest, "0", "1")), {Changed}},
		{"unknown command", Frame("{\"command\":\"list\"}"), {Changed}},
		{"staged file gone", Frame(Chunk(SetId, Served.Catalogue.Entries[1].Sha256, "0", "1")), {ErrorFrame(Messages::PackageUnavailable)}},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(WaitUntilIdle(*Served.Server)) << Case.Name;
		const FServerAnswer Answer = Ask(Served.Port, Case.Bytes);
		EXPECT_TRUE(Answer.bClosed) << Case.Name;
		EXPECT_EQ(Answer.Frames, Case.Expected) << Case.Name;
	}

	// A command that differs in case is answered; the connection stays for the next request.
	std::vector<uint8> Two = Frame("{\"command\":\"CATALOGUE\"}");
	const std::vector<uint8> Second = Frame(Chunk(SetId.ToUpper(), Digest, "1000", "24"));
	Two.insert(Two.end(), Second.begin(), Second.end());
	ASSERT_TRUE(WaitUntilIdle(*Served.Server));
	FSocket* Peer = ConnectTo(Served.Port);
	ASSERT_NE(Peer, nullptr);
	ASSERT_TRUE(SendAll(*Peer, Two));
	const TSharedPtr<FJsonObject> CatalogueReply = ReadFrame(*Peer);
	ASSERT_TRUE(CatalogueReply.IsValid());
	EXPECT_EQ(CatalogueReply->GetStringField(TEXT("catalogue")), Served.Catalogue.Text);
	EXPECT_EQ(CatalogueReply->GetStringField(TEXT("setId")), SetId);
	const TSharedPtr<FJsonObject> ChunkReply = ReadFrame(*Peer);
	ASSERT_TRUE(ChunkReply.IsValid());
	const std::vector<uint8> Expected(Served.Offer.Packages[0].begin() + 1000, Served.Offer.Packages[0].begin() + 1024);
	EXPECT_EQ(ChunkReply->GetNumberField(TEXT("count")), 24.0);
	EXPECT_EQ(ChunkReply->GetStringField(TEXT("sha256")), Hex(Expected));
	Destroy(Peer);
}

TEST(QuorvelSessionServer, RepliesSentBeforeABadFrameReachAPeerThatReadsSlowly)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(100, 1)}});
	ASSERT_TRUE(Served.Server.IsValid());

	// Many catalogue requests, then a bad magic with input behind it that the server never reads.
	// The peer's small window keeps most replies on the server's side when it gives up; closing
	// with that input unread would reset the connection and lose them.
	constexpr int32 Requests = 25;
	std::vector<uint8> Bytes;
	for (int32 Index = 0; Index < Requests; ++Index)
	{
		const std::vector<uint8> Request = Frame("{\"command\":\"catalogue\"}");
		Bytes.insert(Bytes.end(), Request.begin(), Request.end());
	}
	const std::vector<uint8> Bad = Header(2, "QRS1");
	Bytes.insert(Bytes.end(), Bad.begin(), Bad.end());
	const std::vector<uint8> Unread = Frame("{\"command\":\"catalogue\"}");
	Bytes.insert(Bytes.end(), Unread.begin(), Unread.end());

	FSocket* Peer = ConnectTo(Served.Port, 2048);
	ASSERT_NE(Peer, nullptr);
	ASSERT_TRUE(SendAll(*Peer, Bytes));
	std::vector<uint8> Received;
	EXPECT_TRUE(ReadUntilClosed(*Peer, Received));
	const std::vector<std::string> Replies = Frames(Received);
	ASSERT_EQ(Replies.size(), size_t(Requests));
	size_t Whole = 0;
	for (const std::string& Reply : Replies)
	{
		Whole += 8 + Reply.size();
	}
	EXPECT_EQ(Whole, Received.size()) << "nothing but whole replies";
	Destroy(Peer);
}

TEST(QuorvelSessionServer, TricklingPeersLoseTheirConnectionsAndAFifthIsClosedAtOnce)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(100, 1)}});
	ASSERT_TRUE(Served.Server.IsValid());

	// Four peers each send part of a header; the server's connection threads wait for the rest.
	std::mutex Mutex;
	std::set<const FSocket*> Waiting;
	ISocketSubsystem::SetWaitHook([&](const FSocket& Socket, int64, bool) {
		if (Socket.GetDescription() == TEXT("Quorvel transfer client"))
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			Waiting.insert(&Socket);
		}
	});
	std::vector<FSocket*> Peers;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		Peers.push_back(ConnectTo(Served.Port));
		ASSERT_NE(Peers.back(), nullptr);
		ASSERT_TRUE(SendAll(*Peers.back(), std::vector<uint8>{'Q'}));
	}
	for (;;)
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		if (Waiting.size() == 4)
		{
			break;
		}
	}
	ISocketSubsystem::SetWaitHook(nullptr);
	EXPECT_EQ(Served.Server->GetActiveConnections(), 4);
	const FServerAnswer Fifth = Ask(Served.Port, Frame("{\"command\":\"catalogue\"}"));
	EXPECT_TRUE(Fifth.bClosed);
	EXPECT_EQ(Fifth.Bytes, 0u);

	// Progress every 10 s does not keep a request alive past 15 s.
	FPlatformTime::AdvanceClock(10.0);
	for (FSocket* Peer : Peers)
	{
		SendAll(*Peer, std::vector<uint8>{'V'});
	}
	FPlatformTime::AdvanceClock(6.0);
	for (FSocket* Peer : Peers)
	{
		std::vector<uint8> Received;
		EXPECT_TRUE(ReadUntilClosed(*Peer, Received));
		EXPECT_TRUE(Received.empty());
		Destroy(Peer);
	}
	// Once the four threads have given their slots back, a real client downloads the set.
	while (Served.Server->GetActiveConnections() > 0)
	{
		std::this_thread::yield();
	}
	FQuorvelSessionJob Job;
	EXPECT_TRUE(Transport::DownloadSet(TEXT("127.0.0.1"), Served.Port, Served.Offer.Temp / TEXT("Cache"), 1048576, 0, Job)) << ToDisplay(Job.Error);
	EXPECT_EQ(Job.Catalogue.SetId, Served.Catalogue.SetId);
	EXPECT_EQ(ReadBytes(Job.LocalPackages.Num() == 1 ? Job.LocalPackages[0] : FString()), Served.Offer.Packages[0]);
}

TEST(QuorvelSessionServer, APeerThatEndsItsConnectionFreesItsSlotAtOnce)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(100, 1)}});
	ASSERT_TRUE(Served.Server.IsValid());
	std::vector<FSocket*> Peers = AnsweredPeersInEverySlot(Served.Port);
	ASSERT_EQ(Peers.size(), size_t(Transport::MaxServerConnections));
	EXPECT_EQ(Served.Server->GetActiveConnections(), Transport::MaxServerConnections);
	// One of four ends its connection as a client does and at once opens its next one, again and
	// again: the next is always served, never taken for a fifth.
	const std::atomic<bool> NeverCancel{false};
	for (int32 Round = 0; Round < 24; ++Round)
	{
		FSocket*& Peer = Peers[size_t(Round % 4)];
		Transport::CloseGracefully(Peer, NeverCancel);
		Peer = AnsweredPeer(Served.Port);
		ASSERT_NE(Peer, nullptr) << "round " << Round;
	}
	for (FSocket* Peer : Peers)
	{
		Destroy(Peer);
	}
}

TEST(QuorvelSessionServer, AClientThatReconnectsBeforeItsLastConnectionEndedIsServed)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(100, 1)}});
	ASSERT_TRUE(Served.Server.IsValid());
	std::vector<FSocket*> Peers = AnsweredPeersInEverySlot(Served.Port);
	ASSERT_EQ(Peers.size(), size_t(Transport::MaxServerConnections));
	EXPECT_EQ(Served.Server->GetActiveConnections(), Transport::MaxServerConnections);
	{
		FHeldEndedConnections Hold(*Served.Server);
		// One client ends its connection in order; its connection thread has seen the end but has
		// not yet given back its slot when the client's next connection arrives.
		ASSERT_TRUE(Peers[0]->Shutdown(ESocketShutdownMode::Write));
		EXPECT_TRUE(YieldUntil([&Hold]() { return Hold.Held.load() == 1; }));
		FSocket* Next = AnsweredPeer(Served.Port);
		EXPECT_NE(Next, nullptr) << "the next connection was taken for a fifth";
		EXPECT_TRUE(Hold.bAcceptWaitedForSlot.load());
		Hold.bReleased = true;
		Peers.push_back(Next);
		for (FSocket* Peer : Peers)
		{
			if (Peer != nullptr)
			{
				Destroy(Peer);
			}
		}
		Served.Server.Reset();
	}
}

TEST(QuorvelSessionServer, FourClientsPrepareAtOnce)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(1048576 + 4096, 1)}, {TEXT("addon"), Pattern(5000, 2)}});
	ASSERT_TRUE(Served.Server.IsValid());
	// Each client makes three connections in turn (catalogue, chunks, recheck); all four together
	// never need a fifth.
	for (int32 Round = 0; Round < 3; ++Round)
	{
		FQuorvelSessionJob Jobs[4];
		bool bDownloaded[4] = {};
		std::vector<std::thread> Clients;
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Clients.emplace_back([&Served, &Jobs, &bDownloaded, Index]() {
				const FString Cache = Served.Offer.Temp / *FString::Printf(TEXT("Cache%d"), Index);
				std::filesystem::remove_all(ToUtf8(Cache));
				bDownloaded[Index] = Transport::DownloadSet(TEXT("127.0.0.1"), Served.Port, Cache, int64(1) << 32, 0, Jobs[Index]);
			});
		}
		for (std::thread& Client : Clients)
		{
			Client.join();
		}
		for (int32 Index = 0; Index < 4; ++Index)
		{
			EXPECT_TRUE(bDownloaded[Index]) << "round " << Round << ", client " << Index << ": " << ToDisplay(Jobs[Index].Error);
			EXPECT_EQ(Jobs[Index].LocalPackages.Num(), 2) << "round " << Round << ", client " << Index;
		}
	}
}

TEST(QuorvelSessionServer, AConnectionThreadThatCannotStartGivesBackItsSlot)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(100, 1)}});
	ASSERT_TRUE(Served.Server.IsValid());
	FRunnableThread::SetCreateFailureHook([](const FString& Name) { return Name == Transport::ConnectionThreadName; });
	for (int32 Attempt = 0; Attempt < 5; ++Attempt)
	{
		const FServerAnswer Answer = Ask(Served.Port, Frame("{\"command\":\"catalogue\"}"));
		EXPECT_TRUE(Answer.bClosed);
		EXPECT_TRUE(Answer.Frames.empty());
	}
	FRunnableThread::SetCreateFailureHook(nullptr);
	EXPECT_EQ(Served.Server->GetActiveConnections(), 0);
	FSocket* Peer = ConnectTo(Served.Port);
	ASSERT_NE(Peer, nullptr);
	ASSERT_TRUE(SendAll(*Peer, Frame("{\"command\":\"catalogue\"}")));
	EXPECT_TRUE(ReadFrame(*Peer).IsValid());
	Destroy(Peer);
	Served.Server.Reset();
}

TEST(QuorvelSessionServer, DestroyingTheServerClosesItsConnectionsFirst)
{
	FQuorvelSessionServedOffer Served({{TEXT("base"), Pattern(100, 1)}});
	ASSERT_TRUE(Served.Server.IsValid());
	FSocket* Peer = ConnectTo(Served.Port);
	ASSERT_NE(Peer, nullptr);
	ASSERT_TRUE(SendAll(*Peer, Frame("{\"command\":\"catalogue\"}")));
	ASSERT_TRUE(ReadFrame(*Peer).IsValid());
	EXPECT_EQ(Served.Server->GetActiveConnections(), 1);
	Served.Server.Reset();
	std::vector<uint8> Received;
	EXPECT_TRUE(ReadUntilClosed(*Peer, Received, 0.0)) << "closed before the destructor returned";
	Destroy(Peer);
}
