#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "GameFramework/OnlineReplStructs.h"
#include "UObject/Object.h"
#include "NetDriver.generated.h"

class UNetConnection;
class UWorld;

// A world's game network driver. A server's driver has client connections; a client's driver has
// its server connection. Settled: nothing is replicated and no packet is sent. Clients are other
// game instances of this process: joins, the two ends of a connection, closing and client calls
// between them are FInProcessNetwork's (Engine/InProcessNetwork.h), which records the choices.
UCLASS()
class ENGINE_API UNetDriver : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<UNetConnection*> ClientConnections;
	UPROPERTY()
	UNetConnection* ServerConnection = nullptr;
	// Connections closed so far, in closing order.
	UPROPERTY()
	TArray<UNetConnection*> ClosedConnections;

	UWorld* GetWorld() const override;
	bool IsServer() const { return ServerConnection == nullptr; }

	// A remote player joins the server with the request URL's options: the game mode's PreLogin
	// may refuse (OutError holds its text), then Login makes the player's controller (a refusal
	// closes the connection). Null when refused.
	UNetConnection* AcceptConnection(const FString& RequestURL, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& OutError);
	// Makes the server connection of a client driver.
	UNetConnection* CreateServerConnection(const FURL& InURL);

private:
	friend class UNetConnection;
	void NotifyConnectionClosed(UNetConnection* Connection);
};

// Complete types for the reflected references above.
#include "Engine/NetConnection.h"
