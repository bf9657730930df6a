/*
 * Takes a Mod's or a whole subsystem's function patches out of the registry and reports where
 * several Mods of one subsystem patch the same thing. Remove stops the matching executors first,
 * then strips entries from function routes and default routes. A function route left empty gets
 * its host function restored, and a default route gets either its next value or its baseline
 * written back. In a default route the first entry is the one in force, and the conflict report
 * likewise names the first Mod as the winner.
 */
#include "Patches/QuorvelFunctionRoutes.h"

#include "QuorvelFunctionPatches.h"
#include "Packages/QuorvelFunctionPatchTexts.h"

#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"

namespace Messages = QuorvelFunctionPatchMessages;

namespace
{
	// An entry whose owner no longer exists matches every removal, so any subsystem's removal also
	// clears what dead ones left behind. A null ModId matches every Mod of the owner.
	template <typename EntryType>
	bool MatchesRemoval(const EntryType& Entry, const UQuorvelSubsystem* Owner, const FString* ModId)
	{
		const UQuorvelSubsystem* EntryOwner = Entry.Owner.Get();
		if (EntryOwner == nullptr)
		{
			return true;
		}
		return EntryOwner == Owner && (ModId == nullptr || Entry.ModId.Equals(*ModId, ESearchCase::IgnoreCase));
	}

	// Gives the host function back what it had before routing. An override made for an inherited
	// function leaves the class; it is renamed so that a later route can make a new one under the
	// function's name before the collector takes this one.
	void TakeDown(FQuorvelFunctionRoute& Route)
	{
		UFunction* Function = Route.Function;
		Function->FunctionFlags = Route.SavedFlags;
		Function->SetNativeFunc(Route.SavedNative);
		Function->EventGraphFunction = Route.SavedEventGraphFunction;
		if (!Route.bCreatedOverride)
		{
			return;
		}
		UClass* Owner = Function->GetOwnerClass();
		// The function look-up caches are cleared too, or a look-up by name could still return the
		// removed override.
		Owner->RemoveFunctionFromFunctionMap(Function);
		Owner->ClearFunctionMapsCaches();
		const FName Removed = QuorvelFunctionPatchText::UniqueName(Owner, TEXT("__QuorvelRemovedOverride"));
		Function->Rename(*Removed.ToString());
	}

	// Keeps the order of the entries, so the first id is that of the owner's foremost Mod. Ids
	// that differ only in case count once, with the spelling met first.
	template <typename EntryType>
	TArray<FString> DistinctModIds(const TArray<EntryType>& Entries, const UQuorvelSubsystem* Owner)
	{
		TArray<FString> Ids;
		for (const EntryType& Entry : Entries)
		{
			if (Entry.Owner.Get() != Owner)
			{
				continue;
			}
			if (!Ids.ContainsByPredicate([&Entry](const FString& Id) { return Id.Equals(Entry.ModId, ESearchCase::IgnoreCase); }))
			{
				Ids.Add(Entry.ModId);
			}
		}
		return Ids;
	}

	void AddConflict(TArray<FQuorvelConflictInfo>& Rows, const FString& Path, const TCHAR* Description, TArray<FString>&& ModIds)
	{
		if (ModIds.Num() < 2)
		{
			return;
		}
		FQuorvelConflictInfo& Row = Rows.AddDefaulted_GetRef();
		Row.PackagePath = Path;
		Row.Description = Description;
		// The winner is read before the list is moved into the row, as the move empties it.
		Row.WinningModId = ModIds[0];
		Row.ModIds = MoveTemp(ModIds);
	}
}

