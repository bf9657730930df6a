#pragma once

#include "CoreMinimal.h"
#include "UObject/MathStructs.h"
#include "Rigs/RigHierarchy.h"
#include "RigUnit.generated.h"

// The base of every rig unit: a structure a RigVM unit node executes.
USTRUCT()
struct CONTROLRIG_API FRigUnit
{
	GENERATED_BODY()
};

// Sets the transform of one element, blended by a weight.
USTRUCT()
struct CONTROLRIG_API FRigUnit_SetTransform : public FRigUnit
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Unit")
	FRigElementKey Item;

	UPROPERTY(EditAnywhere, Category = "Unit")
	FTransform Value;

	UPROPERTY(EditAnywhere, Category = "Unit", meta = (DisplayName = "Blend Weight"))
	float Weight = 1.f;

	UPROPERTY(EditAnywhere, Category = "Unit")
	TArray<FRigElementKey> Items;
};
