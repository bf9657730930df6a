#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "GameFramework/OnlineReplStructs.h"
#include "UObject/Object.h"
#include "NetDriver.generated.h"

class UNetConnection;
class UWorld;

// A world's game network driver. A server's driver has client connections; a client's driver has
// its server connection. Settled: nothing is replicated and nothing is sent. A client is a second
// game instance in the same process; a join is made by AcceptConnection on the server's driver,
// client calls are made directly on the client's objects, and closing is recorded.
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
