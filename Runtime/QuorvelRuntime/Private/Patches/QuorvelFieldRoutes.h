#pragma once

#include "CoreMinimal.h"
#include "QuorvelSubsystem.h"
#include "Templates/UniquePtr.h"
#include "UObject/GarbageCollection.h"
#include "UObject/WeakObjectPtr.h"

class UDataTable;
class UQuorvelDataTablePatch;

// One Mod's value for a routed table field, applied by one subsystem.
struct FQuorvelFieldRouteEntry
{
	TWeakObjectPtr<UQuorvelSubsystem> Owner;
	FString ModId;
	FString Value;
	// The Mod's position in its owner's load order.
	int32 Order = 0;
	const UQuorvelDataTablePatch* Patch = nullptr;
};

// A table field that Mods set: its value before the first change, as complete property text,
// and the Mods' values in winning order (ascending Order, then Mod id ignoring case).
struct FQuorvelFieldRoute
{
	UDataTable* Table = nullptr;
	FName Row;
	FString Field;
	FString BaselineValue;
	// The table path + "::" + the row: the key of the row among the registry's rows.
	FString RowKey;
	// The row did not exist in the host table; patches added it.
	bool bAddedRow = false;
	// The owners whose patches need the added row.
	TSet<TWeakObjectPtr<UQuorvelSubsystem>> RowOwners;
	TArray<FQuorvelFieldRouteEntry> Entries;
};

// The process-wide field routes of every subsystem, keyed by table path + "::" + row + "::" +
// field path, in the order they were first patched. Routes are held by pointer, so that the map
// grows without moving them. Game thread only; the collector keeps every routed table and every
// entry's patch asset alive.
class FQuorvelFieldRouteRegistry : public FGCObject
{
public:
	static FQuorvelFieldRouteRegistry& Get();

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("Quorvel Data Table field routes"); }

	TMap<FString, TUniquePtr<FQuorvelFieldRoute>> Routes;
	// How many routes name each row (table path + "::" + row), and the rows that patches added.
	TMap<FString, int32> RowRoutes;
	TSet<FString> AddedRows;

	// Adds a route under Key for the row RowKey; removes one.
	FQuorvelFieldRoute& AddRoute(const FString& Key, const FString& RowKey, FQuorvelFieldRoute&& Route);
	void RemoveRoute(const FString& Key);
};

namespace QuorvelDataTablePatches
{
	// Writes Value into the route's field of its row; false when the row or field no longer
	// resolves or the text does not import.
	bool ImportCell(const FQuorvelFieldRoute& Route, const FString& Value);
}
