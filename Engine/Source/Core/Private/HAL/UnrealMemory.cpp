#include "HAL/UnrealMemory.h"

#include "Misc/AssertionMacros.h"

#include <cstdlib>
#include <malloc.h>

namespace
{
	constexpr uint32 MallocAlignment = 16;

	[[noreturn]] void OnOutOfMemory(SIZE_T Count, uint32 Alignment)
	{
		checkf(false, TEXT("Out of memory: %llu bytes aligned to %u"), static_cast<unsigned long long>(Count), Alignment);
		std::abort();
	}
}

void* FMemory::Malloc(SIZE_T Count, uint32 Alignment)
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

void* FMemory::Realloc(void* Original, SIZE_T Count, uint32 Alignment)
{
	if (!Original)
	{
		return Malloc(Count, Alignment);
	}
	if (Count == 0)
	{
		Free(Original);
		return nullptr;
	}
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

void FMemory::Free(void* Original)
{
	std::free(Original);
}

void* FMemory::MallocZeroed(SIZE_T Count, uint32 Alignment)
{
	void* Result = Malloc(Count, Alignment);
	Memzero(Result, Count);
	return Result;
}
