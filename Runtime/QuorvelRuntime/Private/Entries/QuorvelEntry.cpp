/*
 * Starts and stops a Mod's entry: the start spawns the configured actors and the stop destroys
 * them. InitializeEntry must run first, since without a subsystem and a world the start only logs.
 * Spawned actors are kept in SpawnedActors and also registered with the Mod's execution scope if
 * there is one.
 */
#include "QuorvelEntry.h"

#include "QuorvelExecutionScope.h"
#include "QuorvelLog.h"
#include "QuorvelSubsystem.h"

#include "Engine/World.h"
#include "Templates/Casts.h"

void UQuorvelEntry::InitializeEntry(UQuorvelSubsystem* Subsystem, const FString& InModId)
{
	Host = Subsystem;
	ModId = InModId;
	EntryWorld = Subsystem ? Subsystem->GetWorld() : nullptr;
}

UWorld* UQuorvelEntry::GetWorld() const
{
	return EntryWorld.Get();
}

void UQuorvelEntry::OnModStart_Implementation()
{
	UE_LOG(LogQuorvel, Display, TEXT("Started mod %s"), *ModId);
	UQuorvelSubsystem* Subsystem = Cast<UQuorvelSubsystem>(Host);
	UWorld* World = GetWorld();
	if (Subsystem == nullptr || World == nullptr)
	{
		return;
	}
	for (const TSoftClassPtr<AActor>& StartupActor : StartupActors)
	{
		const FSoftClassPath ClassPath(StartupActor.ToSoftObjectPath().ToString());
		FString Error;
		// Resolved through the subsystem, so a class it does not return is never spawned. A
		// refusal skips this actor only.
		UClass* Class = Subsystem->ResolveRegisteredType(ClassPath, Error);
		if (Class == nullptr || !Class->IsChildOf(AActor::StaticClass()))
		{
			UE_LOG(LogQuorvel, Warning, TEXT("%s: startup actor denied: %s"), *ModId, *Error);
			continue;
		}
		const FQuorvelTypeInfo* Type = Subsystem->FindType(Class->GetPathName());
		if (Type == nullptr || !Type->bAllowInstantiation || Type->bAbstract)
		{
			continue;
		}
		FActorSpawnParameters Parameters;
		// All startup actors spawn at the origin, where they may overlap; this setting keeps a
		// collision from cancelling the spawn.
		Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn;
		const FTransform Identity;
		AActor* Actor = World->SpawnActor(Class, &Identity, Parameters);
		if (Actor == nullptr)
		{
			continue;
		}
		SpawnedActors.Add(Actor);
		if (UQuorvelExecutionScope* Scope = Subsystem->GetModExecutionScope(ModId))
		{
			Scope->RegisterOwnedObject(Actor);
		}
	}
}

void UQuorvelEntry::OnModStop_Implementation()
{
	// The counterpart of the start's line, so that a player's log shows the entry end too.
	UE_LOG(LogQuorvel, Display, TEXT("Stopped mod %s"), *ModId);
	// Taken first: destroying an actor may run Mod code that re-enters the entry.
	const TArray<TObjectPtr<AActor>> Actors = MoveTemp(SpawnedActors);
	SpawnedActors.Empty();
	for (AActor* Actor : Actors)
	{
		// An actor may already be gone, for instance destroyed during play or by the destruction
		// of one before it.
		if (Actor != nullptr && IsValid(Actor) && !Actor->IsActorBeingDestroyed())
		{
			Actor->Destroy();
		}
	}
}
