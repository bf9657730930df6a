// Saving and loading one Mod's record of a 1 MiB and a 64 MiB payload, through the save subsystem
// and through the same steps done plainly, side by side in one run (a 64 MiB case makes one
// iteration of a few seconds):
//
//   Save_Sync / Save_Async   SaveModData; RequestSaveModData pumped until it completes
//   Save_Plain               the engine's memory writer in its save-game proxy, FBase64, OpenSSL
//                            SHA-256, and writing and reading back the record-sized text
//   Load_Sync / Load_Async   LoadModData; RequestLoadModData pumped until it completes
//   Load_Plain               reading the text, FBase64 decoding, OpenSSL SHA-256 and the memory
//                            reader in its proxy
//
// The goal is each subsystem case at least 0.5 of its plain case's throughput, and a peak memory
// growth of at most ten times the payload. Two counters:
//   PeakHeapGrowthPerPayload  the most heap an iteration held at once beyond what was held when it
//                             began, counted at the allocator's entry points (any order of cases);
//   PeakGrowthPerPayload      the resident high-water mark of the reported run less the resident
//                             set it started from (the mark is set back at the start of each run),
//                             which also counts blocks the allocators keep or commit ahead: freed
//                             C heap blocks, and the engine pool's huge pages that a thread's first
//                             small blocks commit.
// A game's garbage collector runs between saves, so the objects an iteration made (the object an
// asynchronous save validates its staged record into, a loaded object) are collected after it,
// outside the timing; otherwise every iteration's objects would stay and the resident mark would
// count them all.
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
#include <dlfcn.h>
#include <malloc.h>
#include <openssl/sha.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// The heap the process holds, counted at the C allocator's entry points, which this executable
// provides in front of the C library's own: each block's usable size is added when it is handed
// out and taken off when it is freed, and the highest total since the last Restart is kept. This
// is what a case holds at once, whatever the allocator keeps of freed blocks afterwards (which the
// resident high-water mark also counts). Blocks of up to 512 bytes come from the engine's pool,
// not from malloc, and are not counted; a save makes few of them. Blocks above 32 MiB are counted
// at the engine allocator's entry points (below).
extern "C"
{
	void* __libc_malloc(size_t Size);
	void* __libc_calloc(size_t Count, size_t Size);
	void* __libc_realloc(void* Block, size_t Size);
	void* __libc_memalign(size_t Alignment, size_t Size);
	void __libc_free(void* Block);
}

namespace
{
	std::atomic<int64> HeapLive{0};
	std::atomic<int64> HeapHigh{0};

	// The last block this thread's malloc calls handed out.
	thread_local void* LastHeapBlock = nullptr;

	void AddLive(int64 Size)
	{
		const int64 Live = HeapLive.fetch_add(Size, std::memory_order_relaxed) + Size;
		int64 High = HeapHigh.load(std::memory_order_relaxed);
		while (Live > High && !HeapHigh.compare_exchange_weak(High, Live, std::memory_order_relaxed))
		{
		}
	}

	void* Counted(void* Block)
	{
		if (Block)
		{
			LastHeapBlock = Block;
			AddLive(int64(malloc_usable_size(Block)));
		}
		return Block;
	}

	void Uncounted(void* Block)
	{
		if (Block)
		{
			HeapLive.fetch_sub(int64(malloc_usable_size(Block)), std::memory_order_relaxed);
		}
	}
}

extern "C"
{
	void* malloc(size_t Size) noexcept { return Counted(__libc_malloc(Size)); }
	void* calloc(size_t Count, size_t Size) noexcept { return Counted(__libc_calloc(Count, Size)); }
	void free(void* Block) noexcept
	{
		Uncounted(Block);
		__libc_free(Block);
	}
	void* realloc(void* Block, size_t Size) noexcept
	{
		const int64 Old = Block ? int64(malloc_usable_size(Block)) : 0;
		void* Result = __libc_realloc(Block, Size);
		if (Result || (Block && Size == 0))
		{
			HeapLive.fetch_sub(Old, std::memory_order_relaxed);
		}
		return Counted(Result);
	}
	void* memalign(size_t Alignment, size_t Size) noexcept { return Counted(__libc_memalign(Alignment, Size)); }
	void* aligned_alloc(size_t Alignment, size_t Size) noexcept { return Counted(__libc_memalign(Alignment, Size)); }
	int posix_memalign(void** Out, size_t Alignment, size_t Size) noexcept
	{
		void* Block = __libc_memalign(Alignment, Size);
		if (!Block)
		{
			return ENOMEM;
		}
		*Out = Counted(Block);
		return 0;
	}
}

