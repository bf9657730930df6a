#pragma once

#include "CoreMinimal.h"
#include "Animation/Skeleton.h"
#include "Engine/Blueprint.h"
#include "AnimBlueprint.generated.h"

// A Blueprint whose graphs animate a skeleton.
UCLASS(BlueprintType)
class ENGINE_API UAnimBlueprint : public UBlueprint
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<USkeleton> TargetSkeleton = nullptr;
};
