/*
 * Checks how an animation instance plays, stops and keeps montages, how it records slot weights,
 * and how it finds the component that owns it. Objects are created directly, without a world.
 * Montage_Play admits a montage only if its skeleton matches the instance's current one, and each
 * accepted montage gets an entry in MontageInstances, which the other queries are compared with.
 */
#include "Animation/AnimInstance.h"

#include "Animation/AnimNode_Slot.h"
#include "Components/SkeletalMeshComponent.h"
#include "UObject/UnrealType.h"

#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"

#include <gtest/gtest.h>

#include <string>

TEST(AnimInstance, MontagesPlayOnTheirSkeletonOnly)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	USkeleton* Other = NewObject<USkeleton>();
	UAnimInstance* Instance = NewObject<UAnimInstance>();
	Instance->CurrentSkeleton = Skeleton;
	UAnimMontage* Attack = NewObject<UAnimMontage>();
	Attack->SetSkeleton(Skeleton);
	Attack->AddSlot(FName(TEXT("UpperBody")));
	UAnimMontage* Foreign = NewObject<UAnimMontage>();
	Foreign->SetSkeleton(Other);
	// This one gets no skeleton at all, the second way to fail the match besides belonging to
	// another skeleton. A refused play returns 0.
	UAnimMontage* Orphan = NewObject<UAnimMontage>();

	EXPECT_FALSE(Instance->IsAnyMontagePlaying());
	EXPECT_EQ(Instance->Montage_Play(Foreign), 0.f);
	EXPECT_EQ(Instance->Montage_Play(Orphan), 0.f);
	EXPECT_EQ(Instance->Montage_Play(nullptr), 0.f);
	EXPECT_GT(Instance->Montage_Play(Attack), 0.f);
	EXPECT_GT(Instance->Montage_Play(Attack), 0.f);
	ASSERT_EQ(Instance->MontageInstances.Num(), 1) << "playing again restarts the same montage";
	EXPECT_TRUE(Instance->Montage_IsActive(Attack));
	EXPECT_FALSE(Instance->Montage_IsActive(Foreign));
	ASSERT_NE(Instance->GetActiveMontageInstance(), nullptr);
	EXPECT_EQ(Instance->GetActiveMontageInstance()->Montage, Attack);
	// Slot names are FName values, so case does not matter. Only the slot added above is known.
	EXPECT_TRUE(Attack->IsValidSlot(FName(TEXT("upperbody"))));
	EXPECT_FALSE(Attack->IsValidSlot(FName(TEXT("DefaultSlot"))));

	Instance->Montage_Stop(0.2f, Attack);
	// The entry is gone at once although a blend time of 0.2 was given; no update runs between the
	// stop and this check.
	EXPECT_FALSE(Instance->IsAnyMontagePlaying());
	EXPECT_EQ(Instance->MontageInstances.Num(), 0);
	EXPECT_EQ(Instance->GetSkelMeshComponent(), nullptr) << "an instance outside a component has no owner";
}

TEST(AnimInstance, SlotWeightsAreRecordedPerSlot)
{
	UAnimInstance* Instance = NewObject<UAnimInstance>();
	EXPECT_EQ(Instance->GetSlotNodeGlobalWeight(FName(TEXT("DefaultSlot"))), 0.f);
	// The second argument comes back as the slot's local montage weight and the third as its
	// global node weight. A slot never recorded reads as 0.
	Instance->UpdateSlotNodeWeight(FName(TEXT("DefaultSlot")), 1.f, 0.5f);
	EXPECT_EQ(Instance->GetSlotNodeGlobalWeight(FName(TEXT("defaultslot"))), 0.5f);
	EXPECT_EQ(Instance->GetSlotMontageLocalWeight(FName(TEXT("DefaultSlot"))), 1.f);
	EXPECT_EQ(Instance->GetSlotNodeGlobalWeight(FName(TEXT("Other"))), 0.f);
}

TEST(AnimInstance, SlotNodesAreReflectedWithTheirSlotName)
{
	UScriptStruct* Node = FAnimNode_Slot::StaticStruct();
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Node->GetPathName())), "/Script/Engine.AnimNode_Slot");
	FProperty* SlotName = Node->FindPropertyByName(FName(TEXT("SlotName")));
	ASSERT_NE(SlotName, nullptr);
	EXPECT_TRUE(SlotName->IsA<FNameProperty>());
	EXPECT_EQ(FAnimNode_Slot().SlotName, FAnimSlotGroup::DefaultSlotName);
}

TEST(AnimInstance, PlayingMontagesAreKeptUntilCollectedOnPurpose)
{
	USkeleton* Skeleton = NewObject<USkeleton>();
	// The skeleton and the instance are rooted so that the collection below cannot take them. Kept
	// is not rooted, so only its being played by the instance can save it; a weak pointer holds
	// nothing alive.
	Skeleton->AddToRoot();
	UAnimInstance* Instance = NewObject<UAnimInstance>();
	Instance->AddToRoot();
	UAnimMontage* Kept = NewObject<UAnimMontage>();
	Kept->SetSkeleton(Skeleton);
	UAnimMontage* Dropped = NewObject<UAnimMontage>();
	Dropped->SetSkeleton(Skeleton);
	Instance->Montage_Play(Kept);
	Instance->Montage_Play(Dropped);
	const TWeakObjectPtr<UAnimMontage> WeakKept(Kept);

	// Marking it as garbage lets the collector take it even though the instance is playing it. Its
	// entry must vanish as well, leaving Kept as the active one although Dropped was played later.
	Dropped->MarkAsGarbage();
	CollectGarbage();
	EXPECT_TRUE(WeakKept.IsValid()) << "a playing montage stays alive";
	EXPECT_FALSE(Instance->Montage_IsActive(Dropped));
	ASSERT_NE(Instance->GetActiveMontageInstance(), nullptr);
	EXPECT_EQ(Instance->GetActiveMontageInstance()->Montage, Kept);
	EXPECT_EQ(Instance->MontageInstances.Num(), 1);

	Instance->RemoveFromRoot();
	Skeleton->RemoveFromRoot();
}

TEST(AnimInstance, OwningComponentIsTheOuterSkeletalMeshComponent)
{
	USkeletalMeshComponent* Component = NewObject<USkeletalMeshComponent>();
	UAnimInstance* Owned = NewObject<UAnimInstance>(Component);
	EXPECT_EQ(Owned->GetSkelMeshComponent(), Component);
	EXPECT_EQ(Owned->GetOwningComponent(), Component);
	// The outer here is a skeleton and not a skeletal mesh component, so there is no owner to
	// report.
	EXPECT_EQ(NewObject<UAnimInstance>(NewObject<USkeleton>())->GetSkelMeshComponent(), nullptr);
}
