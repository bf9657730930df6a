// Bridge exchanges against a game host process, each measured beside a raw echo server on the
// engine's named pipe that answers the same reply bytes, one connection per exchange, through the
// same client.
//
//   Hello/Echo, Hello/Game, Hello/Game60Hz    "hello" of a small Contract; the game pumps its game
//                                             thread continuously, or once per 1/60 s frame
//   Contract8MiB_Exchange                     "get_contract" with a reply of about 8 MiB, from the
//                                             echo and the game in turn in one loop
//   Contract8MiB_Reply                        the same reply made in this process, without the pipe
//   Validate100MiB/Direct, Validate100MiB/Game
//                                             the runtime's package checks of an extracted package
//                                             with a 100 MiB content Pak, called in this process,
//                                             and "validate_package" of the same folder
//   Request16MiB/<shape>                      one request of the message limit's size answered in
//                                             this process (reading included): a well-formed
//                                             "hello" whose ignored key holds a long string, and
//                                             hostile shapes of the same size
//
// The package is generated once into the build folder: run the binary with --generate first.
#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeProtocol.h"
#include "QuorvelBridgeTestHostProcess.h"
#include "QuorvelBridgeTestSupport.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelManifest.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSettings.h"
#include "QuorvelSignature.h"
#include "Transport/QuorvelBridgeMessage.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformNamedPipe.h"
#include "Math/UnrealMathUtility.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace
{
	constexpr int32 ContractTypes8MiB = 8200;

	FString PackageFolder() { return FString(UTF8_TO_TCHAR(QUORVEL_BENCH_DATA)) / TEXT("Validate100MiB"); }

	FQuorvelFixtureMod LargeMod()
	{
		FQuorvelFixtureMod Mod(0x4242, "Large Bridge Mod");
		Mod.PaddingBytes = int64(100) << 20;
		return Mod;
	}

	// A raw server that answers every connection with Reply: one request, one reply, disconnect.
	class FEchoServer
	{
	public:
		FEchoServer(const FString& Name, const FString& ReplyText)
			: Reply(QuorvelBridgeProtocol::EncodeMessage(ReplyText))
		{
			uint32 Error = 0;
			Pipe = FPlatformNamedPipe::CreateServer(*FQuorvelBridgeClient::MakePipeName(Name), Error);
			Thread = std::thread([this]() { Serve(); });
		}
		~FEchoServer()
		{
			bStop = true;
			while (Thread.joinable() && !bEnded.load())
			{
				Pipe->CancelIo();
				std::this_thread::yield();
			}
			Thread.join();
		}

	private:
		void Serve()
		{
			while (!bStop.load())
			{
				uint32 Error = 0;
				if (Pipe->Connect(Error) || Error == ERROR_PIPE_CONNECTED)
				{
					TArray<uint8> Request;
					QuorvelBridgeMessage::Read(*Pipe, FPlatformNamedPipe::WaitForever, Request, Error);
					uint32 Written = 0;
					if (Pipe->Write(Reply.GetData(), static_cast<uint32>(Reply.Num()), Written, Error))
					{
						Pipe->Flush(Error);
					}
				}
				Pipe->Disconnect();
			}
			bEnded = true;
		}

		TArray<uint8> Reply;
		TUniquePtr<FPlatformNamedPipe> Pipe;
		std::thread Thread;
		std::atomic<bool> bStop{false};
		std::atomic<bool> bEnded{false};
	};

	// One exchange, as every tool makes it.
	void Exchange(benchmark::State& State, const FString& Name, const FString& Request)
	{
		FString Response;
		FString Error;
		if (!FQuorvelBridgeClient::Request(Name, Request, Response, Error, 60000))
		{
			State.SkipWithError(TCHAR_TO_UTF8(*Error));
		}
		benchmark::DoNotOptimize(Response);
	}

	void RunExchanges(benchmark::State& State, const FString& Name, const FString& Request, int64 ReplyBytes)
	{
		for (auto _ : State)
		{
			Exchange(State, Name, Request);
		}
		State.SetItemsProcessed(State.iterations());
		State.SetBytesProcessed(State.iterations() * ReplyBytes);
	}

	// The game's reply, made by the protocol in this process over the same project and Contract.
	FString ExpectedReply(int32 ExtraTypes, const FString& Request)
	{
		FQuorvelModFolderFixture Project;
		QuorvelBridgeTest::AddTypes(*Project.Contract(), ExtraTypes);
		return QuorvelBridgeProtocol::HandleRequest(Request, Project.Contract());
	}

	void BenchEcho(benchmark::State& State, int32 ExtraTypes, const TCHAR* Request)
	{
		const FString Name = QuorvelBridgeTest::UniquePipeName(TEXT("Echo"));
		const FString Reply = ExpectedReply(ExtraTypes, Request);
		FEchoServer Server(Name, Reply);
		RunExchanges(State, Name, Request, QuorvelBridgeProtocol::EncodeMessage(Reply).Num());
	}

	void BenchGame(benchmark::State& State, int32 ExtraTypes, const TCHAR* Request, const TCHAR* Mode)
	{
		const FString Name = QuorvelBridgeTest::UniquePipeName(TEXT("Game"));
		FQuorvelBridgeTestHostProcess Host(QUORVEL_BRIDGE_TEST_HOST, Name, ExtraTypes, Mode);
		if (!Host.IsReady())
		{
			State.SkipWithError("the game host did not start");
			return;
		}
		RunExchanges(State, Name, Request, QuorvelBridgeProtocol::EncodeMessage(ExpectedReply(ExtraTypes, Request)).Num());
	}

	const TCHAR* const Hello = TEXT("{\"method\":\"hello\"}");
	const TCHAR* const GetContract = TEXT("{\"method\":\"get_contract\"}");

	void Hello_Echo(benchmark::State& State) { BenchEcho(State, 0, Hello); }
	void Hello_Game(benchmark::State& State) { BenchGame(State, 0, Hello, TEXT("continuous")); }
	void Hello_Game60Hz(benchmark::State& State) { BenchGame(State, 0, Hello, TEXT("frame60")); }

	// The echo and the game answer "get_contract" in turn, each exchange timed on its own, so that
	// both see the same load of the machine; which goes first alternates. The time reported is the
	// game's; echo_ms is the echo's and game_per_echo their ratio over the whole run. Each is asked
	// once before the loop: the game writes its Contract's types the first time they are asked for
	// and keeps them (first_game_ms), as the echo has its reply before it serves.
	void Contract8MiB_Exchange(benchmark::State& State)
	{
		using FClock = std::chrono::steady_clock;
		const FString EchoName = QuorvelBridgeTest::UniquePipeName(TEXT("Echo"));
		const FString GameName = QuorvelBridgeTest::UniquePipeName(TEXT("Game"));
		const FString Reply = ExpectedReply(ContractTypes8MiB, GetContract);
		FEchoServer Echo(EchoName, Reply);
		FQuorvelBridgeTestHostProcess Host(QUORVEL_BRIDGE_TEST_HOST, GameName, ContractTypes8MiB, TEXT("continuous"));
		if (!Host.IsReady())
		{
			State.SkipWithError("the game host did not start");
			return;
		}
		const auto Timed = [&State](const FString& Name)
		{
			const FClock::time_point Start = FClock::now();
			Exchange(State, Name, GetContract);
			return std::chrono::duration<double>(FClock::now() - Start).count();
		};
		const double FirstGame = Timed(GameName);
		Timed(EchoName);
		double EchoSeconds = 0;
		double GameSeconds = 0;
		bool bEchoFirst = true;
		for (auto _ : State)
		{
			const double First = Timed(bEchoFirst ? EchoName : GameName);
			const double Second = Timed(bEchoFirst ? GameName : EchoName);
			const double Game = bEchoFirst ? Second : First;
			EchoSeconds += bEchoFirst ? First : Second;
			GameSeconds += Game;
			State.SetIterationTime(Game);
			bEchoFirst = !bEchoFirst;
		}
		State.counters["echo_ms"] = benchmark::Counter(EchoSeconds * 1000, benchmark::Counter::kAvgIterations);
		State.counters["game_per_echo"] = EchoSeconds > 0 ? GameSeconds / EchoSeconds : 0;
		State.counters["first_game_ms"] = FirstGame * 1000;
		State.SetBytesProcessed(State.iterations() * QuorvelBridgeProtocol::EncodeMessage(Reply).Num());
	}

	// The reply alone, made in this process as a server makes it: the request read, then answered
	// as message bytes (the game thread's share and the pipe thread's, without the pipe).
	void Contract8MiB_Reply(benchmark::State& State)
	{
		FQuorvelModFolderFixture Project;
		QuorvelBridgeTest::AddTypes(*Project.Contract(), ContractTypes8MiB);
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Root;
			if (!QuorvelBridgeProtocol::ParseRequest(GetContract, Root))
			{
				State.SkipWithError("the request was refused");
				break;
			}
			benchmark::DoNotOptimize(QuorvelBridgeProtocol::AnswerRequestMessage(*Root, Project.Contract()));
		}
	}

	// Requests of exactly the message limit in UTF-8 bytes (all ASCII): the well-formed one and
	// the shapes that cost a reader most per byte.
	enum class ERequestShape : int64
	{
		WellFormed,
		UnclosedArrays,
		EmptyObjects,
		EscapedString,
		WhiteSpace,
		LongNumber,
	};

	FString LimitSizedRequest(ERequestShape Shape)
	{
		const int32 Size = static_cast<int32>(QuorvelBridgeProtocol::MaxMessageBytes);
		const FString Head = TEXT("{\"method\":\"hello\",\"note\":");
		const int32 Body = Size - Head.Len() - 1;
		switch (Shape)
		{
		case ERequestShape::WellFormed:
			return Head + TEXT("\"") + FString::ChrN(Body - 2, TEXT('x')) + TEXT("\"}");
		case ERequestShape::UnclosedArrays:
			return FString::ChrN(Size, TEXT('['));
		case ERequestShape::EmptyObjects:
			return Head + TEXT("[") + FString::ChrN((Body - 4) / 3, TEXT('{')).Replace(TEXT("{"), TEXT("{},")) + TEXT("{}") + FString::ChrN((Body - 4) % 3, TEXT(' ')) + TEXT("]}");
		case ERequestShape::EscapedString:
			return Head + TEXT("\"") + FString::ChrN((Body - 2) / 6, TEXT('u')).Replace(TEXT("u"), TEXT("\\u0041")) + FString::ChrN((Body - 2) % 6, TEXT('x')) + TEXT("\"}");
		case ERequestShape::WhiteSpace:
			return Head + FString::ChrN(Body - 1, TEXT(' ')) + TEXT("1}");
		case ERequestShape::LongNumber:
			return Head + TEXT("0.") + FString::ChrN(Body - 2, TEXT('1')) + TEXT("}");
		}
		return FString();
	}

	void Request16MiB(benchmark::State& State)
	{
		FQuorvelModFolderFixture Project;
		const FString Request = LimitSizedRequest(static_cast<ERequestShape>(State.range(0)));
		if (QuorvelBridgeProtocol::EncodeMessage(Request).Num() != QuorvelBridgeProtocol::MaxMessageBytes)
		{
			State.SkipWithError("the request is not of the message limit's size");
			return;
		}
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(QuorvelBridgeProtocol::HandleRequest(Request, Project.Contract()));
		}
		State.SetBytesProcessed(State.iterations() * QuorvelBridgeProtocol::MaxMessageBytes);
	}

	void Validate100MiB_Direct(benchmark::State& State)
	{
		FQuorvelModFolderFixture Project;
		const FString Folder = PackageFolder();
		const UQuorvelSettings& Settings = *GetDefault<UQuorvelSettings>();
		for (auto _ : State)
		{
			FQuorvelManifest Manifest;
			FString Error;
			TArray<FQuorvelTypeInfo> Types;
			const bool bOk = FQuorvelManifest::Read(Folder / TEXT("manifest.json"), Manifest, Error)
				&& Manifest.CheckCompatibility(Project.Contract(), Error) && QuorvelSignature::Verify(Folder, Manifest, Settings, Error)
				&& Manifest.VerifyFiles(Folder, int64(FMath::Clamp(Settings.MaxPayloadMiB, 1, 16384)) << 20, Error)
				&& Manifest.ReadCatalog(Folder, Project.Contract(), FMath::Clamp(Settings.MaxTypesPerMod, 1, 100000), Types, Error);
			if (!bOk)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
		}
		State.SetBytesProcessed(State.iterations() * (int64(100) << 20));
	}

	void Validate100MiB_Game(benchmark::State& State)
	{
		const FString Name = QuorvelBridgeTest::UniquePipeName(TEXT("Validate"));
		FQuorvelBridgeTestHostProcess Host(QUORVEL_BRIDGE_TEST_HOST, Name, 0);
		if (!Host.IsReady())
		{
			State.SkipWithError("the game host did not start");
			return;
		}
		const FString Request = FString::Printf(TEXT("{\"method\":\"validate_package\",\"packagePath\":\"%s\"}"), *PackageFolder());
		for (auto _ : State)
		{
			FString Response;
			FString Error;
			if (!FQuorvelBridgeClient::Request(Name, Request, Response, Error, 60000) || !Response.Contains(TEXT("\"packageVerified\": true")))
			{
				State.SkipWithError("validate_package did not verify the package");
				break;
			}
		}
		State.SetBytesProcessed(State.iterations() * (int64(100) << 20));
	}

	void Generate()
	{
		FQuorvelModFolderFixture Project;
		IFileManager::Get().DeleteDirectory(*PackageFolder(), false, true);
		QuorvelBridgeTest::WriteExtractedPackage(Project.Package(LargeMod()), PackageFolder());
	}
}

BENCHMARK(Hello_Echo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Hello_Game)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Hello_Game60Hz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Contract8MiB_Exchange)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Contract8MiB_Reply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Request16MiB)
	->ArgName("shape")
	->Arg(int64(ERequestShape::WellFormed))
	->Arg(int64(ERequestShape::UnclosedArrays))
	->Arg(int64(ERequestShape::EmptyObjects))
	->Arg(int64(ERequestShape::EscapedString))
	->Arg(int64(ERequestShape::WhiteSpace))
	->Arg(int64(ERequestShape::LongNumber))
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK(Validate100MiB_Direct)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Validate100MiB_Game)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int Argc, char** Argv)
{
	for (int Index = 1; Index < Argc; ++Index)
	{
		if (std::strcmp(Argv[Index], "--generate") == 0)
		{
			Generate();
			return 0;
		}
	}
	benchmark::Initialize(&Argc, Argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
