#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameModeBase.h"
#include "UObject/WeakObjectPtr.h"
#include "QuorvelGameModeBase.generated.h"

// Host Blueprint GameModes derive from this admission adapter. Gameplay remains in Blueprint.
// StartPlay waits until the game instance's Mods are Ready (the start-up loading map excepted),
// activates them for the world before the base's StartPlay, and runs once per world. Joining
// players are admitted only through Mod session sync; every logged-in player controller gets a
// session controller component.
// Settled: a login is local when it comes without a network connection (the engine logs local
// players in with none).
UCLASS(Blueprintable, BlueprintType, Config = Game)
class QUORVELRUNTIME_API AQuorvelGameModeBase : public AGameModeBase
{
	GENERATED_BODY()

public:
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	void StartPlay() override;
	void PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage) override;
	APlayerController* Login(UPlayer* NewPlayer, ENetRole InRemoteRole, const FString& Portal, const FString& Options, const FUniqueNetIdRepl& UniqueId,
		FString& ErrorMessage) override;
	void PostLogin(APlayerController* NewPlayer) override;

private:
	void ModsReadyForStartPlay();
	void RemoveReadyBinding();

	FDelegateHandle ReadyHandle;
	TWeakObjectPtr<UWorld> StartedWorld;
};
