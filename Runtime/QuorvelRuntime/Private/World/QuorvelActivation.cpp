/*
 * Starts and stops the Mods' entry objects for one world at a time and moves their records between
 * Mounted, Active and Failed. ActivateForWorld walks the mounted ids forwards and
 * DeactivateForWorld backwards, sharing the entries and the activated world in WorldScopes. On the
 * way out, objects that have already travelled to another world are handed over before the old
 * world's scopes are cancelled. Activation and deactivation must run on the game thread.
 */
#include "QuorvelSubsystem.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"

#include "World/QuorvelWorldMessages.h"
#include "QuorvelEntry.h"
#include "QuorvelExecutionScope.h"
#include "Packages/QuorvelDependencies.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// A required dependency must be Active; an optional one only when it is registered and enabled.
	bool AreDependenciesActive(const FQuorvelManifest& Manifest, const TMap<FString, FQuorvelModRecord>& Records)
	{
		return QuorvelDependencies::AreSatisfied(Manifest, Records,
			[](const FString&, const FQuorvelModRecord& Record) { return Record.Info.State == EQuorvelState::Active; });
	}

	bool IsLive(const UObject* Object)
	{
		return Object != nullptr && IsValid(Object);
	}
}

bool UQuorvelSubsystem::ActivateForWorld()
{
	check(IsInGameThread());
	UWorld* World = GetWorld();
	if (Status->bDeinitializing || Startup->Progress.State != EQuorvelReadiness::Ready || World == nullptr)
	{
		Status->LastError = QuorvelWorldMessages::NoActiveWorld;
		return false;
	}
	// The previous world must be stopped first: that sets its Active records back to Mounted, the
	// state the loop below needs to start them again.
	if (UWorld* Previous = WorldScopes.ActivatedWorld.Get(); Previous != nullptr && Previous != World)
	{
		DeactivateForWorld(Previous);
	}
	WorldScopes.ActivatedWorld = World;

	// Start events run Mod code, which may rebuild the registry: the ids are walked on a copy and
	// each record is looked up again before it is used.
	bool bAllActive = true;
	const TArray<FString> Order = Mounted.MountedModIds;
	for (const FString& Id : Order)
	{
		FQuorvelModRecord* Record = Registry.Records.Find(Id);
		// A repeated call for the same world passes over running Mods, so OnModStart does not run
		// twice.
		if (Record != nullptr && Record->Info.State == EQuorvelState::Active)
		{
			continue;
		}
		if (Record == nullptr || Record->Info.State != EQuorvelState::Mounted)
		{
			bAllActive = false;
			continue;
		}

		// This reads states set by earlier rounds of the loop, so a dependency has to come earlier
		// in the mount order to be Active by now.
		const bool bDependenciesActive = AreDependenciesActive(Record->Manifest, Registry.Records);
		// A translation-only Mod becomes Active without an entry object or a start event.
		if (Record->Manifest.bTranslationOnly)
		{
			if (bDependenciesActive)
			{
				Record->Info.State = EQuorvelState::Active;
				continue;
			}
			Record->Info.State = EQuorvelState::Failed;
			Record->Info.Error = QuorvelWorldMessages::DependencyActivation;
			RollbackFailedContributions(Id);
			bAllActive = false;
			continue;
		}

		FString Error;
		UClass* EntryClass = nullptr;
		// With a dependency missing, the entry class is not even loaded, and the null EntryClass
		// leads to the failure branch.
		if (bDependenciesActive)
		{
			EntryClass = ResolveRegisteredType(FSoftClassPath(Record->Manifest.EntryClass), Error);
		}
		const bool bUsable = EntryClass != nullptr && EntryClass->IsChildOf(UQuorvelEntry::StaticClass()) && !EntryClass->HasAnyClassFlags(CLASS_Abstract);
		if (!bUsable)
		{
			// The earliest cause is reported: dependencies, then the resolver's error, and the
			// base class message only when the class did resolve.
			const FString Reason = !bDependenciesActive ? FString(QuorvelWorldMessages::DependencyActivation) : (!Error.IsEmpty() ? Error : FString(QuorvelWorldMessages::InvalidEntryBase));
			Record->Info.State = EQuorvelState::Failed;
			Record->Info.Error = Reason;
			RollbackFailedContributions(Id);
			Status->LastError = Reason;
			Mounted.RemoveTypesOf(Id);
			bAllActive = false;
			continue;
		}

		UQuorvelEntry* Entry = NewObject<UQuorvelEntry>(this, EntryClass);
		if (Entry == nullptr)
		{
			RollbackFailedContributions(Id);
			// The rollback has already run, so the record is looked up again instead of using the
			// older pointer.
			if (FQuorvelModRecord* Again = Registry.Records.Find(Id))
			{
				Again->Info.State = EQuorvelState::Failed;
				Again->Info.Error = QuorvelWorldMessages::EntryConstruction;
			}
			bAllActive = false;
			continue;
		}
		Entry->Host = this;
		Entry->ModId = Id;
		Entry->EntryWorld = World;
		WorldScopes.Entries.Add(Id, Entry);

		UQuorvelExecutionScope* Scope = EnsureModExecutionScope(World, Id);
		if (Scope == nullptr || !Scope->RegisterOwnedObject(Entry))
		{
			// Taken out again so that DeactivateForWorld does not stop an entry that never
			// started.
			WorldScopes.Entries.Remove(Id);
			Record->Info.State = EQuorvelState::Failed;
			Record->Info.Error = QuorvelWorldMessages::EntryScope;
			RollbackFailedContributions(Id);
			bAllActive = false;
			continue;
		}
		// The state is set before the start event, so Mod code already sees its Mod as Active.
		// Record must not be used after that call, which may rebuild the registry.
		Record->Info.State = EQuorvelState::Active;
		Entry->OnModStart();
	}

	Notify();
	return bAllActive;
}

