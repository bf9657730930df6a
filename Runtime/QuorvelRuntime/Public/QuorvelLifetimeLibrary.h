#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "QuorvelLifetimeLibrary.generated.h"

UCLASS()
class QUORVELRUNTIME_API UQuorvelLifetimeLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// Compiler intrinsic inserted after a standard author creation node, never after a host lookup.
	// True when the object is tracked or nothing needs tracking; false when it had to be destroyed.
	UFUNCTION(BlueprintCallable, Category = "Quorvel|Lifetime", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static bool TrackCreatedModObject(UObject* WorldContextObject, FGuid ModGuid, UObject* CreatedObject);
};
