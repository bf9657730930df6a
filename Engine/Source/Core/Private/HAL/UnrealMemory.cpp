#include "HAL/UnrealMemory.h"

#include "Misc/AssertionMacros.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>

// Blocks of up to 512 bytes (alignment up to 16) come from a small-block pool: a program that makes
// and drops many small objects (parsed documents, shared values, short strings) then pops and pushes
// free lists per thread instead of going through the C allocator each time. Larger blocks come from
// malloc, those above 32 MB from mappings of their own that are kept for reuse once freed; every
// block in sanitizer builds (so that the sanitizers keep seeing each allocation) comes from malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UE_SMALL_BLOCK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define UE_SMALL_BLOCK_POOL 0
#endif
#endif
#ifndef UE_SMALL_BLOCK_POOL
#define UE_SMALL_BLOCK_POOL 1
#endif

namespace
{
	constexpr uint32 MallocAlignment = 16;

	[[noreturn]] void OnOutOfMemory(SIZE_T Count, uint32 Alignment)
	{
		checkf(false, TEXT("Out of memory: %llu bytes aligned to %u"), static_cast<unsigned long long>(Count), Alignment);
		std::abort();
	}

	// Kept out of line (as the pool's slow paths are) so that the pool's fast paths need no stack
	// frame.
	__attribute__((noinline)) void* SystemMalloc(SIZE_T Count, uint32 Alignment)
	{
		const SIZE_T Size = Count ? Count : 1;
		void* Result;
		if (Alignment <= MallocAlignment)
		{
			Result = std::malloc(Size);
		}
		else
		{
			checkf((Alignment & (Alignment - 1)) == 0, TEXT("FMemory: alignment %u is not a power of two"), Alignment);
			Result = std::aligned_alloc(Alignment, (Size + Alignment - 1) & ~static_cast<SIZE_T>(Alignment - 1));
		}
		if (!Result)
		{
			OnOutOfMemory(Count, Alignment);
		}
		return Result;
	}

#if UE_SMALL_BLOCK_POOL
	// Blocks beyond the pool come from the C allocator's main heap on every thread, as they come from
	// one process heap on the game's platform. With a heap per thread (the C allocator's default), a
	// pool worker that reads a file into a large buffer gets pages that its heap gave back to the
	// system after its previous task, and pays a fault for every page again.
	[[maybe_unused]] const int GOneSystemHeap = mallopt(M_ARENA_MAX, 1);

	// Freed large blocks stay with the process for the next ones, as on the game's platform, whose
	// heap keeps what it has committed. By default the C allocator maps each block above a moving
	// threshold on its own and unmaps it when it is freed, and gives the top of its heap back to
	// the system once that is twice the threshold, so a program that makes and drops the same large
	// arrays over and over (a refresh of the text tables, a save record's text and payload) is
	// handed fresh pages each time and faults every page in again. Blocks up to the largest
	// threshold the C allocator allows now come from the heap, and up to TrimBytes of free heap top
	// are kept. Larger blocks are the large-block cache's (below).
	constexpr int MmapThresholdBytes = 32 << 20;
	constexpr int TrimBytes = 256 << 20;
	[[maybe_unused]] const int GLargeBlocksFromHeap = mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
	[[maybe_unused]] const int GKeepFreedHeap = mallopt(M_TRIM_THRESHOLD, TrimBytes);

	// The pool lives in one address range reserved on first use and committed a chunk at a time, so
	// telling a pool block from a malloc block is one range check. The range is split into pages of
	// one size class each; a page's first bytes name its class. Freed blocks go to the freeing
	// thread's list for their class; a list that grows past its limit moves to a shared list of
	// chains in one step, and a thread whose list is empty takes one chain back in one step.
	constexpr SIZE_T PoolReserveBytes = SIZE_T(16) << 30;
	constexpr SIZE_T HugePageBytes = SIZE_T(2) << 20;
	// Committed in steps of one huge page, on huge-page boundaries, so that the kernel can back the
	// pool with huge pages: a large tree of small blocks then needs far fewer TLB entries.
	constexpr SIZE_T PoolCommitBytes = HugePageBytes;
	constexpr uint32 PageShift = 16;
	constexpr SIZE_T PageBytes = SIZE_T(1) << PageShift;
	constexpr SIZE_T PageHeaderBytes = 16;
	constexpr SIZE_T ClassGranularity = 16;
	constexpr SIZE_T MaxPoolBlock = 512;
	constexpr int32 NumClasses = static_cast<int32>(MaxPoolBlock / ClassGranularity);
	// Bytes a thread keeps per class before handing a chain to the shared lists.
	constexpr SIZE_T ThreadCacheBytes = SIZE_T(64) << 10;

