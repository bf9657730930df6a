/*
 * Keeps each name, its bits and its hash at one shared position in three parallel arrays, while
 * the slot table holds only hashes and positions. An addition appends to the arrays, then inserts
 * a slot. Whatever moves positions or resizes the table ends in Rebuild, which refills the slots
 * from the stored hashes without hashing a name again.
 */
#include "Editor/QuorvelPackageFlagIndex.h"

namespace
{
	// Equal ignoring case; names mostly meet in the same spelling, which one block compare settles.
	bool SameName(const FString& Held, const FString& Name)
	{
		return Held.Len() == Name.Len() && (Held.Equals(Name, ESearchCase::CaseSensitive) || Held == Name);
	}
}

const uint8* FQuorvelPackageFlagIndex::Find(const FString& Name) const
{
	const int32 Index = FindIndex(Name, GetTypeHash(Name));
	return Index != INDEX_NONE ? &Flags[Index] : nullptr;
}

// The returned reference points into Flags, so a later addition that grows the array leaves it
// dangling.
uint8& FQuorvelPackageFlagIndex::FindOrAdd(const FString& Name, int32& Cursor)
{
	if (Cursor >= 0 && Cursor < Names.Num() && SameName(Names[Cursor], Name))
	{
		return Flags[Cursor++];
	}
	const uint32 Hash = GetTypeHash(Name);
	int32 Index = FindIndex(Name, Hash);
	if (Index == INDEX_NONE)
	{
		// Growing comes before the append: Rebuild inserts every name held, so a name already
		// appended would get a second slot below. With 16 slots the eighth name fits (8 * 2 = 16),
		// while the ninth gives 18 and doubles the table to 32.
		if ((Names.Num() + 1) * 2 > Slots.Num())
		{
			Rebuild(FMath::Max(16, Slots.Num() * 2));
		}
		Index = Names.Add(Name);
		Flags.Add(0);
		Hashes.Add(Hash);
		Insert(Hash, Index);
	}
	Cursor = Index + 1;
	return Flags[Index];
}

void FQuorvelPackageFlagIndex::Reserve(int32 Number)
{
	Names.Reserve(Number);
	Flags.Reserve(Number);
	Hashes.Reserve(Number);
	int32 SlotCount = FMath::Max(16, Slots.Num());
	while (SlotCount < Number * 2)
	{
		SlotCount *= 2;
	}
	if (SlotCount != Slots.Num())
	{
		Rebuild(SlotCount);
	}
}

void FQuorvelPackageFlagIndex::ClearFlags()
{
	for (uint8& Bits : Flags)
	{
		Bits = 0;
	}
}

void FQuorvelPackageFlagIndex::RemoveWithoutFlags()
{
	int32 Kept = 0;
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (Flags[Index] == 0)
		{
			continue;
		}
		if (Kept != Index)
		{
			Names[Kept] = MoveTemp(Names[Index]);
			Flags[Kept] = Flags[Index];
			Hashes[Kept] = Hashes[Index];
		}
		++Kept;
	}
	if (Kept == Names.Num())
	{
		return;
	}
	Names.SetNum(Kept);
	Flags.SetNum(Kept);
	Hashes.SetNum(Kept);
	// Compaction moved positions, so the old slots point at wrong names; the table keeps its size.
	Rebuild(Slots.Num());
}

int32 FQuorvelPackageFlagIndex::FindIndex(const FString& Name, uint32 Hash) const
{
	if (Slots.Num() == 0)
	{
		return INDEX_NONE;
	}
	const uint32 Mask = static_cast<uint32>(Slots.Num() - 1);
	// Ends because a table at most half full has an empty slot.
	for (uint32 Position = Hash & Mask;; Position = (Position + 1) & Mask)
	{
		const FSlot& Slot = Slots[Position];
		if (Slot.Index == INDEX_NONE)
		{
			return INDEX_NONE;
		}
		if (Slot.Hash == Hash && SameName(Names[Slot.Index], Name))
		{
			return Slot.Index;
		}
	}
}

void FQuorvelPackageFlagIndex::Insert(uint32 Hash, int32 Index)
{
	const uint32 Mask = static_cast<uint32>(Slots.Num() - 1);
	uint32 Position = Hash & Mask;
	while (Slots[Position].Index != INDEX_NONE)
	{
		Position = (Position + 1) & Mask;
	}
	Slots[Position] = FSlot{Hash, Index};
}

void FQuorvelPackageFlagIndex::Rebuild(int32 SlotCount)
{
	Slots.Init(FSlot(), SlotCount);
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		Insert(Hashes[Index], Index);
	}
}
