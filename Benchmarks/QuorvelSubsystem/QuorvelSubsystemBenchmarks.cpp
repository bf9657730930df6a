// The Mod subsystem of a game instance from Initialize to Ready over a Mods folder: 128 small Mods,
// 8 Mods of 128 MiB content each and one such Mod alone, with the preparation caches emptied before
// every start (cold) or kept from the start before (warm). The eight large Mods are prepared on all
// the processors at once: against the one-Mod row their rate should approach cores x the one-Mod
// rate, up to what the disk takes. BM_DiskWrite8x256MiB measures that: eight threads each write the
// 256 MiB that one cold large Mod writes (its "runtime.zip" in the source cache and its payloads in
// the runtime cache), in 1 MiB writes, into the same saved folder.
//
// The test pump drives the start-up ticker without sleeping, so the time measured is work only: the
// ticker's 0.05 s waits pass on the engine clock, not on the wall clock. Each iteration times
// Initialize and every pump until Ready; the game instance's shut-down and the unmounting of the
// Mods are outside the timing. "Pumps" counts the pumps to Ready, "MaxRSS_MiB" is the process's
// peak resident set (getrusage), so run one case per process to read a case's own peak;
// "PackageMiB" is the size of the packages read.
//
// The packages are generated once into the build folder: run the binary with --generate first.
#include "Async/Async.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/TestPump.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelBenchSha.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
	struct FDataSet
	{
		const char* Name;
		int32 Mods;
		int64 PaddingBytes;
	};
	const FDataSet Small = {"Small", 128, 0};
	const FDataSet Large = {"Large", 8, int64(128) << 20};
	const FDataSet LargeOne = {"LargeOne", 1, int64(128) << 20};

	FString DataRoot(const FDataSet& Set)
	{
		return FString(UTF8_TO_TCHAR(QUORVEL_BENCH_DATA)) / UTF8_TO_TCHAR(Set.Name);
	}

	FQuorvelFixtureMod MakeMod(const FDataSet& Set, int32 Index)
	{
		char Name[64];
		std::snprintf(Name, sizeof(Name), "%s Mod %03d", Set.Name, Index);
		FQuorvelFixtureMod Mod(0x1000 + static_cast<uint32>(Index), Name);
		Mod.PaddingBytes = Set.PaddingBytes;
		return Mod;
	}

	void Generate(const FDataSet& Set)
	{
		IFileManager::Get().DeleteDirectory(*DataRoot(Set), false, true);
		FQuorvelModFolderFixture Folder(DataRoot(Set));
		for (int32 Index = 0; Index < Set.Mods; ++Index)
		{
			Folder.Write(MakeMod(Set, Index));
		}
		std::printf("generated %d Mods in %s\n", Set.Mods, TCHAR_TO_UTF8(*Folder.ModsDir()));
	}

	double MaxRssMiB()
	{
		rusage Usage{};
		getrusage(RUSAGE_SELF, &Usage);
		return static_cast<double>(Usage.ru_maxrss) / 1024.0;
	}

	void StartToReady(benchmark::State& State, const FDataSet& Set, bool bCold)
	{
		FCommandLine::Set(TEXT(""));
		UEngine::CreateGlobalEngine();
		FQuorvelModFolderFixture Folder(DataRoot(Set));
		const FString CacheRoot = Folder.SavedDir() / TEXT("Quorvel");
		IFileManager::Get().DeleteDirectory(*CacheRoot, false, true);
		int32 Pumps = 0;
		int32 Mounted = 0;
		bool bWarmedUp = bCold;
		while (bWarmedUp ? State.KeepRunning() : true)
		{
			if (bCold)
			{
				// Emptied on disk, not through the file manager: the mount points of the Mods mounted
				// before still show their folders there, so it would neither see the folder go nor
				// make it again.
				std::filesystem::remove_all(TCHAR_TO_UTF8(*CacheRoot));
				std::filesystem::create_directories(TCHAR_TO_UTF8(*CacheRoot));
			}
			const auto Start = std::chrono::steady_clock::now();
			UGameInstance* GameInstance = NewObject<UGameInstance>(GetTransientPackage());
			GameInstance->AddToRoot();
			GameInstance->InitializeStandalone();
			UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
			Pumps = 0;
			while (!Subsystem->IsReady() && Pumps < 100000)
			{
				FTestPump::Pump(0.05f);
				++Pumps;
			}
			const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
			if (bWarmedUp)
			{
				State.SetIterationTime(Seconds);
			}
			Mounted = FQuorvelSubsystemTestAccess::Mounted(*Subsystem).MountedModIds.Num();
			TArray<FString> Namespaces;
			for (const TPair<FString, FQuorvelModRecord>& Record : FQuorvelSubsystemTestAccess::Registry(*Subsystem).Records)
			{
				Namespaces.Add(Record.Value.Manifest.PluginName);
			}
			GameInstance->Shutdown();
			GameInstance->RemoveFromRoot();
			GameInstance->MarkAsGarbage();
			for (const FString& Namespace : Namespaces)
			{
				FString Ignored;
				UQuorvelSubsystem::TryUnmountEditorMod(Namespace, {}, Ignored);
			}
			if (!bWarmedUp)
			{
				bWarmedUp = true;
			}
		}
		if (Mounted != Set.Mods)
		{
			State.SkipWithError("not every Mod mounted; run with --generate first");
		}
		State.counters["Mods"] = Mounted;
		State.counters["Pumps"] = Pumps;
		State.counters["MaxRSS_MiB"] = MaxRssMiB();
		TArray<FString> Packages;
		IFileManager::Get().FindFiles(Packages, *(Folder.ModsDir() / TEXT("*.umod")), true, false);
		int64 PackageBytes = 0;
		for (const FString& Package : Packages)
		{
			PackageBytes += IFileManager::Get().FileSize(*(Folder.ModsDir() / Package));
		}
		State.counters["PackageMiB"] = static_cast<double>(PackageBytes) / (1 << 20);
		State.SetBytesProcessed(State.iterations() * PackageBytes);
		UEngine::DestroyGlobalEngine();
	}

	// The bytes a cold preparation of the eight large Mods writes, written by eight threads at once.
	void DiskWrite(benchmark::State& State)
	{
		FQuorvelModFolderFixture Folder(DataRoot(Large));
		const std::string Root = TCHAR_TO_UTF8(*(Folder.SavedDir() / TEXT("DiskWrite")));
		std::filesystem::create_directories(Root);
		constexpr int64 PerThread = int64(256) << 20;
		constexpr size_t Piece = size_t(1) << 20;
		std::vector<char> Bytes(Piece, 'q');
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			std::vector<std::thread> Writers;
			for (int32 Index = 0; Index < Large.Mods; ++Index)
			{
				Writers.emplace_back([&Root, &Bytes, Index] {
					std::FILE* Out = std::fopen((Root + "/" + std::to_string(Index) + ".bin").c_str(), "wb");
					for (int64 Done = 0; Out != nullptr && Done < PerThread; Done += int64(Piece))
					{
						std::fwrite(Bytes.data(), 1, Piece, Out);
					}
					if (Out != nullptr)
					{
						std::fclose(Out);
					}
				});
			}
			for (std::thread& Writer : Writers)
			{
				Writer.join();
			}
			State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
			std::filesystem::remove_all(Root);
			std::filesystem::create_directories(Root);
		}
		std::filesystem::remove_all(Root);
		State.counters["WrittenMiB"] = double(PerThread * Large.Mods) / (1 << 20);
	}
}

static void BM_Small128Cold(benchmark::State& State) { StartToReady(State, Small, true); }
static void BM_Small128Warm(benchmark::State& State) { StartToReady(State, Small, false); }
static void BM_Large8x128MiBCold(benchmark::State& State) { StartToReady(State, Large, true); }
static void BM_Large8x128MiBWarm(benchmark::State& State) { StartToReady(State, Large, false); }
static void BM_Large1x128MiBCold(benchmark::State& State) { StartToReady(State, LargeOne, true); }
static void BM_DiskWrite8x256MiB(benchmark::State& State) { DiskWrite(State); }

BENCHMARK(BM_Small128Cold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Small128Warm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Large8x128MiBCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Large8x128MiBWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Large1x128MiBCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DiskWrite8x256MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int Argc, char** Argv)
{
	QuorvelBenchSha::ApplySwitch();
	for (int Index = 1; Index < Argc; ++Index)
	{
		if (std::strcmp(Argv[Index], "--generate") == 0)
		{
			Generate(Small);
			Generate(Large);
			Generate(LargeOne);
			return 0;
		}
	}
	benchmark::Initialize(&Argc, Argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
