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
			const int32 Shared = FFieldPathIndex::SharedStart(Path, Current);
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

	// A hash of a path that is the same for paths equal ignoring ASCII case: each unit with its
	// 0x20 bit set (which makes an upper-case letter lower case, and changes any other unit the
	// same way in both paths), four units a word.
	uint64 FoldedPathHash(FStringView Path)
	{
		constexpr uint64 Fold = 0x0020002000200020ull;
		constexpr int32 Units = static_cast<int32>(sizeof(uint64) / sizeof(TCHAR));
		const TCHAR* Data = Path.GetData();
		const int32 Len = Path.Len();
		uint64 Hash = 0x9E3779B97F4A7C15ull ^ static_cast<uint64>(Len);
		auto Mix = [&Hash](uint64 Word) {
			Hash = (Hash ^ Word) * 0xFF51AFD7ED558CCDull;
			Hash ^= Hash >> 32;
		};
		int32 At = 0;
		for (; At + Units <= Len; At += Units)
		{
			uint64 Word;
			FMemory::Memcpy(&Word, Data + At, sizeof(Word));
			Mix(Word | Fold);
		}
		if (At < Len)
		{
			uint64 Word = 0;
			for (int32 Unit = 0; At + Unit < Len; ++Unit)
			{
				Word |= static_cast<uint64>(static_cast<uint16>(Data[At + Unit])) << (16 * Unit);
			}
			Mix(Word | Fold);
		}
		return Hash;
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

bool QuorvelAssetPolicy::FFieldPathIndex::HasRepeatedPath(const TArray<FQuorvelAssetFieldInfo>& InFields)
{
	const int32 Num = InFields.Num();
	uint32 Size = 16;
	while (Size < static_cast<uint32>(Num) * 2)
	{
		Size *= 2;
	}
	// Open addressing: record index + 1, 0 for an empty slot; beside it each record's hash.
	TArray<int32> Slots;
	Slots.SetNumZeroed(Size);
	TArray<uint32> Hashes;
	Hashes.SetNumUninitialized(Num);
	int32* Slot = Slots.GetData();
	uint32* Hash = Hashes.GetData();
	const FQuorvelAssetFieldInfo* Fields = InFields.GetData();
	for (int32 Index = 0; Index < Num; ++Index)
	{
		const FStringView Path(Fields[Index].Path);
		const uint64 Full = FoldedPathHash(Path);
		Hash[Index] = static_cast<uint32>(Full);
		for (uint32 At = static_cast<uint32>(Full ^ (Full >> 29)) & (Size - 1);; At = (At + 1) & (Size - 1))
		{
			const int32 Entry = Slot[At];
			if (Entry == 0)
			{
				Slot[At] = Index + 1;
				break;
			}
			if (Hash[Entry - 1] == Hash[Index] && SamePath(Fields[Entry - 1].Path, Path))
			{
				return true;
			}
		}
	}
	return false;
}

int32 QuorvelAssetPolicy::FFieldPathIndex::SharedStart(FStringView A, FStringView B)
{
	const TCHAR* DataA = A.GetData();
	const TCHAR* DataB = B.GetData();
	const int32 Limit = FMath::Min(A.Len(), B.Len());
	int32 Shared = 0;
	// Four units at a time while they match, then unit by unit.
	constexpr int32 Units = static_cast<int32>(sizeof(uint64) / sizeof(TCHAR));
	while (Shared + Units <= Limit && FMemory::Memcmp(DataA + Shared, DataB + Shared, sizeof(uint64)) == 0)
	{
		Shared += Units;
	}
	while (Shared < Limit && DataA[Shared] == DataB[Shared])
	{
		++Shared;
	}
	return Shared;
}
