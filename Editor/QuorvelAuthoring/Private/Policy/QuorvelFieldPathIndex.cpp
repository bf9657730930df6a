#include "Policy/QuorvelFieldPathIndex.h"

#include "Adapters/QuorvelSourceText.h"
#include "QuorvelTypes.h"

#include <algorithm>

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
			const int32 Shared = QuorvelAssetAdapters::SharedStart(Path, Current);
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
			&& (QuorvelAssetPolicy::SameUnits(Indexed.GetData(), Path.GetData(), Path.Len()) || Indexed.Equals(Path, ESearchCase::IgnoreCase));
	}

	struct FPendingParent
	{
		FStringView Path;
		uint32 Hash;
	};
}

QuorvelAssetPolicy::FFieldPathIndex::FFieldPathIndex(const TArray<FQuorvelAssetFieldInfo>& InFields, EMapActorRecords MapActors)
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
		if (MapActors == EMapActorRecords::LeftOut && Path.StartsWith(MapActorPrefix, ESearchCase::IgnoreCase))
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

namespace
{
	// The length of a path's group key: the path up to its second ".", or the whole path.
	int32 GroupKeyLength(FStringView Path)
	{
		int32 Dots = 0;
		for (int32 At = 0; At < Path.Len(); ++At)
		{
			if (Path.GetData()[At] == TCHAR('.') && ++Dots == 2)
			{
				return At;
			}
		}
		return Path.Len();
	}

	int32 SlotsFor(int32 Count)
	{
		int32 Size = 16;
		while (Size < Count * 2)
		{
			Size *= 2;
		}
		return Size;
	}
}

void QuorvelAssetPolicy::FSamePathRecords::Begin(const TArray<FQuorvelAssetFieldInfo>& InPublished)
{
	Published = &InPublished;
	Changed.Reset();
	ChangedParents.Reset();
	Groups.Reset();
	Pending.Reset();
	Template = FTemplate{};
	MatchedRecords = 0;
	bGroupOpen = false;
	if (GroupSlots.Num() == 0)
	{
		GroupSlots.SetNumZeroed(SlotsFor(16));
	}
}

FORCEINLINE bool QuorvelAssetPolicy::FSamePathRecords::CompareTexts(const FQuorvelAssetFieldInfo& Record, const FQuorvelAssetFieldInfo& Present, int32 Index)
{
	if (!SameText(Record.Path, Present.Path))
	{
		return false;
	}
	if (!SameText(Record.BaselineValue, Present.BaselineValue)
		|| !(SameText(Record.Signature, Present.Signature) || Record.Signature.Equals(Present.Signature, ESearchCase::IgnoreCase)))
	{
		Changed.Add(Index);
		ChangedParents.Add(false);
	}
	return true;
}

FORCEINLINE bool QuorvelAssetPolicy::FSamePathRecords::ContinuesTemplate(const FString& Path) const
{
	// HasGroupKey and IsTemplateRecord in one: the key, then the template record's rest of path.
	const FString& Other = Published->GetData()[Template.Start + MatchedRecords].Path;
	const int32 KeyLen = Group.KeyLen;
	const int32 Rest = Path.Len() - KeyLen;
	const TCHAR* const Units = *Path;
	return Rest >= 0 && Other.Len() - Template.KeyLen == Rest && (Rest == 0 || (Group.HeadLen < KeyLen && Units[KeyLen] == TCHAR('.')))
		&& SameUnits(Units, GroupKey, KeyLen) && SameUnits(Units + KeyLen, *Other + Template.KeyLen, Rest);
}

int32 QuorvelAssetPolicy::FSamePathRecords::AddRun(const FQuorvelAssetFieldInfo* PublishedRecords, const FQuorvelAssetFieldInfo* PresentRecords, int32 Index, int32 Num)
{
	if (!CompareTexts(PublishedRecords[Index], PresentRecords[Index], Index) || !AddToGroups(Index))
	{
		return INDEX_NONE;
	}
	// A later record of a group that matches the template so far, with the group's key and the
	// template's next record's rest of path, is that record's counterpart, as AddToGroups finds.
	for (++Index; Index < Num && MatchedRecords > 0 && MatchedRecords < Template.Records && ContinuesTemplate(PublishedRecords[Index].Path); ++Index)
	{
		if (!CompareTexts(PublishedRecords[Index], PresentRecords[Index], Index))
		{
			return INDEX_NONE;
		}
		++MatchedRecords;
	}
	return Index;
}

