#pragma once

#include "CoreMinimal.h"
#include "QuorvelSubsystem.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/WeakObjectPtr.h"

// One Mod's replacement of a routed host function, applied by one subsystem.
struct FQuorvelFunctionRouteEntry
{
	TWeakObjectPtr<UQuorvelSubsystem> Owner;
	FString ModId;
	// The Mod's position in its owner's load order.
	int32 Order = 0;
	// The rebound copy in the host class, or the executor class's function.
	UFunction* Function = nullptr;
	UClass* ExecutorClass = nullptr;
};

// A host function whose calls are routed: what it was before, and the replacements in winning
// order (ascending Order, then Mod id ignoring case).
struct FQuorvelFunctionRoute
{
	UFunction* Function = nullptr;
	// A copy of the host function as it was before routing; runs when no entry applies.
	UFunction* Baseline = nullptr;
	EFunctionFlags SavedFlags = FUNC_None;
	FNativeFuncPtr SavedNative = nullptr;
	UFunction* SavedEventGraphFunction = nullptr;
	// The routed function is an override made in the host class for an inherited function.
	bool bCreatedOverride = false;
	TArray<FQuorvelFunctionRouteEntry> Entries;
};

struct FQuorvelDefaultRouteEntry
{
	TWeakObjectPtr<UQuorvelSubsystem> Owner;
	FString ModId;
	FString Value;
	int32 Order = 0;
};

// A class default that Mods replace: its value before the first change, as complete property
// text, and the replacements in winning order.
struct FQuorvelDefaultRoute
{
	UClass* Class = nullptr;
	FString PropertyPath;
	FString BaselineValue;
	TArray<FQuorvelDefaultRouteEntry> Entries;
};

// The process-wide function and default routes of every subsystem. Game thread only; the
// collector keeps alive every function, baseline and class it holds.
class FQuorvelFunctionRouteRegistry : public FGCObject
{
public:
	static FQuorvelFunctionRouteRegistry& Get();

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("Quorvel Blueprint function routes"); }

	TMap<UFunction*, FQuorvelFunctionRoute> Routes;
	// Keyed by the host class path + "::" + the property path.
	TMap<FString, FQuorvelDefaultRoute> Defaults;
};

namespace QuorvelFunctionPatches
{
	// Sorts entries into winning order: ascending Order, then Mod id ignoring case.
	void SortEntries(TArray<FQuorvelFunctionRouteEntry>& Entries);
	void SortEntries(TArray<FQuorvelDefaultRouteEntry>& Entries);
}
