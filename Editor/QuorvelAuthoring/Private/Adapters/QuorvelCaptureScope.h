#pragma once

#include "CoreMinimal.h"
#include "Adapters/QuorvelAuthoredLayout.h"
#include "Templates/UniquePtr.h"

class FProperty;
class UObject;
class UStruct;

// While one lives, the passes of one snapshot share what they read: the canonical property text of
// an object against a root, the owned source collected from a source object, whether a property
// is derived state and the authored layout of a class. A snapshot reads the same objects in several
// passes (the capturability check, the owned-source records, the semantic domains) while nothing
// changes them, so each is taken once; answers equal those of the uncached calls. Game thread
// only. Scopes nest: an inner one reuses the outermost one's answers, which are forgotten when it
// ends. Nothing may change the captured objects while a scope lives. The room of the canonical
// results (their texts' buffers) outlives the scope, up to a limit, for the thread's next scope.
namespace QuorvelAssetAdapters
{
	class FCaptureScope
	{
	public:
		FCaptureScope();
		~FCaptureScope();
		FCaptureScope(const FCaptureScope&) = delete;
		FCaptureScope& operator=(const FCaptureScope&) = delete;

		// One capture's result, as the call returned it. A check without text (bText false) tells
		// only whether the capture succeeds; a failed one holds the error all the same.
		struct FCanonicalText
		{
			bool bCaptured = false;
			FString Text;
			FString Error;
			bool bText = true;
			// The owned-source walk that met the object last (see NewWalk); no part of the result.
			int32 Walk = 0;
		};
		struct FOwnedSource
		{
			bool bCollected = false;
			TArray<UObject*> Objects;
			FString Error;
			// Each object's canonical result, in the order of Objects; the root's only checks.
			TArray<const FCanonicalText*> Texts;
		};

		// The outermost live scope, or null.
		static FCaptureScope* Current();

		// The result for the object, made empty (and bOutMade set) when there was none, in one lookup;
		// results stay where they are while the scope lives.
		FCanonicalText& FindOrAddCanonical(const UObject* Object, const UObject* Root, bool& bOutMade);
		// Asks for the index slot where a look-up of the pair starts, ahead of the look-up.
		void PrefetchCanonical(const UObject* Object, const UObject* Root) const;
		// Room for this many more canonical results, so that a large walk does not grow the index
		// step by step.
		void ReserveCanonical(int32 More);
		// A number no earlier owned-source walk of this scope had: a walk marks the canonical
		// results of the objects it meets with it instead of keeping a set of its own. No walk runs
		// inside another.
		int32 NewWalk() { return ++Walks; }
		const FOwnedSource* FindOwned(const UObject* Source, const UObject* Root) const;
		const FOwnedSource& AddOwned(const UObject* Source, const UObject* Root, FOwnedSource&& Result);
		const bool* FindDerived(const FProperty* Property) const;
		void AddDerived(const FProperty* Property, bool bDerived);
		// Made on first use; stays valid while the scope lives.
		const FAuthoredLayout& Layout(const UStruct* Struct);

		// At most this many bytes of canonical results (their entries and their texts' buffers) are
		// kept on a thread between scopes, and no text buffer above MaxKeptCanonicalTextBytes.
		static constexpr SIZE_T MaxKeptCanonicalBytes = SIZE_T(16) << 20;
		static constexpr SIZE_T MaxKeptCanonicalTextBytes = SIZE_T(16) << 10;
		// The bytes of canonical results this thread keeps for its next scope.
		static SIZE_T KeptCanonicalBytes();

	private:
		using FKey = TPair<const UObject*, const UObject*>;

		// A canonical result with the root it was made against, which the index slot does not hold.
		struct FCanonicalEntry
		{
			FCanonicalText Result;
			const UObject* Root = nullptr;
		};
		// One slot of the canonical index: open addressing, probed in a row, so that a look-up
		// mostly reads one cache line (a map's bucket, hash and element lie apart). Sixteen bytes, four
		// a line: the index of a large walk is read at random, once per object, and the smaller it
		// is the more of it stays in the caches. A slot whose object matches is nearly always the
		// one looked for (one root per snapshot), and its result is read next anyway, so the root
		// is compared there.
		struct FCanonicalSlot
		{
			const UObject* Object = nullptr;
			FCanonicalEntry* Entry = nullptr;
		};
		// Makes room for at least this many results at no more than three quarters load.
		void GrowCanonicalIndex(int32 Results);
		// A block of results emptied by an ended scope, with the bytes it holds.
		struct FKeptBlock
		{
			TUniquePtr<FCanonicalEntry[]> Entries;
			SIZE_T Bytes = 0;
		};
		// What the thread's last outermost scope left for the next: its first blocks, in order (block
		// k of every scope has the same size), within MaxKeptCanonicalBytes. A large snapshot makes
		// and frees a text buffer for each of thousands of objects, and the allocator touches each
		// one's memory to hand it out and again to take it back, long after it left the caches;
		// the next snapshot of the same or a like asset fills the same buffers instead. Freed when
		// the thread ends.
		static TArray<FKeptBlock>& KeptBlocks();
		// Empties this scope's results, keeping their texts' room, and leaves the blocks for the
		// thread's next scope.
		void KeepCanonicalBlocks();

		bool bOutermost;
		// A power of two in size, or empty; a slot without Entry is free.
		TArray<FCanonicalSlot> CanonicalIndex;
		int32 CanonicalCount = 0;
		// The canonical results, made a block at a time: blocks never move, and one capture's
		// results lie side by side in the order they were made. Blocks double from a small first
		// one, so that a scope over a few objects stays cheap.
		TArray<TUniquePtr<FCanonicalEntry[]>> CanonicalBlocks;
		int32 CanonicalBlockSize = 0;
		int32 CanonicalBlockUsed = 0;
		// The blocks the thread kept, taken by the outermost scope when it starts: block k of this
		// scope is SpareBlocks[k] while there is one.
		TArray<FKeptBlock> SpareBlocks;
		int32 Walks = 0;
		TMap<FKey, FOwnedSource> Owned;
		TMap<const FProperty*, bool> Derived;
		TMap<const UStruct*, TUniquePtr<FAuthoredLayout>> Layouts;
		// The last layout asked for: objects of one class often come in a row.
		const UStruct* LastLayoutStruct = nullptr;
		const FAuthoredLayout* LastLayout = nullptr;
	};
}
