#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundBase.h"
#include "EdGraph/EdGraph.h"
#include "Sound/SoundNode.h"
#include "SoundCue.generated.h"

// A sound made of a graph of sound nodes; the editor keeps a graph of its own beside them.
UCLASS(BlueprintType)
class ENGINE_API USoundCue : public USoundBase
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<USoundNode> FirstNode = nullptr;

	UPROPERTY(EditAnywhere, Category = "Sound")
	float VolumeMultiplier = 1.0f;

	UPROPERTY()
	int32 CookedQualityIndex = 0;

	UPROPERTY()
	bool bHasPlayWhenSilent = false;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	TArray<TObjectPtr<USoundNode>> AllNodes;

	UPROPERTY()
	TObjectPtr<UEdGraph> SoundCueGraph = nullptr;
#endif
};
