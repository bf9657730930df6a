#include "Policy/QuorvelFieldPathIndex.h"

#include "QuorvelTypes.h"

namespace
{
	uint32 HashPath(FStringView Path)
	{
		uint32 Hash = QuorvelAssetPolicy::FFieldPathIndex::HashSeed;
		for (int32 At = 0; At < Path.Len(); ++At)
		{
			Hash = QuorvelAssetPolicy::FFieldPathIndex::HashStep(Hash, Path.GetData()[At]);
		}
		return Hash;
	}
}

QuorvelAssetPolicy::FFieldPathIndex::FFieldPathIndex(const TArray<FQuorvelAssetFieldInfo>& InFields, bool bLeaveOutMapActors)
	: Fields(InFields)
{
	const FStringView MapActorPrefix(TEXT("$MapActor."));
	int32 Size = 16;
	while (Size < InFields.Num() * 2)
	{
		Size *= 2;
	}
	Slots.SetNumZeroed(Size);
	PathNumbers.SetNumUninitialized(InFields.Num());
	for (int32 Index = 0; Index < InFields.Num(); ++Index)
	{
		const FStringView Path(InFields[Index].Path);
		if (bLeaveOutMapActors && Path.StartsWith(MapActorPrefix, ESearchCase::IgnoreCase))
		{
			PathNumbers[Index] = INDEX_NONE;
			continue;
		}
		const uint32 Hash = HashPath(Path);
		for (uint32 Slot = Hash & (Size - 1);; Slot = (Slot + 1) & (Size - 1))
		{
			const int32 Entry = Slots[Slot];
			if (Entry == 0)
			{
				PathNumbers[Index] = FirstFields.Add(Index);
				Hashes.Add(Hash);
				Slots[Slot] = PathNumbers[Index] + 1;
				break;
			}
			if (Hashes[Entry - 1] == Hash && FStringView(InFields[FirstFields[Entry - 1]].Path).Equals(Path, ESearchCase::IgnoreCase))
			{
				PathNumbers[Index] = Entry - 1;
				break;
			}
		}
	}
}

int32 QuorvelAssetPolicy::FFieldPathIndex::Find(FStringView Path) const
{
	return Find(Path, HashPath(Path));
}

int32 QuorvelAssetPolicy::FFieldPathIndex::Find(FStringView Path, uint32 Hash) const
{
	const uint32 Mask = static_cast<uint32>(Slots.Num() - 1);
	for (uint32 Slot = Hash & Mask;; Slot = (Slot + 1) & Mask)
	{
		const int32 Entry = Slots[Slot];
		if (Entry == 0)
		{
			return INDEX_NONE;
		}
		if (Hashes[Entry - 1] == Hash && FStringView(Fields[FirstFields[Entry - 1]].Path).Equals(Path, ESearchCase::IgnoreCase))
		{
			return Entry - 1;
		}
	}
}
