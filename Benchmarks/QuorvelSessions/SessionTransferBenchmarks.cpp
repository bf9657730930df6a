// Downloading a server's Mod set over loopback TCP with a cold cache, beside a plain socket copy of
// the same bytes into a file in the same run:
//
//   Session_PlainSocketCopy               one connection, 1 MiB sends, each received block written to a file
//   Session_PlainCopyThenThreeSha256      the plain copy, then three OpenSSL SHA-256 passes over the file
//   Session_DownloadSet                   QuorvelSessionTransport::DownloadSet from a transfer server
//   Session_DownloadSetFourClients        four clients at once, each into a cache of its own
//
// The set is one archive of QUORVEL_BENCH_SESSION_MIB MiB (default 64; 1024 by hand). The goal is
// DownloadSet at 0.8 of the plain copy or better: the chunk digests are computed while the next
// chunk travels and the file is written.
#include "QuorvelFiles.h"
#include "QuorvelSessionTypes.h"
#include "Sessions/QuorvelSessionClient.h"
#include "Sessions/QuorvelSessionRecords.h"
#include "Sessions/QuorvelSessionServer.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"
#include "Misc/Guid.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
	constexpr int64 MiB = 1024 * 1024;

	int64 SetBytes()
	{
		const char* Text = std::getenv("QUORVEL_BENCH_SESSION_MIB");
		const int64 Count = Text != nullptr ? std::atoll(Text) : 64;
		return (Count > 0 ? Count : 64) * MiB;
	}

	std::filesystem::path Folder()
	{
		const char* Override = std::getenv("QUORVEL_BENCH_TMP");
		return (Override ? std::filesystem::path(Override) : std::filesystem::temp_directory_path()) / "quorvel-session-bench";
	}

	FString ToFString(const std::filesystem::path& Path)
	{
		return FString(reinterpret_cast<const UTF8CHAR*>(Path.string().c_str()));
	}

	ISocketSubsystem& Sockets()
	{
		return *ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	}

	// One archive of incompressible bytes, staged and served by a transfer server for the whole run.
	struct FServedSet
	{
		std::filesystem::path Archive;
		FQuorvelSessionCatalogue Catalogue;
		FQuorvelSessionServerPtr Server;
		int32 Port = 0;

		FServedSet()
		{
			std::filesystem::remove_all(Folder());
			std::filesystem::create_directories(Folder() / "Installed");
			Archive = Folder() / "Installed" / "bench.umod";
			{
				std::ofstream Out(Archive, std::ios::binary | std::ios::trunc);
				std::vector<char> Block(MiB);
				uint32 State = 2166136261u;
				for (int64 Done = 0; Done < SetBytes(); Done += MiB)
				{
					for (char& Byte : Block)
					{
						State = State * 16777619u + 0x9E3779B9u;
						Byte = char(State >> 24);
					}
					Out.write(Block.data(), std::streamsize(Block.size()));
				}
			}
			TArray<FQuorvelSessionSource> Sources;
			FQuorvelSessionSource& Source = Sources.AddDefaulted_GetRef();
			Source.PackagePath = ToFString(Archive);
			FString Error;
			if (!QuorvelFiles::Sha256File(Source.PackagePath, Source.PackageSha256, Error))
			{
				std::fprintf(stderr, "hashing failed: %s\n", TCHAR_TO_UTF8(*Error));
				std::abort();
			}
			Source.Manifest.Id = TEXT("bench");
			Source.Manifest.Guid = FGuid(1, 2, 3, 4);
			Source.Manifest.Version = TEXT("1.0.0");
			Source.Manifest.FormatVersion = 11;
			Source.Manifest.ReplicationDigest = FString::ChrN(64, TEXT('d'));
			TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
			Root->SetNumberField(TEXT("protocol"), 1);
			Root->SetStringField(TEXT("gameId"), TEXT("sample-game"));
			Root->SetStringField(TEXT("revision"), FGuid(9, 9, 9, 9).ToString());
			Root->SetStringField(TEXT("gameVersion"), TEXT("1.0.0"));
			Root->SetStringField(TEXT("engineVersion"), TEXT("5.0.3"));
			Root->SetStringField(TEXT("cookProfile"), TEXT("Win64-Pak-InlineShaders-v1"));
			FQuorvelSessionJob Job;
			Job.bServer = true;
			QuorvelSessionTransport::BuildCatalogue(Job, Sources, Root, ToFString(Folder() / "ServerContent"));
			if (!Job.Error.IsEmpty())
			{
				std::fprintf(stderr, "staging failed: %s\n", TCHAR_TO_UTF8(*Job.Error));
				std::abort();
			}
			Catalogue = Job.Catalogue;
			for (Port = 18950; Port < 19050 && !Server.IsValid(); ++Port)
			{
				FString Error;
				Server = QuorvelSessionTransport::StartServer(Catalogue, Port, 0, Error);
			}
			--Port;
			if (!Server.IsValid())
			{
				std::fprintf(stderr, "no port for the transfer server\n");
				std::abort();
			}
		}
	};

	FServedSet& Served()
	{
		static FServedSet Set;
		return Set;
	}

	bool Download(const std::filesystem::path& Cache)
	{
		std::filesystem::remove_all(Cache);
		FQuorvelSessionJob Job;
		if (!QuorvelSessionTransport::DownloadSet(TEXT("127.0.0.1"), Served().Port, ToFString(Cache), SetBytes() * 2, 0, Job) || !Job.Error.IsEmpty())
		{
			std::fprintf(stderr, "download failed: %s\n", TCHAR_TO_UTF8(*Job.Error));
			return false;
		}
		return true;
	}

	// The plain way: a sender thread writes the archive to a socket in 1 MiB pieces; the receiver
	// writes each received block to a file.
	bool PlainCopy(const std::filesystem::path& Target)
	{
		FSocket* Listener = Sockets().CreateSocket(NAME_Stream, TEXT("bench listener"), FNetworkProtocolTypes::IPv4);
		TSharedRef<FInternetAddr> Address = Sockets().CreateInternetAddr();
		Address->SetLoopbackAddress();
		Address->SetPort(0);
		if (!Listener->Bind(*Address) || !Listener->Listen(1))
		{
			return false;
		}
		Address->SetPort(Listener->GetPortNo());
		std::thread Sender([Listener]() {
			FSocket* Peer = nullptr;
			for (bool bPending = false; Peer == nullptr;)
			{
				if (Listener->WaitForPendingConnection(bPending, FTimespan::FromMilliseconds(100)) && bPending)
				{
					Peer = Listener->Accept(TEXT("bench sender"));
				}
			}
			std::FILE* File = std::fopen(Served().Archive.string().c_str(), "rb");
			std::vector<uint8> Block(MiB);
			for (size_t Read = 0; (Read = std::fread(Block.data(), 1, Block.size(), File)) > 0;)
			{
				for (size_t Done = 0; Done < Read;)
				{
					int32 Sent = 0;
					if (!Peer->Send(Block.data() + Done, int32(Read - Done), Sent))
					{
						break;
					}
					Done += size_t(Sent);
				}
			}
			std::fclose(File);
			Peer->Close();
			Sockets().DestroySocket(Peer);
		});
		FSocket* Receiver = Sockets().CreateSocket(NAME_Stream, TEXT("bench receiver"), FNetworkProtocolTypes::IPv4);
		bool bOk = Receiver->Connect(*Address);
		std::FILE* Out = std::fopen(Target.string().c_str(), "wb");
		std::vector<uint8> Block(MiB);
		int64 Total = 0;
		for (int32 Read = 0; bOk && Receiver->Recv(Block.data(), int32(Block.size()), Read) && Read > 0;)
		{
			bOk = std::fwrite(Block.data(), 1, size_t(Read), Out) == size_t(Read);
			Total += Read;
		}
		std::fclose(Out);
		Sender.join();
		Sockets().DestroySocket(Receiver);
		Sockets().DestroySocket(Listener);
		return bOk && Total == SetBytes();
	}

	bool Sha256File(const std::filesystem::path& Path)
	{
		std::FILE* File = std::fopen(Path.string().c_str(), "rb");
		EVP_MD_CTX* Context = EVP_MD_CTX_new();
		EVP_DigestInit_ex(Context, EVP_sha256(), nullptr);
		std::vector<uint8> Block(MiB);
		for (size_t Read = 0; (Read = std::fread(Block.data(), 1, Block.size(), File)) > 0;)
		{
			EVP_DigestUpdate(Context, Block.data(), Read);
		}
		unsigned char Digest[32];
		unsigned int Length = 0;
		EVP_DigestFinal_ex(Context, Digest, &Length);
		EVP_MD_CTX_free(Context);
		std::fclose(File);
		return Length == 32;
	}

	void Session_PlainSocketCopy(benchmark::State& State)
	{
		Served();
		for (auto _ : State)
		{
			if (!PlainCopy(Folder() / "plain.bin"))
			{
				State.SkipWithError("plain copy failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * SetBytes());
	}

	void Session_PlainCopyThenThreeSha256(benchmark::State& State)
	{
		Served();
		for (auto _ : State)
		{
			const std::filesystem::path Target = Folder() / "plain.bin";
			if (!PlainCopy(Target) || !Sha256File(Target) || !Sha256File(Target) || !Sha256File(Target))
			{
				State.SkipWithError("plain copy failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * SetBytes());
	}

	void Session_DownloadSet(benchmark::State& State)
	{
		Served();
		for (auto _ : State)
		{
			if (!Download(Folder() / "Cache0"))
			{
				State.SkipWithError("download failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * SetBytes());
	}

	void Session_DownloadSetFourClients(benchmark::State& State)
	{
		Served();
		for (auto _ : State)
		{
			std::atomic<int32> Done{0};
			std::vector<std::thread> Clients;
			for (int32 Index = 0; Index < 4; ++Index)
			{
				Clients.emplace_back([Index, &Done]() { Done += Download(Folder() / ("Cache" + std::to_string(Index))) ? 1 : 0; });
			}
			for (std::thread& Client : Clients)
			{
				Client.join();
			}
			if (Done.load() != 4)
			{
				State.SkipWithError("a download failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * SetBytes() * 4);
	}
}

BENCHMARK(Session_PlainSocketCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Session_PlainCopyThenThreeSha256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Session_DownloadSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Session_DownloadSetFourClients)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
