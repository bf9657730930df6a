#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "KismetTextLibrary.generated.h"

// Localizable text for Blueprints.
UCLASS()
class ENGINE_API UKismetTextLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// The text as the player's language shows it now (its display string).
	UFUNCTION(BlueprintPure, Category = "Utilities|String", meta = (DisplayName = "To String (Text)", CompactNodeTitle = "->"))
	static FString Conv_TextToString(const FText& InText);
};
