#pragma once

#include "CoreMinimal.h"
#include "QuorvelGameModeBase.h"
#include "TimerManager.h"
#include "SampleGameMode.generated.h"

// The sample game's mode. On the game map it plays one round of RoundSeconds of game time and
// then ends the game normally; on any other map it waits. With "-HoldRoundUntil=<file>" on the
// command line the round begins only once that file exists.
UCLASS(Config = Game)
class SAMPLEGAME_API ASampleGameMode : public AQuorvelGameModeBase
{
	GENERATED_BODY()

public:
	void StartPlay() override;
	// Reports each player that joins from another game.
	void PostLogin(APlayerController* NewPlayer) override;

	UPROPERTY(Config)
	float RoundSeconds = 3.0f;

private:
	void EndRound();
	void StartRoundWhenReleased();

	FTimerHandle RoundTimer;
	FString HoldFile;
};
