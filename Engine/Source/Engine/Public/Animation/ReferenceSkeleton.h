#pragma once

#include "CoreMinimal.h"
#include "Math/Transform.h"
#include "UObject/MathStructs.h"
#include "UObject/ObjectMacros.h"
#include "ReferenceSkeleton.generated.h"

class USkeleton;

// One bone: its name and the index of its parent (INDEX_NONE for the root).
USTRUCT()
struct ENGINE_API FMeshBoneInfo
{
	GENERATED_BODY()

	UPROPERTY()
	FName Name;

	UPROPERTY()
	int32 ParentIndex = INDEX_NONE;

	FMeshBoneInfo() = default;
	FMeshBoneInfo(FName InName, int32 InParentIndex)
		: Name(InName), ParentIndex(InParentIndex)
	{
	}
};

// The bones of a skeleton in order (every parent before its children) with their reference pose,
// each transform relative to the parent bone. Built through FReferenceSkeletonModifier. Skeletons
// and skeletal meshes save theirs with their package; IsWellFormed tells whether one read from a
// file keeps the rules the modifier enforces.
USTRUCT()
struct ENGINE_API FReferenceSkeleton
{
	GENERATED_BODY()

public:
	int32 GetNum() const { return RawRefBoneInfo.Num(); }
	int32 GetRawBoneNum() const { return RawRefBoneInfo.Num(); }
	const TArray<FMeshBoneInfo>& GetRefBoneInfo() const { return RawRefBoneInfo; }
	const TArray<FMeshBoneInfo>& GetRawRefBoneInfo() const { return RawRefBoneInfo; }
	const TArray<FTransform>& GetRefBonePose() const { return RawRefBonePose; }
	const TArray<FTransform>& GetRawRefBonePose() const { return RawRefBonePose; }
	bool IsValidIndex(int32 Index) const { return RawRefBoneInfo.IsValidIndex(Index); }
	FName GetBoneName(int32 BoneIndex) const;
	int32 GetParentIndex(int32 BoneIndex) const;
	// The index of the bone of that name (ignoring case), or INDEX_NONE.
	int32 FindBoneIndex(FName BoneName) const;
	void Empty();
	// One pose per bone, names not None and unique (ignoring case), and each parent an earlier bone
	// (or INDEX_NONE for a root).
	bool IsWellFormed() const;
	// Empties a reference skeleton that is not well formed, with a warning naming its owner.
	void EmptyIfMalformed(const FString& OwnerPath);

private:
	friend class FReferenceSkeletonModifier;

	UPROPERTY()
	TArray<FMeshBoneInfo> RawRefBoneInfo;

	UPROPERTY()
	TArray<FTransform> RawRefBonePose;
};

// Adds bones to a reference skeleton.
class ENGINE_API FReferenceSkeletonModifier
{
public:
	FReferenceSkeletonModifier(FReferenceSkeleton& InRefSkel, const USkeleton* InSkeleton)
		: RefSkeleton(InRefSkel)
	{
		(void)InSkeleton;
	}

	// Appends a bone. The name must be new and not None, and the parent must be an existing bone
	// (or INDEX_NONE for a root).
	void Add(const FMeshBoneInfo& BoneInfo, const FTransform& BonePose);
	void UpdateRefPoseTransform(int32 BoneIndex, const FTransform& BonePose);
	const FReferenceSkeleton& GetReferenceSkeleton() const { return RefSkeleton; }

private:
	FReferenceSkeleton& RefSkeleton;
};
