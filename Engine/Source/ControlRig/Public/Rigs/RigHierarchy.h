#pragma once

#include "CoreMinimal.h"
#include "UObject/MathStructs.h"
#include "UObject/Object.h"
#include "RigHierarchy.generated.h"

// The kinds of rig elements; All selects every kind in the filters that take one.
UENUM(BlueprintType)
enum class ERigElementType : uint8
{
	None = 0,
	Bone = 0x01,
	Null = 0x02,
	Control = 0x04,
	Curve = 0x08,
	RigidBody = 0x10,
	Reference = 0x20,
	All = 0x3F,
};

// Names one element of a rig hierarchy: its kind and its name.
USTRUCT(BlueprintType)
struct CONTROLRIG_API FRigElementKey
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Hierarchy")
	ERigElementType Type = ERigElementType::None;

	UPROPERTY(EditAnywhere, Category = "Hierarchy")
	FName Name;

	bool operator==(const FRigElementKey& Other) const { return Type == Other.Type && Name == Other.Name; }
};

// How strongly a parent drives one channel group of its child.
USTRUCT(BlueprintType)
struct CONTROLRIG_API FRigElementWeight
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Weight")
	float Location = 1.f;

	UPROPERTY(EditAnywhere, Category = "Weight")
	float Rotation = 1.f;

	UPROPERTY(EditAnywhere, Category = "Weight")
	float Scale = 1.f;
};

// One element with its parents and both its initial (authored) and current (posed) state.
USTRUCT()
struct CONTROLRIG_API FRigHierarchyElement
{
	GENERATED_BODY()

	UPROPERTY()
	FRigElementKey Key;

	UPROPERTY()
	TArray<FRigElementKey> Parents;

	UPROPERTY()
	TArray<FRigElementWeight> InitialWeights;

	UPROPERTY(Transient)
	TArray<FRigElementWeight> CurrentWeights;

	UPROPERTY()
	FTransform InitialTransform;

	UPROPERTY(Transient)
	FTransform CurrentTransform;

	UPROPERTY(Transient)
	float CurveValue = 0.f;
};

// The elements of a rig in creation order. Posing a rig changes the current state only; its
// serialized form holds the initial and the current state of every element.
UCLASS(BlueprintType)
class CONTROLRIG_API URigHierarchy : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<FRigHierarchyElement> Elements;

	// Adds an element under the given parents (each with full weight), posed at its initial transform.
	FRigElementKey AddElement(ERigElementType Type, FName Name, const TArray<FRigElementKey>& InParents, const FTransform& Initial);
	FRigHierarchyElement* Find(const FRigElementKey& Key);
	bool Rename(const FRigElementKey& Key, FName NewName);
	void SetTransform(const FRigElementKey& Key, const FTransform& Transform, bool bInitial);
	void SetCurveValue(const FRigElementKey& Key, float Value);

	UFUNCTION(BlueprintCallable, Category = "Hierarchy")
	TArray<FRigElementKey> GetAllKeys_ForBlueprint(bool bTraverse) const;

	UFUNCTION(BlueprintCallable, Category = "Hierarchy")
	TArray<FRigElementWeight> GetParentWeightArray(FRigElementKey InChild, bool bInitial) const;

	UFUNCTION(BlueprintCallable, Category = "Hierarchy")
	bool SetParentWeightArray(FRigElementKey InChild, TArray<FRigElementWeight> InWeights, bool bInitial, bool bAffectChildren);

	UFUNCTION(BlueprintCallable, Category = "Hierarchy")
	void ResetPoseToInitial(ERigElementType InTypeFilter);

	UFUNCTION(BlueprintCallable, Category = "Hierarchy")
	void ResetCurveValues();

	void Serialize(FArchive& Ar) override;
};