	FORCEINLINE int32 ClassOfSize(SIZE_T Size) { return static_cast<int32>((Size + ClassGranularity - 1) / ClassGranularity) - 1; }
	constexpr SIZE_T SizeOfClass(int32 Class) { return static_cast<SIZE_T>(Class + 1) * ClassGranularity; }
	// Looked up rather than divided on every free.
	constexpr auto ChainLimits = []()
	{
		std::array<int32, NumClasses> Limits{};
		for (int32 Class = 0; Class < NumClasses; ++Class)
		{
			Limits[Class] = static_cast<int32>(ThreadCacheBytes / SizeOfClass(Class));
		}
		return Limits;
	}();
	FORCEINLINE int32 ChainLimit(int32 Class) { return ChainLimits[Class]; }

	// A free block. The first block of a chain also records, in its second word, the next chain and
	// (in the top 16 bits, above every user-space address) the chain's length.
	struct FFreeBlock
	{
		FFreeBlock* Next;
		uintptr_t ChainLink;

		FORCEINLINE FFreeBlock* NextChain() const { return reinterpret_cast<FFreeBlock*>(ChainLink & ((uintptr_t(1) << 48) - 1)); }
		FORCEINLINE int32 ChainCount() const { return static_cast<int32>(ChainLink >> 48); }
		FORCEINLINE void SetChain(FFreeBlock* Following, int32 Count) { ChainLink = reinterpret_cast<uintptr_t>(Following) | (static_cast<uintptr_t>(Count) << 48); }
	};
	static_assert(sizeof(FFreeBlock) <= ClassGranularity, "a free block must fit the smallest class");
	static_assert(ThreadCacheBytes / ClassGranularity < 65536 && PageBytes / ClassGranularity < 65536, "chain lengths must fit 16 bits");

	struct FPoolPageHeader
	{
		int32 Class;
	};

	// Zero-initialised and never destroyed, so frees during exit still find it.
	struct FPoolState
	{
		std::atomic<uint8*> Base;
		uint8* Committed;
		uint8* NextPage;
		bool bReserveFailed;
		FFreeBlock* Chains[NumClasses];
	};
	FPoolState GPool;
	std::mutex& PoolMutex()
	{
		alignas(std::mutex) static unsigned char Storage[sizeof(std::mutex)];
		static std::mutex* const Mutex = new (Storage) std::mutex();
		return *Mutex;
	}

	// Trivial, so it is usable at any point of a thread's life; bRetired is set once the thread's
	// lists were handed back at its exit, after which its frees go to the shared lists directly.
	struct FThreadCache
	{
		FFreeBlock* Lists[NumClasses];
		int32 Counts[NumClasses];
		bool bRegistered;
		bool bRetired;
	};
	// Static TLS: the pool's fast path must not call into the dynamic TLS resolver.
	__attribute__((tls_model("initial-exec"))) thread_local FThreadCache GThreadCache;

	// With the mutex held.
	void PushChainLocked(int32 Class, FFreeBlock* Chain, int32 Count)
	{
		Chain->SetChain(GPool.Chains[Class], Count);
		GPool.Chains[Class] = Chain;
	}

	// Hands the thread's lists back when the thread ends.
	struct FThreadCacheRetirer
	{
		~FThreadCacheRetirer()
		{
			FThreadCache& Cache = GThreadCache;
			std::lock_guard<std::mutex> Lock(PoolMutex());
			for (int32 Class = 0; Class < NumClasses; ++Class)
			{
				if (Cache.Lists[Class])
				{
					PushChainLocked(Class, Cache.Lists[Class], Cache.Counts[Class]);
					Cache.Lists[Class] = nullptr;
					Cache.Counts[Class] = 0;
				}
			}
			Cache.bRetired = true;
		}

		bool bArmed = false;
	};
	thread_local FThreadCacheRetirer GThreadCacheRetirer;

