#pragma once

#include "CoreMinimal.h"
#include "BehaviorTree/BTNode.h"
#include "BehaviorTree/BlackboardData.h"
#include "UObject/Object.h"
#include "BehaviorTree.generated.h"

// A behaviour tree: its root composite and the blackboard it reads.
UCLASS(BlueprintType)
class AIMODULE_API UBehaviorTree : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UBTCompositeNode> RootNode = nullptr;

	UPROPERTY()
	TObjectPtr<UBlackboardData> BlackboardAsset = nullptr;
};
