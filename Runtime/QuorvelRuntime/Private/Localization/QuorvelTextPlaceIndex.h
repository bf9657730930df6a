#pragma once

#include "CoreMinimal.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// Asks for the cache line at Address to be brought into the cache; changes nothing.
FORCEINLINE void QuorvelPrefetch(const void* Address)
{
#if defined(__SSE2__) || defined(_M_X64)
	_mm_prefetch(static_cast<const char*>(Address), _MM_HINT_T0);
#endif
}

// Finds places in an array the caller owns (rows of a catalog, texts of the registry) by their
// hash. Open addressing: one array of slots, each a hash and a place, probed in order from the
// slot the hash picks and kept at most half full. A look-up mostly reads one slot, and the
// caller's element only when the stored hash is the one asked for; no allocation per place, and
// none at all when Reserve was given the count. Places are never removed.
class FQuorvelTextPlaceIndex
{
public:
	int32 Num() const { return Count; }

	// Room for Number places in all without growing.
	void Reserve(int32 Number)
	{
		check(Number >= 0);
		uint32 Bits = MinBits;
		while ((uint64(1) << Bits) < uint64(Number) * 2)
		{
			++Bits;
		}
		if (Slots.Num() < (1 << Bits))
		{
			Rebuild(Bits);
		}
	}

	// Asks for the slot a look-up of Hash starts at to be brought into the cache, so that a caller
	// who knows the hashes of its next look-ups does not wait on memory for each in turn once the
	// slots outgrow the cache. Changes nothing.
	void Prefetch(uint32 Hash) const
	{
		if (Slots.Num() > 0)
		{
			QuorvelPrefetch(Slots.GetData() + Start(Hash));
		}
	}

	// The place stored under Hash for which Matches(Place) holds, else INDEX_NONE.
	template <typename MatchType>
	int32 Find(uint32 Hash, MatchType&& Matches) const
	{
		if (Count == 0)
		{
			return INDEX_NONE;
		}
		return Slots[Probe(Hash, Matches)].Place;
	}

	// The place stored under Hash for which Matches(Place) holds; when there is none, NewPlace is
	// stored under Hash and INDEX_NONE returned.
	template <typename MatchType>
	int32 FindOrAdd(uint32 Hash, int32 NewPlace, MatchType&& Matches)
	{
		check(NewPlace != INDEX_NONE);
		if ((int64(Count) + 1) * 2 > Slots.Num())
		{
			Rebuild(Slots.Num() == 0 ? MinBits : 33 - Shift);
		}
		FSlot& Slot = Slots[Probe(Hash, Matches)];
		if (Slot.Place != INDEX_NONE)
		{
			return Slot.Place;
		}
		Slot = FSlot{Hash, NewPlace};
		++Count;
		return INDEX_NONE;
	}

private:
	struct FSlot
	{
		uint32 Hash;
		int32 Place;
	};
	static constexpr uint32 MinBits = 4;

	// The slot of the top bits of the hash's Fibonacci product, which every bit of the hash decides.
	uint32 Start(uint32 Hash) const { return (Hash * 2654435769u) >> Shift; }

	// The slot holding a matching place, else the free slot where it goes. The slots are never
	// full, so the probe ends.
	template <typename MatchType>
	int32 Probe(uint32 Hash, MatchType& Matches) const
	{
		const uint32 Mask = uint32(Slots.Num()) - 1;
		for (uint32 Index = Start(Hash);; Index = (Index + 1) & Mask)
		{
			const FSlot& Slot = Slots[Index];
			if (Slot.Place == INDEX_NONE || (Slot.Hash == Hash && Matches(Slot.Place)))
			{
				return int32(Index);
			}
		}
	}

	void Rebuild(uint32 NewBits)
	{
		checkf(NewBits < 31, TEXT("The text place index exceeds its maximum size"));
		TArray<FSlot> Old = MoveTemp(Slots);
		Slots.Init(FSlot{0, INDEX_NONE}, 1 << NewBits);
		Shift = 32 - NewBits;
		const uint32 Mask = uint32(Slots.Num()) - 1;
		for (const FSlot& Slot : Old)
		{
			if (Slot.Place != INDEX_NONE)
			{
				uint32 Index = Start(Slot.Hash);
				while (Slots[Index].Place != INDEX_NONE)
				{
					Index = (Index + 1) & Mask;
				}
				Slots[Index] = Slot;
			}
		}
	}

	TArray<FSlot> Slots;
	// 32 minus the bits of the slot count, a power of two.
	uint32 Shift = 32;
	int32 Count = 0;
};
