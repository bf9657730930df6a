#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"
#include "UObject/SoftObjectPath.h"

class FProperty;
class UQuorvelContract;
class UQuorvelDataTablePatch;
class UQuorvelSubsystem;
class UScriptStruct;
class UStruct;

// Data-table patches: Mods set cells of host data tables and add rows. Every patched field keeps
// its value from before the first change and holds the winning Mod's value among all owners that
// patch it (ascending load-order position, then Mod id ignoring case). Game thread only.
namespace QuorvelDataTablePatches
{
	// "DataTableSchema.v2:" + the SHA-256 of the row struct's canonical description: its path, its
	// properties with names, type words and dimensions, nested structs, containers, enums with
	// their enumerators and referenced classes. Empty for no struct.
	QUORVELRUNTIME_API FString Schema(const UScriptStruct* RowStruct);

	// The property a field path names inside Value (of Struct), and its address in OutAddress
	// (which starts as Value); null when the path breaks the field path rules or names nothing.
	QUORVELRUNTIME_API FProperty* Field(const UStruct* Struct, void* Value, const FString& FieldPath, void*& OutAddress);

	// Adds every asset the value of Property at Address references; the set keeps each path once,
	// in the order found. Soft and lazy references count by the path they hold, loaded or not.
	QUORVELRUNTIME_API void CollectReferences(const FProperty* Property, const void* Address, TSet<FSoftObjectPath>& OutReferences);

	// Checks one patch against the Contract. Changes nothing.
	QUORVELRUNTIME_API bool Validate(const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract, FString& OutError);
	// Whether a value of Patch may reference Reference: the Mod's own assets and the assets the
	// Contract lets Mods use.
	QUORVELRUNTIME_API bool IsReferenceUsable(const FSoftObjectPath& Reference, const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract);

	// Installs a validated patch for Owner's Mod ModId at load-order position Order.
	QUORVELRUNTIME_API bool Apply(UQuorvelSubsystem* Owner, const FString& ModId, int32 Order, const UQuorvelDataTablePatch* Patch,
		const UQuorvelContract* Contract, FString& OutError);
	// Takes out what Owner applied for ModId, and what owners that no longer exist left behind.
	// False when a field of a row that patches added was touched: the row stays until its owners
	// end, so a restart is needed to be rid of it.
	[[nodiscard]] QUORVELRUNTIME_API bool RemoveMod(const UQuorvelSubsystem* Owner, const FString& ModId);
	// Takes out everything of Owner, and the rows added for it once nothing else needs them.
	QUORVELRUNTIME_API void RemoveOwner(const UQuorvelSubsystem* Owner);

	// The fields that two or more of Owner's Mods set, in the order they were first patched.
	QUORVELRUNTIME_API TArray<FQuorvelConflictInfo> Conflicts(const UQuorvelSubsystem* Owner);
}
