#pragma once

#include "CoreMinimal.h"
#include "Engine/LatentActionManager.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "KismetSystemLibrary.generated.h"

// General Blueprint functions of the engine.
UCLASS()
class ENGINE_API UKismetSystemLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// Waits Duration seconds of world time, then continues at the latent info's link. A second
	// Delay with the same callback target and id while one runs does nothing.
	UFUNCTION(BlueprintCallable, Category = "Utilities|FlowControl", meta = (Latent, WorldContext = "WorldContextObject", LatentInfo = "LatentInfo"))
	static void Delay(const UObject* WorldContextObject, float Duration, FLatentActionInfo LatentInfo);

	UFUNCTION(BlueprintPure, Category = "Utilities")
	static bool IsValid(const UObject* Object);
};
