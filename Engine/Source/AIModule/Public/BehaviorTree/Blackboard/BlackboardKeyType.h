#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "BlackboardKeyType.generated.h"

// The type of a blackboard key; a key holds an instance of one of these.
UCLASS(Abstract)
class AIMODULE_API UBlackboardKeyType : public UObject
{
	GENERATED_BODY()
};

UCLASS()
class AIMODULE_API UBlackboardKeyType_Bool : public UBlackboardKeyType
{
	GENERATED_BODY()
};

UCLASS()
class AIMODULE_API UBlackboardKeyType_Float : public UBlackboardKeyType
{
	GENERATED_BODY()
};

UCLASS()
class AIMODULE_API UBlackboardKeyType_Object : public UBlackboardKeyType
{
	GENERATED_BODY()
public:
	UPROPERTY(EditDefaultsOnly, Category = "Blackboard")
	TObjectPtr<UClass> BaseClass = nullptr;
};
