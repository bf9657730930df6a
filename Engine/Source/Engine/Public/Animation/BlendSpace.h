#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimSequenceBase.h"
#include "Animation/AnimationAsset.h"
#include "UObject/MathStructs.h"
#include "BlendSpace.generated.h"

// One animation placed at a point of the blend space.
USTRUCT()
struct ENGINE_API FBlendSample
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "BlendSample")
	TObjectPtr<UAnimSequence> Animation = nullptr;

	UPROPERTY(EditAnywhere, Category = "BlendSample")
	FVector SampleValue = FVector(0.0);

	UPROPERTY(EditAnywhere, Category = "BlendSample")
	float RateScale = 1.0f;
};

// Animations blended by where a value lies among their sample points.
UCLASS(BlueprintType)
class ENGINE_API UBlendSpace : public UAnimationAsset
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "BlendSamples")
	TArray<FBlendSample> SampleData;

	UPROPERTY(EditAnywhere, Category = "InputInterpolation")
	float TargetWeightInterpolationSpeedPerSec = 0.0f;

#if WITH_EDITORONLY_DATA
	// The pose an additive blend space is shown on in its editor.
	UPROPERTY(EditAnywhere, Category = "AdditiveSettings")
	TObjectPtr<UAnimSequence> PreviewBasePose = nullptr;
#endif
};