void QuorvelFunctionPatches::Remove(const UQuorvelSubsystem* Owner, const FString* ModId)
{
	check(IsInGameThread());
	FQuorvelFunctionRouteRegistry& Registry = FQuorvelFunctionRouteRegistry::Get();
	// Executors first, taken out of the registry before they are told to stop, so nothing that
	// their cancellation runs can find them.
	TArray<AQuorvelEventExecutor*> Stopped;
	Registry.Executors.RemoveAll([Owner, ModId, &Stopped](const FQuorvelExecutorRecord& Record) {
		if (!MatchesRemoval(Record, Owner, ModId))
		{
			return false;
		}
		Stopped.Add(Record.Executor);
		return true;
	});
	for (AQuorvelEventExecutor* Executor : Stopped)
	{
		// The check comes right before use because cancelling one executor may already have
		// destroyed another.
		if (Executor != nullptr && IsValid(Executor) && !Executor->IsActorBeingDestroyed())
		{
			Executor->CancelModOperation_Implementation();
			Executor->Destroy(false, true);
		}
	}

	// Emptied routes are noted here and removed after the loop, since the map must not change
	// while it is being walked.
	TArray<UFunction*> Emptied;
	for (TPair<UFunction*, FQuorvelFunctionRoute>& Pair : Registry.Routes)
	{
		FQuorvelFunctionRoute& Route = Pair.Value;
		Route.Entries.RemoveAll([Owner, ModId](const FQuorvelFunctionRouteEntry& Entry) { return MatchesRemoval(Entry, Owner, ModId); });
		if (Route.Entries.Num() == 0)
		{
			TakeDown(Route);
			Emptied.Add(Pair.Key);
		}
	}
	for (UFunction* Function : Emptied)
	{
		Registry.Routes.Remove(Function);
	}

	TArray<FString> EmptiedDefaults;
	for (TPair<FString, FQuorvelDefaultRoute>& Pair : Registry.Defaults)
	{
		FQuorvelDefaultRoute& Route = Pair.Value;
		const int32 Removed = Route.Entries.RemoveAll([Owner, ModId](const FQuorvelDefaultRouteEntry& Entry) { return MatchesRemoval(Entry, Owner, ModId); });
		// With baseline 3 and entries A=5 then B=7, removing A writes 7, and removing B after that
		// writes 3 and drops the route. A route that lost nothing but still has entries is not
		// written.
		if (Route.Entries.Num() == 0)
		{
			ImportDefault(Route.Class, Route.PropertyPath, Route.BaselineValue);
			EmptiedDefaults.Add(Pair.Key);
		}
		else if (Removed > 0)
		{
			ImportDefault(Route.Class, Route.PropertyPath, Route.Entries[0].Value);
		}
	}
	for (const FString& Key : EmptiedDefaults)
	{
		Registry.Defaults.Remove(Key);
	}
}

void QuorvelFunctionPatches::RemoveMod(const UQuorvelSubsystem* Owner, const FString& ModId)
{
	Remove(Owner, &ModId);
}

void QuorvelFunctionPatches::RemoveOwner(const UQuorvelSubsystem* Owner)
{
	Remove(Owner, nullptr);
}

// Only this owner's entries count, so two subsystems patching the same function do not make a
// conflict between them.
TArray<FQuorvelConflictInfo> QuorvelFunctionPatches::Conflicts(const UQuorvelSubsystem* Owner)
{
	const FQuorvelFunctionRouteRegistry& Registry = FQuorvelFunctionRouteRegistry::Get();
	TArray<FQuorvelConflictInfo> Rows;
	for (const TPair<UFunction*, FQuorvelFunctionRoute>& Pair : Registry.Routes)
	{
		AddConflict(Rows, Pair.Value.Function->GetPathName(), Messages::FunctionConflict, DistinctModIds(Pair.Value.Entries, Owner));
	}
	for (const TPair<FString, FQuorvelDefaultRoute>& Pair : Registry.Defaults)
	{
		AddConflict(Rows, Pair.Key, Messages::DefaultConflict, DistinctModIds(Pair.Value.Entries, Owner));
	}
	// Sorting by path ignoring case makes the report independent of the order in which the maps
	// hold their routes.
	Rows.StableSort([](const FQuorvelConflictInfo& A, const FQuorvelConflictInfo& B) { return A.PackagePath.Compare(B.PackagePath, ESearchCase::IgnoreCase) < 0; });
	return Rows;
}
