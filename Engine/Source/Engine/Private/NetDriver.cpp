/*
 * Accepts clients into a server's world and takes closed connections out of it. AcceptConnection
 * checks the request, lets the game mode refuse it, then registers a connection and spawns its
 * player. Close moves the connection to the driver's closed list, then logs out and destroys its
 * controller. Connections find their driver, and drivers their world, through the outer object.
 */
#include "Engine/NetDriver.h"

#include "Engine/InProcessNetwork.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogNet, Log, All);

UNetDriver* UNetConnection::GetDriver() const
{
	return Cast<UNetDriver>(GetOuter());
}

void UNetConnection::Close()
{
	if (State == USOCK_Closed)
	{
		return;
	}
	// Set before the notices below, so that a nested Close on this connection returns at once.
	State = USOCK_Closed;
	if (UNetDriver* Driver = GetDriver())
	{
		Driver->NotifyConnectionClosed(this);
	}
	FInProcessNetwork::NotifyClosed(this);
	APlayerController* Controller = PlayerController;
	// Cleared before Logout and Destroy, so code they call no longer sees the controller through
	// this connection.
	PlayerController = nullptr;
	if (IsValid(Controller))
	{
		if (UWorld* World = Controller->GetWorld())
		{
			if (AGameModeBase* GameMode = World->GetAuthGameMode())
			{
				GameMode->Logout(Controller);
			}
		}
		Controller->Destroy();
	}
}

UWorld* UNetDriver::GetWorld() const
{
	return Cast<UWorld>(GetOuter());
}

void UNetDriver::NotifyConnectionClosed(UNetConnection* Connection)
{
	ClientConnections.Remove(Connection);
	ClosedConnections.Add(Connection);
	UE_LOG(LogNet, Log, TEXT("Connection closed: %s"), *Connection->RemoteAddress);
}

UNetConnection* UNetDriver::CreateServerConnection(const FURL& InURL)
{
	ServerConnection = NewObject<UNetConnection>(this);
	ServerConnection->URL = InURL;
	ServerConnection->RemoteAddress = InURL.GetHostPortString();
	return ServerConnection;
}

UNetConnection* UNetDriver::AcceptConnection(const FString& RequestURL, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& OutError)
{
	OutError.Empty();
	UWorld* World = GetWorld();
	if (!World || !IsServer())
	{
		OutError = TEXT("Not a server");
		return nullptr;
	}
	const FURL InURL(nullptr, *RequestURL, TRAVEL_Absolute);
	if (!InURL.Valid)
	{
		OutError = FString::Printf(TEXT("Invalid URL: %s"), *RequestURL);
		return nullptr;
	}
	FString Options;
	// Rebuilds the option string from its parts: Name=Ann and Team=2 become ?Name=Ann?Team=2.
	for (const FString& Option : InURL.Op)
	{
		Options += TEXT("?");
		Options += Option;
	}
	AGameModeBase* GameMode = World->GetAuthGameMode();
	if (GameMode)
	{
		GameMode->PreLogin(Options, Address, UniqueId, OutError);
		if (!OutError.IsEmpty())
		{
			UE_LOG(LogNet, Log, TEXT("Join refused for %s: %s"), *Address, *OutError);
			return nullptr;
		}
	}
	UNetConnection* Connection = NewObject<UNetConnection>(this);
	Connection->URL = InURL;
	Connection->RemoteAddress = Address;
	// Listed before the login, so that a refusal can undo it through Close, which moves the
	// connection to ClosedConnections.
	ClientConnections.Add(Connection);
	if (!World->SpawnPlayActor(InURL, UniqueId, OutError, false, Connection))
	{
		UE_LOG(LogNet, Log, TEXT("Login refused for %s: %s"), *Address, *OutError);
		Connection->Close();
		return nullptr;
	}
	return Connection;
}
