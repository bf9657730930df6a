#pragma once

#include "CoreMinimal.h"
#include "QuorvelGameModeBase.h"
#include "TimerManager.h"
#include "SampleGameMode.generated.h"

// The sample game's mode. On the game map it plays one round of RoundSeconds of game time and
// then ends the game normally; in the plaza ("-GameURL=/Game/Maps/Plaza") it shows what the map's
// level holds, runs the Level Blueprint's OpenGate and ends the game after RoundSeconds; on any
// other map it waits. With "-HoldRoundUntil=<file>" on the command line the round begins only
// once that file exists.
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
	UPROPERTY(Config)
	FString PlazaMap = TEXT("/Game/Maps/Plaza");

private:
	void EndRound();
	void EndVisit();
	void StartRoundWhenReleased();

	FTimerHandle RoundTimer;
	FString HoldFile;
};
