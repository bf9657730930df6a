#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimInstance.h"
#include "Animation/AnimNode_Slot.h"
#include "UObject/Object.h"
#include "QuorvelNamedTestTypes.generated.h"

// An animation class whose graph holds one slot node.
UCLASS()
class UQuorvelTestSlotAnimInstance : public UAnimInstance
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FAnimNode_Slot SlotNode;
};

// An object that holds a reference to another, as game code holding a socket would.
UCLASS()
class UQuorvelTestHolder : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TObjectPtr<UObject> Held;
};
