#pragma once

#include "CoreMinimal.h"
#include "Blueprint/WidgetTree.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Templates/SubclassOf.h"
#include "WidgetBlueprintLibrary.generated.h"

// The widget functions Blueprint graphs call.
UCLASS()
class UMG_API UWidgetBlueprintLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// A new widget of WidgetType for OwningPlayer (its outer when given), else in the world of
	// WorldContextObject; null when the class is missing or abstract, or there is no world.
	UFUNCTION(BlueprintCallable, Category = "Widget", meta = (WorldContext = "WorldContextObject", BlueprintInternalUseOnly = "true"))
	static UUserWidget* Create(UObject* WorldContextObject, TSubclassOf<UUserWidget> WidgetType, APlayerController* OwningPlayer);
};
