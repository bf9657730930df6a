#pragma once

#include "CoreMinimal.h"
#include "MovieSceneChannels.generated.h"

// One key value of a float curve channel. The padding byte is layout filler that the editor
// serializes; it carries nothing authored.
USTRUCT()
struct MOVIESCENE_API FMovieSceneFloatValue
{
	GENERATED_BODY()

	UPROPERTY()
	float Value = 0.0f;

	UPROPERTY()
	uint8 PaddingByte = 0;
};

USTRUCT()
struct MOVIESCENE_API FMovieSceneDoubleValue
{
	GENERATED_BODY()

	UPROPERTY()
	double Value = 0.0;

	UPROPERTY()
	uint8 PaddingByte = 0;
};

// A curve of keys at frames, with a default used where it has no keys. Whether the curve is shown
// in the editor's curve view is editor state.
USTRUCT()
struct MOVIESCENE_API FMovieSceneFloatChannel
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<int32> Times;

	UPROPERTY()
	TArray<FMovieSceneFloatValue> Values;

	UPROPERTY()
	float DefaultValue = 0.0f;

	UPROPERTY()
	bool bHasDefaultValue = false;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	bool bShowCurve = false;
#endif
};

USTRUCT()
struct MOVIESCENE_API FMovieSceneDoubleChannel
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<int32> Times;

	UPROPERTY()
	TArray<FMovieSceneDoubleValue> Values;

	UPROPERTY()
	double DefaultValue = 0.0;

	UPROPERTY()
	bool bHasDefaultValue = false;

#if WITH_EDITORONLY_DATA
	UPROPERTY()
	bool bShowCurve = false;
#endif
};
