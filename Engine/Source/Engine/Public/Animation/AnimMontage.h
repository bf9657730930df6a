#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimationAsset.h"
#include "UObject/ObjectMacros.h"
#include "AnimMontage.generated.h"

// One slot track of a montage: the animation slot it plays in.
USTRUCT()
struct ENGINE_API FSlotAnimationTrack
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Slot")
	FName SlotName;
};

// An animation played through slots; its tracks name the slots it uses.
UCLASS(BlueprintType)
class ENGINE_API UAnimMontage : public UAnimationAsset
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<FSlotAnimationTrack> SlotAnimTracks;

	// Whether a track plays in the slot (names compare ignoring case).
	bool IsValidSlot(FName InSlotName) const;
	// Adds a track for the slot and returns it.
	FSlotAnimationTrack& AddSlot(FName SlotName);
};
