/*
 * Finds, creates and cancels the execution scope of a Mod in a world. Scopes of the activated
 * world sit in a map keyed by Mod id; those of other worlds wait in a pending list until Ensure
 * meets them after activation and moves them over. The subsystem methods at the end decide whether
 * a Mod may have a scope, then delegate to this container.
 */
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemStatus.h"

#include "QuorvelExecutionScope.h"

#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	bool IsLiveScope(const UQuorvelExecutionScope* Scope)
	{
		return Scope != nullptr && IsValid(Scope) && !Scope->IsCancelled();
	}
}

UQuorvelExecutionScope* FQuorvelWorldScopes::Find(const UWorld* World, const FString& ModId) const
{
	// The map is keyed by Mod alone, so the world must be compared as well: the entry may belong
	// to a different world.
	if (const TObjectPtr<UQuorvelExecutionScope>* Active = ExecutionScopes.Find(ModId); Active && IsLiveScope(*Active) && (*Active)->GetWorld() == World)
	{
		return *Active;
	}
	for (UQuorvelExecutionScope* Pending : PendingWorldScopes)
	{
		if (IsLiveScope(Pending) && Pending->GetWorld() == World && Pending->GetModId().Equals(ModId, ESearchCase::IgnoreCase))
		{
			return Pending;
		}
	}
	return nullptr;
}

UQuorvelExecutionScope* FQuorvelWorldScopes::Ensure(UObject* Outer, UWorld* World, const FString& ModId)
{
	check(IsInGameThread());
	// Tested before the lookups, because handlers run by Cancel can call back into here.
	if (CancellingModIds.Contains(ModId))
	{
		return nullptr;
	}
	if (const TObjectPtr<UQuorvelExecutionScope>* Active = ExecutionScopes.Find(ModId); Active && IsLiveScope(*Active) && (*Active)->GetWorld() == World)
	{
		return *Active;
	}
	const bool bActivatedWorld = ActivatedWorld.Get() == World;
	for (int32 Index = 0; Index < PendingWorldScopes.Num(); ++Index)
	{
		UQuorvelExecutionScope* Pending = PendingWorldScopes[Index];
		if (!IsLiveScope(Pending) || Pending->GetWorld() != World || !Pending->GetModId().Equals(ModId, ESearchCase::IgnoreCase))
		{
			continue;
		}
		// Promotion keeps the same scope, so whatever it gathered before activation stays owned.
		// Removing inside the loop is fine because the method returns straight after.
		if (bActivatedWorld)
		{
			PendingWorldScopes.RemoveAt(Index);
			ExecutionScopes.Add(ModId, Pending);
		}
		return Pending;
	}

	UQuorvelExecutionScope* Scope = NewObject<UQuorvelExecutionScope>(Outer);
	Scope->Initialize(World, ModId);
	if (bActivatedWorld)
	{
		ExecutionScopes.Add(ModId, Scope);
	}
	else
	{
		PendingWorldScopes.Add(Scope);
	}
	return Scope;
}

void FQuorvelWorldScopes::Cancel(UWorld* World, const FString& ModId)
{
	check(IsInGameThread());
	// A null World matches every world and an empty ModId every Mod, so passing both takes all
	// valid scopes. Already cancelled ones match too: they are dropped from the containers, and
	// their Cancel returns at once.
	auto Matches = [World, &ModId](const UQuorvelExecutionScope* Scope) {
		return Scope != nullptr && IsValid(Scope) && (World == nullptr || Scope->GetWorld() == World)
			&& (ModId.IsEmpty() || Scope->GetModId().Equals(ModId, ESearchCase::IgnoreCase));
	};

	// Held strongly: cancellation runs Mod code, which may collect garbage.
	TArray<TStrongObjectPtr<UQuorvelExecutionScope>> Taken;
	// All matches leave both containers before the first is cancelled, since handlers may call
	// Ensure or Cancel and change these containers during a loop.
	for (auto It = ExecutionScopes.CreateIterator(); It; ++It)
	{
		if (Matches(It->Value))
		{
			Taken.Emplace(It->Value);
			It.RemoveCurrent();
		}
	}
	// Backwards, so RemoveAt shifts only elements already seen: removing index 1 of three moves
	// the last to 1, and the loop goes on to 0.
	for (int32 Index = PendingWorldScopes.Num() - 1; Index >= 0; --Index)
	{
		if (Matches(PendingWorldScopes[Index]))
		{
			Taken.Emplace(PendingWorldScopes[Index]);
			PendingWorldScopes.RemoveAt(Index);
		}
	}

	// While they are cancelled, handlers cannot make fresh scopes for these Mods.
	TArray<FString> AddedIds;
	for (const TStrongObjectPtr<UQuorvelExecutionScope>& Scope : Taken)
	{
		// Only ids added by this call are removed at the end. If a handler cancels the same Mod
		// again, the nested call adds nothing, and the id stays blocked until the outer call
		// finishes.
		if (!CancellingModIds.Contains(Scope->GetModId()))
		{
			CancellingModIds.Add(Scope->GetModId());
			AddedIds.Add(Scope->GetModId());
		}
	}
	for (const TStrongObjectPtr<UQuorvelExecutionScope>& Scope : Taken)
	{
		Scope->Cancel();
	}
	for (const FString& Id : AddedIds)
	{
		CancellingModIds.Remove(Id);
	}
}

UQuorvelExecutionScope* UQuorvelSubsystem::EnsureModExecutionScope(UWorld* World, const FString& ModId)
{
	check(IsInGameThread());
	// The world must belong to the game instance that owns this subsystem, since one process can
	// run several, as in a multi-client editor session.
	if (Status->bDeinitializing || WorldScopes.CancellingModIds.Contains(ModId) || World == nullptr || !World->IsGameWorld() || World->GetGameInstance() != GetOuter())
	{
		return nullptr;
	}
	const FQuorvelModRecord* Record = Registry.Records.Find(ModId);
	if (Record == nullptr || !Record->Info.bEnabled || (Record->Info.State != EQuorvelState::Mounted && Record->Info.State != EQuorvelState::Active))
	{
		return nullptr;
	}
	return WorldScopes.Ensure(this, World, ModId);
}

UQuorvelExecutionScope* UQuorvelSubsystem::GetModExecutionScope(const FString& ModId) const
{
	// Searches the subsystem's current world only; a scope pending for another world is not
	// returned.
	const UWorld* World = GetWorld();
	return World ? WorldScopes.Find(World, ModId) : nullptr;
}

void UQuorvelSubsystem::CancelExecutionScopes(UWorld* World, const FString& ModId)
{
	WorldScopes.Cancel(World, ModId);
}