// Blocks above the C allocator's 32 MiB mapping threshold do not come from malloc: the engine's
// allocator maps them itself and keeps freed mappings for later blocks. They are counted at the
// engine allocator's entry points, which this executable provides in front of the engine's too: a
// block of more than 32 MiB that no malloc call of the same engine call handed out is a mapping,
// counted at its mapped size (whole 2 MiB pages) until it is freed or moved. Calls the engine's
// allocator makes of itself are passed through.
namespace
{
	constexpr SIZE_T MappedBlockMin = SIZE_T(32) << 20;
	constexpr SIZE_T MappedPage = SIZE_T(2) << 20;
	thread_local int32 EngineDepth = 0;

	struct FMappedBlock
	{
		void* Block;
		int64 Bytes;
	};
	std::mutex MappedMutex;
	FMappedBlock Mapped[256];
	int32 NumMapped = 0;

	void AddMapped(void* Block, SIZE_T Count)
	{
		const int64 Bytes = int64((Count + MappedPage - 1) & ~(MappedPage - 1));
		{
			std::lock_guard<std::mutex> Lock(MappedMutex);
			if (NumMapped == UE_ARRAY_COUNT(Mapped))
			{
				std::fputs("QuorvelSavesBenchmarks: too many mapped blocks to count\n", stderr);
				std::abort();
			}
			Mapped[NumMapped++] = FMappedBlock{Block, Bytes};
		}
		AddLive(Bytes);
	}

	void RemoveMapped(void* Block)
	{
		// Mappings start on 2 MiB boundaries: other blocks pass without the lock.
		if ((reinterpret_cast<uintptr_t>(Block) & (MappedPage - 1)) != 0)
		{
			return;
		}
		int64 Bytes = 0;
		{
			std::lock_guard<std::mutex> Lock(MappedMutex);
			for (int32 Index = 0; Index < NumMapped; ++Index)
			{
				if (Mapped[Index].Block == Block)
				{
					Bytes = Mapped[Index].Bytes;
					Mapped[Index] = Mapped[--NumMapped];
					break;
				}
			}
		}
		HeapLive.fetch_sub(Bytes, std::memory_order_relaxed);
	}

	template <typename FunctionType>
	FunctionType* EngineFunction(const char* Name)
	{
		void* Found = dlsym(RTLD_NEXT, Name);
		if (Found == nullptr)
		{
			std::fprintf(stderr, "QuorvelSavesBenchmarks: no engine allocator function %s\n", Name);
			std::abort();
		}
		return reinterpret_cast<FunctionType*>(Found);
	}

	// Runs the engine's call; at the outermost level, a result of more than 32 MiB that is not the
	// block the call's last malloc handed out is a mapping.
	template <typename CallType>
	void* ThroughEngine(SIZE_T Count, CallType&& Call)
	{
		if (EngineDepth > 0)
		{
			return Call();
		}
		++EngineDepth;
		LastHeapBlock = nullptr;
		void* Result = Call();
		--EngineDepth;
		if (Result != nullptr && Count > MappedBlockMin && Result != LastHeapBlock)
		{
			AddMapped(Result, Count);
		}
		return Result;
	}
}

void* FMemory::Malloc(SIZE_T Count, uint32 Alignment)
{
	static auto* const Engine = EngineFunction<void*(SIZE_T, uint32)>("_ZN7FMemory6MallocEmj");
	return ThroughEngine(Count, [&] { return Engine(Count, Alignment); });
}

void* FMemory::ReallocNonNull(void* Original, SIZE_T Count, uint32 Alignment)
{
	static auto* const Engine = EngineFunction<void*(void*, SIZE_T, uint32)>("_ZN7FMemory14ReallocNonNullEPvmj");
	if (EngineDepth > 0)
	{
		return Engine(Original, Count, Alignment);
	}
	// A mapping kept in place stays counted as it was; one that moved is counted anew.
	void* Result = nullptr;
	++EngineDepth;
	LastHeapBlock = nullptr;
	Result = Engine(Original, Count, Alignment);
	--EngineDepth;
	if (Result != Original)
	{
		RemoveMapped(Original);
		if (Result != nullptr && Count > MappedBlockMin && Result != LastHeapBlock)
		{
			AddMapped(Result, Count);
		}
	}
	return Result;
}

