/*
 * Tracks the montages playing on a skeletal mesh component and the weights of its animation slots.
 * MontageInstances owns its entries through raw pointers, while PlayingMontages mirrors their
 * montages index by index, so that a montage freed by the collector shows up as a null entry. Any
 * change to MontageInstances must therefore be followed by SyncPlayingMontages. Play, stop and the
 * activity queries first call DropCollectedMontages, so none of them reads a freed montage.
 */
#include "Animation/AnimInstance.h"

#include "Components/SkeletalMeshComponent.h"
#include "Templates/Casts.h"

UAnimInstance::~UAnimInstance()
{
	for (FAnimMontageInstance* Instance : MontageInstances)
	{
		delete Instance;
	}
}

USkeletalMeshComponent* UAnimInstance::GetSkelMeshComponent() const
{
	return Cast<USkeletalMeshComponent>(GetOuter());
}

// Returns 1 when the montage starts. It returns 0 if the montage is null, has no skeleton, or has
// one that differs from a set CurrentSkeleton.
float UAnimInstance::Montage_Play(UAnimMontage* MontageToPlay, float InPlayRate)
{
	DropCollectedMontages();
	if (!MontageToPlay || !MontageToPlay->GetSkeleton() || (CurrentSkeleton && MontageToPlay->GetSkeleton() != CurrentSkeleton))
	{
		return 0.f;
	}
	// Removing earlier instances of this montage leaves at most one for each montage.
	Montage_Stop(0.f, MontageToPlay);
	FAnimMontageInstance* Instance = new FAnimMontageInstance();
	Instance->Montage = MontageToPlay;
	Instance->PlayRate = InPlayRate;
	Instance->bPlaying = true;
	MontageInstances.Add(Instance);
	SyncPlayingMontages();
	return 1.f;
}

void UAnimInstance::SyncPlayingMontages()
{
	PlayingMontages.Reset();
	for (const FAnimMontageInstance* Instance : MontageInstances)
	{
		PlayingMontages.Add(Instance->Montage);
	}
}

void UAnimInstance::DropCollectedMontages() const
{
	// The collector nulls entries of PlayingMontages whose montage it freed; they line up with
	// MontageInstances.
	UAnimInstance* This = const_cast<UAnimInstance*>(this);
	// With differing counts the indexes would no longer match, and the wrong instances would be
	// deleted.
	if (!PlayingMontages.Contains(nullptr) || PlayingMontages.Num() != MontageInstances.Num())
	{
		return;
	}
	// Running backwards keeps the remaining indexes valid after RemoveAt.
	for (int32 Index = MontageInstances.Num() - 1; Index >= 0; --Index)
	{
		if (!PlayingMontages[Index])
		{
			delete MontageInstances[Index];
			This->MontageInstances.RemoveAt(Index);
		}
	}
	This->SyncPlayingMontages();
}

// A null montage stops all of them.
void UAnimInstance::Montage_Stop(float InBlendOutTime, const UAnimMontage* Montage)
{
	(void)InBlendOutTime;
	DropCollectedMontages();
	for (int32 Index = MontageInstances.Num() - 1; Index >= 0; --Index)
	{
		if (!Montage || MontageInstances[Index]->Montage == Montage)
		{
			delete MontageInstances[Index];
			MontageInstances.RemoveAt(Index);
		}
	}
	SyncPlayingMontages();
}

bool UAnimInstance::Montage_IsActive(const UAnimMontage* Montage) const
{
	return Montage ? GetActiveInstanceForMontage(Montage) != nullptr : GetActiveMontageInstance() != nullptr;
}

FAnimMontageInstance* UAnimInstance::GetActiveMontageInstance() const
{
	DropCollectedMontages();
	// Searches from the end, so the most recently started active instance wins.
	for (int32 Index = MontageInstances.Num() - 1; Index >= 0; --Index)
	{
		if (MontageInstances[Index]->IsActive())
		{
			return MontageInstances[Index];
		}
	}
	return nullptr;
}

FAnimMontageInstance* UAnimInstance::GetActiveInstanceForMontage(const UAnimMontage* Montage) const
{
	DropCollectedMontages();
	for (FAnimMontageInstance* Instance : MontageInstances)
	{
		if (Instance->Montage == Montage && Instance->IsActive())
		{
			return Instance;
		}
	}
	return nullptr;
}

float UAnimInstance::GetSlotNodeGlobalWeight(const FName& SlotNodeName) const
{
	const FSlotWeights* Weights = SlotWeights.Find(SlotNodeName);
	return Weights ? Weights->NodeGlobalWeight : 0.f;
}

float UAnimInstance::GetSlotMontageLocalWeight(const FName& SlotNodeName) const
{
	const FSlotWeights* Weights = SlotWeights.Find(SlotNodeName);
	return Weights ? Weights->LocalMontageWeight : 0.f;
}

void UAnimInstance::UpdateSlotNodeWeight(const FName& SlotNodeName, float InLocalMontageWeight, float InNodeGlobalWeight)
{
	// The entry is created on first use; until then both getters return 0 for the slot.
	FSlotWeights& Weights = SlotWeights.FindOrAdd(SlotNodeName);
	Weights.LocalMontageWeight = InLocalMontageWeight;
	Weights.NodeGlobalWeight = InNodeGlobalWeight;
}
