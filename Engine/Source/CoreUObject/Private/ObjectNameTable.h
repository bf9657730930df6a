#pragma once

#include "CoreMinimal.h"

#include <vector>

class UObject;

// Objects by outer and name. Open addressing with linear probing: the keys sit in the table next
// to the object, so a look-up reads one short run of adjacent entries and never the objects, and
// the table stays one block however many objects live. Removal shifts the run back (no
// tombstones), so look-ups stay short after any number of removals.
class FObjectNameTable
{
public:
	UObject* Find(const UObject* Outer, FName Name) const
	{
		if (Entries.empty())
		{
			return nullptr;
		}
		for (size_t Index = HomeOf(Outer, Name);; Index = (Index + 1) & Mask)
		{
			const FEntry& Entry = Entries[Index];
			if (!Entry.Object)
			{
				return nullptr;
			}
			if (Entry.Outer == Outer && Entry.Name == Name)
			{
				return Entry.Object;
			}
		}
	}

	// Puts the object under the key, replacing what was there.
	void Set(const UObject* Outer, FName Name, UObject* Object)
	{
		check(Object);
		if ((Count + 1) * 10 > Entries.size() * 7)
		{
			Grow();
		}
		for (size_t Index = HomeOf(Outer, Name);; Index = (Index + 1) & Mask)
		{
			FEntry& Entry = Entries[Index];
			if (!Entry.Object)
			{
				Entry = FEntry{Outer, Name, Object};
				++Count;
				return;
			}
			if (Entry.Outer == Outer && Entry.Name == Name)
			{
				Entry.Object = Object;
				return;
			}
		}
	}

	void Remove(const UObject* Outer, FName Name)
	{
		if (Entries.empty())
		{
			return;
		}
		size_t Hole = HomeOf(Outer, Name);
		for (;; Hole = (Hole + 1) & Mask)
		{
			const FEntry& Entry = Entries[Hole];
			if (!Entry.Object)
			{
				return;
			}
			if (Entry.Outer == Outer && Entry.Name == Name)
			{
				break;
			}
		}
		// Entries after the hole whose home is not between the hole and themselves move into it.
		for (size_t Next = (Hole + 1) & Mask; Entries[Next].Object; Next = (Next + 1) & Mask)
		{
			const size_t Home = HomeOf(Entries[Next].Outer, Entries[Next].Name);
			if (((Next - Home) & Mask) >= ((Next - Hole) & Mask))
			{
				Entries[Hole] = Entries[Next];
				Hole = Next;
			}
		}
		Entries[Hole] = FEntry();
		--Count;
	}

	size_t Num() const { return Count; }

private:
	struct FEntry
	{
		const UObject* Outer = nullptr;
		FName Name;
		// Null marks a free entry.
		UObject* Object = nullptr;
	};

	size_t HomeOf(const UObject* Outer, FName Name) const
	{
		// Addresses share their low bits and name hashes are small numbers: mix both into every bit.
		uint64 Key = static_cast<uint64>(reinterpret_cast<UPTRINT>(Outer)) ^ (static_cast<uint64>(GetTypeHash(Name)) * 0x9E3779B97F4A7C15ull);
		Key ^= Key >> 33;
		Key *= 0xFF51AFD7ED558CCDull;
		Key ^= Key >> 33;
		return static_cast<size_t>(Key) & Mask;
	}

	void Grow()
	{
		std::vector<FEntry> Old = std::move(Entries);
		const size_t Capacity = Old.empty() ? 1024 : Old.size() * 2;
		Entries.assign(Capacity, FEntry());
		Mask = Capacity - 1;
		Count = 0;
		for (const FEntry& Entry : Old)
		{
			if (Entry.Object)
			{
				Set(Entry.Outer, Entry.Name, Entry.Object);
			}
		}
	}

	std::vector<FEntry> Entries;
	size_t Mask = 0;
	size_t Count = 0;
};
