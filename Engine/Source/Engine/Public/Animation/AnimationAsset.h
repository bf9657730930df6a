#pragma once

#include "CoreMinimal.h"
#include "Animation/Skeleton.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "AnimationAsset.generated.h"

// The base of animation assets: each plays on one skeleton.
UCLASS(Abstract)
class ENGINE_API UAnimationAsset : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	USkeleton* Skeleton = nullptr;

	USkeleton* GetSkeleton() const { return Skeleton; }
	void SetSkeleton(USkeleton* NewSkeleton) { Skeleton = NewSkeleton; }
};
