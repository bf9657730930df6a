#pragma once

#include "CoreMinimal.h"
#include "Engine/LatentActionManager.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "SampleCrowdLibrary.generated.h"

// What the sample game offers Blueprints about its crowd: a latent wait of Seconds of world time
// until the crowd has quietened, which Mods may call. A Mod's event executor runs only the
// engine's delays, so a host event that waits on this one cannot become a Mod's event patch.
UCLASS()
class SAMPLEGAME_API USampleCrowdLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Crowd", meta = (Latent, WorldContext = "WorldContextObject", LatentInfo = "LatentInfo"))
	static void WaitForQuiet(const UObject* WorldContextObject, float Seconds, FLatentActionInfo LatentInfo);
};
