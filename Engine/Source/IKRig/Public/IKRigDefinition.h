#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "IKRigDefinition.generated.h"

UCLASS(BlueprintType)
class IKRIG_API UIKRigDefinition : public UObject
{
	GENERATED_BODY()
};

// Maps the chains of one IK rig onto another.
UCLASS(BlueprintType)
class IKRIG_API UIKRetargeter : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UIKRigDefinition> SourceIKRigAsset = nullptr;

	UPROPERTY()
	TObjectPtr<UIKRigDefinition> TargetIKRigAsset = nullptr;
};
