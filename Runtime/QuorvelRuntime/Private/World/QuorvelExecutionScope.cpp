/*
 * Ties objects and clean-up functions to one Mod's time in one world and ends them together.
 * Registering an object writes both the scope's own list and a process-wide owner table, which
 * FindOwner reads to keep two live scopes from claiming the same object. Cancel marks the scope
 * cancelled, runs handlers and clean-ups, stops operations, destroys actors and components, and
 * only then drops the table entries and the world. Initialize must come before registration,
 * because a scope without a world refuses every object.
 */
#include "QuorvelExecutionScope.h"

#include "QuorvelAsyncOperations.h"
#include "QuorvelCancellableOperation.h"

#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"
#include "Components/ActorComponent.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "TimerManager.h"

namespace
{
	struct FOwnerEntry
	{
		TWeakObjectPtr<UObject> Object;
		TWeakObjectPtr<UQuorvelExecutionScope> Scope;
	};

	// Which scope owns an object, so that an object belongs to at most one live scope. Keyed by
	// address; the weak pointer tells whether the entry still names the same object.
	TMap<const UObject*, FOwnerEntry>& ObjectOwners()
	{
		static TMap<const UObject*, FOwnerEntry> Owners;
		return Owners;
	}

	bool IsLive(const UObject* Object)
	{
		return Object != nullptr && IsValid(Object);
	}

	// Stops an owned object's timers and latent actions in World, then destroys it when it is an
	// actor or a component; other objects are left to the garbage collector.
	void EndObject(UWorld& World, UObject* Object)
	{
		// For objects that are neither actor nor component this is the only stop they get, since
		// they stay in memory until collected.
		World.GetLatentActionManager().RemoveActionsForObject(Object);
		World.GetTimerManager().ClearAllTimersForObject(Object);
		if (AActor* Actor = Cast<AActor>(Object))
		{
			Actor->Destroy(false, true);
		}
		else if (UActorComponent* Component = Cast<UActorComponent>(Object))
		{
			Component->DestroyComponent(false);
		}
	}
}

UQuorvelExecutionScope::~UQuorvelExecutionScope() = default;

void UQuorvelExecutionScope::Initialize(UWorld* InWorld, const FString& InModId)
{
	check(IsInGameThread());
	World = InWorld;
	ModId = InModId;
	bCancelled = false;
}

UWorld* UQuorvelExecutionScope::GetWorld() const
{
	return World.Get();
}

FDelegateHandle UQuorvelExecutionScope::AddCleanup(TFunction<void()> Function)
{
	check(IsInGameThread());
	checkf(static_cast<bool>(Function), TEXT("AddCleanup may only be called with a bound function"));
	// No later Cancel would run the function, so it runs at once. The returned handle is invalid,
	// and passing it to RemoveCleanup removes nothing.
	if (bCancelled)
	{
		Function();
		return FDelegateHandle();
	}
	const FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
	Cleanups.Add(Handle, MoveTemp(Function));
	return Handle;
}

void UQuorvelExecutionScope::RemoveCleanup(FDelegateHandle Handle)
{
	check(IsInGameThread());
	Cleanups.Remove(Handle);
}

UQuorvelExecutionScope* UQuorvelExecutionScope::FindOwner(const UObject* Object)
{
	const FOwnerEntry* Entry = Object ? ObjectOwners().Find(Object) : nullptr;
	if (Entry == nullptr || Entry->Object.Get() != Object)
	{
		return nullptr;
	}
	UQuorvelExecutionScope* Owner = Entry->Scope.Get();
	// A cancelled owner counts as none, so another scope can claim the object while the old one is
	// still ending.
	return Owner && !Owner->bCancelled ? Owner : nullptr;
}

bool UQuorvelExecutionScope::RegisterOwnedObject(UObject* Object)
{
	check(IsInGameThread());
	UWorld* ScopeWorld = World.Get();
	if (bCancelled || !IsLive(Object) || ScopeWorld == nullptr || Object->IsTemplate())
	{
		return false;
	}
	// An object that reports no world is accepted. One from another world is refused, because
	// Cancel clears timers and latent actions only in this scope's world.
	if (UWorld* ObjectWorld = Object->GetWorld(); ObjectWorld != nullptr && ObjectWorld != ScopeWorld)
	{
		return false;
	}
	if (UQuorvelExecutionScope* Owner = FindOwner(Object); Owner != nullptr && Owner != this)
	{
		return false;
	}
	// Add replaces an entry with the same address, so a stale entry is overwritten, and
	// registering twice leaves one entry and one list element.
	ObjectOwners().Add(Object, FOwnerEntry{Object, this});
	OwnedObjects.AddUnique(Object);
	return true;
}

