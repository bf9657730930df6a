#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "LevelStreaming.generated.h"

class ULevel;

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

	// The persistent level of the loaded map; null until the world's streaming loads it.
	ULevel* GetLoadedLevel() const { return LoadedLevel; }

private:
	friend class UWorld;

	UPROPERTY(Transient)
	ULevel* LoadedLevel = nullptr;
};

// Complete type for the reflected reference above.
#include "Engine/Level.h"
