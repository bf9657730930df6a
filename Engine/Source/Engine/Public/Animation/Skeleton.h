#pragma once

#include "CoreMinimal.h"
#include "Animation/PreviewAssetAttachComponent.h"
#include "Animation/ReferenceSkeleton.h"
#include "Engine/SkeletalMeshSocket.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "Skeleton.generated.h"

// A named group of animation slots. A slot belongs to at most one group.
USTRUCT()
struct ENGINE_API FAnimSlotGroup
{
	GENERATED_BODY()

	static const FName DefaultGroupName;
	static const FName DefaultSlotName;

	UPROPERTY()
	FName GroupName;

	UPROPERTY()
	TArray<FName> SlotNames;

	FAnimSlotGroup() = default;
	explicit FAnimSlotGroup(FName InGroupName)
		: GroupName(InGroupName)
	{
	}
};

// The bone hierarchy that meshes and animations share, with its sockets and animation slots.
// A new skeleton holds the group "DefaultGroup" with the slot "DefaultSlot". Slot and group
// names compare ignoring case.
class UDataAsset;
class USkeletalMesh;

// Where a bone's translation comes from when an animation plays on another skeleton.
UENUM()
enum class EBoneTranslationRetargetingMode : uint8
{
	Animation,
	Skeleton,
	AnimationScaled,
	AnimationRelative,
	OrientAndScale,
};

// The skeleton's own settings of one bone, parallel to the reference skeleton's bones.
USTRUCT()
struct ENGINE_API FBoneNode
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "BoneNode")
	EBoneTranslationRetargetingMode TranslationRetargetingMode = EBoneTranslationRetargetingMode::Animation;
};

// A named pose the skeleton's animations may be retargeted from.
USTRUCT()
struct ENGINE_API FReferencePose
{
	GENERATED_BODY()

	UPROPERTY()
	FName PoseName;

	UPROPERTY()
	TArray<FTransform> ReferencePose;
};

// One rig node and the bone it drives.
USTRUCT()
struct ENGINE_API FNameMapping
{
	GENERATED_BODY()

	UPROPERTY()
	FName NodeName;

	UPROPERTY()
	FName BoneName;
};

// How the skeleton's bones map onto a retargeting rig's nodes.
USTRUCT()
struct ENGINE_API FRigConfiguration
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<FNameMapping> BoneMappingTable;
};

UCLASS(BlueprintType)
class ENGINE_API USkeleton : public UObject
{
	GENERATED_BODY()
public:
	USkeleton();

	UPROPERTY()
	TArray<USkeletalMeshSocket*> Sockets;

	UPROPERTY()
	TArray<FAnimSlotGroup> SlotGroups;

	// Poses animations may be retargeted from, by name.
	UPROPERTY()
	TMap<FName, FReferencePose> AnimRetargetSources;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	FPreviewAssetAttachContainer PreviewAttachedAssetContainer;

	UPROPERTY()
	FRigConfiguration RigConfig;
#endif

	const FReferenceSkeleton& GetReferenceSkeleton() const { return ReferenceSkeleton; }
	FReferenceSkeleton& GetReferenceSkeleton() { return ReferenceSkeleton; }

	// The first socket of that name; null entries are skipped.
	USkeletalMeshSocket* FindSocket(FName InSocketName) const;
	USkeletalMeshSocket* FindSocketAndIndex(FName InSocketName, int32& OutIndex) const;

	const TArray<FAnimSlotGroup>& GetSlotGroups() const { return SlotGroups; }
	bool ContainsSlotName(const FName& InSlotName) const;
	FAnimSlotGroup* FindAnimSlotGroup(const FName& InGroupName);
	const FAnimSlotGroup* FindAnimSlotGroup(const FName& InGroupName) const;
	// The group that holds the slot, or DefaultGroupName when no group holds it.
	FName GetSlotGroupName(const FName& InSlotName) const;
	// Adds an empty group; false when a group of that name exists or the name is None.
	bool AddSlotGroupName(const FName& InNewGroupName);
	// Puts the slot into the group, creating the group and the slot as needed; a slot moves out
	// of the group that held it. A slot already in that group stays where it is.
	void SetSlotGroupName(const FName& InSlotName, const FName& InGroupName);
	// Removes the slot from its group; the group stays, also when it becomes empty.
	void RemoveSlotName(const FName& InSlotName);
	// Removes the group with all its slots.
	void RemoveSlotGroup(const FName& InGroupName);

	// A reference skeleton read from a file that breaks the bone rules is dropped with a warning.
	virtual void PostLoad() override;

private:
	// Saved with the package, so a skeleton loaded from disk has its bones.
	UPROPERTY()
	FReferenceSkeleton ReferenceSkeleton;

	UPROPERTY()
	TArray<FBoneNode> BoneTree;

#if WITH_EDITORONLY_DATA
	// The meshes the skeleton's editors show it on.
	UPROPERTY(DuplicateTransient)
	TSoftObjectPtr<USkeletalMesh> PreviewSkeletalMesh;

	UPROPERTY(DuplicateTransient)
	TSoftObjectPtr<UDataAsset> AdditionalPreviewSkeletalMeshes;
#endif
};

// Complete types for the reflected references above.
#include "Engine/DataAsset.h"
#include "Engine/SkeletalMesh.h"