int32 QuorvelAssetPolicy::FSamePathRecords::AddPlannedRows(const FQuorvelAssetFieldInfo* PublishedRecords, const FQuorvelAssetFieldInfo* PresentRecords, int32 Index,
	const FPlannedRows& Rows)
{
	// The open group must be the run's first row, indexed record by record, its key the row's
	// prefix without the closing ".", and so must the next row's be: then it is the template of the
	// rows that follow.
	const int32 PerRow = Rows.RecordsPerRow;
	FGroup Next;
	if (!bGroupOpen || MatchedRecords > 0 || Group.Start != Rows.Start || Index - Group.Start != PerRow
		|| Group.KeyLen != PublishedRecords[Group.Start].Path.Len() - Rows.FirstPathLen - 1 || !RowGroup(Index, PublishedRecords[Index].Path, Rows.FirstPathLen, Next))
	{
		return Index;
	}
	if (!EndGroup(Index))
	{
		return INDEX_NONE;
	}
	bGroupOpen = false;
	// Each later row's present paths are its prefix and the plan's paths, as the template's are;
	// its published paths equal to those, with a key of one ".", have the template's paths after
	// the key, so none twice and the template's parents.
	while (true)
	{
		const int32 ChangedStart = Changed.Num();
		for (int32 Record = Index; Record < Index + PerRow; ++Record)
		{
			if (!CompareTexts(PublishedRecords[Record], PresentRecords[Record], Record))
			{
				return INDEX_NONE;
			}
		}
		for (int32 Number = ChangedStart; Number < Changed.Num(); ++Number)
		{
			ChangedParents[Number] = TemplateParents[Changed[Number] - Index];
		}
		Groups.Add(Next);
		Index += PerRow;
		if (Index + PerRow > Rows.End)
		{
			return Index;
		}
		if (!RowGroup(Index, PublishedRecords[Index].Path, Rows.FirstPathLen, Next))
		{
			break;
		}
	}
	// A row whose key is not its prefix (a row name with a "."): the last row's group is open again,
	// matched to the template, as record by record it would be.
	const FGroup Last = Groups.Pop();
	StartGroup(Last.Start, PublishedRecords[Last.Start].Path, Last.KeyLen);
	GroupChangedStart = static_cast<int32>(std::lower_bound(Changed.GetData(), Changed.GetData() + Changed.Num(), Last.Start) - Changed.GetData());
	for (int32 Number = GroupChangedStart; Number < Changed.Num(); ++Number)
	{
		ChangedParents[Number] = false;
	}
	MatchedRecords = PerRow;
	return Index;
}

bool QuorvelAssetPolicy::FSamePathRecords::RowGroup(int32 Index, FStringView Path, int32 FirstPathLen, FGroup& Out)
{
	const int32 KeyLen = Path.Len() - FirstPathLen - 1;
	if (KeyLen <= 0 || Path.GetData()[KeyLen] != TCHAR('.'))
	{
		return false;
	}
	Out = FGroup{Index, KeyLen, FFieldPathIndex::HashSeed, KeyLen, 0};
	for (int32 At = 0; At < KeyLen; ++At)
	{
		const TCHAR Unit = Path.GetData()[At];
		if (Unit == TCHAR('.'))
		{
			if (Out.HeadLen != KeyLen)
			{
				return false;
			}
			Out.HeadLen = At;
			Out.HeadHash = Out.KeyHash;
		}
		Out.KeyHash = FFieldPathIndex::HashStep(Out.KeyHash, Unit);
	}
	return Out.HeadLen < KeyLen;
}

