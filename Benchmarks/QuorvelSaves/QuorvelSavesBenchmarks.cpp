// Saving and loading one Mod's record of a 1 MiB payload (64 MiB as well when
// QUORVEL_BENCH_LARGE_SAVES=1, for runs by hand), through the save subsystem and through the same
// steps done plainly, side by side in one run:
//
//   Save_Sync / Save_Async   SaveModData; RequestSaveModData pumped until it completes
//   Save_Plain               the engine's memory writer in its save-game proxy, FBase64, OpenSSL
//                            SHA-256, and writing and reading back the record-sized text
//   Load_Sync / Load_Async   LoadModData; RequestLoadModData pumped until it completes
//   Load_Plain               reading the text, FBase64 decoding, OpenSSL SHA-256 and the memory
//                            reader in its proxy
//
// The goal is each subsystem case at least 0.5 of its plain case's throughput, and a peak memory
// growth of at most ten times the payload (counter PeakGrowthPerPayload, meaningful when the case
// runs alone in its process: run with --benchmark_filter on one case).
#include "QuorvelSaveFixture.h"
#include "QuorvelSaveSubsystem.h"
#include "QuorvelSaveTestAccess.h"

#include "Async/Async.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>
#include <sys/resource.h>

#include <cstdlib>

namespace
{
	const TCHAR* const Slot = TEXT("bench");

	FQuorvelSaveFixture& Fixture()
	{
		static FQuorvelSaveFixture* Shared = [] {
			FAsyncTaskRunner::SetMode(EAsyncTaskMode::Threads);
			return new FQuorvelSaveFixture();
		}();
		return *Shared;
	}

	// Data whose payload is about PayloadBytes, kept for the whole run.
	USaveGame* Data(int64 PayloadBytes)
	{
		static TMap<int64, USaveGame*> Made;
		if (USaveGame* const* Found = Made.Find(PayloadBytes))
		{
			return *Found;
		}
		USaveGame* Object = Fixture().NewData(7, int32(PayloadBytes - 4096));
		Object->AddToRoot();
		Made.Add(PayloadBytes, Object);
		return Object;
	}

	int64 PeakRssBytes()
	{
		rusage Usage{};
		getrusage(RUSAGE_SELF, &Usage);
		return int64(Usage.ru_maxrss) * 1024;
	}

	struct FPeak
	{
		int64 Start = PeakRssBytes();
		void Report(benchmark::State& State, int64 Payload) const
		{
			State.counters["PeakGrowthPerPayload"] = double(PeakRssBytes() - Start) / double(Payload);
			State.SetBytesProcessed(int64(State.iterations()) * Payload);
		}
	};

	void SaveSync(benchmark::State& State)
	{
		USaveGame* Object = Data(State.range(0));
		const FPeak Peak;
		for (auto _ : State)
		{
			FString Error;
			if (!Fixture().Saves->SaveModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Object, {}, {}, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
		}
		Peak.Report(State, State.range(0));
	}

	void SaveAsync(benchmark::State& State)
	{
		USaveGame* Object = Data(State.range(0));
		const FPeak Peak;
		for (auto _ : State)
		{
			Fixture().Saves->RequestSaveModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Object, {}, {});
			FTestPump::PumpUntil([] { return FQuorvelSaveTestAccess::NumRequests(*Fixture().Saves) == 0; }, 1000000, 0.0f);
		}
		Peak.Report(State, State.range(0));
	}

	// The record-sized text the plain steps write: the payload's Base64 and digest.
	FString PlainText(const TArray<uint8>& Bytes)
	{
		unsigned char Digest[SHA256_DIGEST_LENGTH];
		SHA256(Bytes.GetData(), size_t(Bytes.Num()), Digest);
		FString Text = FBase64::Encode(Bytes);
		Text += FBase64::Encode(Digest, SHA256_DIGEST_LENGTH);
		return Text;
	}

	void SavePlain(benchmark::State& State)
	{
		USaveGame* Object = Data(State.range(0));
		const FString Path = FPaths::ProjectSavedDir() / TEXT("plain.txt");
		const FPeak Peak;
		for (auto _ : State)
		{
			TArray<uint8> Bytes;
			FMemoryWriter Writer(Bytes, true);
			FObjectAndNameAsStringProxyArchive Archive(Writer, false);
			Archive.SetIsSaveGame(true);
			Object->Serialize(Archive);
			const FString Text = PlainText(Bytes);
			FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
			FString ReadBack;
			FFileHelper::LoadFileToString(ReadBack, *Path);
			benchmark::DoNotOptimize(ReadBack.Len());
		}
		Peak.Report(State, State.range(0));
	}

	void LoadSync(benchmark::State& State)
	{
		FString Error;
		Fixture().Saves->SaveModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Data(State.range(0)), {}, {}, Error);
		const FPeak Peak;
		for (auto _ : State)
		{
			if (Fixture().Saves->LoadModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Error) == nullptr)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
		}
		Peak.Report(State, State.range(0));
		CollectGarbage();
	}

	void LoadAsync(benchmark::State& State)
	{
		FString Error;
		Fixture().Saves->SaveModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Data(State.range(0)), {}, {}, Error);
		const FPeak Peak;
		for (auto _ : State)
		{
			Fixture().Saves->RequestLoadModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1);
			FTestPump::PumpUntil([] { return FQuorvelSaveTestAccess::NumRequests(*Fixture().Saves) == 0; }, 1000000, 0.0f);
		}
		Peak.Report(State, State.range(0));
		CollectGarbage();
	}

	void LoadPlain(benchmark::State& State)
	{
		USaveGame* Object = Data(State.range(0));
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, true);
		FObjectAndNameAsStringProxyArchive Saving(Writer, false);
		Saving.SetIsSaveGame(true);
		Object->Serialize(Saving);
		const FString Path = FPaths::ProjectSavedDir() / TEXT("plain.txt");
		FFileHelper::SaveStringToFile(FBase64::Encode(Bytes), *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
		const FPeak Peak;
		for (auto _ : State)
		{
			FString Text;
			FFileHelper::LoadFileToString(Text, *Path);
			TArray<uint8> Decoded;
			FBase64::Decode(Text, Decoded);
			unsigned char Digest[SHA256_DIGEST_LENGTH];
			SHA256(Decoded.GetData(), size_t(Decoded.Num()), Digest);
			USaveGame* Target = NewObject<USaveGame>(GetTransientPackage(), Object->GetClass());
			FMemoryReader Reader(Decoded, true);
			FObjectAndNameAsStringProxyArchive Loading(Reader, false);
			Loading.SetIsSaveGame(true);
			Target->Serialize(Loading);
			benchmark::DoNotOptimize(Digest[0]);
		}
		Peak.Report(State, State.range(0));
		CollectGarbage();
	}

	void Sizes(benchmark::internal::Benchmark* Benchmark)
	{
		Benchmark->Arg(1 << 20);
		if (const char* Large = std::getenv("QUORVEL_BENCH_LARGE_SAVES"); Large && Large[0] == '1')
		{
			Benchmark->Arg(int64(64) << 20);
		}
		Benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
	}
}

BENCHMARK(SaveSync)->Apply(Sizes);
BENCHMARK(SaveAsync)->Apply(Sizes);
BENCHMARK(SavePlain)->Apply(Sizes);
BENCHMARK(LoadSync)->Apply(Sizes);
BENCHMARK(LoadAsync)->Apply(Sizes);
BENCHMARK(LoadPlain)->Apply(Sizes);

BENCHMARK_MAIN();
