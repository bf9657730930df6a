#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "ThumbnailInfo.generated.h"

// How an asset's thumbnail is drawn (editor bookkeeping that no module reads).
UCLASS()
class ENGINE_API UThumbnailInfo : public UObject
{
	GENERATED_BODY()
};
