#include "Policy/QuorvelFieldPathIndex.h"

#include "QuorvelTypes.h"

namespace
{
	using QuorvelAssetPolicy::FFieldPathIndex;

	uint32 HashPath(FStringView Path)
	{
		uint32 Hash = FFieldPathIndex::HashSeed;
		for (int32 At = 0; At < Path.Len(); ++At)
		{
			Hash = FFieldPathIndex::HashStep(Hash, Path.GetData()[At]);
		}
		return Hash;
	}

	// Paths hashed one after another, each from where it stops sharing its units with the path
	// before it.
	class FPrefixHashes
	{
	public:
		// Makes Path (which must stay in place until the next call) the current path and calls
		// VisitNewParent(Prefix, Hash) for each prefix of it that ends before a "." the previous path
		// did not have at that place, shortest first: the previous path's parents are the others.
		template <typename VisitType>
		void Next(FStringView Path, VisitType&& VisitNewParent)
		{
			const TCHAR* New = Path.GetData();
			const TCHAR* Old = Current.GetData();
			const int32 Limit = FMath::Min(Path.Len(), Current.Len());
			int32 Shared = 0;
			// Four units at a time while they match, then unit by unit.
			constexpr int32 Units = static_cast<int32>(sizeof(uint64) / sizeof(TCHAR));
			while (Shared + Units <= Limit && FMemory::Memcmp(New + Shared, Old + Shared, sizeof(uint64)) == 0)
			{
				Shared += Units;
			}
			while (Shared < Limit && New[Shared] == Old[Shared])
			{
				++Shared;
			}
			if (States.Num() <= Path.Len())
			{
				States.SetNumUninitialized(Path.Len() + 1);
			}
			uint32* State = States.GetData();
			for (int32 At = Shared; At < Path.Len(); ++At)
			{
				if (New[At] == TCHAR('.'))
				{
					VisitNewParent(Path.Left(At), State[At]);
				}
				State[At + 1] = FFieldPathIndex::HashStep(State[At], New[At]);
			}
			Current = Path;
		}

		uint32 Hash() const { return States[Current.Len()]; }

	private:
		FStringView Current;
		// States[N]: the hash of the first N units of the current path.
		TArray<uint32> States{FFieldPathIndex::HashSeed};
	};

	// Paths compare ignoring ASCII case; the same spelling, the usual case, is told by comparing memory.
	bool SamePath(FStringView Indexed, FStringView Path)
	{
		return Indexed.Len() == Path.Len()
			&& (FMemory::Memcmp(Indexed.GetData(), Path.GetData(), Path.Len() * sizeof(TCHAR)) == 0 || Indexed.Equals(Path, ESearchCase::IgnoreCase));
	}

	struct FPendingParent
	{
		FStringView Path;
		uint32 Hash;
	};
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
	FirstFields.Reserve(InFields.Num());
	Hashes.Reserve(InFields.Num());
	ParentPaths.Reserve(InFields.Num());
	FPrefixHashes Prefixes;
	// Parents not indexed yet when their child path came: looked up again at the end.
	TArray<FPendingParent> Pending;
	auto MarkParent = [this, &Pending](FStringView Parent, uint32 Hash) {
		const int32 Number = Find(Parent, Hash);
		if (Number != INDEX_NONE)
		{
			ParentPaths[Number] = true;
		}
		else
		{
			Pending.Add({Parent, Hash});
		}
	};
	for (int32 Index = 0; Index < InFields.Num(); ++Index)
	{
		const FStringView Path(InFields[Index].Path);
		if (bLeaveOutMapActors && Path.StartsWith(MapActorPrefix, ESearchCase::IgnoreCase))
		{
			PathNumbers[Index] = INDEX_NONE;
			continue;
		}
		Prefixes.Next(Path, MarkParent);
		const uint32 Hash = Prefixes.Hash();
		for (uint32 Slot = Hash & (Size - 1);; Slot = (Slot + 1) & (Size - 1))
		{
			const int32 Entry = Slots[Slot];
			if (Entry == 0)
			{
				PathNumbers[Index] = FirstFields.Add(Index);
				Hashes.Add(Hash);
				ParentPaths.Add(false);
				Slots[Slot] = PathNumbers[Index] + 1;
				break;
			}
			if (Hashes[Entry - 1] == Hash && SamePath(InFields[FirstFields[Entry - 1]].Path, Path))
			{
				PathNumbers[Index] = Entry - 1;
				break;
			}
		}
	}
	for (const FPendingParent& Parent : Pending)
	{
		const int32 Number = Find(Parent.Path, Parent.Hash);
		if (Number != INDEX_NONE)
		{
			ParentPaths[Number] = true;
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
		if (Hashes[Entry - 1] == Hash && SamePath(Fields[FirstFields[Entry - 1]].Path, Path))
		{
			return Entry - 1;
		}
	}
}
