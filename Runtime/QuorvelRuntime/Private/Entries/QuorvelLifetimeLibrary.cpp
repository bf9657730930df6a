/*
 * Hands an object created by a Mod to that Mod's execution scope, which it reaches through the
 * world's game instance and subsystem. When no enabled Mod or scope takes the object, it logs an
 * error, destroys the object if it is an actor or component, and returns false.
 */
#include "QuorvelLifetimeLibrary.h"

#include "World/QuorvelWorldMessages.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelLog.h"
#include "QuorvelSubsystem.h"

#include "Components/ActorComponent.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"

namespace
{
	// The enabled Mod with the GUID, read from the subsystem's records; the installed list is not
	// copied and sorted for every created object.
	bool TrackWithMod(UQuorvelSubsystem& Subsystem, UWorld& World, const FGuid& ModGuid, UObject* CreatedObject)
	{
		const FString ModId = Subsystem.FindEnabledModId(ModGuid);
		if (ModId.IsEmpty())
		{
			return false;
		}
		UQuorvelExecutionScope* Scope = Subsystem.EnsureModExecutionScope(&World, ModId);
		return Scope != nullptr && Scope->RegisterOwnedObject(CreatedObject);
	}
}

bool UQuorvelLifetimeLibrary::TrackCreatedModObject(UObject* WorldContextObject, FGuid ModGuid, UObject* CreatedObject)
{
	checkf(IsInGameThread(), TEXT("TrackCreatedModObject may only be called on the game thread"));
	if (CreatedObject == nullptr)
	{
		return true;
	}
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
	if (World == nullptr)
	{
		World = CreatedObject->GetWorld();
	}
	// Outside game worlds, as in an editor level, the object is left alone and counts as a
	// success. A missing world does not: it falls through to the failure below.
	if (World != nullptr && !World->IsGameWorld())
	{
		return true;
	}
	UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	UQuorvelSubsystem* Subsystem = GameInstance ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
	// A subsystem can only have been found through World, so World is not null when it is
	// dereferenced here.
	if (Subsystem != nullptr && ModGuid.IsValid() && TrackWithMod(*Subsystem, *World, ModGuid, CreatedObject))
	{
		return true;
	}
	UE_LOG(LogQuorvel, Error, QuorvelWorldMessages::CreatedObjectUntrackedLog, *ModGuid.ToString(EGuidFormats::Digits),
		*CreatedObject->GetPathName());
	// Objects of other kinds are only logged and left to their references.
	if (AActor* Actor = Cast<AActor>(CreatedObject))
	{
		Actor->Destroy();
	}
	else if (UActorComponent* Component = Cast<UActorComponent>(CreatedObject))
	{
		Component->DestroyComponent(false);
	}
	return false;
}
