#include "HAL/UnrealMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	constexpr bool bSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
	constexpr bool bSanitizerBuild = true;
#else
	constexpr bool bSanitizerBuild = false;
#endif
#else
	constexpr bool bSanitizerBuild = false;
#endif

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

	constexpr SIZE_T MiB = SIZE_T(1) << 20;
	// Large blocks are marked sparsely, so that a test touches few of their pages: a word every
	// 64 KiB and the block's last word (which no other mark overlaps).
	constexpr SIZE_T MarkStride = SIZE_T(64) << 10;

	uint64 MarkAt(SIZE_T Offset, uint64 Seed)
	{
		return (Seed << 40) ^ Offset;
	}

	void MarkSparse(void* Ptr, SIZE_T Count, uint64 Seed)
	{
		uint8* Bytes = static_cast<uint8*>(Ptr);
		for (SIZE_T Offset = 0; Offset + 16 <= Count; Offset += MarkStride)
		{
			const uint64 Value = MarkAt(Offset, Seed);
			FMemory::Memcpy(Bytes + Offset, &Value, 8);
		}
		const uint64 Last = MarkAt(Count - 8, Seed);
		FMemory::Memcpy(Bytes + Count - 8, &Last, 8);
	}

	// Whether the marks MarkSparse(Ptr, Marked, Seed) left in the first Count bytes are intact.
	bool HasSparseMarks(const void* Ptr, SIZE_T Marked, SIZE_T Count, uint64 Seed)
	{
		const uint8* Bytes = static_cast<const uint8*>(Ptr);
		uint64 Value;
		for (SIZE_T Offset = 0; Offset + 8 <= Count && Offset + 16 <= Marked; Offset += MarkStride)
		{
			FMemory::Memcpy(&Value, Bytes + Offset, 8);
			if (Value != MarkAt(Offset, Seed))
			{
				return false;
			}
		}
		if (Marked <= Count)
		{
			FMemory::Memcpy(&Value, Bytes + Marked - 8, 8);
			return Value == MarkAt(Marked - 8, Seed);
		}
		return true;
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

// Large blocks on both sides of the heap's limit (32 MB), growing and shrinking each way, in place
// or moved, with alignments up to a page: Realloc keeps the bytes both sizes cover and the new size
// is writable to its end.
TEST(UnrealMemory, ReallocKeepsContentsOfLargeBlocks)
{
	if (bSanitizerBuild)
	{
		GTEST_SKIP() << "sanitizer builds use the sanitizers' allocator";
	}
	struct FCase
	{
		SIZE_T From;
		SIZE_T To;
	};
	const FCase Cases[] = {
		{32 * MiB, 32 * MiB + 1}, // from the heap to a block of its own, just across the limit
		{1 * MiB, 40 * MiB}, // from the heap, far across
		{32 * MiB + 1, 40 * MiB}, // grown beyond its mapping
		{40 * MiB, 36 * MiB}, // shrunk within its mapping
		{40 * MiB, 1 * MiB}, // back to the heap
		{40 * MiB, 40 * MiB},
	};
	const uint32 Alignments[] = {DEFAULT_ALIGNMENT, 4096};
	uint64 Seed = 0;
	for (const uint32 Alignment : Alignments)
	{
		for (const FCase& Case : Cases)
		{
			++Seed;
			void* Block = FMemory::Malloc(Case.From, Alignment);
			ASSERT_NE(Block, nullptr) << Case.From;
			EXPECT_TRUE(IsAligned(Block, Alignment)) << Case.From << " alignment " << Alignment;
			MarkSparse(Block, Case.From, Seed);

			void* Moved = FMemory::Realloc(Block, Case.To, Alignment);
			ASSERT_NE(Moved, nullptr) << Case.From << " -> " << Case.To;
			EXPECT_TRUE(IsAligned(Moved, Alignment)) << Case.From << " -> " << Case.To << " alignment " << Alignment;
			EXPECT_TRUE(HasSparseMarks(Moved, Case.From, Case.To, Seed)) << Case.From << " -> " << Case.To << " alignment " << Alignment;
			MarkSparse(Moved, Case.To, Seed + 1000);
			EXPECT_TRUE(HasSparseMarks(Moved, Case.To, Case.To, Seed + 1000)) << Case.From << " -> " << Case.To << " alignment " << Alignment;
			FMemory::Free(Moved);
		}
	}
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
// from above the C allocator's default mapping threshold to near the largest it keeps in its heap,
// and above that, where blocks get mappings of their own.
TEST(UnrealMemory, FreedLargeBlocksComeBackWithoutFreshPages)
{
	if (bSanitizerBuild)
	{
		GTEST_SKIP() << "sanitizer builds use the sanitizers' allocator";
	}
	const auto MinorFaults = [] {
		rusage Usage{};
		getrusage(RUSAGE_THREAD, &Usage);
		return static_cast<int64>(Usage.ru_minflt);
	};
	for (const SIZE_T Size : {SIZE_T(1) << 20, SIZE_T(8) << 20, SIZE_T(24) << 20, SIZE_T(48) << 20, SIZE_T(136) << 20})
	{
		void* First = FMemory::Malloc(Size);
		FMemory::Memset(First, 1, Size);
		FMemory::Free(First);
		const int64 Before = MinorFaults();
		void* Again = FMemory::Malloc(Size);
		FMemory::Memset(Again, 2, Size);
		const int64 Faults = MinorFaults() - Before;
		FMemory::Free(Again);
		// A block of fresh pages faults once per 4 KiB page, or once per 2 MiB where it gets huge
		// pages (as blocks above 32 MB may); a reused block does not fault.
		const SIZE_T Limit = Size > 32 * MiB ? Size / (4 * MiB) : Size / 4096 / 16;
		EXPECT_LT(Faults, static_cast<int64>(Limit)) << Size << " bytes";
	}
}

// Many large blocks live at once, more than get mappings listed as the allocator's own (the rest
// come from the C allocator), all distinct and usable; once they are freed, what stays mapped is
// bounded by the freed-block cache (512 MB), not by what was made.
TEST(UnrealMemory, ManyLargeBlocksFreedLeaveABoundedCache)
{
	if (bSanitizerBuild)
	{
		GTEST_SKIP() << "sanitizer builds use the sanitizers' allocator";
	}
	const auto MappedBytes = [] {
		long long Pages = 0;
		if (FILE* Statm = std::fopen("/proc/self/statm", "r"))
		{
			if (std::fscanf(Statm, "%lld", &Pages) != 1)
			{
				Pages = 0;
			}
			std::fclose(Statm);
		}
		return static_cast<int64>(Pages) * static_cast<int64>(sysconf(_SC_PAGESIZE));
	};
	const int64 Before = MappedBytes();
	ASSERT_GT(Before, 0);
	constexpr int32 Count = 80;
	std::vector<void*> Blocks;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// Sizes 3 MB apart, so that no block fits another's freed mapping.
		const SIZE_T Size = 33 * MiB + static_cast<SIZE_T>(Index) * 3 * MiB;
		void* Block = FMemory::Malloc(Size);
		ASSERT_NE(Block, nullptr) << Index;
		const uint64 Ends[2] = {static_cast<uint64>(Index), ~static_cast<uint64>(Index)};
		FMemory::Memcpy(Block, &Ends[0], 8);
		FMemory::Memcpy(static_cast<uint8*>(Block) + Size - 8, &Ends[1], 8);
		Blocks.push_back(Block);
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		const SIZE_T Size = 33 * MiB + static_cast<SIZE_T>(Index) * 3 * MiB;
		uint64 Ends[2];
		FMemory::Memcpy(&Ends[0], Blocks[Index], 8);
		FMemory::Memcpy(&Ends[1], static_cast<uint8*>(Blocks[Index]) + Size - 8, 8);
		EXPECT_EQ(Ends[0], static_cast<uint64>(Index)) << Index;
		EXPECT_EQ(Ends[1], ~static_cast<uint64>(Index)) << Index;
	}
	for (void* Block : Blocks)
	{
		FMemory::Free(Block);
	}
	EXPECT_LE(MappedBytes() - Before, static_cast<int64>(512 * MiB + 64 * MiB));
}
#endif
