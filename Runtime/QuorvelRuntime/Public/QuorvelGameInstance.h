#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/GameInstance.h"
#include "QuorvelGameInstance.generated.h"

class UNetDriver;
class UQuorvelSubsystem;

// Host adapter: the requested first map is browsed only after verified Mod mounting finishes.
// While the game instance's Mods prepare, the configured start-up loading map is shown; the first
// map loads one core-ticker tick after the Mods are Ready. Without a Mod subsystem it behaves like
// the engine's own game instance. A failure of its own connection to a server goes to Mod session
// sync: a refusal for a missing Mod set prepares the set and joins again, any other failure while a
// server's set is in effect returns to the player's own profile.
UCLASS(Blueprintable, BlueprintType)
class QUORVELRUNTIME_API UQuorvelGameInstance : public UGameInstance
{
	GENERATED_BODY()

public:
	void Init() override;
	void Shutdown() override;
	void StartGameInstance() override;
	// Holds a pending connection to a server while the Mods are not Ready.
	bool DelayPendingNetGameTravel() override;

	bool IsStartupQueued() const { return bStartupQueued; }

private:
	void QueueStartup();
	bool ContinueStartup(float DeltaTime);
	UQuorvelSubsystem* GetModSubsystem() const;
	void HandleNetworkFailure(UWorld* FailedWorld, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString);
	FDelegateHandle NetworkFailureHandle;

	FDelegateHandle ReadyHandle;
	FTSTicker::FDelegateHandle StartupTickerHandle;
	bool bStartupQueued = false;
	bool bShuttingDown = false;
};
