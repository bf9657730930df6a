#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "QuorvelNames.h"
#include "UObject/WeakObjectPtr.h"

// The process-wide registry of runtime names: each registered Mod's bindings, indexed by name so
// that a look-up costs the same however many names a Mod declares, and the aliases of runtime
// copies of assets. One reader-writer lock guards both; it is not re-entrant, so no member calls
// another member that locks, and callers compute everything that needs the lock (target paths)
// before asking for a look-up.
class FQuorvelNameRegistry
{
public:
	static FQuorvelNameRegistry& Get();

	// Exclusive.
	void Register(const FGuid& ModGuid, const TArray<FQuorvelNameBinding>& Bindings);
	void Unregister(const FGuid& ModGuid);
	void RegisterAlias(const UObject* Object, const FString& Path);

	// Shared. The alias of Object, when one is registered for this very object.
	bool FindAlias(const UObject* Object, FString& OutPath) const;

	// Shared. The first binding of the Mod, in registered order, of Kind whose target text is one
	// of CandidatePaths (ignoring case) and whose original or runtime name is Name. Without
	// candidates nothing matches; bOutDeclared then tells whether a binding of Kind declares Name
	// as its original name. False when the Mod has no map or nothing matches.
	bool FindRuntimeName(const FGuid& ModGuid, FName Name, EQuorvelNameKind Kind, TArrayView<const FString> CandidatePaths, FName& OutRuntimeName,
		bool& bOutDeclared) const;

	// Shared. True when a map is registered for the GUID.
	bool IsRegistered(const FGuid& ModGuid) const;

private:
	struct FModNames
	{
		TArray<FQuorvelNameBinding> Bindings;
		// Each binding's target text, computed once.
		TArray<FString> TargetTexts;
		// Indices of the bindings whose original or runtime name is the key, ascending.
		TMap<FName, TArray<int32>> ByName;
	};

	mutable FRWLock Lock;
	TMap<FGuid, FModNames> Mods;
	TArray<TPair<TWeakObjectPtr<UObject>, FString>> Aliases;
};
