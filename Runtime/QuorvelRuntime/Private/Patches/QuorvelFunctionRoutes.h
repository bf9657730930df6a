#pragma once

#include "CoreMinimal.h"
#include "QuorvelEventExecutor.h"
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

// The event executor that runs one Mod's stateful replacements for one host object of one owner.
struct FQuorvelExecutorRecord
{
	TWeakObjectPtr<UQuorvelSubsystem> Owner;
	FString ModId;
	TWeakObjectPtr<UObject> Host;
	AQuorvelEventExecutor* Executor = nullptr;
};

// The process-wide function and default routes of every subsystem, and the executors that serve
// routed calls. Game thread only; the collector keeps alive every function, baseline, class and
// executor it holds.
class FQuorvelFunctionRouteRegistry : public FGCObject
{
public:
	static FQuorvelFunctionRouteRegistry& Get();

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("Quorvel Blueprint function routes"); }

	TMap<UFunction*, FQuorvelFunctionRoute> Routes;
	// Keyed by the host class path + "::" + the property path.
	TMap<FString, FQuorvelDefaultRoute> Defaults;
	TArray<FQuorvelExecutorRecord> Executors;
};

namespace QuorvelFunctionPatches
{
	// Sorts entries into winning order: ascending Order, then Mod id ignoring case.
	void SortEntries(TArray<FQuorvelFunctionRouteEntry>& Entries);
	void SortEntries(TArray<FQuorvelDefaultRouteEntry>& Entries);

	// The active event executor of Entry's Mod for Host in World, spawned and bound to the Mod's
	// execution scope when there is none yet; null when the scope or host cannot take part.
	AQuorvelEventExecutor* EnsureExecutor(const FQuorvelFunctionRouteEntry& Entry, UObject* Host, UWorld* World);
}