	// Before a thread keeps its first block.
	FORCEINLINE void RegisterThreadCache(FThreadCache& Cache)
	{
		if (UNLIKELY(!Cache.bRegistered))
		{
			// Using the object makes the thread run its destructor at exit.
			GThreadCacheRetirer.bArmed = true;
			Cache.bRegistered = true;
		}
	}

	FORCEINLINE bool IsPoolBlock(const void* Ptr)
	{
		const uint8* Base = GPool.Base.load(std::memory_order_relaxed);
		return Base && static_cast<SIZE_T>(static_cast<const uint8*>(Ptr) - Base) < PoolReserveBytes;
	}

	FORCEINLINE int32 ClassOfBlock(const void* Ptr)
	{
		const uintptr_t Page = reinterpret_cast<uintptr_t>(Ptr) & ~static_cast<uintptr_t>(PageBytes - 1);
		return reinterpret_cast<const FPoolPageHeader*>(Page)->Class;
	}

	// With the mutex held: reserves the range on first use.
	bool EnsureReservedLocked()
	{
		if (GPool.Base.load(std::memory_order_relaxed))
		{
			return true;
		}
		if (GPool.bReserveFailed)
		{
			return false;
		}
		void* Reserved = mmap(nullptr, PoolReserveBytes + PoolCommitBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		if (Reserved == MAP_FAILED)
		{
			GPool.bReserveFailed = true;
			return false;
		}
		uint8* Base = reinterpret_cast<uint8*>((reinterpret_cast<uintptr_t>(Reserved) + PoolCommitBytes - 1) & ~static_cast<uintptr_t>(PoolCommitBytes - 1));
#ifdef MADV_HUGEPAGE
		// Only a hint: without huge pages the pool works the same.
		madvise(Base, PoolReserveBytes, MADV_HUGEPAGE);
#endif
		GPool.Committed = Base;
		GPool.NextPage = Base;
		GPool.Base.store(Base, std::memory_order_release);
		return true;
	}

	// With the mutex held: a fresh page of Class cut into one chain, or null when the range is used up.
	FFreeBlock* CarvePageLocked(int32 Class)
	{
		if (!EnsureReservedLocked())
		{
			return nullptr;
		}
		uint8* const Base = GPool.Base.load(std::memory_order_relaxed);
		if (static_cast<SIZE_T>(GPool.NextPage - Base) + PageBytes > PoolReserveBytes)
		{
			return nullptr;
		}
		if (GPool.NextPage == GPool.Committed)
		{
			if (mprotect(GPool.Committed, PoolCommitBytes, PROT_READ | PROT_WRITE) != 0)
			{
				return nullptr;
			}
			GPool.Committed += PoolCommitBytes;
		}
		uint8* const Page = GPool.NextPage;
		GPool.NextPage += PageBytes;
		reinterpret_cast<FPoolPageHeader*>(Page)->Class = Class;

		const SIZE_T BlockSize = SizeOfClass(Class);
		const int32 Count = static_cast<int32>((PageBytes - PageHeaderBytes) / BlockSize);
		uint8* const First = Page + PageHeaderBytes;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			reinterpret_cast<FFreeBlock*>(First + Index * BlockSize)->Next = Index + 1 < Count ? reinterpret_cast<FFreeBlock*>(First + (Index + 1) * BlockSize) : nullptr;
		}
		FFreeBlock* const Chain = reinterpret_cast<FFreeBlock*>(First);
		Chain->SetChain(nullptr, Count);
		return Chain;
	}

	__attribute__((noinline)) void* PoolMallocSlow(int32 Class)
	{
		FFreeBlock* Chain;
		{
			std::lock_guard<std::mutex> Lock(PoolMutex());
			Chain = GPool.Chains[Class];
			if (Chain)
			{
				GPool.Chains[Class] = Chain->NextChain();
			}
			else
			{
				Chain = CarvePageLocked(Class);
			}
		}
		if (!Chain)
		{
			return nullptr;
		}
		FThreadCache& Cache = GThreadCache;
		if (Cache.bRetired)
		{
			// The thread is exiting: keep the rest of the chain shared.
			if (Chain->Next)
			{
				std::lock_guard<std::mutex> Lock(PoolMutex());
				PushChainLocked(Class, Chain->Next, Chain->ChainCount() - 1);
			}
			return Chain;
		}
		RegisterThreadCache(Cache);
		Cache.Lists[Class] = Chain->Next;
		Cache.Counts[Class] = Chain->ChainCount() - 1;
		return Chain;
	}

