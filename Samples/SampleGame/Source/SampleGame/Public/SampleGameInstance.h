#pragma once

#include "CoreMinimal.h"
#include "Engine/GameInstance.h"
#include "QuorvelSubsystem.h"
#include "SampleGameInstance.generated.h"

// The sample game's instance: it starts on the light start-up map, reports the Mod start-up phase
// by phase, lists every installed Mod with its outcome once the Mods are ready, and then travels
// to the game map. A start-up that fails ends the game with status 1.
//
// "-MenuDisable=<id> -MenuEnable=<id> -MenuImport=<package>": once the Mods are ready, still in the
// menu, the game disables the first Mod, enables the second and imports the package from outside
// the Mods folder, one request after the other, reporting each result, before it enters the game.
UCLASS(Config = Game)
class SAMPLEGAME_API USampleGameInstance : public UGameInstance
{
	GENERATED_BODY()

public:
	void Init() override;
	void OnStart() override;
	void Shutdown() override;

	// The map the game plays once the Mods are ready.
	UPROPERTY(Config)
	FString GameMap;

	UFUNCTION()
	void HandleStartupProgress(FQuorvelStartupProgress Progress);

private:
	// True while a menu step runs; the game is entered once the steps are done.
	bool RunMenuSteps();
	void HandleEnableRequest(const FString& ModId, bool bEnabled, bool bSucceeded, const FString& Message);
	void ReportPhase(const FQuorvelStartupProgress& Progress);
	void ReportMods(const UQuorvelSubsystem& Subsystem) const;
	void EnterGame();

	EQuorvelReadiness LastState = EQuorvelReadiness::Idle;
	int32 LastCompleted = -1;
	int64 PackageBytes = 0;
	enum class EMenuStep : uint8
	{
		Disable,
		Enable,
		Import,
		Done,
	};
	EMenuStep MenuStep = EMenuStep::Disable;
};