bool QuorvelAssetPolicy::FSamePathRecords::AddToGroups(int32 Index)
{
	const FStringView Path((*Published)[Index].Path);
	if (bGroupOpen && Index > Group.Start && HasGroupKey(Path))
	{
		if (MatchedRecords > 0)
		{
			if (MatchedRecords < Template.Records && IsTemplateRecord(Path, MatchedRecords))
			{
				++MatchedRecords;
				return true;
			}
			// Indexed after all, from its first record.
			if (!IndexGroup(Index))
			{
				return false;
			}
		}
		return AddToGroup(Index, Path, QuorvelAssetAdapters::SharedStart(Path, FStringView((*Published)[Index - 1].Path)));
	}
	if (bGroupOpen && !EndGroup(Index))
	{
		return false;
	}
	const int32 KeyLen = GroupKeyLength(Path);
	StartGroup(Index, Path, KeyLen);
	if (Template.Records > 0 && IsTemplateRecord(Path, 0))
	{
		MatchedRecords = 1;
		return true;
	}
	return AddToGroup(Index, Path, KeyLen);
}

bool QuorvelAssetPolicy::FSamePathRecords::HasGroupKey(FStringView Path) const
{
	// The key and, for a key with a ".", a second "." or the path's end; a key without one is a
	// whole path.
	const int32 KeyLen = Group.KeyLen;
	return Path.Len() >= KeyLen && SameUnits(Path.GetData(), GroupKey, KeyLen)
		&& (Path.Len() == KeyLen || (Group.HeadLen < KeyLen && Path.GetData()[KeyLen] == TCHAR('.')));
}

bool QuorvelAssetPolicy::FSamePathRecords::IsTemplateRecord(FStringView Path, int32 Number) const
{
	const FString& Other = (*Published)[Template.Start + Number].Path;
	const int32 Len = Path.Len() - Group.KeyLen;
	return Other.Len() - Template.KeyLen == Len && SameUnits(Path.GetData() + Group.KeyLen, *Other + Template.KeyLen, Len);
}

bool QuorvelAssetPolicy::FSamePathRecords::IndexGroup(int32 End)
{
	MatchedRecords = 0;
	for (int32 Record = Group.Start; Record < End; ++Record)
	{
		const FStringView Path((*Published)[Record].Path);
		const int32 Shared = Record > Group.Start ? QuorvelAssetAdapters::SharedStart(Path, FStringView((*Published)[Record - 1].Path)) : Group.KeyLen;
		if (!AddToGroup(Record, Path, Shared))
		{
			return false;
		}
	}
	return true;
}

void QuorvelAssetPolicy::FSamePathRecords::StartGroup(int32 Index, FStringView Path, int32 KeyLen)
{
	Group = FGroup{Index, KeyLen, FFieldPathIndex::HashSeed, KeyLen, 0};
	GroupKey = Path.GetData();
	for (int32 At = 0; At < KeyLen; ++At)
	{
		if (Path.GetData()[At] == TCHAR('.') && Group.HeadLen == KeyLen)
		{
			Group.HeadLen = At;
			Group.HeadHash = Group.KeyHash;
		}
		Group.KeyHash = FFieldPathIndex::HashStep(Group.KeyHash, Path.GetData()[At]);
	}
	GroupChangedStart = Changed.Num() > 0 && Changed.Last() == Index ? Changed.Num() - 1 : Changed.Num();
	bGroupOpen = true;
	for (const int32 Slot : GroupUsedSlots)
	{
		GroupSlots[Slot] = 0;
	}
	GroupUsedSlots.Reset();
	GroupHashes.Reset();
	GroupParents.Reset();
	MatchedRecords = 0;
	Pending.Reset();
}

