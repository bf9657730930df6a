#pragma once

#include "CoreMinimal.h"

// Badge bits by package name (names compare and hash ignoring case, as FString does). Names keep
// the order of their first addition. The index is a flat table of (hash, position) pairs, so a
// look-up touches the table, then the one name it compares; a classification that meets the
// names in the order they were added finds each in place at its cursor without hashing.
class FQuorvelPackageFlagIndex
{
public:
	int32 Num() const { return Names.Num(); }
	const uint8* Find(const FString& Name) const;
	// The bits of Name, added with none when missing. Cursor is where Name is expected (just past
	// the name the same list met before); afterwards it lies just past Name.
	uint8& FindOrAdd(const FString& Name, int32& Cursor);
	void Reserve(int32 Number);
	// Every name stays, with no bits.
	void ClearFlags();
	// Drops the names without bits; the rest keep their order.
	void RemoveWithoutFlags();

private:
	struct FSlot
	{
		uint32 Hash = 0;
		int32 Index = INDEX_NONE;
	};

	int32 FindIndex(const FString& Name, uint32 Hash) const;
	void Insert(uint32 Hash, int32 Index);
	void Rebuild(int32 SlotCount);

	TArray<FString> Names;
	TArray<uint8> Flags;
	TArray<uint32> Hashes;
	// A power of two in size, at most half full; probed linearly.
	TArray<FSlot> Slots;
};
