#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimDataModel.h"
#include "Animation/AnimationAsset.h"
#include "Misc/Guid.h"
#include "AnimSequenceBase.generated.h"

// An animation played over time; the editor keeps its authored data in a data model.
UCLASS(Abstract)
class ENGINE_API UAnimSequenceBase : public UAnimationAsset
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Animation")
	float RateScale = 1.0f;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	TObjectPtr<UAnimDataModel> DataModel = nullptr;
#endif

	UAnimDataModel* GetDataModel() const
	{
#if WITH_EDITORONLY_DATA
		return DataModel;
#else
		return nullptr;
#endif
	}
};

// A sequence of key frames.
UCLASS(BlueprintType)
class ENGINE_API UAnimSequence : public UAnimSequenceBase
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "Animation")
	bool bEnableRootMotion = false;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	FGuid RawDataGuid;
#endif
};
