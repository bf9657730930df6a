#pragma once

#include "CoreMinimal.h"
#include "Containers/StringView.h"
#include "QuorvelTypes.h"

// The distinct paths of a list of field records, ignoring ASCII case as record paths compare,
// each with the first record that has it, and whether another path continues it after a ".".
// Look-ups take a view, so a path's "." and "[" parents are found without copying text; each path
// is hashed once, and the parents' hashes come from the same pass. Records list a struct's members
// one after another, so the index hashes a path only after the part it shares with the record
// before it. The index refers to the records, which must outlive it unchanged.
namespace QuorvelAssetPolicy
{
	// Whether an index of a policy's records takes its "$MapActor." records: an editable map's
	// comparison leaves them to the map's scene check.
	enum class EMapActorRecords : uint8
	{
		Indexed,
		LeftOut,
	};

	class FFieldPathIndex
	{
	public:
		// Records left out take no path number.
		explicit FFieldPathIndex(const TArray<FQuorvelAssetFieldInfo>& InFields, EMapActorRecords MapActors = EMapActorRecords::Indexed);

		// The number of the path (0 .. Num() - 1, in order of first appearance), or INDEX_NONE.
		int32 Find(FStringView Path) const;
		int32 Find(FStringView Path, uint32 Hash) const;
		int32 Num() const { return FirstFields.Num(); }
		// The first record of a path number; the path number of a record (INDEX_NONE for a record
		// left out).
		int32 FirstField(int32 PathNumber) const { return FirstFields[PathNumber]; }
		int32 PathNumberOf(int32 FieldIndex) const { return PathNumbers[FieldIndex]; }
		// Whether some path of the index starts with this path (of that number) followed by a ".".
		bool IsParent(int32 PathNumber) const { return ParentPaths[PathNumber]; }

		// Calls Visit(Prefix, Hash) for each prefix of Path that ends before a "." or a "[",
		// shortest first, with the prefix's hash as Find takes it.
		template <typename VisitType>
		static void ForEachParent(FStringView Path, VisitType&& Visit);
		static uint32 HashStep(uint32 Hash, TCHAR Unit);
		static constexpr uint32 HashSeed = 2166136261u;

	private:
		const TArray<FQuorvelAssetFieldInfo>& Fields;
		TArray<int32> FirstFields;
		TArray<int32> PathNumbers;
		TArray<uint32> Hashes;
		TArray<bool> ParentPaths;
		// Open addressing: path number + 1, 0 for an empty slot; a power of two in size.
		TArray<int32> Slots;
	};

	// Whether Len units at A and B are the same, compared a word at a time inline: the comparisons
	// of a large snapshot with its policy compare three short texts a record.
	inline bool SameUnits(const TCHAR* A, const TCHAR* B, int32 Len);
	// Equals with case.
	inline bool SameText(const FString& A, const FString& B);

	// A run of a snapshot's records that the snapshot wrote row by row from one plan of members:
	// records Start .. End - 1, RecordsPerRow a row, each row's paths its own prefix (ending in
	// ".") followed by the plan's paths in the plan's order, the first of which is FirstPathLen
	// units long. Only the snapshot that wrote the records can tell this; for any other list the
	// run is empty.
	struct FPlannedRows
	{
		int32 Start = 0;
		int32 End = 0;
		int32 RecordsPerRow = 0;
		int32 FirstPathLen = 0;
	};

	// A published list of field records and a present one that spell the same paths at the same
	// places, as a host asset's snapshot and the record published from it do while only values are
	// edited. Compare tells that in one pass over both lists and finds the records that differ, with
	// what an index of the paths would tell of them, without indexing every path at once (an index
	// of a large table's records, one per cell, costs about as much as the snapshot): consecutive
	// records that share their path up to its second "." (a table's row, an object's member) form a
	// group, each group's paths are indexed only while it lasts (or not at all when they continue
	// the key as the last indexed group's did, as a table's rows do), and the groups by that key.
	// Equal paths have equal keys, and a path's children have its key or, for a path without a ".",
	// a key that continues it; so with no key in two groups, every question is answered inside a
	// group or among the keys.
	class FSamePathRecords
	{
	public:
		// True when both lists have the same length, each present record's path is spelled exactly as
		// the published record's at its place, no path appears twice ignoring ASCII case and no group
		// key in two groups. Visit(Index) is called for each record on the way, in order, while its
		// texts are at hand. False otherwise; then the records found are not to be used.
		// With Rows, the present list's planned rows: once the run's first row is indexed as a
		// template, each later row is told by its records' texts and its key alone (its published
		// paths equal to the present ones, which continue their key as the template's do).
		template <typename VisitType>
		bool Compare(const TArray<FQuorvelAssetFieldInfo>& Published, const TArray<FQuorvelAssetFieldInfo>& Present, VisitType&& Visit,
			const FPlannedRows& Rows = FPlannedRows());

