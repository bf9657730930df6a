#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "AnimInstance.generated.h"

class USkeletalMeshComponent;

// A montage playing on an anim instance. Stopping ends it at once (blending is not modelled).
struct ENGINE_API FAnimMontageInstance
{
	UAnimMontage* Montage = nullptr;
	float PlayRate = 1.f;
	bool bPlaying = false;

	bool IsActive() const { return Montage != nullptr && bPlaying; }
	bool IsPlaying() const { return IsActive(); }
};

// The animation state of one skeletal mesh component, which is its outer. Only the parts that
// other systems read are modelled: the skeleton, the montages playing and the weights of slots.
// Playing montages are kept alive by the instance; one that is collected anyway (marked as
// garbage) is dropped from MontageInstances by the next montage call.
UCLASS(Transient, Blueprintable)
class ENGINE_API UAnimInstance : public UObject
{
	GENERATED_BODY()
public:
	~UAnimInstance() override;

	UPROPERTY(Transient)
	USkeleton* CurrentSkeleton = nullptr;

	// The owning component: the outer when it is a skeletal mesh component, else null.
	USkeletalMeshComponent* GetSkelMeshComponent() const;
	USkeletalMeshComponent* GetOwningComponent() const { return GetSkelMeshComponent(); }

	// Starts the montage (again, if it plays already). Returns 0 and plays nothing for a null
	// montage, a montage without skeleton or one made for another skeleton than CurrentSkeleton;
	// otherwise returns 1 (montage lengths are not modelled).
	float Montage_Play(UAnimMontage* MontageToPlay, float InPlayRate = 1.f);
	// Stops the montage, or every montage when it is null.
	void Montage_Stop(float InBlendOutTime, const UAnimMontage* Montage = nullptr);
	// Whether the montage plays, or any montage when it is null.
	bool Montage_IsActive(const UAnimMontage* Montage) const;
	bool IsAnyMontagePlaying() const { return Montage_IsActive(nullptr); }
	// The most recently started montage that still plays.
	FAnimMontageInstance* GetActiveMontageInstance() const;
	FAnimMontageInstance* GetActiveInstanceForMontage(const UAnimMontage* Montage) const;

	// The weight of the slot node in the final pose (0 for a slot never updated).
	float GetSlotNodeGlobalWeight(const FName& SlotNodeName) const;
	float GetSlotMontageLocalWeight(const FName& SlotNodeName) const;
	// Records the slot's weights as an animation update would.
	void UpdateSlotNodeWeight(const FName& SlotNodeName, float InLocalMontageWeight, float InNodeGlobalWeight);

	// Montages in the order they were started; stopped ones are removed.
	TArray<FAnimMontageInstance*> MontageInstances;

private:
	// The montages of MontageInstances, so that the collector sees them.
	UPROPERTY(Transient)
	TArray<UAnimMontage*> PlayingMontages;

	void SyncPlayingMontages();
	// Stops montages that the collector cleared.
	void DropCollectedMontages() const;

	struct FSlotWeights
	{
		float LocalMontageWeight = 0.f;
		float NodeGlobalWeight = 0.f;
	};
	TMap<FName, FSlotWeights> SlotWeights;
};
