#pragma once

#include "CoreMinimal.h"
#include "QuorvelSubsystem.h"
#include "Containers/StringView.h"
#include "Misc/Crc.h"
#include "Templates/UniquePtr.h"
#include "UObject/GarbageCollection.h"
#include "UObject/WeakObjectPtr.h"

class UDataTable;
class UQuorvelContract;
class UQuorvelDataTablePatch;

// The Mod id and the cell values that one application of a patch gives its entries, in one block
// (each value followed by a null), so that applying a patch copies its values without a heap block
// per cell. Entries share their block; a block takes values up to a bounded size, then the
// application starts another.
struct FQuorvelEntryTexts
{
	FString ModId;
	TArray<TCHAR> Values;
};

// One Mod's value for a routed table field, applied by one subsystem.
struct FQuorvelFieldRouteEntry
{
	TWeakObjectPtr<UQuorvelSubsystem> Owner;
	// The block that holds the Mod id and, from ValueStart, the value.
	TSharedPtr<const FQuorvelEntryTexts> Texts;
	int32 ValueStart = 0;
	// The Mod's position in its owner's load order.
	int32 Order = 0;
	const UQuorvelDataTablePatch* Patch = nullptr;

	const FString& ModId() const { return Texts->ModId; }
	const TCHAR* Value() const { return Texts->Values.GetData() + ValueStart; }
};

// A table field that Mods set: its value before the first change, as complete property text,
// and the Mods' values in winning order (ascending Order, then Mod id ignoring case).
struct FQuorvelFieldRoute
{
	UDataTable* Table = nullptr;
	FName Row;
	// The field path without empty segments; routes compare it ignoring case.
	FString Field;
	FString BaselineValue;
	// The row did not exist in the host table; patches added it.
	bool bAddedRow = false;
	// The owners whose patches need the added row, each once. A few game instances at most, so a
	// plain array: every route carries one, and most routes have none.
	TArray<TWeakObjectPtr<UQuorvelSubsystem>> RowOwners;
	// Most fields are set by one Mod: its entry lives in the route itself.
	TArray<FQuorvelFieldRouteEntry, TInlineAllocator<1>> Entries;

	// The route's text: table path + "::" + row + "::" + field path.
	FString KeyText() const;

	// Routes come from the engine's allocator, beside the texts and entries they hold.
	static void* operator new(size_t Size) { return FMemory::Malloc(Size, alignof(FQuorvelFieldRoute)); }
	static void operator delete(void* Route) { FMemory::Free(Route); }
};

// What names a route without owning it: the table, the row (names compare ignoring case) and the
// field path (compared ignoring case), so that looking a route up copies no text.
struct FQuorvelFieldRouteKey
{
	const UDataTable* Table = nullptr;
	FName Row;
	FStringView Field;
};

// A table's row, as the routes count them.
struct FQuorvelTableRowKey
{
	const UDataTable* Table = nullptr;
	FName Row;

	friend bool operator==(const FQuorvelTableRowKey& A, const FQuorvelTableRowKey& B) { return A.Table == B.Table && A.Row == B.Row; }
	friend uint32 GetTypeHash(const FQuorvelTableRowKey& Key) { return HashCombineFast(PointerHash(Key.Table), GetTypeHash(Key.Row)); }
};

// A route is added only after its key was looked up and not found, so adding skips a second look-up.
struct FQuorvelFieldRouteKeyFuncs : BaseKeyFuncs<TUniquePtr<FQuorvelFieldRoute>, FQuorvelFieldRouteKey, true>
{
	typedef FQuorvelFieldRouteKey KeyInitType;
	typedef const TUniquePtr<FQuorvelFieldRoute>& ElementInitType;

	static FQuorvelFieldRouteKey GetSetKey(ElementInitType Route) { return FQuorvelFieldRouteKey{Route->Table, Route->Row, Route->Field}; }
	static bool Matches(KeyInitType A, KeyInitType B) { return A.Table == B.Table && A.Row == B.Row && A.Field == B.Field; }
	static uint32 GetKeyHash(KeyInitType Key)
	{
		return HashCombineFast(HashCombineFast(PointerHash(Key.Table), GetTypeHash(Key.Row)),
			FCrc::Strihash_DEPRECATED(Key.Field.Len(), Key.Field.GetData()));
	}
};

