/*
 * Holds a skeleton's bones in two parallel arrays, one for names and parents and one for reference
 * poses. The modifier adds bones under checks that keep names unique and put each parent before
 * its children. Loaded data does not go through those checks, so IsWellFormed tests the same rules
 * again and EmptyIfMalformed drops data that breaks them.
 */
#include "Animation/ReferenceSkeleton.h"

#include "Logging/LogMacros.h"
#include "Misc/AssertionMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogReferenceSkeleton, Log, All);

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
	// None is never a bone name, so it is reported as not found.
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
	// The parent must already be present, so its index is lower than that of the new bone.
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

bool FReferenceSkeleton::IsWellFormed() const
{
	if (RawRefBonePose.Num() != RawRefBoneInfo.Num())
	{
		return false;
	}
	TSet<FName> Seen;
	for (int32 Index = 0; Index < RawRefBoneInfo.Num(); ++Index)
	{
		const FMeshBoneInfo& Bone = RawRefBoneInfo[Index];
		bool bRepeated = false;
		Seen.Add(Bone.Name, &bRepeated);
		// INDEX_NONE is -1 and marks a root. The bone at index 2 may thus have parent -1, 0 or 1,
		// but not 2 or -2.
		if (Bone.Name.IsNone() || bRepeated || Bone.ParentIndex < INDEX_NONE || Bone.ParentIndex >= Index)
		{
			return false;
		}
	}
	return true;
}

void FReferenceSkeleton::EmptyIfMalformed(const FString& OwnerPath)
{
	if (!IsWellFormed())
	{
		UE_LOG(LogReferenceSkeleton, Warning, TEXT("%s: the saved reference skeleton breaks the bone rules and is dropped"), *OwnerPath);
		// Both arrays are emptied together, which leaves a valid skeleton without bones.
		Empty();
	}
}
