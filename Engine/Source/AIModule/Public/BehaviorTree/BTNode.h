/*
 * Declares behaviour tree nodes as reflected data: a tree nests through composites, whose child
 * array can hold further composites as well as tasks.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "BTNode.generated.h"

// A node of a behaviour tree; composites hold their children.
UCLASS(Abstract)
class AIMODULE_API UBTNode : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Description")
	FString NodeName;
};

UCLASS(Abstract)
class AIMODULE_API UBTCompositeNode : public UBTNode
{
	GENERATED_BODY()
public:
	// As a UPROPERTY the array is seen by the garbage collector, so the children stay alive with
	// their composite.
	UPROPERTY()
	TArray<TObjectPtr<UBTNode>> Children;
};

UCLASS()
class AIMODULE_API UBTComposite_Sequence : public UBTCompositeNode
{
	GENERATED_BODY()
};

UCLASS(Abstract)
class AIMODULE_API UBTTaskNode : public UBTNode
{
	GENERATED_BODY()
};

UCLASS()
class AIMODULE_API UBTTask_Wait : public UBTTaskNode
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Wait")
	float WaitTime = 5.0f;
};
