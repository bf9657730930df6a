#pragma once

#include "CoreMinimal.h"
#include "Containers/StringView.h"

struct FQuorvelAssetFieldInfo;

// The distinct paths of a list of field records, ignoring ASCII case as record paths compare,
// each with the first record that has it, and whether another path continues it after a ".".
// Look-ups take a view, so a path's "." and "[" parents are found without copying text; each path
// is hashed once, and the parents' hashes come from the same pass. Records list a struct's members
// one after another, so the index hashes a path only after the part it shares with the record
// before it. The index refers to the records, which must outlive it unchanged.
namespace QuorvelAssetPolicy
{
	class FFieldPathIndex
	{
	public:
		// With bLeaveOutMapActors, records whose path starts with "$MapActor." take no path number.
		explicit FFieldPathIndex(const TArray<FQuorvelAssetFieldInfo>& InFields, bool bLeaveOutMapActors = false);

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

		// Whether two of the records have the same path, ignoring ASCII case; without building an
		// index, each path hashed four units at a time.
		static bool HasRepeatedPath(const TArray<FQuorvelAssetFieldInfo>& Fields);

		// Calls Visit(Prefix, Hash) for each prefix of Path that ends before a "." (and, with
		// bBrackets, before a "["), shortest first, with the prefix's hash as Find takes it.
		template <typename VisitType>
		static void ForEachParent(FStringView Path, bool bBrackets, VisitType&& Visit);
		static uint32 HashStep(uint32 Hash, TCHAR Unit);
		static constexpr uint32 HashSeed = 2166136261u;
		// How many units two paths share from their start, exactly: paths walked in order share long
		// starts, so callers keep the hashes of that part.
		static int32 SharedStart(FStringView A, FStringView B);

	private:
		const TArray<FQuorvelAssetFieldInfo>& Fields;
		TArray<int32> FirstFields;
		TArray<int32> PathNumbers;
		TArray<uint32> Hashes;
		TArray<bool> ParentPaths;
		// Open addressing: path number + 1, 0 for an empty slot; a power of two in size.
		TArray<int32> Slots;
	};
}

FORCEINLINE uint32 QuorvelAssetPolicy::FFieldPathIndex::HashStep(uint32 Hash, TCHAR Unit)
{
	// FNV-1a over the ASCII-lower-cased units, as the engine hashes text ignoring case.
	const uint32 Folded = static_cast<uint32>(Unit) - 'A' < 26u ? static_cast<uint32>(Unit) + ('a' - 'A') : static_cast<uint32>(Unit);
	return (Hash ^ Folded) * 16777619u;
}

template <typename VisitType>
void QuorvelAssetPolicy::FFieldPathIndex::ForEachParent(FStringView Path, bool bBrackets, VisitType&& Visit)
{
	uint32 Hash = HashSeed;
	for (int32 At = 0; At < Path.Len(); ++At)
	{
		const TCHAR Unit = Path.GetData()[At];
		if (Unit == TCHAR('.') || (bBrackets && Unit == TCHAR('[')))
		{
			Visit(Path.Left(At), Hash);
		}
		Hash = HashStep(Hash, Unit);
	}
}
