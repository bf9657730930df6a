#include "HAL/UnrealMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace
{
	void Fill(void* Ptr, SIZE_T Count, uint8 Seed)
	{
		uint8* Bytes = static_cast<uint8*>(Ptr);
		for (SIZE_T Index = 0; Index < Count; ++Index)
		{
			Bytes[Index] = static_cast<uint8>(Seed + Index * 7);
		}
	}

	// Index of the first byte that differs from Fill's pattern, or Count.
	SIZE_T FirstMismatch(const void* Ptr, SIZE_T Count, uint8 Seed)
	{
		const uint8* Bytes = static_cast<const uint8*>(Ptr);
		for (SIZE_T Index = 0; Index < Count; ++Index)
		{
			if (Bytes[Index] != static_cast<uint8>(Seed + Index * 7))
			{
				return Index;
			}
		}
		return Count;
	}

	bool IsAligned(const void* Ptr, uint32 Alignment)
	{
		return Alignment == 0 || reinterpret_cast<uintptr_t>(Ptr) % Alignment == 0;
	}
}

// Sizes on both sides of the small-block limit and of its size classes, with every alignment
// callers use: each block is aligned, writable to its full size, and Realloc keeps the bytes that
// both sizes cover whichever way it moves.
TEST(UnrealMemory, ReallocKeepsContentsAcrossSizesAndAlignments)
{
	const SIZE_T Sizes[] = {0, 1, 8, 15, 16, 17, 48, 255, 256, 257, 512, 513, 1000, 70000};
	const uint32 Alignments[] = {DEFAULT_ALIGNMENT, 8, 16, 32, 64};
	for (const uint32 Alignment : Alignments)
	{
		for (const SIZE_T From : Sizes)
		{
			for (const SIZE_T To : Sizes)
			{
				void* Block = FMemory::Malloc(From, Alignment);
				ASSERT_NE(Block, nullptr) << "size " << From << " alignment " << Alignment;
				EXPECT_TRUE(IsAligned(Block, Alignment)) << "size " << From << " alignment " << Alignment;
				Fill(Block, From, static_cast<uint8>(From));

				void* Moved = FMemory::Realloc(Block, To, Alignment);
				if (To == 0)
				{
					EXPECT_EQ(Moved, nullptr) << From << " -> 0";
					continue;
				}
				ASSERT_NE(Moved, nullptr) << From << " -> " << To << " alignment " << Alignment;
				EXPECT_TRUE(IsAligned(Moved, Alignment)) << From << " -> " << To << " alignment " << Alignment;
				const SIZE_T Kept = From < To ? From : To;
				EXPECT_EQ(FirstMismatch(Moved, Kept, static_cast<uint8>(From)), Kept) << From << " -> " << To << " alignment " << Alignment;
				Fill(Moved, To, 3);
				EXPECT_EQ(FirstMismatch(Moved, To, 3), To) << From << " -> " << To << " alignment " << Alignment;
				FMemory::Free(Moved);
			}
		}
	}
	FMemory::Free(nullptr);
}

// Live blocks never overlap, and memory freed is handed out again intact to later requests.
TEST(UnrealMemory, LiveBlocksAreDistinctAndReused)
{
	constexpr int32 Count = 20000;
	std::vector<void*> Blocks;
	for (int32 Round = 0; Round < 3; ++Round)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const SIZE_T Size = 1 + static_cast<SIZE_T>(Index % 600);
			void* Block = FMemory::Malloc(Size);
			Fill(Block, Size, static_cast<uint8>(Index));
			Blocks.push_back(Block);
		}
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const SIZE_T Size = 1 + static_cast<SIZE_T>(Index % 600);
			ASSERT_EQ(FirstMismatch(Blocks[Index], Size, static_cast<uint8>(Index)), Size) << "round " << Round << " block " << Index;
		}
		// Free every other block first, so that the next round mixes reused and fresh memory.
		for (int32 Index = 0; Index < Count; Index += 2)
		{
			FMemory::Free(Blocks[Index]);
		}
		for (int32 Index = 1; Index < Count; Index += 2)
		{
			FMemory::Free(Blocks[Index]);
		}
		Blocks.clear();
	}
}

// Blocks made on one thread are freed on another, threads end while holding freed blocks, and the
// memory stays usable by the threads that come after.
TEST(UnrealMemory, BlocksMoveBetweenThreads)
{
	constexpr int32 PerThread = 5000;
	constexpr int32 NumThreads = 4;
	for (int32 Round = 0; Round < 3; ++Round)
	{
		std::vector<std::vector<void*>> Made(NumThreads);
		std::vector<std::thread> Makers;
		for (int32 Thread = 0; Thread < NumThreads; ++Thread)
		{
			Makers.emplace_back([&Made, Thread]()
			{
				for (int32 Index = 0; Index < PerThread; ++Index)
				{
					const SIZE_T Size = 8 + static_cast<SIZE_T>((Index + Thread) % 500);
					void* Block = FMemory::Malloc(Size);
					Fill(Block, Size, static_cast<uint8>(Thread));
					Made[Thread].push_back(Block);
				}
			});
		}
		for (std::thread& Maker : Makers)
		{
			Maker.join();
		}

		std::vector<int32> Mismatches(NumThreads, 0);
		std::vector<std::thread> Freers;
		for (int32 Thread = 0; Thread < NumThreads; ++Thread)
		{
			// Each thread frees another thread's blocks.
			Freers.emplace_back([&Made, &Mismatches, Thread]()
			{
				const int32 Owner = (Thread + 1) % NumThreads;
				for (int32 Index = 0; Index < PerThread; ++Index)
				{
					const SIZE_T Size = 8 + static_cast<SIZE_T>((Index + Owner) % 500);
					if (FirstMismatch(Made[Owner][Index], Size, static_cast<uint8>(Owner)) != Size)
					{
						++Mismatches[Thread];
					}
					FMemory::Free(Made[Owner][Index]);
				}
			});
		}
		for (std::thread& Freer : Freers)
		{
			Freer.join();
		}
		for (int32 Thread = 0; Thread < NumThreads; ++Thread)
		{
			EXPECT_EQ(Mismatches[Thread], 0) << "round " << Round << " thread " << Thread;
		}
	}
}

#if defined(__linux__)
// A large block freed and made again comes back without fresh pages: a program that makes and
// drops the same large arrays over and over must not fault every page in again each time. Sizes
// from above the C allocator's default mapping threshold to near the largest it keeps in its heap.
TEST(UnrealMemory, FreedLargeBlocksComeBackWithoutFreshPages)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "sanitizer builds use the sanitizers' allocator";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
	GTEST_SKIP() << "sanitizer builds use the sanitizers' allocator";
#endif
#endif
	const auto MinorFaults = [] {
		rusage Usage{};
		getrusage(RUSAGE_THREAD, &Usage);
		return static_cast<int64>(Usage.ru_minflt);
	};
	for (const SIZE_T Size : {SIZE_T(1) << 20, SIZE_T(8) << 20, SIZE_T(24) << 20})
	{
		void* First = FMemory::Malloc(Size);
		FMemory::Memset(First, 1, Size);
		FMemory::Free(First);
		const int64 Before = MinorFaults();
		void* Again = FMemory::Malloc(Size);
		FMemory::Memset(Again, 2, Size);
		const int64 Faults = MinorFaults() - Before;
		FMemory::Free(Again);
		// A block of fresh pages faults once per 4 KiB page.
		EXPECT_LT(Faults, static_cast<int64>(Size / 4096 / 16)) << Size << " bytes";
	}
}
#endif
