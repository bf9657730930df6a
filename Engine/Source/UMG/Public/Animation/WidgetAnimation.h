#pragma once

#include "CoreMinimal.h"
#include "MovieScene.h"
#include "WidgetAnimation.generated.h"

// An animation of a user widget: a sequence with its own movie scene.
UCLASS()
class UMG_API UWidgetAnimation : public UMovieSceneSequence
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UMovieScene> MovieScene = nullptr;

	UMovieScene* GetMovieScene() const override { return MovieScene; }
};
