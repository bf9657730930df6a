#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimInstance.h"
#include "Components/MeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "Templates/SubclassOf.h"
#include "SkeletalMeshComponent.generated.h"

// A mesh component drawn from a skinned mesh.
UCLASS(Abstract)
class ENGINE_API USkinnedMeshComponent : public UMeshComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Mesh")
	USkeletalMesh* SkeletalMesh = nullptr;

	virtual void SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose = true);
	USkeletalMesh* GetSkeletalMeshAsset() const { return SkeletalMesh; }
};

// A skinned mesh with an animation instance. The instance is made from AnimClass by InitAnim (and
// when the mesh changes); its skeleton is the mesh's.
UCLASS(Blueprintable, BlueprintType)
class ENGINE_API USkeletalMeshComponent : public USkinnedMeshComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Animation")
	TSubclassOf<UAnimInstance> AnimClass;

	UPROPERTY(Transient)
	UAnimInstance* AnimScriptInstance = nullptr;

	UAnimInstance* GetAnimInstance() const { return AnimScriptInstance; }
	void SetAnimInstanceClass(UClass* NewClass);
	// Makes the anim instance of AnimClass (none without a class) for the current mesh.
	void InitAnim(bool bForceReinit);
	void SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose = true) override;
	void OnRegister() override;
};
