#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Controller.generated.h"

// An actor that speaks for a player or an AI.
UCLASS(Abstract)
class ENGINE_API AController : public AActor
{
	GENERATED_BODY()

public:
	virtual bool IsLocalController() const { return GetNetMode() != NM_Client; }
	bool IsLocalPlayerController() const;
};
