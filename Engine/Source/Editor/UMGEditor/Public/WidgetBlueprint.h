#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "WidgetBlueprint.generated.h"

// A Blueprint that lays out a user interface widget.
UCLASS(BlueprintType)
class UMGEDITOR_API UWidgetBlueprint : public UBlueprint
{
	GENERATED_BODY()
};
