#pragma once

#include "CoreMinimal.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Templates/UniquePtr.h"

#include <atomic>

#include "QuorvelBridgeSubsystem.generated.h"

class FJsonObject;
class FQuorvelBridgeRunnable;

// The game's bridge: one per game instance, serving the pipe the project settings name (unless they
// disable it) and answering every request on the game thread with the Contract of the instance's
// Mod subsystem.
UCLASS()
class QUORVELBRIDGE_API UQuorvelBridgeSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UQuorvelBridgeSubsystem();
	~UQuorvelBridgeSubsystem() override;

	void Initialize(FSubsystemCollectionBase& Collection) override;
	// Ends the server in every state; a request waiting for the game thread is answered
	// "QV3002: bridge owner is no longer valid" within about 100 ms.
	void Deinitialize() override;

	// The short pipe name as configured ("QuorvelBridge" when the setting is empty).
	UFUNCTION(BlueprintPure, Category = "Quorvel|Bridge")
	FString GetPipeName() const { return PipeName; }

	// True while the server runs: its pipe exists and its thread serves it.
	UFUNCTION(BlueprintPure, Category = "Quorvel|Bridge")
	bool IsBridgeRunning() const { return bBridgeRunning; }

private:
	// The reply as message bytes.
	TArray<uint8> AnswerOnGameThread(const FJsonObject& Root) const;

	FString PipeName;
	TUniquePtr<FQuorvelBridgeRunnable> Runnable;
	bool bBridgeRunning = false;
	// Shared with the pipe thread and every posted task; cleared first by Deinitialize.
	TSharedPtr<std::atomic<bool>> bAlive;
};
