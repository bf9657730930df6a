/*
 * Stores the elements of a hash set without knowing their type: callers pass size and alignment in
 * a layout, and a function that moves one element. New elements take the next slot, and removal
 * leaves a hole that stays until the set is compacted or becomes empty. Slots with the same bucket
 * are chained by index through HashNext. Elements are never constructed, compared or destroyed
 * here, so callers do that around these calls.
 */
#include "Containers/Set.h"

#include "HAL/UnrealMemory.h"

namespace
{
	// A power of two, so that Hash & (NumBuckets - 1) selects a bucket. The minimum is 8, and a
	// capacity of 10 gives 16.
	int32 BucketCountFor(int32 Capacity)
	{
		int32 Count = 8;
		while (Count < Capacity)
		{
			Count <<= 1;
		}
		return Count;
	}

	FORCEINLINE SIZE_T AlignUp(SIZE_T Value, SIZE_T Alignment)
	{
		// Alignment must be a power of two. For 18 and 4: 21 with its low two bits cleared is 20.
		return (Value + Alignment - 1) & ~(Alignment - 1);
	}
}

// Elements, slots and buckets share one heap block, in that order: a set costs one allocation
// however it grows, and Elements is the block's start.
FScriptSet::~FScriptSet()
{
	// Frees memory only; live elements must have been destroyed by the owner.
	FMemory::Free(Elements);
}

// Links a new slot and returns its index; the caller must then construct the element there.
// Duplicates are not looked for.
int32 FScriptSet::AddUninitialized(const FScriptSetLayout& Layout, uint32 Hash, FRelocateFn Relocate)
{
	if (MaxIndex == Capacity)
	{
		const int32 NumHoles = MaxIndex - NumLive;
		// Compacts instead of growing once about a quarter of the slots are holes. With 10 slots
		// full, 10 / 4 is 2, so two holes trigger compaction while one lets the storage grow.
		if (NumHoles > 0 && NumHoles >= MaxIndex / 4)
		{
			Compact(Layout, Relocate);
		}
		if (MaxIndex == Capacity)
		{
			checkf(Capacity < MAX_int32 / 2, TEXT("Set or map exceeds its maximum size"));
			// From empty, the capacity goes 0, 4, 10, 19.
			ResizeStorage(Layout, Capacity + Capacity / 2 + 4, Relocate);
		}
	}
	const int32 Index = MaxIndex++;
	FSlot& Slot = Slots[Index];
	Slot.Hash = Hash;
	Slot.bAlive = true;
	int32& Bucket = Buckets[Hash & (NumBuckets - 1)];
	Slot.HashNext = Bucket;
	Bucket = Index;
	++NumLive;
	return Index;
}

void FScriptSet::Unlink(int32 Index)
{
	// Link points at the index that leads to the slot, be it the bucket or a previous slot's
	// HashNext, so the head of a chain needs no special case.
	int32* Link = &Buckets[Slots[Index].Hash & (NumBuckets - 1)];
	while (*Link != Index)
	{
		checkf(*Link != INDEX_NONE, TEXT("Internal error: set slot %d is missing from its hash chain"), Index);
		Link = &Slots[*Link].HashNext;
	}
	*Link = Slots[Index].HashNext;
}

void FScriptSet::RemoveAt(int32 Index)
{
	checkf(IsValidIndex(Index), TEXT("Invalid set element id %d (slots: %d)"), Index, MaxIndex);
	Unlink(Index);
	Slots[Index].bAlive = false;
	Slots[Index].HashNext = INDEX_NONE;
	// Once the last element goes every chain is empty: the slots start again from the first, so
	// that a set emptied one element at a time and filled again neither grows nor compacts.
	if (--NumLive == 0)
	{
		MaxIndex = 0;
	}
}

// Holes count as used slots: with MaxIndex 10, NumLive 7 and Number 12, the storage must hold 10 +
// 5 = 15.
void FScriptSet::Reserve(const FScriptSetLayout& Layout, int32 Number, FRelocateFn Relocate)
{
	checkf(Number >= 0, TEXT("Set or map reserve count is negative: %d"), Number);
	// Room for Number live elements after the slots already used.
	const int64 Needed = static_cast<int64>(MaxIndex) + (Number > NumLive ? Number - NumLive : 0);
	if (Needed > Capacity)
	{
		checkf(Needed < MAX_int32 / 2, TEXT("Set or map exceeds its maximum size"));
		ResizeStorage(Layout, static_cast<int32>(Needed), Relocate);
	}
}

// Closes the holes and keeps the order, but changes indices, so element ids held by callers become
// stale. Write never passes Read, so the target is always a hole or a slot already moved from:
// with slots 0, 2 and 3 alive, 2 moves to 1, then 3 to 2.
void FScriptSet::Compact(const FScriptSetLayout& Layout, FRelocateFn Relocate)
{
	if (NumLive == MaxIndex)
	{
		return;
	}
	int32 Write = 0;
	for (int32 Read = 0; Read < MaxIndex; ++Read)
	{
		if (!Slots[Read].bAlive)
		{
			continue;
		}
		if (Write != Read)
		{
			Relocate(Elements + static_cast<SIZE_T>(Write) * Layout.Size, Elements + static_cast<SIZE_T>(Read) * Layout.Size);
			Slots[Write] = Slots[Read];
		}
		++Write;
	}
	MaxIndex = Write;
	// The chains still hold the old indices, so all of them are rebuilt.
	Rehash();
}

