/*
 * Guards the slot names of SDK skeletons and keeps new Mod montages off a default slot the SDK
 * skeleton does not offer. Both entry points find the skeleton's policy and its slot-groups
 * record, rebuild the baseline from that record's text and compare names with it. CanChangeSlot
 * answers a question and changes nothing, while OnInMemoryAssetCreated edits the new montage and
 * possibly its skeleton.
 */
#include "Editor/QuorvelSlotHooks.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"
#include "Templates/Casts.h"

namespace
{
	const FQuorvelAssetFieldInfo* FindSlotGroupsRecord(const FQuorvelAssetInfo& Policy)
	{
		return Policy.Fields.FindByPredicate(
			[](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(QuorvelSlotHooks::SlotGroupsField, ESearchCase::IgnoreCase); });
	}

	bool BaselineHasGroup(const USkeleton& Baseline, FName Group)
	{
		return Baseline.FindAnimSlotGroup(Group) != nullptr;
	}
}

USkeleton* QuorvelSlotHooks::LoadBaseline(const FQuorvelAssetInfo& Policy)
{
	const FQuorvelAssetFieldInfo* Record = FindSlotGroupsRecord(Policy);
	if (Record == nullptr)
	{
		return nullptr;
	}
	// Nothing keeps a reference to this transient object, so callers should use it at once and not
	// store it across a garbage collection.
	USkeleton* Baseline = NewObject<USkeleton>(GetTransientPackage());
	// FNAME_Find does not create a missing name but yields None, which is then treated like a
	// missing property.
	const FName PropertyName(SlotGroupsField, FNAME_Find);
	const FProperty* Property = PropertyName.IsNone() ? nullptr : USkeleton::StaticClass()->FindPropertyByName(PropertyName);
	if (Property == nullptr || Property->ImportText_InContainer(*Record->BaselineValue, Baseline, Baseline, 0, GLog) == nullptr)
	{
		return nullptr;
	}
	return Baseline;
}

bool QuorvelSlotHooks::CanChangeSlot(UObject* Asset, FName Name, bool bIsGroup, bool)
{
	const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
	if (Contract == nullptr || Asset == nullptr)
	{
		return false;
	}
	const FString Source = QuorvelAssetPolicy::SourcePackageName(Asset);
	if (QuorvelAssetPolicy::IsReadOnlyDependencyPackage(*Contract, Source))
	{
		return false;
	}
	const FQuorvelAssetInfo* Policy = QuorvelAssetPolicy::FindPolicyForPackage(*Contract, Source);
	if (Policy == nullptr)
	{
		// Without a policy the package name alone decides: a package starting with "/QV_" may
		// change its slots, whichever Mod it belongs to.
		return Asset->GetOutermost()->GetName().StartsWith(TEXT("/QV_"), ESearchCase::IgnoreCase);
	}
	const FQuorvelAssetFieldInfo* Record = FindSlotGroupsRecord(*Policy);
	if (!Policy->bPublic || !Policy->bEditable || Record == nullptr || !Record->bPublic || !Record->bEditable)
	{
		return false;
	}
	const USkeleton* Baseline = LoadBaseline(*Policy);
	if (Baseline == nullptr)
	{
		return false;
	}
	// Groups and slots are looked up separately, so a name is blocked only when the baseline has
	// it as the same kind.
	return bIsGroup ? !BaselineHasGroup(*Baseline, Name) : !Baseline->ContainsSlotName(Name);
}

void QuorvelSlotHooks::OnInMemoryAssetCreated(UObject* Object, FString ModRoot)
{
	UAnimMontage* Montage = Cast<UAnimMontage>(Object);
	if (Montage == nullptr || !QuorvelAssetPolicy::IsUnderRoot(Montage->GetOutermost()->GetName(), ModRoot) || Montage->SlotAnimTracks.Num() != 1
		|| Montage->SlotAnimTracks[0].SlotName != FAnimSlotGroup::DefaultSlotName)
	{
		return;
	}
	USkeleton* Skeleton = Montage->GetSkeleton();
	const FSoftObjectPath& ContractPath = GetDefault<UQuorvelSettings>()->ContractAsset;
	// ResolveObject finds only a Contract already in memory. If it is not loaded yet, the montage
	// is left unchanged instead of triggering a load during asset creation.
	const UQuorvelContract* Contract = ContractPath.IsNull() ? nullptr : Cast<UQuorvelContract>(ContractPath.ResolveObject());
	if (Skeleton == nullptr || Contract == nullptr)
	{
		return;
	}
	const FQuorvelAssetInfo* Policy = QuorvelAssetPolicy::FindPolicyForPackage(*Contract, QuorvelAssetPolicy::SourcePackageName(Skeleton));
	const FQuorvelAssetFieldInfo* Record = Policy != nullptr ? FindSlotGroupsRecord(*Policy) : nullptr;
	// Continues only for a published record that cannot take new names. One false bEditable is
	// enough: an editable policy with a read-only record still goes on.
	if (Record == nullptr || !Policy->bPublic || !Record->bPublic || (Policy->bEditable && Record->bEditable))
	{
		return;
	}
	const USkeleton* Baseline = LoadBaseline(*Policy);
	if (Baseline == nullptr)
	{
		return;
	}
	FName FirstSlot;
	for (const FAnimSlotGroup& Group : Baseline->GetSlotGroups())
	{
		// Scans every group even after a first slot is found, because a default slot in a later
		// group means the montage is already right. Groups {} and {Upper, Lower} give Upper.
		for (const FName& Slot : Group.SlotNames)
		{
			if (Slot == FAnimSlotGroup::DefaultSlotName)
			{
				return;
			}
			if (FirstSlot.IsNone())
			{
				FirstSlot = Slot;
			}
		}
	}
	if (FirstSlot.IsNone())
	{
		return;
	}
	Montage->SlotAnimTracks[0].SlotName = FirstSlot;
	// The baseline is known to lack the default slot here, so its presence on the live skeleton is
	// an addition and is taken off once the montage no longer uses it.
	if (Skeleton->ContainsSlotName(FAnimSlotGroup::DefaultSlotName))
	{
		Skeleton->RemoveSlotName(FAnimSlotGroup::DefaultSlotName);
	}
	Montage->MarkPackageDirty();
}
