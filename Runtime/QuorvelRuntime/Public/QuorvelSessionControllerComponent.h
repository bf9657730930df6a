#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "QuorvelSessionControllerComponent.generated.h"

// The Mod session component of a player controller. The game mode adds one to every player
// controller that logs in. It carries the host's notice of a server Mod change to the owning
// client; transfer and verification stay in the session subsystem.
UCLASS()
class QUORVELRUNTIME_API UQuorvelSessionControllerComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UQuorvelSessionControllerComponent();

	// The host's notice of a server Mod change; called on the host's copy, it runs on the owning
	// client. PreviousRevision is the set id the host served until now.
	UFUNCTION(Client, Reliable)
	void ClientPrepareServerModChange(const FString& LobbyMap, int32 SyncPort, const FString& PreviousRevision);
};