void FScriptSet::Empty(const FScriptSetLayout& Layout, int32 Slack, FRelocateFn Relocate)
{
	checkf(Slack >= 0, TEXT("Set or map slack is negative: %d"), Slack);
	// The counts are cleared before resizing so that nothing is relocated and a Slack below the
	// old MaxIndex is accepted. The elements must already be destroyed.
	MaxIndex = 0;
	NumLive = 0;
	if (Slack != Capacity)
	{
		ResizeStorage(Layout, Slack, Relocate);
	}
	else
	{
		Rehash();
	}
}

void FScriptSet::Reset()
{
	MaxIndex = 0;
	NumLive = 0;
	Rehash();
}

// Takes over the other set's block and leaves that set empty, so that only one of them frees it.
void FScriptSet::MoveFrom(FScriptSet& Other)
{
	checkf(NumLive == 0, TEXT("Internal error: moving into a set that still holds elements"));
	FMemory::Free(Elements);
	Elements = Other.Elements;
	Slots = Other.Slots;
	Buckets = Other.Buckets;
	NumBuckets = Other.NumBuckets;
	Capacity = Other.Capacity;
	MaxIndex = Other.MaxIndex;
	NumLive = Other.NumLive;
	Other.Elements = nullptr;
	Other.Slots = nullptr;
	Other.Buckets = nullptr;
	Other.NumBuckets = 0;
	Other.Capacity = 0;
	Other.MaxIndex = 0;
	Other.NumLive = 0;
}

// Moves live elements to a new block at the same indices, holes included, so element ids survive
// growth.
void FScriptSet::ResizeStorage(const FScriptSetLayout& Layout, int32 NewCapacity, FRelocateFn Relocate)
{
	checkf(NewCapacity >= MaxIndex, TEXT("Internal error: set storage of %d slots cannot hold %d"), NewCapacity, MaxIndex);
	if (NewCapacity == 0)
	{
		FMemory::Free(Elements);
		Elements = nullptr;
		Slots = nullptr;
		Buckets = nullptr;
		NumBuckets = 0;
		Capacity = 0;
		return;
	}

	const int32 NewNumBuckets = BucketCountFor(NewCapacity);
	const SIZE_T SlotsOffset = AlignUp(static_cast<SIZE_T>(NewCapacity) * Layout.Size, alignof(FSlot));
	const SIZE_T BucketsOffset = AlignUp(SlotsOffset + static_cast<SIZE_T>(NewCapacity) * sizeof(FSlot), alignof(int32));
	const SIZE_T BlockSize = BucketsOffset + static_cast<SIZE_T>(NewNumBuckets) * sizeof(int32);
	// The stricter of the two alignments, since elements sit at the block's start and the slots'
	// offset is aligned relative to it.
	const uint32 BlockAlignment = static_cast<uint32>(Layout.Alignment > static_cast<int32>(alignof(FSlot)) ? Layout.Alignment : alignof(FSlot));

	uint8* NewBlock = static_cast<uint8*>(FMemory::Malloc(BlockSize, BlockAlignment));
	FSlot* NewSlots = reinterpret_cast<FSlot*>(NewBlock + SlotsOffset);
	for (int32 Index = 0; Index < MaxIndex; ++Index)
	{
		if (Slots[Index].bAlive)
		{
			Relocate(NewBlock + static_cast<SIZE_T>(Index) * Layout.Size, Elements + static_cast<SIZE_T>(Index) * Layout.Size);
		}
	}
	if (MaxIndex > 0)
	{
		FMemory::Memcpy(NewSlots, Slots, static_cast<SIZE_T>(MaxIndex) * sizeof(FSlot));
	}
	FMemory::Free(Elements);
	Elements = NewBlock;
	Slots = NewSlots;
	Buckets = reinterpret_cast<int32*>(NewBlock + BucketsOffset);
	NumBuckets = NewNumBuckets;
	Capacity = NewCapacity;
	Rehash();
}

// Rebuilds the chains from the hashes stored in the slots, without reading any element.
void FScriptSet::Rehash()
{
	if (NumBuckets == 0)
	{
		return;
	}
	// Bytes of 0xff make every bucket -1, which is INDEX_NONE, the end of a chain.
	FMemory::Memset(Buckets, 0xff, static_cast<SIZE_T>(NumBuckets) * sizeof(int32));
	// Each chain lists newer slots first, as adding one by one does.
	for (int32 Index = 0; Index < MaxIndex; ++Index)
	{
		FSlot& Slot = Slots[Index];
		if (!Slot.bAlive)
		{
			continue;
		}
		int32& Bucket = Buckets[Slot.Hash & (NumBuckets - 1)];
		Slot.HashNext = Bucket;
		Bucket = Index;
	}
}
