/*
 * Passes word of a server's Mod change on to the game instance's session subsystem, adding the
 * current world's URL, and does nothing anywhere but on a network client.
 */
#include "QuorvelSessionControllerComponent.h"

#include "QuorvelSessionSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "Misc/CoreMisc.h"

UQuorvelSessionControllerComponent::UQuorvelSessionControllerComponent()
{
	SetIsReplicated(true);
}

void UQuorvelSessionControllerComponent::ClientPrepareServerModChange_Implementation(const FString& LobbyMap, int32 SyncPort, const FString& PreviousRevision)
{
	UWorld* World = GetWorld();
	// The net mode test also drops the call in a standalone game or on a listen server, which have
	// no remote server to recover.
	if (Cast<APlayerController>(GetOwner()) == nullptr || World == nullptr || IsRunningDedicatedServer() || World->GetNetMode() != NM_Client)
	{
		return;
	}
	UGameInstance* GameInstance = World->GetGameInstance();
	if (UQuorvelSessionSubsystem* Sessions = GameInstance != nullptr ? GameInstance->GetSubsystem<UQuorvelSessionSubsystem>() : nullptr)
	{
		Sessions->BeginClientServerRecovery(World->URL.ToString(), LobbyMap, SyncPort, PreviousRevision);
	}
}
