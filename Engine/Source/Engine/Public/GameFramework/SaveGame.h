#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "SaveGame.generated.h"

// The base of objects that hold a game's saved data. Only properties marked SaveGame travel when
// an object is written by a save-game archive (FArchiveUObject::SetIsSaveGame).
UCLASS(Abstract, Blueprintable, BlueprintType)
class ENGINE_API USaveGame : public UObject
{
	GENERATED_BODY()
};
