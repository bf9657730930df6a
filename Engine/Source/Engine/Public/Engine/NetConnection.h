#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "UObject/Object.h"
#include "NetConnection.generated.h"

class APlayerController;
class UNetDriver;

enum EConnectionState
{
	USOCK_Invalid = 0,
	USOCK_Closed = 1,
	USOCK_Pending = 2,
	USOCK_Open = 3
};

// A player base: a local player or a connection.
UCLASS()
class ENGINE_API UPlayer : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	APlayerController* PlayerController = nullptr;
};

// One game connection of a net driver: a client's on a server, or a client's to its server. No
// data flows; a connection has a URL, an address and a state, and can be closed.
UCLASS()
class ENGINE_API UNetConnection : public UPlayer
{
	GENERATED_BODY()

public:
	FURL URL;
	FString RemoteAddress;
	EConnectionState State = USOCK_Open;

	UNetDriver* GetDriver() const;
	// Closes the connection: it leaves its driver's client connections (the driver records it),
	// and its player controller is destroyed. Closing twice does nothing.
	virtual void Close();
	FString LowLevelGetRemoteAddress(bool bAppendPort = false) const { (void)bAppendPort; return RemoteAddress; }
	EConnectionState GetConnectionState() const { return State; }
};

// Complete types for the reflected references above.
#include "GameFramework/PlayerController.h"
