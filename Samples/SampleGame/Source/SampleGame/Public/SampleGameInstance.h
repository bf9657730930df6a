#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "QuorvelGameInstance.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelSubsystem.h"
#include "SampleGameInstance.generated.h"

class UNetDriver;

// The sample game's instance: it starts on the light start-up map, reports the Mod start-up phase
// by phase, lists every installed Mod with its outcome once the Mods are ready, and then travels
// to the game map. A start-up that fails ends the game with status 1.
//
// "-MenuDisable=<id> -MenuEnable=<id> -MenuImport=<package>": once the Mods are ready, still in the
// menu, the game disables the first Mod, enables the second and imports the package from outside
// the Mods folder, one request after the other, reporting each result, before it enters the game.
//
// "-GameURL=<url>": the game enters that URL instead of its game map: "/Game/Maps/Arena?listen"
// hosts the arena for other game processes (with "-port=<port>"), "<host>:<port>" joins a server.
// A joining game reports its Mod session's progress; a refused join for a missing Mod set prepares
// the server's set and joins again (the Mod game instance does that). A client whose server ends
// the game ends too.
UCLASS(Config = Game)
class SAMPLEGAME_API USampleGameInstance : public UQuorvelGameInstance
{
	GENERATED_BODY()

public:
	void Init() override;
	// The sample shows its own start-up on its light map and enters the game itself once the Mods
	// are ready, so it starts as the engine's game instance does.
	void StartGameInstance() override;
	void OnStart() override;
	void Shutdown() override;

	// The map the game plays once the Mods are ready.
	UPROPERTY(Config)
	FString GameMap;

	UFUNCTION()
	void HandleStartupProgress(FQuorvelStartupProgress Progress);
	UFUNCTION()
	void HandleSessionProgress(FQuorvelSessionProgress Progress);

private:
	// True while a menu step runs; the game is entered once the steps are done.
	bool RunMenuSteps();
	void HandleEnableRequest(const FString& ModId, bool bEnabled, bool bSucceeded, const FString& Message);
	void ReportPhase(const FQuorvelStartupProgress& Progress);
	void ReportMods(const UQuorvelSubsystem& Subsystem) const;
	void EnterGame();
	void ReportNetworkFailure(UWorld* FailedWorld, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString);
	void ReportWorldBegins(UWorld* World);

	FDelegateHandle NetworkReportHandle;
	FDelegateHandle WorldBeginsHandle;
	EQuorvelSessionPhase LastSessionPhase = EQuorvelSessionPhase::Idle;
	bool bEnteredGame = false;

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
