#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Templates/SubclassOf.h"
#include "SubsystemBlueprintLibrary.generated.h"

// Subsystems for Blueprints.
UCLASS()
class ENGINE_API USubsystemBlueprintLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// The subsystem of class Class of the context object's game instance; null when the object has
	// no game instance or the instance has no such subsystem.
	UFUNCTION(BlueprintPure, Category = "Engine Subsystems", meta = (WorldContext = "ContextObject"))
	static UGameInstanceSubsystem* GetGameInstanceSubsystem(UObject* ContextObject, TSubclassOf<UGameInstanceSubsystem> Class);
};
