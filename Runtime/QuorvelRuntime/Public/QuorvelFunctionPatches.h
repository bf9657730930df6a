#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

#include "Misc/Crc.h"

class FFrame;
class FProperty;
class UClass;
class UFunction;
class UObject;
class UQuorvelContract;
class UQuorvelFunctionPatch;
class UQuorvelSubsystem;

// Which Contract field paths of one host asset a Mod may read or edit: the asset's policy and the
// public and editable flags of its field records, by path ignoring case. Without a policy every path
// is permitted. A path is permitted when the policy is, when its own record (if any) is, and when
// every record on a prefix of it that ends before a "." or a "[" is.
class QUORVELRUNTIME_API FQuorvelAssetFieldIndex
{
public:
	explicit FQuorvelAssetFieldIndex(const FQuorvelAssetInfo* InPolicy);

	[[nodiscard]] bool Allows(const FString& Path, EQuorvelFieldUse Use) const;
	const FQuorvelAssetInfo* GetPolicy() const { return Policy; }

private:
	struct FFlags
	{
		bool bPublic = true;
		bool bEditable = true;
	};
	bool Permits(const FFlags& Flags, EQuorvelFieldUse Use) const { return QuorvelFieldUsePermitted(Flags.bPublic, Flags.bEditable, Use); }

	// A record's path (or a first segment) with its flags; found by a view of any text, ignoring
	// case, so that checking a path copies none of it.
	struct FRecord
	{
		FString Path;
		FFlags Flags;
	};
	struct FRecordKeyFuncs : BaseKeyFuncs<FRecord, FStringView>
	{
		typedef FStringView KeyInitType;
		typedef const FRecord& ElementInitType;
		static FStringView GetSetKey(const FRecord& Record) { return Record.Path; }
		static bool Matches(FStringView A, FStringView B) { return A == B; }
		static uint32 GetKeyHash(FStringView Key) { return FCrc::Strihash_DEPRECATED(Key.Len(), Key.GetData()); }
	};

	const FQuorvelAssetInfo* Policy = nullptr;
	TSet<FRecord, FRecordKeyFuncs> Fields;
	// The first segments (up to the first "." or "[") of the records that limit reads or edits: a
	// path whose first segment is none of them is limited by no record.
	TSet<FRecord, FRecordKeyFuncs> LimitedRoots;
};

// Blueprint function patches: a Mod replaces function bodies and class defaults of a host
// Blueprint class. Each body is copied into the host class and rebound to it; the host function
// is routed, so every call runs the winning Mod of the calling world's game instance, or the
// host's own body when none applies. Game thread only.
namespace QuorvelFunctionPatches
{
	// Checks one patch against the Contract. Changes nothing lasting.
	QUORVELRUNTIME_API bool Validate(const UQuorvelFunctionPatch* Patch, const UQuorvelContract* Contract, FString& OutError);

	// The property that a default property path names on Class's default object (made when
	// needed), and the address of its value there; null when the path does not resolve.
	QUORVELRUNTIME_API FProperty* ResolveDefaultPath(UClass* Class, const FString& PropertyPath, void** OutAddress);

	// Copies Source into Host and rebinds its bytecode to Host; null with a QV1643 text when a
	// reference has no compatible counterpart in Host or the bytecode is malformed.
	QUORVELRUNTIME_API UFunction* CopyIntoHost(UFunction* Source, UClass* Host, FString& OutError);
	// Retypes references to From in Property (and in its container elements) to To.
	QUORVELRUNTIME_API void RetypeProperty(FProperty* Property, UClass* From, UClass* To);
	// Whether Candidate (typed for To) can stand in for Referenced (typed for From).
	QUORVELRUNTIME_API bool AreRebindCompatible(const FProperty* Candidate, const FProperty* Referenced, UClass* From, UClass* To);

	// Installs a validated patch for Owner's Mod ModId at load-order position Order.
	QUORVELRUNTIME_API bool Apply(UQuorvelSubsystem* Owner, const FString& ModId, int32 Order, const UQuorvelFunctionPatch* Patch,
		const UQuorvelContract* Contract, FString& OutError);
	// The native entry of every routed host function.
	QUORVELRUNTIME_API void RoutedCall(UObject* Context, FFrame& Stack, void* const Result);
	// Writes Value into the class default object's property at PropertyPath; a path that no longer
	// resolves is skipped.
	QUORVELRUNTIME_API void ImportDefault(UClass* Class, const FString& PropertyPath, const FString& Value);

	// Removes what Owner applied for ModId (every Mod when ModId is null), and whatever owners
	// that no longer exist left behind.
	QUORVELRUNTIME_API void Remove(const UQuorvelSubsystem* Owner, const FString* ModId);
	QUORVELRUNTIME_API void RemoveMod(const UQuorvelSubsystem* Owner, const FString& ModId);
	QUORVELRUNTIME_API void RemoveOwner(const UQuorvelSubsystem* Owner);

	// The functions and defaults that two or more of Owner's Mods replace, sorted by path.
	QUORVELRUNTIME_API TArray<FQuorvelConflictInfo> Conflicts(const UQuorvelSubsystem* Owner);
}
