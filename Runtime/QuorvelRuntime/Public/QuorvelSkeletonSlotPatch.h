#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "Misc/Guid.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelSkeletonSlotPatch.generated.h"

// One slot a Mod adds to a host skeleton: the slot (its runtime name from manifest format 7), the
// group it joins (added or the host's), and the author's name (None in older patches).
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelSkeletonSlotAddition
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	FName SlotName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	FName GroupName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	FName OriginalName;
};

// The slot groups and slots a Mod adds to one host skeleton. From manifest format 7, added names
// are runtime names and OriginalGroups holds the typed group names, pairwise with AddedGroups.
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelSkeletonSlotPatch : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	FGuid ModGuid;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	TArray<FName> OriginalGroups;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	FSoftObjectPath Skeleton;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	TArray<FName> AddedGroups;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Slot patch")
	TArray<FQuorvelSkeletonSlotAddition> AddedSlots;
};

// Limits of slot patches.
namespace QuorvelSlotLimits
{
	inline constexpr int32 MaxSlots = 4096;
	inline constexpr int32 MaxGroups = 256;
	inline constexpr int32 MaxNameLength = 256;
}