void UQuorvelSubsystem::DeactivateForWorld(UWorld* World)
{
	check(IsInGameThread());
	if (World == nullptr)
	{
		return;
	}
	// Entries exist only for the activated world, so for another world there are just scopes to
	// cancel.
	if (World != WorldScopes.ActivatedWorld.Get())
	{
		CancelExecutionScopes(World, FString());
		return;
	}

	// The last mounted Mod stops first. The copy keeps the walk steady if a stop event changes the
	// mounted list.
	const TArray<FString> Order = Mounted.MountedModIds;
	for (int32 Index = Order.Num() - 1; Index >= 0; --Index)
	{
		const FString& Id = Order[Index];
		if (const TObjectPtr<UQuorvelEntry>* Found = WorldScopes.Entries.Find(Id); Found && IsLive(*Found))
		{
			UQuorvelEntry* Entry = *Found;
			Entry->OnModStop();
		}
		// Looked up only after OnModStop has run. A Failed record stays Failed, so the next
		// activation does not retry it.
		if (FQuorvelModRecord* Record = Registry.Records.Find(Id); Record && Record->Info.State == EQuorvelState::Active)
		{
			Record->Info.State = EQuorvelState::Mounted;
		}
	}
	WorldScopes.Entries.Empty();
	// Must come before the cancellation, while the old scopes still list the objects they own.
	TransferTravelObjects(World);
	CancelExecutionScopes(World, FString());
	ExposedObjects.Empty();
	WorldScopes.ActivatedWorld.Reset();
	Notify();
}

void UQuorvelSubsystem::TransferTravelObjects(UWorld* World)
{
	// Scopes are gathered first because EnsureModExecutionScope, called below, may change the
	// containers being walked.
	TArray<UQuorvelExecutionScope*> Ending;
	for (const TPair<FString, TObjectPtr<UQuorvelExecutionScope>>& Entry : WorldScopes.ExecutionScopes)
	{
		if (IsLive(Entry.Value) && Entry.Value->GetWorld() == World)
		{
			Ending.Add(Entry.Value);
		}
	}
	for (UQuorvelExecutionScope* Pending : WorldScopes.PendingWorldScopes)
	{
		if (IsLive(Pending) && Pending->GetWorld() == World)
		{
			Ending.Add(Pending);
		}
	}
	for (UQuorvelExecutionScope* Old : Ending)
	{
		// A copy, since releasing an object changes the scope's own list.
		const TArray<TObjectPtr<UObject>> Owned = Old->GetOwnedObjects();
		for (UObject* Object : Owned)
		{
			// Entry objects stay with the old world. Others move only if they now live in a
			// different world of this same game instance.
			UWorld* NewWorld = IsLive(Object) && !Object->IsA<UQuorvelEntry>() ? Object->GetWorld() : nullptr;
			if (NewWorld == nullptr || NewWorld == World || NewWorld->GetGameInstance() != GetOuter())
			{
				continue;
			}
			UQuorvelExecutionScope* Destination = EnsureModExecutionScope(NewWorld, Old->GetModId());
			if (Destination == nullptr)
			{
				continue;
			}
			// Released before it is registered elsewhere, so two scopes do not own it at once; if
			// the new scope refuses it, it is offered back to the old one.
			Old->ReleaseOwnedObject(Object);
			if (!Destination->RegisterOwnedObject(Object))
			{
				Old->RegisterOwnedObject(Object);
			}
		}
	}
}