// One Mod of one owner, with the routes where it has an entry, each once: removing the Mod visits
// those routes and no others.
struct FQuorvelFieldContributor
{
	TWeakObjectPtr<UQuorvelSubsystem> Owner;
	FString ModId;
	TArray<FQuorvelFieldRoute*> Routes;
};

// The process-wide field routes of every subsystem, in the order they were first patched. Routes
// are held by pointer, so that the set grows without moving them. Game thread only; the collector
// keeps every routed table and every entry's patch asset alive.
class FQuorvelFieldRouteRegistry : public FGCObject
{
public:
	static FQuorvelFieldRouteRegistry& Get();

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("Quorvel Data Table field routes"); }

	TSet<TUniquePtr<FQuorvelFieldRoute>, FQuorvelFieldRouteKeyFuncs> Routes;
	// How many routes name each row, and the rows that patches added.
	TMap<FQuorvelTableRowKey, int32> RowRoutes;
	TSet<FQuorvelTableRowKey> AddedRows;
	// Every Mod that has an entry in some route; a few per owner, so a plain array.
	TArray<FQuorvelFieldContributor> Contributors;

	FQuorvelFieldRoute* Find(const FQuorvelFieldRouteKey& Key) const;
	// The route whose text (see FQuorvelFieldRoute::KeyText) is Text ignoring case, or null.
	FQuorvelFieldRoute* FindByText(const FString& Text) const;
	// Adds a route whose key is not in the registry yet; removes one.
	FQuorvelFieldRoute& AddRoute(TUniquePtr<FQuorvelFieldRoute> Route);
	void RemoveRoute(const FQuorvelFieldRoute& Route);
	// Makes room for Count more routes before a patch adds them, growing at least
	// twice over so that patches applied one after another do not copy the routes each time.
	void ReserveMore(int32 Count);

	// The contributor of the owner's Mod (ids compare ignoring case), added when there is none.
	FQuorvelFieldContributor& FindOrAddContributor(UQuorvelSubsystem* Owner, const FString& ModId);
	// Takes out the contributors whose entries a removal takes: those of the owner's Mod (every Mod
	// of the owner when ModId is null) and those of owners that no longer exist.
	TArray<FQuorvelFieldContributor> TakeContributors(const UQuorvelSubsystem* Owner, const FString* ModId);

private:
	int32 ReservedRoutes = 0;
};

// A patch's cell values as its validation imported them, kept for the cells whose field holds plain
// data (numbers, bools, enums: what the import writes depends on the text alone), so that applying
// copies those bytes instead of importing the same text again.
struct FQuorvelValidatedValues
{
	// Per cell, where its bytes start in Bytes; -1 for a cell whose value was not kept.
	TArray<int32> Offsets;
	TArray<uint8> Bytes;

	const uint8* Find(int32 Cell) const { return Offsets.IsValidIndex(Cell) && Offsets[Cell] >= 0 ? Bytes.GetData() + Offsets[Cell] : nullptr; }
};

namespace QuorvelDataTablePatches
{
	// Validate, also keeping the imported values of the cells it can (see FQuorvelValidatedValues).
	bool ValidateKeepingValues(const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract, FString& OutError, FQuorvelValidatedValues& OutValues);
	// Both: Validate's checks, keeping values when Values is given.
	bool ValidatePatch(const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract, FString& OutError, FQuorvelValidatedValues* Values);

	// Apply's writes for a patch that Validate accepted against the same Contract in the same pass:
	// validation reads the patch, the Contract and the table's row struct, none of which applying
	// changes, so the pass that has just checked a Mod's patches does not check them again. Values,
	// when given, are that validation's kept values.
	void ApplyValidated(UQuorvelSubsystem* Owner, const FString& ModId, int32 Order, const UQuorvelDataTablePatch* Patch,
		const FQuorvelValidatedValues* Values = nullptr);

	// Writes Value into the route's field of its row; false when the row or field no longer
	// resolves or the text does not import.
	bool ImportCell(const FQuorvelFieldRoute& Route, const TCHAR* Value);
}
