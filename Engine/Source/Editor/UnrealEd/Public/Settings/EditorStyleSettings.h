#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "EditorStyleSettings.generated.h"

// The editor's appearance preferences that decide which main menus it shows.
UCLASS(Config = EditorPerProjectUserSettings)
class UNREALED_API UEditorStyleSettings : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(Config, EditAnywhere, Category = "User Interface")
	bool bShowProjectMenus = true;

	UPROPERTY(Config, EditAnywhere, Category = "User Interface")
	bool bShowLaunchMenus = true;
};