	// The class's list is empty: refill it, or use malloc once the pool's range is used up.
	__attribute__((noinline)) void* PoolMallocRefill(int32 Class, SIZE_T Count, uint32 Alignment)
	{
		if (void* Result = PoolMallocSlow(Class))
		{
			return Result;
		}
		return SystemMalloc(Count, Alignment);
	}

	// Count from 0 to MaxPoolBlock, Alignment up to ClassGranularity.
	FORCEINLINE void* PoolMalloc(SIZE_T Count, uint32 Alignment)
	{
		const int32 Class = ClassOfSize(Count ? Count : 1);
		FThreadCache& Cache = GThreadCache;
		FFreeBlock* Block = Cache.Lists[Class];
		if (LIKELY(Block != nullptr))
		{
			// Freed blocks are scattered: fetch the next one's link before it is needed.
			__builtin_prefetch(Block->Next);
			Cache.Lists[Class] = Block->Next;
			--Cache.Counts[Class];
			return Block;
		}
		return PoolMallocRefill(Class, Count, Alignment);
	}

	// A thread that is exiting, a thread's first block, or a full list for the class.
	__attribute__((noinline)) void PoolFreeSlow(FFreeBlock* Block, int32 Class)
	{
		FThreadCache& Cache = GThreadCache;
		if (Cache.bRetired)
		{
			Block->Next = nullptr;
			std::lock_guard<std::mutex> Lock(PoolMutex());
			PushChainLocked(Class, Block, 1);
			return;
		}
		if (Cache.Counts[Class] >= ChainLimit(Class))
		{
			std::lock_guard<std::mutex> Lock(PoolMutex());
			PushChainLocked(Class, Cache.Lists[Class], Cache.Counts[Class]);
			Cache.Lists[Class] = nullptr;
			Cache.Counts[Class] = 0;
		}
		RegisterThreadCache(Cache);
		Block->Next = Cache.Lists[Class];
		Cache.Lists[Class] = Block;
		++Cache.Counts[Class];
	}

	FORCEINLINE void PoolFree(void* Ptr)
	{
		const int32 Class = ClassOfBlock(Ptr);
		FFreeBlock* const Block = static_cast<FFreeBlock*>(Ptr);
		FThreadCache& Cache = GThreadCache;
		// The common case: the thread's cache is set up, the thread is not exiting and the class's
		// list has room.
		if (UNLIKELY(!Cache.bRegistered || Cache.bRetired || Cache.Counts[Class] >= ChainLimit(Class)))
		{
			PoolFreeSlow(Block, Class);
			return;
		}
		Block->Next = Cache.Lists[Class];
		Cache.Lists[Class] = Block;
		++Cache.Counts[Class];
	}

	// Blocks above the heap's limit get a mapping of their own, on huge-page boundaries and advised
	// to use huge pages, and a freed mapping is kept for a later block of about its size, as the
	// game's platform's allocator keeps freed large blocks' pages committed in a cache. Without it
	// a program that makes and drops the same large arrays every round (the records and texts of a
	// large table rebuilt on each refresh) is handed fresh pages each time, which the system clears
	// and faults in one by one again. The cache holds a few mappings up to a byte limit and gives the oldest back
	// first. Live mappings are listed so that a free can tell them from heap blocks; they start on
	// huge-page boundaries, so a block that does not is known to be the heap's without a look-up.
	constexpr SIZE_T LargeBlockBytes = static_cast<SIZE_T>(MmapThresholdBytes);
	constexpr int32 MaxLiveMappings = 64;
	constexpr int32 MaxCachedMappings = 8;
	constexpr SIZE_T MaxCachedBytes = SIZE_T(512) << 20;

	struct FLargeMapping
	{
		uint8* Base;
		SIZE_T Bytes;
	};

	// Zero-initialised and never destroyed; guarded by the pool's mutex (a large block costs far
	// more than the lock).
	struct FLargeBlockState
	{
		FLargeMapping Live[MaxLiveMappings];
		int32 NumLive;
		// Oldest first.
		FLargeMapping Cached[MaxCachedMappings];
		int32 NumCached;
		SIZE_T CachedBytes;
	};
	FLargeBlockState GLarge;

