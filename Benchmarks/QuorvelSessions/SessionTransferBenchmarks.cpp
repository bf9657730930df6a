// Downloading a server's Mod set over loopback TCP with a cold cache, beside a plain socket copy of
// the same bytes into a file in the same run:
//
//   Session_PlainSocketCopy               one connection, 1 MiB sends, each received block written to a file
//   Session_PlainCopyThenThreeSha256      the plain copy, then three OpenSSL SHA-256 passes over the file
//   Session_OneSha256Pass                 one OpenSSL SHA-256 pass over the served archive (in the page cache)
//   Session_DownloadSet                   QuorvelSessionTransport::DownloadSet from a transfer server
//   Session_DownloadSetFourClients        four clients at once, each into a cache of its own
//
// The set is one archive of QUORVEL_BENCH_SESSION_MIB MiB (default 64). With
// QUORVEL_BENCH_SESSION_LARGE=1 the single-client rows also run with sets of 256 MiB and 1 GiB. The
// goal is DownloadSet at 0.9 of the slower of the plain copy and one SHA-256 pass or better: the
// server reads and digests up to two chunks ahead on a read-ahead thread while it sends the current
// one; the client only receives on its receiving thread, and the chunk writer's three threads check
// each chunk's digest and, beside it, feed the archive digest, and write the checked chunks. Each
// DownloadSet row reports the process's peak resident memory during its downloads (peak_rss_MiB),
// which stays the same whatever the set's size. Run with --benchmark_enable_random_interleaving=true
// so that the copy and the download take turns under the same load.
#include "QuorvelFiles.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelBenchSha.h"
#include "Sessions/QuorvelSessionChunkWriter.h"
#include "Sessions/QuorvelSessionClient.h"
#include "Sessions/QuorvelSessionRecords.h"
#include "Sessions/QuorvelSessionServer.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"
#include "HAL/RunnableThread.h"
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
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
	constexpr int64 MiB = 1024 * 1024;

	int64 DefaultSetMiB()
	{
		const char* Text = std::getenv("QUORVEL_BENCH_SESSION_MIB");
		const int64 Count = Text != nullptr ? std::atoll(Text) : 64;
		return Count > 0 ? Count : 64;
	}

	bool LargeRows()
	{
		const char* Text = std::getenv("QUORVEL_BENCH_SESSION_LARGE");
		return Text != nullptr && Text[0] == '1';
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
		std::filesystem::path Root;
		std::filesystem::path Archive;
		int64 Bytes = 0;
		FQuorvelSessionCatalogue Catalogue;
		FQuorvelSessionServerPtr Server;
		int32 Port = 0;

		explicit FServedSet(int64 SizeMiB)
			: Root(Folder() / std::to_string(SizeMiB)), Bytes(SizeMiB * MiB)
		{
			std::filesystem::remove_all(Root);
			std::filesystem::create_directories(Root / "Installed");
			Archive = Root / "Installed" / "bench.umod";
			{
				std::ofstream Out(Archive, std::ios::binary | std::ios::trunc);
				std::vector<char> Block(MiB);
				uint32 State = 2166136261u;
				for (int64 Done = 0; Done < Bytes; Done += MiB)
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
			TSharedRef<FJsonObject> Document = MakeShared<FJsonObject>();
			Document->SetNumberField(TEXT("protocol"), 1);
			Document->SetStringField(TEXT("gameId"), TEXT("sample-game"));
			Document->SetStringField(TEXT("revision"), FGuid(9, 9, 9, 9).ToString());
			Document->SetStringField(TEXT("gameVersion"), TEXT("1.0.0"));
			Document->SetStringField(TEXT("engineVersion"), TEXT("5.0.3"));
			Document->SetStringField(TEXT("cookProfile"), TEXT("Win64-Pak-InlineShaders-v1"));
			FQuorvelSessionJob Job;
			Job.bServer = true;
			QuorvelSessionTransport::BuildCatalogue(Job, Sources, Document, ToFString(Root / "ServerContent"));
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

	FServedSet& Served(int64 SizeMiB)
	{
		static std::map<int64, std::unique_ptr<FServedSet>> Sets;
		std::unique_ptr<FServedSet>& Set = Sets[SizeMiB];
		if (!Set)
		{
			Set = std::make_unique<FServedSet>(SizeMiB);
		}
		return *Set;
	}

	bool Download(const FServedSet& Set, const std::filesystem::path& Cache)
	{
		std::filesystem::remove_all(Cache);
		FQuorvelSessionJob Job;
		if (!QuorvelSessionTransport::DownloadSet(TEXT("127.0.0.1"), Set.Port, ToFString(Cache), Set.Bytes * 2, 0, Job) || !Job.Error.IsEmpty())
		{
			std::fprintf(stderr, "download failed: %s\n", TCHAR_TO_UTF8(*Job.Error));
			return false;
		}
		return true;
	}

	// The plain way: a sender thread writes the archive to a socket in 1 MiB pieces; the receiver
	// writes each received block to a file.
	bool PlainCopy(const FServedSet& Set, const std::filesystem::path& Target)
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
		std::thread Sender([Listener, &Set]() {
			FSocket* Peer = nullptr;
			for (bool bPending = false; Peer == nullptr;)
			{
				if (Listener->WaitForPendingConnection(bPending, FTimespan::FromMilliseconds(100)) && bPending)
				{
					Peer = Listener->Accept(TEXT("bench sender"));
				}
			}
			std::FILE* File = std::fopen(Set.Archive.string().c_str(), "rb");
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
		return bOk && Total == Set.Bytes;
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

	// The process's peak resident memory starts again from its current size (Linux), so a row
	// reports its own peak; false where that is not possible.
	bool ResetPeakResident()
	{
		std::ofstream ClearRefs("/proc/self/clear_refs");
		ClearRefs << "5";
		ClearRefs.flush();
		return ClearRefs.good();
	}

	// VmHWM of /proc/self/status in MiB, or -1.
	double PeakResidentMiB()
	{
		std::ifstream Status("/proc/self/status");
		for (std::string Line; std::getline(Status, Line);)
		{
			if (Line.rfind("VmHWM:", 0) == 0)
			{
				return double(std::atoll(Line.c_str() + 6)) / 1024.0;
			}
		}
		return -1.0;
	}

	void Session_PlainSocketCopy(benchmark::State& State)
	{
		const FServedSet& Set = Served(State.range(0));
		for (auto _ : State)
		{
			if (!PlainCopy(Set, Set.Root / "plain.bin"))
			{
				State.SkipWithError("plain copy failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * Set.Bytes);
	}

	void Session_PlainCopyThenThreeSha256(benchmark::State& State)
	{
		const FServedSet& Set = Served(State.range(0));
		for (auto _ : State)
		{
			const std::filesystem::path Target = Set.Root / "plain.bin";
			if (!PlainCopy(Set, Target) || !Sha256File(Target) || !Sha256File(Target) || !Sha256File(Target))
			{
				State.SkipWithError("plain copy failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * Set.Bytes);
	}

	// The archive digest must run over the bytes in order, so one pass bounds the download.
	void Session_OneSha256Pass(benchmark::State& State)
	{
		const FServedSet& Set = Served(State.range(0));
		for (auto _ : State)
		{
			if (!Sha256File(Set.Archive))
			{
				State.SkipWithError("hashing failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * Set.Bytes);
	}

	void Session_DownloadSet(benchmark::State& State)
	{
		const FServedSet& Set = Served(State.range(0));
		const bool bPeak = ResetPeakResident();
		for (auto _ : State)
		{
			if (!Download(Set, Set.Root / "Cache0"))
			{
				State.SkipWithError("download failed");
			}
		}
		State.SetBytesProcessed(State.iterations() * Set.Bytes);
		if (bPeak)
		{
			State.counters["peak_rss_MiB"] = PeakResidentMiB();
		}
	}

	// The same download with every chunk checked, written and digested on the receiving thread: the
	// chunk writer's threads are refused, so the writer works inline. Against Session_DownloadSet it
	// shows what the writer's threads buy.
	void Session_DownloadSetInlineChecks(benchmark::State& State)
	{
		const FServedSet& Set = Served(State.range(0));
		FRunnableThread::SetCreateFailureHook([](const FString& Name) { return Name == FQuorvelSessionChunkWriter::ThreadName; });
		for (auto _ : State)
		{
			if (!Download(Set, Set.Root / "Cache0"))
			{
				State.SkipWithError("download failed");
			}
		}
		FRunnableThread::SetCreateFailureHook(nullptr);
		State.SetBytesProcessed(State.iterations() * Set.Bytes);
	}

	void Session_DownloadSetFourClients(benchmark::State& State)
	{
		const FServedSet& Set = Served(State.range(0));
		for (auto _ : State)
		{
			std::atomic<int32> Done{0};
			std::vector<std::thread> Clients;
			for (int32 Index = 0; Index < 4; ++Index)
			{
				Clients.emplace_back([Index, &Done, &Set]() { Done += Download(Set, Set.Root / ("Cache" + std::to_string(Index))) ? 1 : 0; });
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
		State.SetBytesProcessed(State.iterations() * Set.Bytes * 4);
	}

	// The default set for every row; the large sets for the single-client rows when asked for.
	void SetSizes(benchmark::internal::Benchmark* Row, bool bLargeToo)
	{
		Row->Arg(DefaultSetMiB());
		if (bLargeToo && LargeRows())
		{
			Row->Arg(256)->Arg(1024);
		}
		Row->ArgName("MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
	}
}

BENCHMARK(Session_PlainSocketCopy)->Apply([](benchmark::internal::Benchmark* Row) { SetSizes(Row, true); });
BENCHMARK(Session_PlainCopyThenThreeSha256)->Apply([](benchmark::internal::Benchmark* Row) { SetSizes(Row, true); });
BENCHMARK(Session_OneSha256Pass)->Apply([](benchmark::internal::Benchmark* Row) { SetSizes(Row, true); });
BENCHMARK(Session_DownloadSet)->Apply([](benchmark::internal::Benchmark* Row) { SetSizes(Row, true); });
BENCHMARK(Session_DownloadSetInlineChecks)->Apply([](benchmark::internal::Benchmark* Row) { SetSizes(Row, false); });
BENCHMARK(Session_DownloadSetFourClients)->Apply([](benchmark::internal::Benchmark* Row) { SetSizes(Row, false); });

int main(int Argc, char** Argv)
{
	QuorvelBenchSha::ApplySwitch();
	benchmark::Initialize(&Argc, Argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
