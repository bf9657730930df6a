#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/ObjectMacros.h"
#include "RichCurve.generated.h"

// How the curve runs from a key to the next one.
UENUM(BlueprintType)
enum ERichCurveInterpMode : int
{
	RCIM_Linear,
	RCIM_Constant,
	RCIM_Cubic,
	RCIM_None
};

// How the curve continues before its first and after its last key.
UENUM(BlueprintType)
enum ERichCurveExtrapolation : int
{
	RCCE_Cycle,
	RCCE_CycleWithOffset,
	RCCE_Oscillate,
	RCCE_Linear,
	RCCE_Constant,
	RCCE_None
};

UENUM(BlueprintType)
enum ERichCurveTangentMode : int
{
	RCTM_Auto,
	RCTM_User,
	RCTM_Break,
	RCTM_None
};

UENUM(BlueprintType)
enum ERichCurveTangentWeightMode : int
{
	RCTWM_WeightedNone,
	RCTWM_WeightedArrive,
	RCTWM_WeightedLeave,
	RCTWM_WeightedBoth
};

// A key: a value at a time, with the interpolation towards the next key and its tangents.
USTRUCT(BlueprintType)
struct ENGINE_API FRichCurveKey
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Key")
	TEnumAsByte<ERichCurveInterpMode> InterpMode = RCIM_Linear;

	UPROPERTY(EditAnywhere, Category = "Key")
	TEnumAsByte<ERichCurveTangentMode> TangentMode = RCTM_Auto;

	UPROPERTY(EditAnywhere, Category = "Key")
	TEnumAsByte<ERichCurveTangentWeightMode> TangentWeightMode = RCTWM_WeightedNone;

	UPROPERTY(EditAnywhere, Category = "Key")
	float Time = 0.f;

	UPROPERTY(EditAnywhere, Category = "Key")
	float Value = 0.f;

	UPROPERTY(EditAnywhere, Category = "Key")
	float ArriveTangent = 0.f;

	UPROPERTY(EditAnywhere, Category = "Key")
	float ArriveTangentWeight = 0.f;

	UPROPERTY(EditAnywhere, Category = "Key")
	float LeaveTangent = 0.f;

	UPROPERTY(EditAnywhere, Category = "Key")
	float LeaveTangentWeight = 0.f;

	FRichCurveKey() = default;
	FRichCurveKey(float InTime, float InValue)
		: Time(InTime), Value(InValue)
	{
	}

	bool operator==(const FRichCurveKey& Other) const;
	bool operator!=(const FRichCurveKey& Other) const { return !(*this == Other); }
};

// Identifies a key of a curve while keys are added and removed.
struct FKeyHandle
{
	int32 Index = INDEX_NONE;

	bool IsValid() const { return Index != INDEX_NONE; }
	bool operator==(const FKeyHandle& Other) const { return Index == Other.Index; }
};

// The part of a curve that does not depend on its keys.
USTRUCT()
struct ENGINE_API FRealCurve
{
	GENERATED_BODY()

	// The value of a curve without keys; MAX_flt means "none".
	UPROPERTY(EditAnywhere, Category = "Curve")
	float DefaultValue = 3.402823466e+38f;

	UPROPERTY(EditAnywhere, Category = "Curve")
	TEnumAsByte<ERichCurveExtrapolation> PreInfinityExtrap = RCCE_Constant;

	UPROPERTY(EditAnywhere, Category = "Curve")
	TEnumAsByte<ERichCurveExtrapolation> PostInfinityExtrap = RCCE_Constant;

	void SetDefaultValue(float InDefaultValue) { DefaultValue = InDefaultValue; }
	float GetDefaultValue() const { return DefaultValue; }
	void ClearDefaultValue() { DefaultValue = 3.402823466e+38f; }
};

// A curve of float keys, sorted by time. Key handles here are key positions, valid until keys
// are added or removed.
USTRUCT(BlueprintType)
struct ENGINE_API FRichCurve : public FRealCurve
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Curve")
	TArray<FRichCurveKey> Keys;

	int32 GetNumKeys() const { return Keys.Num(); }
	const TArray<FRichCurveKey>& GetConstRefOfKeys() const { return Keys; }
	// Inserts a key at its place by time (after keys of the same time) with linear interpolation.
	FKeyHandle AddKey(float InTime, float InValue);
	// Replaces the value of a key at that time, or adds one.
	FKeyHandle UpdateOrAddKey(float InTime, float InValue);
	void DeleteKey(FKeyHandle KeyHandle);
	void Reset() { Keys.Empty(); }
	bool IsKeyHandleValid(FKeyHandle KeyHandle) const { return Keys.IsValidIndex(KeyHandle.Index); }
	FKeyHandle FindKey(float KeyTime, float KeyTimeTolerance = 1.e-4f) const;
	void SetKeyInterpMode(FKeyHandle KeyHandle, ERichCurveInterpMode NewInterpMode);
	ERichCurveInterpMode GetKeyInterpMode(FKeyHandle KeyHandle) const;
	FRichCurveKey& GetKey(FKeyHandle KeyHandle);
	FRichCurveKey GetKey(FKeyHandle KeyHandle) const;

	// The value at InTime: interpolated between keys, extrapolated outside them (constant and
	// linear extrapolation; the cyclic kinds hold the end value), DefaultValue (or InDefaultValue
	// when no default is set) without keys.
	float Eval(float InTime, float InDefaultValue = 0.f) const;

	bool operator==(const FRichCurve& Other) const;
	bool operator!=(const FRichCurve& Other) const { return !(*this == Other); }
};
