#pragma once

#include "CoreMinimal.h"
#include "Subsystems/WorldSubsystem.h"
#include "UObject/WeakObjectPtr.h"
#include "QuorvelWorldSubsystem.generated.h"

class UQuorvelSubsystem;

// Starts the ready Mods when its Game or play-in-editor world begins play (waiting for readiness
// when needed) and stops them when the world is torn down.
UCLASS()
class QUORVELRUNTIME_API UQuorvelWorldSubsystem : public UWorldSubsystem
{
	GENERATED_BODY()

public:
	bool DoesSupportWorldType(const EWorldType::Type WorldType) const override;
	void OnWorldBeginPlay(UWorld& InWorld) override;
	void Deinitialize() override;

private:
	void ActivateReadyMods();

	TWeakObjectPtr<UQuorvelSubsystem> ModSubsystem;
	FDelegateHandle ReadyHandle;
};
