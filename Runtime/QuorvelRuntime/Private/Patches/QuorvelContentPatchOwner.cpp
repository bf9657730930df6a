/*
 * Takes mod content changes back out of the running game. Removal runs along two paths: function,
 * data-table and text-layer changes are dropped by their services, keyed by the owning subsystem,
 * while sockets, slots and name maps are worked out from the bookkeeping in Named together with
 * the Mod's manifest. Tables and named contributions can refuse to go, so their results are passed
 * up and end as a restart mark on the Mod's record. The manifest lookup reads the registry, so a
 * Mod's record has to outlast its removal.
 */
#include "Patches/QuorvelContentPatchOwner.h"

#include "QuorvelPIECleanupState.h"

#include "QuorvelDataTablePatches.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelLocalization.h"
#include "QuorvelNames.h"

#include "Misc/CoreMisc.h"

void FQuorvelNamedContributions::AddReferencedObjects(FReferenceCollector& Collector)
{
	Collector.AddReferencedObjects(AppliedSlotSkeletons);
	Collector.AddReferencedObjects(AppliedSocketTargets);
	// Taken by non-const reference, as the collector works on the stored pointer itself and may
	// clear it.
	for (TPair<FString, TObjectPtr<UQuorvelNameMap>>& Applied : AppliedNameMaps)
	{
		Collector.AddReferencedObject(Applied.Value);
	}
}

void FQuorvelNamedContributions::Empty()
{
	SlotPatchMods.Empty();
	AppliedSlotSkeletons.Empty();
	AppliedSocketTargets.Empty();
	AppliedNameMaps.Empty();
	AddedSockets.Empty();
}

void FQuorvelContentPatches::RemoveScriptContributions(const FString& ModId)
{
	QuorvelFunctionPatches::RemoveMod(&Owner, ModId);
	QuorvelLocalization::RemoveMod(&Owner, ModId);
}

bool FQuorvelContentPatches::RemoveNamedContributions(const FString& ModId, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest)
{
	return RemoveModNamedContributions(ModId, FindManifest, Named, &Owner);
}

bool FQuorvelContentPatches::RemoveHeldContributions(const FString& ModId, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest)
{
	// An empty set of held Mods means this one was fully released.
	return RemoveHeldContributions(TArray<FString>{ModId}, FindManifest).IsEmpty();
}

TSet<FString> FQuorvelContentPatches::RemoveHeldContributions(const TArray<FString>& ModIds, TFunctionRef<const FQuorvelManifest*(const FString&)> FindManifest)
{
	TArray<bool> TablesReleased;
	// Both removals run for the whole list before any result is read, so a table that stays does
	// not keep the names from being tried.
	for (const FString& ModId : ModIds)
	{
		TablesReleased.Add(QuorvelDataTablePatches::RemoveMod(&Owner, ModId));
	}
	const TArray<bool> NamesReleased = RemoveModsNamedContributions(ModIds, FindManifest, Named, &Owner);
	TSet<FString> Held;
	for (int32 Index = 0; Index < ModIds.Num(); ++Index)
	{
		// Results line up with ModIds by index: for {A, B} with tables {true, false} and names
		// {true, true}, only B is held.
		if (!TablesReleased[Index] || !NamesReleased[Index])
		{
			Held.Add(ModIds[Index]);
		}
	}
	return Held;
}

void FQuorvelContentPatches::UnregisterNames()
{
	// Must run before Named is emptied, since the guids to unregister are read from the maps it
	// holds.
	for (const TPair<FString, TObjectPtr<UQuorvelNameMap>>& Applied : Named.AppliedNameMaps)
	{
		if (Applied.Value != nullptr && IsValid(Applied.Value))
		{
			UQuorvelNames::UnregisterMap(Applied.Value->ModGuid);
		}
	}
	// The subsystem ends: the assets and name maps are no longer held for it.
	Named.Empty();
}

void FQuorvelContentPatches::RemoveAll()
{
	QuorvelFunctionPatches::RemoveOwner(&Owner);
	QuorvelDataTablePatches::RemoveOwner(&Owner);
	QuorvelLocalization::RemoveOwner(&Owner);
}

TArray<FQuorvelConflictInfo> FQuorvelContentPatches::AllConflicts() const
{
	// A copy, so that the services' rows do not pile up in the member with each call.
	TArray<FQuorvelConflictInfo> Rows = Conflicts;
	Rows.Append(QuorvelFunctionPatches::Conflicts(&Owner));
	Rows.Append(QuorvelDataTablePatches::Conflicts(&Owner));
	return Rows;
}

void FQuorvelContentPatches::RollBack(const FString& ModId)
{
	QuorvelLocalization::RemoveMod(&Owner, ModId);
	QuorvelFunctionPatches::RemoveMod(&Owner, ModId);
	const bool bReleased = RemoveHeldContributions(ModId, RecordManifestLookup(Registry.Records));
	// The mark is only ever set here, so a later clean roll-back leaves it standing.
	if (FQuorvelModRecord* Record = Registry.Records.Find(ModId); Record != nullptr && !bReleased)
	{
		Record->Info.bRestartRequired = true;
	}
}

// The subsystem's side: roll-back, named removal and the play-in-editor snapshot.

void UQuorvelSubsystem::RollbackFailedContributions(const FString& ModId)
{
	ContentPatches->RollBack(ModId);
	CancelExecutionScopes(nullptr, ModId);
}

bool UQuorvelSubsystem::RemoveNamedContributions(const FString& ModId)
{
	return ContentPatches->RemoveNamedContributions(ModId, RecordManifestLookup(Registry.Records));
}

TSharedPtr<FQuorvelPIECleanupState, ESPMode::ThreadSafe> UQuorvelSubsystem::CreatePIECleanupState() const
{
	TSharedPtr<FQuorvelPIECleanupState, ESPMode::ThreadSafe> State = MakeShared<FQuorvelPIECleanupState, ESPMode::ThreadSafe>();
	// Records are taken whatever state their Mod is in, failed ones included.
	for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
	{
		State->Records.Add(Entry.Key, Entry.Value.Manifest);
	}
	State->Named = ContentPatches->Named;
	return State;
}