		// After a true Compare: in order, the records whose signature (ignoring ASCII case) or value
		// (exactly) differs between the lists.
		const TArray<int32>& GetChanged() const { return Changed; }
		// After a true Compare, for one of GetChanged's records: whether some path of the lists
		// continues its path after a ".".
		bool IsChangedParent(int32 Record) const;

	private:
		void Begin(const TArray<FQuorvelAssetFieldInfo>& InPublished);
		// Compares the records from Index on, the first always, then those that continue the
		// template (each told by its texts alone, without the group's index) up to the first that
		// does not, or the lists' end. Returns where it stopped, INDEX_NONE when the lists differ.
		int32 AddRun(const FQuorvelAssetFieldInfo* PublishedRecords, const FQuorvelAssetFieldInfo* PresentRecords, int32 Index, int32 Num);
		// From Index, the first record after the run's first row: the rows that follow, each as one
		// group that takes the template's parents. Returns where it stopped (Index when the open
		// group is not the run's first row indexed as a template; the first row whose key is not
		// its prefix, the row before left open as the record-by-record pass would have it),
		// INDEX_NONE when the lists differ.
		int32 AddPlannedRows(const FQuorvelAssetFieldInfo* PublishedRecords, const FQuorvelAssetFieldInfo* PresentRecords, int32 Index, const FPlannedRows& Rows);
		struct FGroup;
		// The group of a planned row at Index whose first path (Path) is its prefix and a path of
		// FirstPathLen units; false unless the prefix holds two "." (then the key, the prefix
		// without its last ".", is the path's up to its second ".").
		static bool RowGroup(int32 Index, FStringView Path, int32 FirstPathLen, FGroup& Out);
		// The record's texts against the present one's; false when the paths differ.
		bool CompareTexts(const FQuorvelAssetFieldInfo& Record, const FQuorvelAssetFieldInfo& Present, int32 Index);
		// Whether a record's path has the open group's key and continues it as the template's next
		// record continues the template's key.
		bool ContinuesTemplate(const FString& Path) const;
		// The path's place among the groups, for a record whose texts were compared.
		bool AddToGroups(int32 Index);
		bool Finish();
		// Starts the group of the record at Index, whose key is the first KeyLen units of Path.
		void StartGroup(int32 Index, FStringView Path, int32 KeyLen);
		// Indexes the record's path in its group and notes the parents that it shows, from its unit
		// Shared on (the units before are the previous record's, whose parents are noted).
		bool AddToGroup(int32 Index, FStringView Path, int32 Shared);
		// The group's record of that path, or INDEX_NONE.
		int32 FindInGroup(FStringView Path, uint32 Hash) const;
		// Makes the group's index twice the size, holding its records before End.
		void GrowGroup(int32 End);
		// Whether the path has the open group's key.
		bool HasGroupKey(FStringView Path) const;
		// Whether the path continues the open group's key as the template's record of that number
		// continues the template's key.
		bool IsTemplateRecord(FStringView Path, int32 Number) const;
		// Indexes the open group's records before End, which matched the template so far.
		bool IndexGroup(int32 End);
		// Settles the parents of the group's records and keeps the group's key; false when the group
		// turns out to hold a path twice.
		bool EndGroup(int32 End);
		// The number of a changed record in Changed, or INDEX_NONE.
		int32 ChangedNumber(int32 Record) const;
		void MarkChangedParent(int32 Record);

		struct FGroup
		{
			int32 Start;
			int32 KeyLen;
			uint32 KeyHash;
			// The key up to its first ".", when it has one (else KeyLen), and that part's hash.
			int32 HeadLen;
			uint32 HeadHash;
		};
		// The last group that was indexed: a group whose records continue its key as the template's
		// continue the template's, place for place, has the same paths after the key (so none twice)
		// and the same parents, and is not indexed. A table's rows share their layout.
		struct FTemplate
		{
			int32 Start = 0;
			int32 KeyLen = 0;
			int32 Records = 0;
		};
		struct FPendingParent
		{
			int32 Child;
			int32 Len;
			uint32 Hash;
		};

		const TArray<FQuorvelAssetFieldInfo>* Published = nullptr;
		TArray<int32> Changed;
		TArray<bool> ChangedParents;
		TArray<FGroup> Groups;
		// The open group: its first record, key and index of paths (record + 1 by the hash of the path
		// after the key; a power of two in size), and by record its hash and whether it is a parent.
		FGroup Group{};
		// Whether Group is still taking records (the planned rows' groups are closed at once).
		bool bGroupOpen = false;
		// The open group's key: its first record's path.
		const TCHAR* GroupKey = nullptr;
		int32 GroupChangedStart = 0;
		TArray<int32> GroupSlots;
		TArray<int32> GroupUsedSlots;
		TArray<uint32> GroupHashes;
		TArray<bool> GroupParents;
		TArray<FPendingParent> Pending;
		FTemplate Template;
		// By the template's record: whether it is a parent.
		TArray<bool> TemplateParents;
		// While the open group matches the template: how many of its records did, else 0.
		int32 MatchedRecords = 0;
		// States[N]: the hash of the current path's units from the key's end up to N.
		TArray<uint32> States;
	};
}