	FORCEINLINE bool MayBeLargeBlock(const void* Ptr)
	{
		return (reinterpret_cast<uintptr_t>(Ptr) & (HugePageBytes - 1)) == 0;
	}

	// With the mutex held: the live mapping that starts at Ptr, or null.
	FLargeMapping* FindLiveLocked(const void* Ptr)
	{
		for (int32 Index = 0; Index < GLarge.NumLive; ++Index)
		{
			if (GLarge.Live[Index].Base == Ptr)
			{
				return &GLarge.Live[Index];
			}
		}
		return nullptr;
	}

	// A mapping of Bytes (a multiple of the huge page) starting on a huge-page boundary, or null.
	uint8* MapLarge(SIZE_T Bytes)
	{
		void* Mapped = mmap(nullptr, Bytes + HugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (Mapped == MAP_FAILED)
		{
			return nullptr;
		}
		uint8* const Start = static_cast<uint8*>(Mapped);
		uint8* const Base = reinterpret_cast<uint8*>((reinterpret_cast<uintptr_t>(Start) + HugePageBytes - 1) & ~static_cast<uintptr_t>(HugePageBytes - 1));
		if (Base != Start)
		{
			munmap(Start, static_cast<SIZE_T>(Base - Start));
		}
		munmap(Base + Bytes, static_cast<SIZE_T>(Start + HugePageBytes - Base));
#ifdef MADV_HUGEPAGE
		// Only a hint: without huge pages the block works the same.
		madvise(Base, Bytes, MADV_HUGEPAGE);
#endif
		return Base;
	}

	// A block of its own for Count bytes (above LargeBlockBytes), or null when no mapping can be
	// made or listed (the caller then takes a heap block).
	__attribute__((noinline)) void* LargeMalloc(SIZE_T Count)
	{
		const SIZE_T Bytes = (Count + HugePageBytes - 1) & ~(HugePageBytes - 1);
		std::lock_guard<std::mutex> Lock(PoolMutex());
		if (GLarge.NumLive == MaxLiveMappings)
		{
			return nullptr;
		}
		// The smallest cached mapping that fits and leaves at most a quarter of itself unused.
		int32 Best = -1;
		for (int32 Index = 0; Index < GLarge.NumCached; ++Index)
		{
			const SIZE_T CachedBytes = GLarge.Cached[Index].Bytes;
			if (CachedBytes >= Bytes && CachedBytes - Bytes <= CachedBytes / 4 && (Best < 0 || CachedBytes < GLarge.Cached[Best].Bytes))
			{
				Best = Index;
			}
		}
		FLargeMapping Mapping;
		if (Best >= 0)
		{
			Mapping = GLarge.Cached[Best];
			for (int32 Index = Best + 1; Index < GLarge.NumCached; ++Index)
			{
				GLarge.Cached[Index - 1] = GLarge.Cached[Index];
			}
			--GLarge.NumCached;
			GLarge.CachedBytes -= Mapping.Bytes;
		}
		else
		{
			Mapping.Base = MapLarge(Bytes);
			Mapping.Bytes = Bytes;
			if (!Mapping.Base)
			{
				return nullptr;
			}
		}
		GLarge.Live[GLarge.NumLive++] = Mapping;
		return Mapping.Base;
	}

	// Frees Ptr when it is a large block (into the cache, the cache's oldest mappings going back to
	// the system when it is full); false when it is not one.
	__attribute__((noinline)) bool LargeFree(void* Ptr)
	{
		// Unmapped after the lock is released: returning pages takes a while.
		FLargeMapping Unmap[MaxCachedMappings + 1];
		int32 NumUnmap = 0;
		{
			std::lock_guard<std::mutex> Lock(PoolMutex());
			FLargeMapping* const Live = FindLiveLocked(Ptr);
			if (!Live)
			{
				return false;
			}
			const FLargeMapping Mapping = *Live;
			*Live = GLarge.Live[--GLarge.NumLive];
			if (Mapping.Bytes > MaxCachedBytes)
			{
				Unmap[NumUnmap++] = Mapping;
			}
			else
			{
				int32 Evicted = 0;
				while (GLarge.NumCached - Evicted == MaxCachedMappings || GLarge.CachedBytes + Mapping.Bytes > MaxCachedBytes)
				{
					GLarge.CachedBytes -= GLarge.Cached[Evicted].Bytes;
					Unmap[NumUnmap++] = GLarge.Cached[Evicted++];
				}
				for (int32 Index = Evicted; Index < GLarge.NumCached; ++Index)
				{
					GLarge.Cached[Index - Evicted] = GLarge.Cached[Index];
				}
				GLarge.NumCached -= Evicted;
				GLarge.Cached[GLarge.NumCached++] = Mapping;
				GLarge.CachedBytes += Mapping.Bytes;
			}
		}
		for (int32 Index = 0; Index < NumUnmap; ++Index)
		{
			munmap(Unmap[Index].Base, Unmap[Index].Bytes);
		}
		return true;
	}

	// The size of the large block at Ptr, or 0 when it is not one.
	SIZE_T LargeBlockSize(const void* Ptr)
	{
		std::lock_guard<std::mutex> Lock(PoolMutex());
		const FLargeMapping* const Live = FindLiveLocked(Ptr);
		return Live ? Live->Bytes : 0;
	}
#endif
}

void* FMemory::Malloc(SIZE_T Count, uint32 Alignment)
{
#if UE_SMALL_BLOCK_POOL
	if (LIKELY(Count <= MaxPoolBlock && Alignment <= ClassGranularity))
	{
		return PoolMalloc(Count, Alignment);
	}
	if (UNLIKELY(Count > LargeBlockBytes && Alignment <= HugePageBytes))
	{
		if (void* Result = LargeMalloc(Count))
		{
			return Result;
		}
	}
#endif
	return SystemMalloc(Count, Alignment);
}

void* FMemory::ReallocNonNull(void* Original, SIZE_T Count, uint32 Alignment)
{
	if (Count == 0)
	{
		Free(Original);
		return nullptr;
	}
#if UE_SMALL_BLOCK_POOL
	if (IsPoolBlock(Original))
	{
		const SIZE_T OldSize = SizeOfClass(ClassOfBlock(Original));
		if (Count <= OldSize && Alignment <= ClassGranularity)
		{
			return Original;
		}
		void* Result = Malloc(Count, Alignment);
		Memcpy(Result, Original, OldSize < Count ? OldSize : Count);
		PoolFree(Original);
		return Result;
	}
	if (MayBeLargeBlock(Original))
	{
		if (const SIZE_T OldSize = LargeBlockSize(Original))
		{
			// Kept in place unless it would leave more than half of the mapping unused.
			if (Count <= OldSize && Count > OldSize / 2 && Alignment <= HugePageBytes)
			{
				return Original;
			}
			void* Result = Malloc(Count, Alignment);
			Memcpy(Result, Original, OldSize < Count ? OldSize : Count);
			LargeFree(Original);
			return Result;
		}
	}
	if (Count > LargeBlockBytes)
	{
		// A heap block grown into a block of its own.
		void* Result = Malloc(Count, Alignment);
		const SIZE_T OldSize = malloc_usable_size(Original);
		Memcpy(Result, Original, OldSize < Count ? OldSize : Count);
		std::free(Original);
		return Result;
	}
#endif
	if (Alignment <= MallocAlignment)
	{
		void* Result = std::realloc(Original, Count);
		if (!Result)
		{
			OnOutOfMemory(Count, Alignment);
		}
		return Result;
	}
	void* Result = Malloc(Count, Alignment);
	const SIZE_T OldSize = malloc_usable_size(Original);
	Memcpy(Result, Original, OldSize < Count ? OldSize : Count);
	Free(Original);
	return Result;
}

void FMemory::FreeNonNull(void* Original)
{
#if UE_SMALL_BLOCK_POOL
	if (IsPoolBlock(Original))
	{
		PoolFree(Original);
		return;
	}
	if (MayBeLargeBlock(Original) && LargeFree(Original))
	{
		return;
	}
#endif
	std::free(Original);
}

void* FMemory::MallocZeroed(SIZE_T Count, uint32 Alignment)
{
	void* Result = Malloc(Count, Alignment);
	Memzero(Result, Count);
	return Result;
}
