#pragma once

#include "HAL/Platform.h"

#include <cstring>
#include <type_traits>

enum
{
	DEFAULT_ALIGNMENT = 0,
	MIN_ALIGNMENT = 8
};

// The engine's allocator entry points. Every block is aligned to at least 16 bytes, larger
// alignments are honoured too. Blocks of up to 512 bytes come from a small-block pool with a free
// list per thread and size (memory it took stays with the pool for later blocks); larger ones come
// from malloc, except that blocks above 32 MB get mappings of their own, kept in a small cache once
// freed; all blocks in sanitizer builds come from malloc. Memory from FMemory is returned to FMemory
// only.
struct CORE_API FMemory
{
	static void* Malloc(SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT);
	// From null it is Malloc, called directly: every string and container grows from null first.
	static FORCEINLINE void* Realloc(void* Original, SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT)
	{
		return Original ? ReallocNonNull(Original, Count, Alignment) : Malloc(Count, Alignment);
	}
	// Null is accepted and costs no call: moved-from strings and containers free it all the time.
	static FORCEINLINE void Free(void* Original)
	{
		if (Original)
		{
			FreeNonNull(Original);
		}
	}
	static void* MallocZeroed(SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT);

	static FORCEINLINE void* Memmove(void* Dest, const void* Src, SIZE_T Count)
	{
		return Count ? std::memmove(Dest, Src, Count) : Dest;
	}
	static FORCEINLINE int32 Memcmp(const void* Buf1, const void* Buf2, SIZE_T Count)
	{
		return Count ? std::memcmp(Buf1, Buf2, Count) : 0;
	}
	static FORCEINLINE void* Memset(void* Dest, uint8 Char, SIZE_T Count)
	{
		return Count ? std::memset(Dest, Char, Count) : Dest;
	}
	static FORCEINLINE void* Memzero(void* Dest, SIZE_T Count)
	{
		return Count ? std::memset(Dest, 0, Count) : Dest;
	}
	static FORCEINLINE void* Memcpy(void* Dest, const void* Src, SIZE_T Count)
	{
		return Count ? std::memcpy(Dest, Src, Count) : Dest;
	}

	template <typename T>
	static FORCEINLINE void Memzero(T& Src)
	{
		static_assert(!std::is_pointer_v<T>, "Memzero of a pointer clears the pointer, not the object; pass the object");
		std::memset(static_cast<void*>(&Src), 0, sizeof(T));
	}
	template <typename T>
	static FORCEINLINE void Memset(T& Src, uint8 ValueToSet)
	{
		static_assert(!std::is_pointer_v<T>, "Memset of a pointer sets the pointer, not the object; pass the object");
		std::memset(static_cast<void*>(&Src), ValueToSet, sizeof(T));
	}
	template <typename T>
	static FORCEINLINE void Memcpy(T& Dest, const T& Src)
	{
		static_assert(!std::is_pointer_v<T>, "Memcpy of pointers copies the pointers; pass the objects");
		std::memcpy(static_cast<void*>(&Dest), static_cast<const void*>(&Src), sizeof(T));
	}

private:
	static void* ReallocNonNull(void* Original, SIZE_T Count, uint32 Alignment);
	static void FreeNonNull(void* Original);
};
