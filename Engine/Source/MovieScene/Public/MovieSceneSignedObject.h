#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/Object.h"
#include "MovieSceneSignedObject.generated.h"

// An object whose signature changes on every modification, so caches can tell it changed.
UCLASS()
class MOVIESCENE_API UMovieSceneSignedObject : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	FGuid Signature;

	// Takes a new signature.
	void MarkAsChanged() { Signature = FGuid::NewGuid(); }
};
