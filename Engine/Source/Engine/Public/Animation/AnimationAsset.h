#pragma once

#include "CoreMinimal.h"
#include "Animation/Skeleton.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "AnimationAsset.generated.h"

class USkeletalMesh;

// The base of animation assets: each plays on one skeleton.
UCLASS(Abstract)
class ENGINE_API UAnimationAsset : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	USkeleton* Skeleton = nullptr;

	USkeleton* GetSkeleton() const { return Skeleton; }
	void SetSkeleton(USkeleton* NewSkeleton) { Skeleton = NewSkeleton; }

	// Sets the mesh the asset's editor shows it on; editor state, not part of the animation.
	void SetPreviewMesh(USkeletalMesh* PreviewMesh, bool bMarkAsDirty = true);

private:
#if WITH_EDITORONLY_DATA
	// The mesh the asset's editor shows it on.
	UPROPERTY(DuplicateTransient)
	TSoftObjectPtr<USkeletalMesh> PreviewSkeletalMesh;
#endif
};

// Complete types for the reflected references above.
#include "Engine/SkeletalMesh.h"