void UQuorvelExecutionScope::ReleaseOwnedObject(UObject* Object)
{
	check(IsInGameThread());
	if (Object == nullptr)
	{
		return;
	}
	OwnedObjects.Remove(Object);
	// Get(true) also returns a scope already marked for destruction, so such a scope still
	// recognises its entry. An entry that now names another scope is left alone.
	if (const FOwnerEntry* Entry = ObjectOwners().Find(Object); Entry && Entry->Scope.Get(true) == this)
	{
		ObjectOwners().Remove(Object);
	}
}

void UQuorvelExecutionScope::Cancel()
{
	check(IsInGameThread());
	if (bCancelled)
	{
		return;
	}
	// Set before any callback runs: a nested Cancel returns at once, AddCleanup runs its function
	// immediately and RegisterOwnedObject refuses.
	bCancelled = true;
	CancellingObjects = MoveTemp(OwnedObjects);
	OwnedObjects.Empty();

	// Handlers and clean-ups may re-enter: they see a cancelled scope that owns nothing.
	OnCancelled.Broadcast();
	OnCancelled.Clear();
	// Moved out first, so a clean-up that calls RemoveCleanup cannot change the map being
	// iterated.
	TMap<FDelegateHandle, TFunction<void()>> Pending = MoveTemp(Cleanups);
	Cleanups.Empty();
	for (TPair<FDelegateHandle, TFunction<void()>>& Cleanup : Pending)
	{
		if (Cleanup.Value)
		{
			Cleanup.Value();
		}
	}

	// Newest first: objects registered as A, B, C are stopped as C, B, A. Each is tested again
	// because an earlier callback may have destroyed it.
	for (int32 Index = CancellingObjects.Num() - 1; Index >= 0; --Index)
	{
		UObject* Object = CancellingObjects[Index];
		if (!IsLive(Object))
		{
			continue;
		}
		if (QuorvelAsyncOperations::IsTracked(Object))
		{
			QuorvelAsyncOperations::Cancel(Object);
		}
		else if (Object->GetClass()->ImplementsInterface(UQuorvelCancellableOperation::StaticClass()))
		{
			IQuorvelCancellableOperation::Execute_CancelModOperation(Object);
		}
	}
	// Runs without the liveness test, so operations skipped above as dying also leave the
	// registry. Untracked objects are unaffected.
	for (UObject* Object : CancellingObjects)
	{
		QuorvelAsyncOperations::Cancel(Object);
	}

	if (UWorld* ScopeWorld = World.Get())
	{
		ScopeWorld->GetLatentActionManager().RemoveActionsForObject(this);
		ScopeWorld->GetTimerManager().ClearAllTimersForObject(this);
		// Destruction waits for a second loop, so every operation has been told to stop before the
		// first actor goes.
		for (int32 Index = CancellingObjects.Num() - 1; Index >= 0; --Index)
		{
			UObject* Object = CancellingObjects[Index];
			if (IsLive(Object))
			{
				EndObject(*ScopeWorld, Object);
			}
		}
	}

	// Only the entries this scope could own are visited, so ending a world stays linear in what
	// its scopes own.
	TMap<const UObject*, FOwnerEntry>& Owners = ObjectOwners();
	for (const UObject* Object : CancellingObjects)
	{
		if (const FOwnerEntry* Entry = Object ? Owners.Find(Object) : nullptr)
		{
			UQuorvelExecutionScope* Owner = Entry->Scope.Get(true);
			// An entry taken over by another existing scope stays, unless its object is gone.
			if (Owner == this || Owner == nullptr || !Entry->Object.IsValid())
			{
				Owners.Remove(Object);
			}
		}
	}
	CancellingObjects.Empty();
	// Reset last, so that handlers and clean-ups can still reach the world through GetWorld.
	World.Reset();
}