bool QuorvelAssetPolicy::FSamePathRecords::AddToGroup(int32 Index, FStringView Path, int32 Shared)
{
	const int32 KeyLen = Group.KeyLen;
	if (States.Num() <= Path.Len())
	{
		States.SetNumUninitialized(Path.Len() + 1);
	}
	uint32* State = States.GetData();
	State[KeyLen] = FFieldPathIndex::HashSeed;
	for (int32 At = Shared; At < Path.Len(); ++At)
	{
		const TCHAR Unit = Path.GetData()[At];
		if (Unit == TCHAR('.'))
		{
			// A parent this record shows that the previous one did not: marked now when its record
			// came before, else when the group ends.
			const int32 Parent = FindInGroup(Path.Left(At), State[At]);
			if (Parent != INDEX_NONE)
			{
				GroupParents[Parent - Group.Start] = true;
			}
			else
			{
				Pending.Add(FPendingParent{Index, At, State[At]});
			}
		}
		State[At + 1] = FFieldPathIndex::HashStep(State[At], Unit);
	}
	const uint32 Hash = State[Path.Len()];
	if ((GroupUsedSlots.Num() + 1) * 2 > GroupSlots.Num())
	{
		GrowGroup(Index);
	}
	// The path's slot, unless a record of the group has the path already.
	const uint32 Mask = static_cast<uint32>(GroupSlots.Num() - 1);
	uint32 Slot = Hash & Mask;
	for (; GroupSlots[Slot] != 0; Slot = (Slot + 1) & Mask)
	{
		const int32 Record = GroupSlots[Slot] - 1;
		if (GroupHashes[Record - Group.Start] == Hash && SamePath(FStringView((*Published)[Record].Path), Path))
		{
			return false;
		}
	}
	GroupSlots[Slot] = Index + 1;
	GroupUsedSlots.Add(static_cast<int32>(Slot));
	GroupHashes.Add(Hash);
	GroupParents.Add(false);
	return true;
}

int32 QuorvelAssetPolicy::FSamePathRecords::FindInGroup(FStringView Path, uint32 Hash) const
{
	const uint32 Mask = static_cast<uint32>(GroupSlots.Num() - 1);
	for (uint32 Slot = Hash & Mask;; Slot = (Slot + 1) & Mask)
	{
		const int32 Entry = GroupSlots[Slot];
		if (Entry == 0)
		{
			return INDEX_NONE;
		}
		const int32 Record = Entry - 1;
		if (GroupHashes[Record - Group.Start] == Hash && SamePath(FStringView((*Published)[Record].Path), Path))
		{
			return Record;
		}
	}
}

void QuorvelAssetPolicy::FSamePathRecords::GrowGroup(int32 End)
{
	// Twice the size, filled again from the group's records before End.
	for (const int32 Slot : GroupUsedSlots)
	{
		GroupSlots[Slot] = 0;
	}
	GroupUsedSlots.Reset();
	GroupSlots.SetNumZeroed(GroupSlots.Num() * 2);
	const uint32 Mask = static_cast<uint32>(GroupSlots.Num() - 1);
	for (int32 Record = Group.Start; Record < End; ++Record)
	{
		uint32 Slot = GroupHashes[Record - Group.Start] & Mask;
		while (GroupSlots[Slot] != 0)
		{
			Slot = (Slot + 1) & Mask;
		}
		GroupSlots[Slot] = Record + 1;
		GroupUsedSlots.Add(static_cast<int32>(Slot));
	}
}

bool QuorvelAssetPolicy::FSamePathRecords::EndGroup(int32 End)
{
	if (MatchedRecords > 0)
	{
		if (MatchedRecords == Template.Records)
		{
			// The template's suffixes place for place: its parents are the group's.
			for (int32 Number = GroupChangedStart; Number < Changed.Num() && Changed[Number] < End; ++Number)
			{
				ChangedParents[Number] = ChangedParents[Number] || TemplateParents[Changed[Number] - Group.Start];
			}
			Groups.Add(Group);
			return true;
		}
		// Fewer records than the template: some of its parents may have lost their children.
		if (!IndexGroup(End))
		{
			return false;
		}
	}
	for (const FPendingParent& Parent : Pending)
	{
		const int32 Record = FindInGroup(FStringView((*Published)[Parent.Child].Path).Left(Parent.Len), Parent.Hash);
		if (Record != INDEX_NONE)
		{
			GroupParents[Record - Group.Start] = true;
		}
	}
	for (int32 Number = GroupChangedStart; Number < Changed.Num() && Changed[Number] < End; ++Number)
	{
		ChangedParents[Number] = ChangedParents[Number] || GroupParents[Changed[Number] - Group.Start];
	}
	Groups.Add(Group);
	// An indexed group is the template of the next ones.
	Template = FTemplate{Group.Start, Group.KeyLen, End - Group.Start};
	Swap(TemplateParents, GroupParents);
	return true;
}

