#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "UObject/MathStructs.h"
#include "UObject/MathVariantStructs.h"
#include "UObject/Object.h"
#include "QuorvelAdapterTestTypes.generated.h"

UENUM()
enum class EQuorvelCaptureTestMode : uint8
{
	First,
	Second,
};

USTRUCT()
struct FQuorvelCaptureTestPoint
{
	GENERATED_BODY()

	UPROPERTY()
	int32 X = 0;

	UPROPERTY()
	float Weight = 0.0f;

	UPROPERTY()
	TObjectPtr<UObject> Target = nullptr;
};

// Every kind of property the source capture writes.
UCLASS()
class UQuorvelCaptureTestAsset : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	int32 Count = 0;

	UPROPERTY()
	float Ratio = 0.0f;

	UPROPERTY()
	double Precise = 0.0;

	UPROPERTY()
	bool bFlag = false;

	UPROPERTY()
	FString Label;

	UPROPERTY()
	FName Tag;

	UPROPERTY()
	EQuorvelCaptureTestMode Mode = EQuorvelCaptureTestMode::First;

	UPROPERTY()
	TObjectPtr<UObject> Reference = nullptr;

	UPROPERTY()
	TSoftObjectPtr<UObject> SoftReference;

	UPROPERTY()
	TWeakObjectPtr<UObject> WeakReference;

	UPROPERTY()
	FQuorvelCaptureTestPoint Point;

	UPROPERTY()
	TArray<int32> Numbers;

	UPROPERTY()
	TSet<FString> Names;

	UPROPERTY()
	TMap<FString, int32> Counts;

	UPROPERTY()
	TArray<FVector> Positions;

	UPROPERTY()
	FTransform Pose;

	UPROPERTY()
	TArray<FVector3f> SinglePositions;

	UPROPERTY()
	TArray<FQuat4f> SingleRotations;

	UPROPERTY()
	FVector2D Offset;

	UPROPERTY()
	FVector4 Tint;

	UPROPERTY()
	int32 Slots[3] = {0, 0, 0};

	UPROPERTY(Transient)
	int32 Scratch = 0;

	UPROPERTY()
	TArray<TObjectPtr<UObject>> Parts;
};

// A subobject that the capture asset may own.
UCLASS()
class UQuorvelCaptureTestPart : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	int32 Value = 0;

	UPROPERTY()
	TObjectPtr<UObject> Next = nullptr;
};

// No authored property at all.
UCLASS()
class UQuorvelCaptureTestEmpty : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(Transient)
	int32 Scratch = 0;
};

// Two names of ten and four characters: their entries sort "10:..." before "4:...".
UCLASS()
class UQuorvelCaptureTestNames : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	int32 Abcd = 1;

	UPROPERTY()
	int32 Abcdefghij = 2;
};

// A data asset with no adapter of its own: the "data" adapter takes it.
UCLASS()
class UQuorvelCaptureTestData : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY()
	int32 Amount = 0;
};

// Bone track data with one member more than the engine's.
USTRUCT()
struct FQuorvelCaptureTestTrackData
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<FVector> PosKeys;

	UPROPERTY()
	TArray<FQuat> RotKeys;

	UPROPERTY()
	TArray<FVector> ScaleKeys;

	UPROPERTY()
	int32 Extra = 0;
};

USTRUCT()
struct FQuorvelCaptureTestTrack
{
	GENERATED_BODY()

	UPROPERTY()
	FName Name;

	UPROPERTY()
	int32 BoneTreeIndex = 0;

	UPROPERTY()
	FQuorvelCaptureTestTrackData InternalTrackData;
};

// Bone tracks of another layout under the engine's property name.
UCLASS()
class UQuorvelCaptureTestTracks : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TArray<FQuorvelCaptureTestTrack> BoneAnimationTracks;
};
