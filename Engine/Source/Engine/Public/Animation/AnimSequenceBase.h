#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimDataModel.h"
#include "Animation/AnimationAsset.h"
#include "Misc/Guid.h"
#include "AnimSequenceBase.generated.h"

class UAssetImportData;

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

	// The file the animation was imported from and the options used, kept for reimport.
	UPROPERTY(VisibleAnywhere, Instanced, Category = "ImportSettings")
	TObjectPtr<UAssetImportData> AssetImportData = nullptr;
#endif
};

// An animation whose compressed frames stream in while it plays, made from a sequence.
UCLASS(BlueprintType)
class ENGINE_API UAnimStreamable : public UAnimSequenceBase
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "RootMotion")
	bool bEnableRootMotion = false;

#if WITH_EDITORONLY_DATA
	// The sequence the streamed frames were made from.
	UPROPERTY(VisibleAnywhere, Category = "Animation")
	TObjectPtr<UAnimSequence> SourceSequence = nullptr;

	UPROPERTY()
	FGuid RawDataGuid;
#endif
};

// Complete types for the reflected references above.
#include "EditorFramework/AssetImportData.h"