template <typename VisitType>
bool QuorvelAssetPolicy::FSamePathRecords::Compare(const TArray<FQuorvelAssetFieldInfo>& InPublished, const TArray<FQuorvelAssetFieldInfo>& Present, VisitType&& Visit,
	const FPlannedRows& Rows)
{
	Begin(InPublished);
	if (Present.Num() != InPublished.Num())
	{
		return false;
	}
	const FQuorvelAssetFieldInfo* const PublishedRecords = InPublished.GetData();
	const FQuorvelAssetFieldInfo* const PresentRecords = Present.GetData();
	for (int32 Index = 0; Index < Present.Num();)
	{
		int32 End = Index;
		if (Index == Rows.Start + Rows.RecordsPerRow && Index < Rows.End && Rows.End <= Present.Num())
		{
			End = AddPlannedRows(PublishedRecords, PresentRecords, Index, Rows);
		}
		if (End == Index)
		{
			End = AddRun(PublishedRecords, PresentRecords, Index, Present.Num());
		}
		if (End == INDEX_NONE)
		{
			return false;
		}
		for (; Index < End; ++Index)
		{
			Visit(Index);
		}
	}
	return Finish();
}

FORCEINLINE bool QuorvelAssetPolicy::SameUnits(const TCHAR* A, const TCHAR* B, int32 Len)
{
	constexpr int32 UnitsPerWord = sizeof(uint64) / sizeof(TCHAR);
	// Two words at a time, then the last two (or one) again, overlapping those before: no
	// unit-by-unit tail past four units.
	const auto Differ = [A, B](int32 At) {
		uint64 WordsA[2];
		uint64 WordsB[2];
		FMemory::Memcpy(WordsA, A + At, sizeof(WordsA));
		FMemory::Memcpy(WordsB, B + At, sizeof(WordsB));
		return ((WordsA[0] ^ WordsB[0]) | (WordsA[1] ^ WordsB[1])) != 0;
	};
	const auto WordDiffers = [A, B](int32 At) {
		uint64 WordA;
		uint64 WordB;
		FMemory::Memcpy(&WordA, A + At, sizeof(uint64));
		FMemory::Memcpy(&WordB, B + At, sizeof(uint64));
		return WordA != WordB;
	};
	if (Len > 8 * UnitsPerWord)
	{
		// The library's compare is faster on long texts (a row's or the storage's).
		return FMemory::Memcmp(A, B, Len * sizeof(TCHAR)) == 0;
	}
	if (Len >= 2 * UnitsPerWord)
	{
		for (int32 At = 0; At + 2 * UnitsPerWord <= Len; At += 2 * UnitsPerWord)
		{
			if (Differ(At))
			{
				return false;
			}
		}
		return !Differ(Len - 2 * UnitsPerWord);
	}
	if (Len >= UnitsPerWord)
	{
		return !WordDiffers(0) && !WordDiffers(Len - UnitsPerWord);
	}
	for (int32 At = 0; At < Len; ++At)
	{
		if (A[At] != B[At])
		{
			return false;
		}
	}
	return true;
}

FORCEINLINE bool QuorvelAssetPolicy::SameText(const FString& A, const FString& B)
{
	return A.Len() == B.Len() && SameUnits(*A, *B, A.Len());
}

FORCEINLINE uint32 QuorvelAssetPolicy::FFieldPathIndex::HashStep(uint32 Hash, TCHAR Unit)
{
	// FNV-1a over the ASCII-lower-cased units, one unit at a time, so that walking a path gives the
	// hash of each of its parents on the way (ForEachParent).
	const uint32 Folded = static_cast<uint32>(Unit) - 'A' < 26u ? static_cast<uint32>(Unit) + ('a' - 'A') : static_cast<uint32>(Unit);
	return (Hash ^ Folded) * 16777619u;
}

template <typename VisitType>
void QuorvelAssetPolicy::FFieldPathIndex::ForEachParent(FStringView Path, VisitType&& Visit)
{
	uint32 Hash = HashSeed;
	for (int32 At = 0; At < Path.Len(); ++At)
	{
		const TCHAR Unit = Path.GetData()[At];
		if (Unit == TCHAR('.') || Unit == TCHAR('['))
		{
			Visit(Path.Left(At), Hash);
		}
		Hash = HashStep(Hash, Unit);
	}
}
