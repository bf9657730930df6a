#pragma once

#include "CoreMinimal.h"
#include "BehaviorTree/Blackboard/BlackboardKeyType.h"
#include "Engine/DataAsset.h"
#include "BlackboardData.generated.h"

// One key of a blackboard: its name, its type (a subobject of the blackboard) and whether every user of
// the blackboard shares its value.
USTRUCT()
struct AIMODULE_API FBlackboardEntry
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Blackboard")
	FName EntryName;

	UPROPERTY(EditAnywhere, Category = "Blackboard")
	TObjectPtr<UBlackboardKeyType> KeyType = nullptr;

	UPROPERTY(EditAnywhere, Category = "Blackboard")
	bool bInstanceSynced = false;
};

// A blackboard: its own keys, after those of its parent blackboard.
UCLASS(BlueprintType)
class AIMODULE_API UBlackboardData : public UDataAsset
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Parent")
	TObjectPtr<UBlackboardData> Parent = nullptr;

	UPROPERTY(EditAnywhere, Category = "Blackboard")
	TArray<FBlackboardEntry> Keys;
};
