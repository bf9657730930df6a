/*
 * Holds the answers that nested captures on one thread share, reached through a thread-local
 * pointer to the outermost scope. Canonical results live in heap blocks that never move, and a
 * separate open-addressed index finds them by object and root, so the index can grow without
 * disturbing references already handed out. When the outermost scope ends, its blocks are emptied
 * and left to the thread, and the next outermost scope takes them over in the same order.
 */
#include "Adapters/QuorvelCaptureScope.h"

#include "Adapters/QuorvelSourceText.h"

namespace
{
	thread_local QuorvelAssetAdapters::FCaptureScope* GCaptureScope = nullptr;

	// The size of the block of canonical results after one of Previous entries (0 before the first).
	FORCEINLINE int32 NextCanonicalBlockSize(int32 Previous)
	{
		// The sizes run 8, 16, 32 and so on up to 1024, then stay at 1024. They depend on the
		// block's position alone, which is what lets one scope reuse another's blocks.
		return FMath::Clamp(Previous * 2, 8, 1024);
	}
}

// An inner scope does not register itself, so Current() keeps returning the outermost one, and its
// destructor leaves the pointer and the kept blocks alone.
QuorvelAssetAdapters::FCaptureScope::FCaptureScope()
	: bOutermost(GCaptureScope == nullptr)
{
	if (bOutermost)
	{
		GCaptureScope = this;
		// Moving empties the thread's list, so KeptCanonicalBytes reports 0 until this scope hands
		// its blocks back.
		SpareBlocks = MoveTemp(KeptBlocks());
	}
}

QuorvelAssetAdapters::FCaptureScope::~FCaptureScope()
{
	if (bOutermost)
	{
		GCaptureScope = nullptr;
		KeepCanonicalBlocks();
	}
}

TArray<QuorvelAssetAdapters::FCaptureScope::FKeptBlock>& QuorvelAssetAdapters::FCaptureScope::KeptBlocks()
{
	thread_local TArray<FKeptBlock> Blocks;
	return Blocks;
}

SIZE_T QuorvelAssetAdapters::FCaptureScope::KeptCanonicalBytes()
{
	SIZE_T Bytes = 0;
	for (const FKeptBlock& Block : KeptBlocks())
	{
		Bytes += Block.Bytes;
	}
	return Bytes;
}

void QuorvelAssetAdapters::FCaptureScope::KeepCanonicalBlocks()
{
	TArray<FKeptBlock>& Kept = KeptBlocks();
	Kept.Reset();
	SIZE_T Total = 0;
	int32 Size = 0;
	// Spare blocks this scope never reached are passed on as well. If five were kept and two used,
	// the first two come from CanonicalBlocks and the other three unchanged from SpareBlocks.
	const int32 Blocks = FMath::Max(CanonicalBlocks.Num(), SpareBlocks.Num());
	for (int32 Block = 0; Block < Blocks; ++Block)
	{
		Size = NextCanonicalBlockSize(Size);
		FKeptBlock Next;
		if (Block < CanonicalBlocks.Num())
		{
			Next.Entries = MoveTemp(CanonicalBlocks[Block]);
			Next.Bytes = static_cast<SIZE_T>(Size) * sizeof(FCanonicalEntry);
			// Covers the whole block, not just the used entries, since unused ones may still own
			// buffers from an earlier scope that must count towards the limit.
			for (int32 Index = 0; Index < Size; ++Index)
			{
				// A result as made, with its text's buffer when that is small enough to keep.
				FCanonicalEntry& Entry = Next.Entries[Index];
				FString Text = MoveTemp(Entry.Result.Text);
				// Clears the walk mark along with the result. Walk numbers start again in every
				// scope, so a leftover mark could make an object look already met.
				Entry = FCanonicalEntry();
				if (Text.GetAllocatedSize() <= MaxKeptCanonicalTextBytes)
				{
					// Reset empties the text but keeps its buffer. A larger buffer is not moved
					// back and is freed with the local Text.
					Text.Reset();
					Entry.Result.Text = MoveTemp(Text);
					Next.Bytes += Entry.Result.Text.GetAllocatedSize();
				}
			}
		}
		else
		{
			Next = MoveTemp(SpareBlocks[Block]);
		}
		if (Total + Next.Bytes > MaxKeptCanonicalBytes)
		{
			// Blocks are kept from the first, so that the next scope's block k has block k's size.
			break;
		}
		Total += Next.Bytes;
		Kept.Add(MoveTemp(Next));
	}
}

QuorvelAssetAdapters::FCaptureScope* QuorvelAssetAdapters::FCaptureScope::Current()
{
	return GCaptureScope;
}

namespace
{
	// Where a look-up of the pair starts in an index of Mask + 1 slots.
	FORCEINLINE int32 CanonicalProbeStart(const UObject* Object, const UObject* Root, int32 Mask)
	{
		// The shift takes the upper half of the product, where the multiplication has mixed in the
		// pointers' lower bits; aligned addresses differ little in their lowest bits. Mask must be
		// a power of two less one.
		uint64 Mixed = (static_cast<uint64>(reinterpret_cast<UPTRINT>(Object)) ^ (static_cast<uint64>(reinterpret_cast<UPTRINT>(Root)) * 0xff51afd7ed558ccdull)) * 0x9e3779b97f4a7c15ull;
		return static_cast<int32>(Mixed >> 32) & Mask;
	}

