#pragma once

#include "CoreMinimal.h"
#include "Subsystems/Subsystem.h"
#include "GameInstanceSubsystem.generated.h"

class UGameInstance;

// A subsystem that lives as long as its game instance: created by UGameInstance::Init and
// deinitialised by UGameInstance::Shutdown.
UCLASS(Abstract)
class ENGINE_API UGameInstanceSubsystem : public USubsystem
{
	GENERATED_BODY()

public:
	UGameInstance* GetGameInstance() const;
};
