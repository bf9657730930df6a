#pragma once

#include "CoreMinimal.h"
#include "UObject/MathStructs.h"
#include "UObject/Object.h"
#include "AnimDataModel.generated.h"

// The keys of one bone: positions, rotations and scales.
USTRUCT()
struct ENGINE_API FRawAnimSequenceTrack
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<FVector> PosKeys;

	UPROPERTY()
	TArray<FQuat> RotKeys;

	UPROPERTY()
	TArray<FVector> ScaleKeys;
};

// The animated track of one bone of the skeleton's bone tree.
USTRUCT()
struct ENGINE_API FBoneAnimationTrack
{
	GENERATED_BODY()

	UPROPERTY()
	FName Name;

	UPROPERTY()
	int32 BoneTreeIndex = 0;

	UPROPERTY()
	FRawAnimSequenceTrack InternalTrackData;
};

// The authored animation data of a sequence: bone tracks, length and frame rate.
UCLASS()
class ENGINE_API UAnimDataModel : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<FBoneAnimationTrack> BoneAnimationTracks;

	UPROPERTY()
	float PlayLength = 0.0f;

	UPROPERTY()
	int32 NumberOfFrames = 0;

	UPROPERTY()
	int32 FrameRate = 30;
};
