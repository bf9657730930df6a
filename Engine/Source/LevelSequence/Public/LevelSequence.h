/*
 * Declares a sequence asset that returns its own MovieScene property through GetMovieScene, null
 * until one is set.
 */
#pragma once

#include "CoreMinimal.h"
#include "MovieScene.h"
#include "LevelSequence.generated.h"

UCLASS(BlueprintType)
class LEVELSEQUENCE_API ULevelSequence : public UMovieSceneSequence
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UMovieScene> MovieScene = nullptr;

	UMovieScene* GetMovieScene() const override { return MovieScene; }
};
