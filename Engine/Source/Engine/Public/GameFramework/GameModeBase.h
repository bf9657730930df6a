#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "GameFramework/Actor.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/PlayerController.h"
#include "GameModeBase.generated.h"

class AGameModeBase;

// The authority over a game world (servers and standalone games): logins and the start of play.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API AGameModeBase : public AActor
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Classes")
	TSubclassOf<APlayerController> PlayerControllerClass;

	AGameModeBase();

	virtual void InitGame(const FString& MapName, const FString& Options, FString& ErrorMessage);
	// Asked before a remote player joins. Broadcasts FGameModeEvents::GameModePreLoginEvent with
	// the error text; a text left non-empty refuses the join with that text.
	virtual void PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage);
	// Spawns the player's controller; null (with ErrorMessage) refuses the login.
	virtual APlayerController* Login(class UPlayer* NewPlayer, ENetRole InRemoteRole, const FString& Portal, const FString& Options,
		const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage);
	virtual void PostLogin(APlayerController* NewPlayer);
	virtual void Logout(AController* Exiting);
	// Begins play of the world's actors, once.
	virtual void StartPlay();
	bool HasMatchStarted() const { return bMatchStarted; }
	virtual APlayerController* SpawnPlayerController(ENetRole InRemoteRole, const FString& Options);
	// The actors that move with a seamless travel into the destination world (bToTransition is
	// false: there is no transition map). None by default.
	virtual void GetSeamlessTravelActorList(bool bToTransition, TArray<AActor*>& ActorList) { (void)bToTransition; (void)ActorList; }

private:
	bool bMatchStarted = false;
};

// The engine's game-mode events.
struct ENGINE_API FGameModeEvents
{
	DECLARE_MULTICAST_DELEGATE_ThreeParams(FGameModePreLoginEvent, AGameModeBase*, const FUniqueNetIdRepl&, FString&);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FGameModePostLoginEvent, AGameModeBase*, APlayerController*);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FGameModeLogoutEvent, AGameModeBase*, AController*);
	DECLARE_MULTICAST_DELEGATE_ThreeParams(FGameModeInitializedEvent, AGameModeBase*, const FString&, const FString&);

	static FGameModePreLoginEvent GameModePreLoginEvent;
	static FGameModePostLoginEvent GameModePostLoginEvent;
	static FGameModeLogoutEvent GameModeLogoutEvent;
	static FGameModeInitializedEvent GameModeInitializedEvent;
};
