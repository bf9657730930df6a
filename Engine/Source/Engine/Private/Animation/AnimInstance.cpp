#include "Animation/AnimInstance.h"

#include "Templates/Casts.h"

#if __has_include("Components/SkeletalMeshComponent.h")
#include "Components/SkeletalMeshComponent.h"
#define QUORVEL_HAS_SKELETAL_MESH_COMPONENT 1
#else
#define QUORVEL_HAS_SKELETAL_MESH_COMPONENT 0
#endif

UAnimInstance::~UAnimInstance()
{
	for (FAnimMontageInstance* Instance : MontageInstances)
	{
		delete Instance;
	}
}

USkeletalMeshComponent* UAnimInstance::GetSkelMeshComponent() const
{
#if QUORVEL_HAS_SKELETAL_MESH_COMPONENT
	return Cast<USkeletalMeshComponent>(GetOuter());
#else
	return nullptr;
#endif
}

float UAnimInstance::Montage_Play(UAnimMontage* MontageToPlay, float InPlayRate)
{
	if (!MontageToPlay || !MontageToPlay->GetSkeleton() || (CurrentSkeleton && MontageToPlay->GetSkeleton() != CurrentSkeleton))
	{
		return 0.f;
	}
	Montage_Stop(0.f, MontageToPlay);
	FAnimMontageInstance* Instance = new FAnimMontageInstance();
	Instance->Montage = MontageToPlay;
	Instance->PlayRate = InPlayRate;
	Instance->bPlaying = true;
	MontageInstances.Add(Instance);
	return 1.f;
}

void UAnimInstance::Montage_Stop(float InBlendOutTime, const UAnimMontage* Montage)
{
	(void)InBlendOutTime;
	for (int32 Index = MontageInstances.Num() - 1; Index >= 0; --Index)
	{
		if (!Montage || MontageInstances[Index]->Montage == Montage)
		{
			delete MontageInstances[Index];
			MontageInstances.RemoveAt(Index);
		}
	}
}

bool UAnimInstance::Montage_IsActive(const UAnimMontage* Montage) const
{
	return Montage ? GetActiveInstanceForMontage(Montage) != nullptr : GetActiveMontageInstance() != nullptr;
}

FAnimMontageInstance* UAnimInstance::GetActiveMontageInstance() const
{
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
	FSlotWeights& Weights = SlotWeights.FindOrAdd(SlotNodeName);
	Weights.LocalMontageWeight = InLocalMontageWeight;
	Weights.NodeGlobalWeight = InNodeGlobalWeight;
}
