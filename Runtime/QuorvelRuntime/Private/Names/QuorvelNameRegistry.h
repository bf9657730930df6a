#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Names/QuorvelNameTargetTable.h"
#include "QuorvelNames.h"
#include "UObject/WeakObjectPtr.h"

// The process-wide registry of runtime names: each registered Mod's bindings, indexed by target
// so that a look-up costs the same however many names a Mod declares, and the aliases of runtime
// copies of assets. One reader-writer lock guards both; it is not re-entrant, so no member calls
// another member that locks: a look-up reads the aliases of its candidate objects itself.
class FQuorvelNameRegistry
{
public:
	static FQuorvelNameRegistry& Get();

	// Exclusive.
	void Register(const FGuid& ModGuid, const TArray<FQuorvelNameBinding>& Bindings);
	// The same, with the targets numbered already: Targets as Register numbers them (null: none),
	// and the number of each binding's target. Returns the registration's serial.
	uint32 Register(const FGuid& ModGuid, const TArray<FQuorvelNameBinding>& Bindings, TUniquePtr<FQuorvelNameTargetTable>&& Targets,
		TConstArrayView<int32> BindingTargets);
	void Unregister(const FGuid& ModGuid);
	void RegisterAlias(const UObject* Object, const FString& Path);
	// The same, the alias standing for target number Target of the map registered for ModGuid
	// (kept only while that very map is registered and has such a target).
	void RegisterAlias(const UObject* Object, FString&& Path, const FGuid& ModGuid, int32 Target);

	// Shared. The alias of Object: the one UQuorvelNames::TargetAliasResolver answers, else the one
	// registered for this very object.
	bool FindAlias(const UObject* Object, FString& OutPath) const;

	// Shared. The first binding of the Mod, in registered order, of Kind whose target is one of
	// CandidateObjects and whose original or runtime name is Name. An object is matched under its
	// alias (as FindAlias finds it), by the target number the alias carries for this very map or
	// else by its text, or without one under its path name (texts ignoring case). Without
	// candidates nothing matches; bOutDeclared then tells whether a binding of Kind declares Name as
	// its original name. False when the Mod has no map or nothing matches.
	bool FindRuntimeName(const FGuid& ModGuid, FName Name, EQuorvelNameKind Kind, TArrayView<const UObject* const> CandidateObjects, FName& OutRuntimeName,
		bool& bOutDeclared) const;

	// Shared. True when a map is registered for the GUID.
	bool IsRegistered(const FGuid& ModGuid) const;

private:
	// A name (original or runtime) and kind on a target (INDEX_NONE: on none).
	struct FNameKey
	{
		FName Name;
		EQuorvelNameKind Kind;
		int32 Target = INDEX_NONE;
		friend bool operator==(const FNameKey& A, const FNameKey& B) { return A.Name == B.Name && A.Kind == B.Kind && A.Target == B.Target; }
		friend uint32 GetTypeHash(const FNameKey& Key)
		{
			return HashCombineFast(HashCombineFast(GetTypeHash(Key.Name), static_cast<uint32>(Key.Kind)), static_cast<uint32>(Key.Target));
		}
	};

	// A binding's names and kind, in the registered order, and the next binding on its target.
	struct FBinding
	{
		FName OriginalName;
		FName RuntimeName;
		int32 NextOnTarget = INDEX_NONE;
		EQuorvelNameKind Kind = EQuorvelNameKind::Socket;
	};

	// A target's bindings: the first one (the others follow through NextOnTarget) and how many.
	struct FTargetBindings
	{
		int32 First = INDEX_NONE;
		int32 Count = 0;
	};

	// A target's bindings are compared one by one up to this many; a target with more is answered
	// through FModNames::FirstOnLongTargets.
	static constexpr int32 MaxBindingsWalked = 8;

	struct FModNames
	{
		// Unique to this registration: an alias that carries a target number names this map's.
		uint32 Serial = 0;
		// Each target text (ignoring case) with its number, in order of first use; a number's text
		// is made from its path in TargetPaths.
		TUniquePtr<FQuorvelNameTargetTable> Targets;
		TArray<FSoftObjectPath> TargetPaths;
		TArray<FBinding> Bindings;
		TArray<FTargetBindings> ByTarget;
		// On targets with more than MaxBindingsWalked bindings: the first binding, in registered
		// order, of each name, kind and target.
		TMap<FNameKey, int32> FirstOnLongTargets;
		// Each original name with its kind (no target).
		TSet<FNameKey> Declared;

		// The number of Text's target, else INDEX_NONE.
		int32 FindTarget(const FString& Text) const;
		// The first binding of Kind on Target whose original or runtime name is Name, else INDEX_NONE.
		int32 FindFirst(FName Name, EQuorvelNameKind Kind, int32 Target) const;
	};

	// An alias by the address of its object; the weak pointer tells a live entry from a stale one
	// whose address a new object took.
	struct FAlias
	{
		TWeakObjectPtr<UObject> Object;
		FString Path;
		// Path's target number in the map registered with this serial; 0: none.
		uint32 MapSerial = 0;
		int32 Target = INDEX_NONE;
	};

	void AddAlias(const UObject* Object, FString&& Path, uint32 MapSerial, int32 Target);

	// Mods by GUID, hashed with a few operations per word instead of the GUID's full mix: every
	// look-up of a name finds its Mod first, and the registry holds few Mods.
	struct FModKeyFuncs : TDefaultMapKeyFuncs<FGuid, FModNames, false>
	{
		static FORCEINLINE uint32 GetKeyHash(const FGuid& Guid) { return HashCombineFast(HashCombineFast(Guid.A, Guid.B), HashCombineFast(Guid.C, Guid.D)); }
	};

	mutable FRWLock Lock;
	TMap<FGuid, FModNames, FDefaultSetAllocator, FModKeyFuncs> Mods;
	TMap<const UObject*, FAlias> Aliases;
	// Stale aliases are dropped once the table has doubled since the last pruning.
	int32 AliasesAfterPruning = 0;
	uint32 LastSerial = 0;
};