	// Whether an index of Size slots holds Results without going above three quarters load.
	FORCEINLINE bool CanonicalIndexHolds(int32 Size, int32 Results)
	{
		// Sixteen slots hold up to 12 results (48 <= 48); a thirteenth needs 32 slots. An empty
		// index holds none, so the first result always makes one.
		return static_cast<int64>(Results) * 4 <= static_cast<int64>(Size) * 3;
	}
}

QuorvelAssetAdapters::FCaptureScope::FCanonicalText& QuorvelAssetAdapters::FCaptureScope::FindOrAddCanonical(const UObject* Object, const UObject* Root, bool& bOutMade)
{
	// Growth comes before the probe: it guarantees a free slot, without which the loop below might
	// not end, and keeps the slot found valid until it is filled.
	if (!CanonicalIndexHolds(CanonicalIndex.Num(), CanonicalCount + 1))
	{
		GrowCanonicalIndex(CanonicalCount + 1);
	}
	const int32 Mask = CanonicalIndex.Num() - 1;
	FCanonicalSlot* const Slots = CanonicalIndex.GetData();
	int32 Index = CanonicalProbeStart(Object, Root, Mask);
	while (Slots[Index].Entry != nullptr)
	{
		if (Slots[Index].Object == Object && Slots[Index].Entry->Root == Root)
		{
			bOutMade = false;
			return Slots[Index].Entry->Result;
		}
		Index = (Index + 1) & Mask;
	}
	bOutMade = true;
	if (CanonicalBlockUsed == CanonicalBlockSize)
	{
		CanonicalBlockSize = NextCanonicalBlockSize(CanonicalBlockSize);
		const int32 Block = CanonicalBlocks.Num();
		// A spare block can stand in because position k has the same size in every scope.
		CanonicalBlocks.Add(Block < SpareBlocks.Num() ? MoveTemp(SpareBlocks[Block].Entries) : MakeUnique<FCanonicalEntry[]>(CanonicalBlockSize));
		CanonicalBlockUsed = 0;
	}
	FCanonicalEntry* const Made = &CanonicalBlocks.Last()[CanonicalBlockUsed++];
	Made->Root = Root;
	Slots[Index] = FCanonicalSlot{Object, Made};
	++CanonicalCount;
	return Made->Result;
}

void QuorvelAssetAdapters::FCaptureScope::PrefetchCanonical(const UObject* Object, const UObject* Root) const
{
	// An empty index has no slot to point at, and its mask would be -1.
	if (CanonicalIndex.Num() > 0)
	{
		Prefetch(&CanonicalIndex[CanonicalProbeStart(Object, Root, CanonicalIndex.Num() - 1)]);
	}
}

void QuorvelAssetAdapters::FCaptureScope::ReserveCanonical(int32 More)
{
	if (!CanonicalIndexHolds(CanonicalIndex.Num(), CanonicalCount + More))
	{
		GrowCanonicalIndex(CanonicalCount + More);
	}
}

void QuorvelAssetAdapters::FCaptureScope::GrowCanonicalIndex(int32 Results)
{
	int32 Size = FMath::Max(CanonicalIndex.Num(), 16);
	while (!CanonicalIndexHolds(Size, Results))
	{
		Size *= 2;
	}
	if (Size == CanonicalIndex.Num())
	{
		return;
	}
	// A slot's place depends on the mask, so every used slot is placed anew. Only slots move; the
	// entries they point to stay put. The old pairs are all different, so no equality test is
	// needed.
	TArray<FCanonicalSlot> Old = MoveTemp(CanonicalIndex);
	CanonicalIndex.SetNum(Size);
	const int32 Mask = Size - 1;
	for (const FCanonicalSlot& Slot : Old)
	{
		if (Slot.Entry != nullptr)
		{
			int32 Index = CanonicalProbeStart(Slot.Object, Slot.Entry->Root, Mask);
			while (CanonicalIndex[Index].Entry != nullptr)
			{
				Index = (Index + 1) & Mask;
			}
			CanonicalIndex[Index] = Slot;
		}
	}
}

const QuorvelAssetAdapters::FCaptureScope::FOwnedSource* QuorvelAssetAdapters::FCaptureScope::FindOwned(const UObject* Source, const UObject* Root) const
{
	return Owned.Find(FKey(Source, Root));
}

const QuorvelAssetAdapters::FCaptureScope::FOwnedSource& QuorvelAssetAdapters::FCaptureScope::AddOwned(const UObject* Source, const UObject* Root, FOwnedSource&& Result)
{
	// The reference points into the map's own storage, so it should not be held across a later
	// AddOwned, which may move the elements.
	return Owned.Add(FKey(Source, Root), MoveTemp(Result));
}

const bool* QuorvelAssetAdapters::FCaptureScope::FindDerived(const FProperty* Property) const
{
	return Derived.Find(Property);
}

void QuorvelAssetAdapters::FCaptureScope::AddDerived(const FProperty* Property, bool bDerived)
{
	Derived.Add(Property, bDerived);
}

const QuorvelAssetAdapters::FAuthoredLayout& QuorvelAssetAdapters::FCaptureScope::Layout(const UStruct* Struct)
{
	if (Struct != LastLayoutStruct || LastLayout == nullptr)
	{
		const TUniquePtr<FAuthoredLayout>* Known = Layouts.Find(Struct);
		// Layouts sit behind unique pointers, so LastLayout and references given out earlier
		// survive the map's growth.
		LastLayout = Known != nullptr ? Known->Get() : Layouts.Add(Struct, MakeUnique<FAuthoredLayout>(MakeAuthoredLayout(Struct))).Get();
		LastLayoutStruct = Struct;
	}
	return *LastLayout;
}
