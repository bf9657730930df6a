#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Engine/GameInstance.h"
#include "QuorvelGameInstance.generated.h"

class UQuorvelSubsystem;

// Host adapter: the requested first map is browsed only after verified Mod mounting finishes.
// While the game instance's Mods prepare, the configured start-up loading map is shown; the first
// map loads one core-ticker tick after the Mods are Ready. Without a Mod subsystem it behaves like
// the engine's own game instance. Network failures of a Mod session are Mod session sync's to
// handle; until it exists the engine's own handling stands.
UCLASS(Blueprintable, BlueprintType)
class QUORVELRUNTIME_API UQuorvelGameInstance : public UGameInstance
{
	GENERATED_BODY()

public:
	void Shutdown() override;
	void StartGameInstance() override;
	// Holds a pending connection to a server while the Mods are not Ready.
	bool DelayPendingNetGameTravel() override;

	bool IsStartupQueued() const { return bStartupQueued; }

private:
	void QueueStartup();
	bool ContinueStartup(float DeltaTime);
	UQuorvelSubsystem* GetModSubsystem() const;

	FDelegateHandle ReadyHandle;
	FTSTicker::FDelegateHandle StartupTickerHandle;
	bool bStartupQueued = false;
	bool bShuttingDown = false;
};
