#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "GameFramework/Controller.h"
#include "Misc/Guid.h"
#include "PlayerController.generated.h"

class UNetConnection;

// The controller of one player. A local controller belongs to a player of this process; a
// remote one belongs to a client connection of the server's net driver.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API APlayerController : public AController
{
	GENERATED_BODY()

public:
	bool IsLocalController() const override { return bIsLocalPlayerController; }
	// The client connection of a remote controller on a server; the server connection of a
	// client's local controller; null otherwise.
	UNetConnection* GetNetConnection() const { return NetConnection; }
	void SetNetConnection(UNetConnection* InConnection) { NetConnection = InConnection; }
	void SetAsLocalPlayerController(bool bLocal) { bIsLocalPlayerController = bLocal; }

	// Asks the engine to travel this player's game to URL on the next engine tick (local
	// controllers only; recorded with the engine).
	virtual void ClientTravel(const FString& URL, ETravelType TravelType, bool bSeamless = false, FGuid MapPackageGuid = FGuid());

	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

private:
	UPROPERTY()
	UNetConnection* NetConnection = nullptr;
	bool bIsLocalPlayerController = false;
};

// Complete types for the reflected references above.
#include "Engine/NetConnection.h"
