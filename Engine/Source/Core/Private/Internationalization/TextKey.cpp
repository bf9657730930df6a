#include "Internationalization/TextKey.h"

#include "Math/UnrealMathUtility.h"
#include "Misc/AssertionMacros.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace
{
	uint32 HashUnits(const TCHAR* Chars, int32 Len)
	{
		uint32 Hash = 2166136261u;
		for (int32 Index = 0; Index < Len; ++Index)
		{
			Hash = (Hash ^ static_cast<uint32>(Chars[Index])) * 16777619u;
		}
		return Hash;
	}

	[[noreturn]] void OutOfMemory()
	{
		checkf(false, TEXT("Out of memory for the text key table"));
		std::abort();
	}

	// The block a thread makes its new entries in, how many places it has and how many are taken.
	// Entries a thread makes one after another lie one after another, as the rows that name them
	// usually do, whichever shard finds them. Blocks double from a few places, so that a thread that
	// makes few keys keeps little room for them; they are never freed.
	struct FTextKeyBlock
	{
		static constexpr uint32 MinEntries = 4;
		static constexpr uint32 MaxEntries = 256;
		uint8* Block = nullptr;
		uint32 Size = 0;
		uint32 Used = 0;

		// Room for one entry of EntrySize bytes, aligned for it.
		void* Place(SIZE_T EntrySize, SIZE_T EntryAlignment)
		{
			const SIZE_T Stride = (EntrySize + EntryAlignment - 1) & ~(EntryAlignment - 1);
			if (Used == Size)
			{
				Size = Size == 0 ? MinEntries : FMath::Min(Size * 2, MaxEntries);
				Block = static_cast<uint8*>(std::aligned_alloc(EntryAlignment, Stride * Size));
				if (Block == nullptr)
				{
					OutOfMemory();
				}
				Used = 0;
			}
			return Block + Stride * Used++;
		}
	};
	thread_local FTextKeyBlock GTextKeyBlock;
}

// Every interned string, split by hash into shards with a lock each, so that threads making keys
// seldom wait on one another. Never freed: keys stay valid until the process ends.
//
// A shard finds its entries by open addressing: one array of slots, each the entry's hash and
// the entry, probed in order from the slot the hash picks and kept at most half full, so a look-up
// mostly reads one slot and the one entry it names. The entries themselves are made in blocks
// (FTextKeyBlock) and never move, so a key is their address; only the slot array is rebuilt when
// it grows.
struct FTextKeyTable
{
	struct FSlot
	{
		uint32 Hash;
		const void* Entry;
	};

	struct FShard
	{
		std::mutex Mutex;
		FSlot* Slots = nullptr;
		// Slot count minus one; the count is a power of two, 2^(32 - Shift).
		uint32 Mask = 0;
		uint32 Shift = 32;
		uint32 Count = 0;

		// The slot holding an entry of this hash for which Matches holds, else the free slot where
		// such an entry goes. The table is never full, so the probe ends.
		template <typename MatchType>
		FSlot& Probe(uint32 Hash, MatchType&& Matches) const
		{
			for (uint32 Index = SlotOf(Hash, Shift);; Index = (Index + 1) & Mask)
			{
				FSlot& Slot = Slots[Index];
				if (Slot.Entry == nullptr || (Slot.Hash == Hash && Matches(Slot.Entry)))
				{
					return Slot;
				}
			}
		}

		// Room for one more entry while keeping the slots at most half full.
		void Grow()
		{
			if (Slots != nullptr && (Count + 1) * 2 <= Mask + 1)
			{
				return;
			}
			const uint32 NewCount = Slots != nullptr ? (Mask + 1) * 2 : 1u << InitialSlotBits;
			FSlot* NewSlots = static_cast<FSlot*>(std::calloc(NewCount, sizeof(FSlot)));
			if (NewSlots == nullptr)
			{
				OutOfMemory();
			}
			const uint32 NewMask = NewCount - 1;
			const uint32 NewShift = Slots != nullptr ? Shift - 1 : 32 - InitialSlotBits;
			for (uint32 Index = 0; Slots != nullptr && Index <= Mask; ++Index)
			{
				if (Slots[Index].Entry != nullptr)
				{
					uint32 To = SlotOf(Slots[Index].Hash, NewShift);
					while (NewSlots[To].Entry != nullptr)
					{
						To = (To + 1) & NewMask;
					}
					NewSlots[To] = Slots[Index];
				}
			}
			std::free(Slots);
			Slots = NewSlots;
			Mask = NewMask;
			Shift = NewShift;
		}
	};

	static constexpr uint32 ShardCount = 64;
	static constexpr uint32 InitialSlotBits = 6;
	FShard Shards[ShardCount];

	// The shard takes the hash's low bits; the slot takes the top bits of the hash's Fibonacci
	// product, which every bit of the hash decides.
	static uint32 SlotOf(uint32 Hash, uint32 Shift) { return (Hash * 2654435769u) >> Shift; }

	static FTextKeyTable& Get()
	{
		// Made once and kept reachable until exit, so no key outlives its string.
		static FTextKeyTable* Table = new FTextKeyTable;
		return *Table;
	}
};

FTextKey::FTextKey(const TCHAR* InStr)
	: Entry(InStr ? Intern(InStr, static_cast<int32>(std::char_traits<TCHAR>::length(InStr)), nullptr) : nullptr)
{
}

FTextKey::FTextKey(const FString& InStr)
	: Entry(Intern(*InStr, InStr.Len(), nullptr))
{
}

FTextKey::FTextKey(FString&& InStr)
	: Entry(Intern(*InStr, InStr.Len(), &InStr))
{
}

const FString& FTextKey::EmptyString()
{
	static const FString Empty;
	return Empty;
}

const FTextKey::FEntry* FTextKey::Intern(const TCHAR* Chars, int32 Len, FString* Movable)
{
	if (Len == 0)
	{
		return nullptr;
	}
	const uint32 Hash = HashUnits(Chars, Len);
	FTextKeyTable::FShard& Shard = FTextKeyTable::Get().Shards[Hash % FTextKeyTable::ShardCount];
	std::lock_guard<std::mutex> Lock(Shard.Mutex);
	const auto Matches = [Chars, Len](const void* Candidate)
	{
		const FString& Str = static_cast<const FEntry*>(Candidate)->Str;
		return Str.Len() == Len && FMemory::Memcmp(*Str, Chars, Len * sizeof(TCHAR)) == 0;
	};
	if (Shard.Slots != nullptr)
	{
		const FTextKeyTable::FSlot& Found = Shard.Probe(Hash, Matches);
		if (Found.Entry != nullptr)
		{
			return static_cast<const FEntry*>(Found.Entry);
		}
	}
	// Not there: grow first if need be, then take the free slot the probe ends on.
	Shard.Grow();
	FTextKeyTable::FSlot& Free = Shard.Probe(Hash, Matches);
	FEntry* Made = new (GTextKeyBlock.Place(sizeof(FEntry), alignof(FEntry))) FEntry;
	Made->Str = Movable ? MoveTemp(*Movable) : FString(Len, Chars);
	Made->Hash = Hash;
	Free.Hash = Hash;
	Free.Entry = Made;
	++Shard.Count;
	return Made;
}

uint32 FTextKey::HashCaseSensitive(const FString& InStr)
{
	return HashUnits(*InStr, InStr.Len());
}