bool QuorvelAssetPolicy::FSamePathRecords::Finish()
{
	const TArray<FQuorvelAssetFieldInfo>& Fields = *Published;
	if (Fields.Num() == 0)
	{
		return true;
	}
	if (bGroupOpen && !EndGroup(Fields.Num()))
	{
		return false;
	}
	// The groups by key: no key twice, ignoring case.
	TArray<int32> Slots;
	Slots.SetNumZeroed(SlotsFor(Groups.Num()));
	const uint32 Mask = static_cast<uint32>(Slots.Num() - 1);
	const auto Key = [&Fields](const FGroup& Of, int32 Len) { return FStringView(Fields[Of.Start].Path).Left(Len); };
	const auto Find = [&](FStringView Text, uint32 Hash, uint32& OutSlot) -> int32 {
		for (OutSlot = Hash & Mask;; OutSlot = (OutSlot + 1) & Mask)
		{
			const int32 Entry = Slots[OutSlot];
			if (Entry == 0)
			{
				return INDEX_NONE;
			}
			const FGroup& Other = Groups[Entry - 1];
			if (Other.KeyHash == Hash && Other.KeyLen == Text.Len() && Key(Other, Other.KeyLen).Equals(Text, ESearchCase::IgnoreCase))
			{
				return Entry - 1;
			}
		}
	};
	for (int32 Number = 0; Number < Groups.Num(); ++Number)
	{
		uint32 Slot = 0;
		if (Find(Key(Groups[Number], Groups[Number].KeyLen), Groups[Number].KeyHash, Slot) != INDEX_NONE)
		{
			return false;
		}
		Slots[Slot] = Number + 1;
	}
	// A path without a "." is its group's one record; its children are the keys that continue it.
	// Consecutive groups mostly share their head (a table's "Rows"): it is looked up once a run.
	const FGroup* LastHead = nullptr;
	for (const FGroup& Of : Groups)
	{
		if (Of.HeadLen >= Of.KeyLen)
		{
			continue;
		}
		if (LastHead != nullptr && LastHead->HeadLen == Of.HeadLen && LastHead->HeadHash == Of.HeadHash
			&& SameUnits(*Fields[LastHead->Start].Path, *Fields[Of.Start].Path, Of.HeadLen))
		{
			continue;
		}
		LastHead = &Of;
		uint32 Slot = 0;
		const int32 Head = Find(Key(Of, Of.HeadLen), Of.HeadHash, Slot);
		if (Head != INDEX_NONE)
		{
			MarkChangedParent(Groups[Head].Start);
		}
	}
	return true;
}

int32 QuorvelAssetPolicy::FSamePathRecords::ChangedNumber(int32 Record) const
{
	const int32* Found = std::lower_bound(Changed.GetData(), Changed.GetData() + Changed.Num(), Record);
	return Found != Changed.GetData() + Changed.Num() && *Found == Record ? static_cast<int32>(Found - Changed.GetData()) : INDEX_NONE;
}

void QuorvelAssetPolicy::FSamePathRecords::MarkChangedParent(int32 Record)
{
	const int32 Number = ChangedNumber(Record);
	if (Number != INDEX_NONE)
	{
		ChangedParents[Number] = true;
	}
}

bool QuorvelAssetPolicy::FSamePathRecords::IsChangedParent(int32 Record) const
{
	const int32 Number = ChangedNumber(Record);
	return Number != INDEX_NONE && ChangedParents[Number];
}
