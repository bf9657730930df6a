#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "LevelEditorViewportSettings.generated.h"

// The level editor's viewport camera and mouse preferences (per project and user). The names are
// the engine's, "MouseSensitivty" included.
UCLASS(Config = EditorPerProjectUserSettings)
class UNREALED_API ULevelEditorViewportSettings : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(Config, EditAnywhere, Category = "Controls")
	float MouseSensitivty = 0.2f;

	UPROPERTY(Config, EditAnywhere, Category = "Controls")
	int32 MouseScrollCameraSpeed = 5;

	UPROPERTY(Config, EditAnywhere, Category = "Controls")
	bool bInvertMouseLookYAxis = false;

	UPROPERTY(Config, EditAnywhere, Category = "Controls")
	bool bInvertOrbitYAxis = false;

	UPROPERTY(Config, EditAnywhere, Category = "Controls")
	bool bInvertMiddleMousePan = false;

	UPROPERTY(Config, EditAnywhere, Category = "Controls")
	bool bOrbitCameraAroundSelection = false;

	UPROPERTY(Config, EditAnywhere, Category = "Controls")
	bool bUseDistanceScaledCameraSpeed = false;
};