void FMemory::FreeNonNull(void* Original)
{
	static auto* const Engine = EngineFunction<void(void*)>("_ZN7FMemory11FreeNonNullEPv");
	if (EngineDepth == 0)
	{
		RemoveMapped(Original);
	}
	Engine(Original);
}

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

	// The resident high-water mark a run starts from. The kernel's mark is set back to the current
	// resident set first, so that the mark a run reaches is its own, whatever ran before it in the
	// process (the library runs a case more than once: to choose its iteration count, and per
	// repetition). Where that is refused, the mark as it stands is the start.
	int64 RunStartBytes()
	{
		if (FILE* ClearRefs = std::fopen("/proc/self/clear_refs", "w"))
		{
			std::fputs("5", ClearRefs);
			std::fclose(ClearRefs);
		}
		return PeakRssBytes();
	}

	struct FPeak
	{
		int64 Start = RunStartBytes();
		int64 HeapGrowth = 0;

		void Report(benchmark::State& State, int64 Payload) const
		{
			State.counters["PeakGrowthPerPayload"] = double(PeakRssBytes() - Start) / double(Payload);
			State.counters["PeakHeapGrowthPerPayload"] = double(HeapGrowth) / double(Payload);
			State.SetBytesProcessed(int64(State.iterations()) * Payload);
		}
	};

	// One iteration's heap: the highest total while it ran, less the total when it began.
	struct FIterationHeap
	{
		FPeak& Peak;
		const int64 Begin = HeapLive.load();

		explicit FIterationHeap(FPeak& InPeak)
			: Peak(InPeak)
		{
			HeapHigh.store(Begin);
		}
		~FIterationHeap()
		{
			Peak.HeapGrowth = std::max(Peak.HeapGrowth, HeapHigh.load() - Begin);
		}
	};

	// Collects what the iteration left for the garbage collector, outside the timing.
	void CollectOutsideTiming(benchmark::State& State)
	{
		State.PauseTiming();
		CollectGarbage();
		State.ResumeTiming();
	}

	void SaveSync(benchmark::State& State)
	{
		USaveGame* Object = Data(State.range(0));
		FPeak Peak;
		for (auto _ : State)
		{
			const FIterationHeap Heap(Peak);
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
		FPeak Peak;
		for (auto _ : State)
		{
			{
				const FIterationHeap Heap(Peak);
				Fixture().Saves->RequestSaveModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Object, {}, {});
				FTestPump::PumpUntil([] { return FQuorvelSaveTestAccess::RequestTable(*Fixture().Saves).Num() == 0; }, 1000000, 0.0f);
			}
			CollectOutsideTiming(State);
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
		FPeak Peak;
		for (auto _ : State)
		{
			const FIterationHeap Heap(Peak);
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
		FPeak Peak;
		for (auto _ : State)
		{
			{
				const FIterationHeap Heap(Peak);
				if (Fixture().Saves->LoadModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Error) == nullptr)
				{
					State.SkipWithError(TCHAR_TO_UTF8(*Error));
					break;
				}
			}
			CollectOutsideTiming(State);
		}
		Peak.Report(State, State.range(0));
	}

	void LoadAsync(benchmark::State& State)
	{
		FString Error;
		Fixture().Saves->SaveModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1, Data(State.range(0)), {}, {}, Error);
		FPeak Peak;
		for (auto _ : State)
		{
			{
				const FIterationHeap Heap(Peak);
				Fixture().Saves->RequestLoadModData(FQuorvelSaveFixture::OwnerGuid, Slot, 1);
				FTestPump::PumpUntil([] { return FQuorvelSaveTestAccess::RequestTable(*Fixture().Saves).Num() == 0; }, 1000000, 0.0f);
			}
			CollectOutsideTiming(State);
		}
		Peak.Report(State, State.range(0));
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
		FPeak Peak;
		for (auto _ : State)
		{
			{
				const FIterationHeap Heap(Peak);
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
			CollectOutsideTiming(State);
		}
		Peak.Report(State, State.range(0));
	}

	void Sizes(benchmark::internal::Benchmark* Benchmark)
	{
		Benchmark->Arg(1 << 20)->Arg(int64(64) << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
	}
}

BENCHMARK(SaveSync)->Apply(Sizes);
BENCHMARK(SaveAsync)->Apply(Sizes);
BENCHMARK(SavePlain)->Apply(Sizes);
BENCHMARK(LoadSync)->Apply(Sizes);
BENCHMARK(LoadAsync)->Apply(Sizes);
BENCHMARK(LoadPlain)->Apply(Sizes);

BENCHMARK_MAIN();
