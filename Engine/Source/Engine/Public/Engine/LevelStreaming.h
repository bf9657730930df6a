#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "LevelStreaming.generated.h"

// A sub-level a world can stream in, named by its map package.
UCLASS()
class ENGINE_API ULevelStreaming : public UObject
{
	GENERATED_BODY()

public:
	// The map package; in play-in-editor worlds the prefixed copy's name.
	UPROPERTY()
	FName PackageNameToLoad;

	FName GetWorldAssetPackageFName() const { return PackageNameToLoad; }
	FString GetWorldAssetPackageName() const { return PackageNameToLoad.ToString(); }
	void SetWorldAssetByPackageName(FName InPackageName) { PackageNameToLoad = InPackageName; }
};
