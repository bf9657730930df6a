#include "Animation/ReferenceSkeleton.h"

#include "Misc/AssertionMacros.h"

FName FReferenceSkeleton::GetBoneName(int32 BoneIndex) const
{
	checkf(IsValidIndex(BoneIndex), TEXT("GetBoneName may only be called with an index of an existing bone"));
	return RawRefBoneInfo[BoneIndex].Name;
}

int32 FReferenceSkeleton::GetParentIndex(int32 BoneIndex) const
{
	checkf(IsValidIndex(BoneIndex), TEXT("GetParentIndex may only be called with an index of an existing bone"));
	return RawRefBoneInfo[BoneIndex].ParentIndex;
}

int32 FReferenceSkeleton::FindBoneIndex(FName BoneName) const
{
	if (BoneName.IsNone())
	{
		return INDEX_NONE;
	}
	return RawRefBoneInfo.IndexOfByPredicate([BoneName](const FMeshBoneInfo& Info) { return Info.Name == BoneName; });
}

void FReferenceSkeleton::Empty()
{
	RawRefBoneInfo.Empty();
	RawRefBonePose.Empty();
}

void FReferenceSkeletonModifier::Add(const FMeshBoneInfo& BoneInfo, const FTransform& BonePose)
{
	checkf(!BoneInfo.Name.IsNone() && RefSkeleton.FindBoneIndex(BoneInfo.Name) == INDEX_NONE,
		TEXT("FReferenceSkeletonModifier::Add may only be called with a new bone name"));
	checkf(BoneInfo.ParentIndex == INDEX_NONE || RefSkeleton.IsValidIndex(BoneInfo.ParentIndex),
		TEXT("FReferenceSkeletonModifier::Add may only be called with the index of an existing parent bone"));
	RefSkeleton.RawRefBoneInfo.Add(BoneInfo);
	RefSkeleton.RawRefBonePose.Add(BonePose);
}

void FReferenceSkeletonModifier::UpdateRefPoseTransform(int32 BoneIndex, const FTransform& BonePose)
{
	checkf(RefSkeleton.IsValidIndex(BoneIndex), TEXT("UpdateRefPoseTransform may only be called with an index of an existing bone"));
	RefSkeleton.RawRefBonePose[BoneIndex] = BonePose;
}
