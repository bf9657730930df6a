#pragma once

#include "CoreMinimal.h"
#include "MovieSceneSignedObject.h"
#include "MovieScene.generated.h"

// A section of a track: the frame range it covers.
UCLASS()
class MOVIESCENE_API UMovieSceneSection : public UMovieSceneSignedObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	int32 StartFrame = 0;

	UPROPERTY()
	int32 EndFrame = 0;

	UPROPERTY()
	int32 RowIndex = 0;
};

// A track of a movie scene and its sections.
UCLASS()
class MOVIESCENE_API UMovieSceneTrack : public UMovieSceneSignedObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FName DisplayName;

	UPROPERTY()
	TArray<TObjectPtr<UMovieSceneSection>> Sections;
};

// The tracks of a sequence and its playback range.
UCLASS()
class MOVIESCENE_API UMovieScene : public UMovieSceneSignedObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<TObjectPtr<UMovieSceneTrack>> Tracks;

	UPROPERTY()
	int32 PlaybackStart = 0;

	UPROPERTY()
	int32 PlaybackEnd = 0;
};

// A sequence asset: it owns one movie scene.
UCLASS(Abstract)
class MOVIESCENE_API UMovieSceneSequence : public UMovieSceneSignedObject
{
	GENERATED_BODY()
public:
	virtual UMovieScene* GetMovieScene() const { return nullptr; }
};
