#pragma once

#include "CoreMinimal.h"
#include "Animation/Skeleton.h"
#include "UObject/ObjectMacros.h"
#include "AnimNode_Slot.generated.h"

// The animation graph node that plays montages of one slot. Animation classes hold their nodes
// as struct properties, so the slot a class uses can be read from them.
USTRUCT()
struct ENGINE_API FAnimNode_Slot
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Settings")
	FName SlotName = FAnimSlotGroup::DefaultSlotName;

	UPROPERTY(EditAnywhere, Category = "Settings")
	bool bAlwaysUpdateSourcePose = false;
};
