#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "EditorLoadingSavingSettings.generated.h"

// The editor's loading and saving preferences (per project and user).
UCLASS(Config = EditorPerProjectUserSettings)
class UNREALED_API UEditorLoadingSavingSettings : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(Config, EditAnywhere, Category = "AutoSave")
	bool bAutoSaveEnable = true;

	// Minutes between automatic saves.
	UPROPERTY(Config, EditAnywhere, Category = "AutoSave")
	int32 AutoSaveTimeMinutes = 10;

	UPROPERTY(Config, EditAnywhere, Category = "AutoSave")
	bool bAutoSaveMaps = true;

	UPROPERTY(Config, EditAnywhere, Category = "AutoSave")
	bool bAutoSaveContent = true;

	// Seconds without interaction before an automatic save starts.
	UPROPERTY(Config, EditAnywhere, Category = "AutoSave")
	int32 AutoSaveInteractionDelayInSeconds = 15;

	// Seconds of warning before an automatic save.
	UPROPERTY(Config, EditAnywhere, Category = "AutoSave")
	int32 AutoSaveWarningInSeconds = 10;
};
