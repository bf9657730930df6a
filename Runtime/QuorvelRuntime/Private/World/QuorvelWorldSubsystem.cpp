/*
 * Activates Mods when a game world begins play and deactivates them when that world's subsystem
 * shuts down. If the Mod subsystem is not ready at begin play, activation waits for its ready
 * event.
 */
#include "QuorvelWorldSubsystem.h"

#include "QuorvelSessionSubsystem.h"
#include "QuorvelSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"

bool UQuorvelWorldSubsystem::DoesSupportWorldType(const EWorldType::Type WorldType) const
{
	return WorldType == EWorldType::Game || WorldType == EWorldType::PIE;
}

void UQuorvelWorldSubsystem::OnWorldBeginPlay(UWorld& InWorld)
{
	UGameInstance* GameInstance = InWorld.GetGameInstance();
	UQuorvelSubsystem* Subsystem = GameInstance ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
	if (Subsystem == nullptr)
	{
		return;
	}
	ModSubsystem = Subsystem;
	if (Subsystem->IsReady())
	{
		ActivateReadyMods();
	}
	else if (!ReadyHandle.IsValid())
	{
		ReadyHandle = Subsystem->OnReadyNative.AddUObject(this, &UQuorvelWorldSubsystem::ActivateReadyMods);
	}
}

void UQuorvelWorldSubsystem::ActivateReadyMods()
{
	UQuorvelSubsystem* Subsystem = ModSubsystem.Get();
	UWorld* World = GetWorld();
	// Checked again because the ready event may arrive after the game instance has moved to
	// another world.
	if (Subsystem == nullptr || World == nullptr || !Subsystem->IsReady() || Subsystem->GetWorld() != World)
	{
		return;
	}
	// Unbound before activating, so a further ready event cannot activate this world twice.
	Subsystem->OnReadyNative.Remove(ReadyHandle);
	ReadyHandle.Reset();
	Subsystem->ActivateForWorld();
	if (UQuorvelSessionSubsystem* Sessions = World->GetGameInstance() ? World->GetGameInstance()->GetSubsystem<UQuorvelSessionSubsystem>() : nullptr)
	{
		Sessions->EnsureServerForWorld(World);
	}
}

void UQuorvelWorldSubsystem::Deinitialize()
{
	if (UQuorvelSubsystem* Subsystem = ModSubsystem.Get())
	{
		Subsystem->OnReadyNative.Remove(ReadyHandle);
	}
	ModSubsystem.Reset();
	ReadyHandle.Reset();
	UWorld* World = GetWorld();
	UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	// Looked up afresh instead of through ModSubsystem, which is set only at begin play, so a
	// world that never began play is deactivated too.
	if (UQuorvelSubsystem* Subsystem = GameInstance ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr)
	{
		Subsystem->DeactivateForWorld(World);
	}
	Super::Deinitialize();
}
